// The local clock and its calendar: seconds between two moments, a clock that moves with
// the frames, and the text form of a moment as the save keeps it.
#include <gtest/gtest.h>

#include "platform/clock.h"

namespace gb {
namespace {

TEST(Clock, SecondsBetweenCountsCalendarDays) {
  struct Case {
    DateTime from, to;
    long long seconds;
  };
  const Case cases[] = {
      {{2026, 12, 22, 18, 39, 19}, {2026, 12, 22, 18, 44, 19}, 300},
      {{2026, 12, 31, 23, 59, 30}, {2027, 1, 1, 0, 0, 30}, 60},
      {{2024, 2, 28, 12, 0, 0}, {2024, 3, 1, 12, 0, 0}, 2 * 86400},   // a leap year
      {{2026, 2, 28, 12, 0, 0}, {2026, 3, 1, 12, 0, 0}, 86400},       // not one
      {{2000, 2, 28, 0, 0, 0}, {2000, 3, 1, 0, 0, 0}, 2 * 86400},     // 2000 was
      {{2026, 5, 1, 10, 0, 0}, {2026, 5, 1, 9, 58, 20}, -100},         // the clock set back
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SecondsBetween(c.from, c.to), c.seconds) << *FormatDateTime(c.from) << " -> " << *FormatDateTime(c.to);
    EXPECT_EQ(AddSeconds(c.from, c.seconds), c.to);
  }
}

TEST(Clock, AFrameClockStartsWhereItIsToldAndMovesInWholeSeconds) {
  auto clock = MakeFrameClock(DateTime{2026, 12, 31, 23, 59, 58});
  EXPECT_EQ(clock->Now(), (DateTime{2026, 12, 31, 23, 59, 58}));
  for (int i = 0; i < 59; ++i) clock->Advance(1.0 / 60.0);
  EXPECT_EQ(clock->Now(), (DateTime{2026, 12, 31, 23, 59, 58}));  // 59 frames are not a second
  clock->Advance(1.0 / 60.0);
  EXPECT_EQ(clock->Now(), (DateTime{2026, 12, 31, 23, 59, 59}));
  clock->Advance(-5);  // nonsense never moves it back
  clock->Advance(1);
  EXPECT_EQ(clock->Now(), (DateTime{2027, 1, 1, 0, 0, 0}));
}

TEST(DateTimeTextTest, FormatAndParseAreExactInverses) {
  const DateTime t{7, 3, 9, 1, 2, 3};
  ASSERT_EQ(FormatDateTime(t), "0007-03-09T01:02:03");
  EXPECT_EQ(ParseDateTime("0007-03-09T01:02:03"), t);
  EXPECT_EQ(ParseDateTime("2000-02-29T23:59:59"), (DateTime{2000, 2, 29, 23, 59, 59}));  // 400-year leap
  EXPECT_FALSE(ParseDateTime("1900-02-29T00:00:00").has_value());                        // 100-year common
  EXPECT_FALSE(ParseDateTime("0000-01-01T00:00:00").has_value());
}

}  // namespace
}  // namespace gb
