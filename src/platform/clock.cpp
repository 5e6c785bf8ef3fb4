// Calendar arithmetic on local date-times, their text form, and the two clocks.
#include "platform/clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace gb {

// Arithmetic on moments goes through one scale: a DateTime becomes whole seconds from 1970-01-01,
// the sum or difference is taken there, and the result is split back into calendar fields. No time
// zone enters it, so every day counts 86400 seconds. One clock reads the system's local time on
// each call, while the other adds the time it was advanced to a fixed start. Text is written and
// read only for moments that pass the validity check.
Clock::~Clock() = default;

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls at the end of the year; January 1970 is
  // handled as month 10 of 1969.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to get the floor and keep
  // yoe within 0..399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DaysFromCivil, using the same 400-year eras of 146097 days.
void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out leap days before dividing; on an era's last day, 146096, they leave
  // 145999 / 365 = 399 rather than 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

long long ToSeconds(const DateTime& t) {
  return DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 86400 +
         t.hour * 3600LL + t.minute * 60LL + t.second;
}

DateTime FromSeconds(long long s) {
  // Rounds down for negative s too, so rest stays in 0..86399: -1 gives day -1 and 23:59:59.
  long long days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
  long long rest = s - days * 86400;
  long long y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(days, y, m, d);
  DateTime t;
  t.year = static_cast<int>(y);
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

class SystemClock : public Clock {
 public:
  DateTime Now() const override { return SystemLocalNow(); }
};

class FrameClock : public Clock {
 public:
  explicit FrameClock(const DateTime& start) : start_(start) {}
  // The small addition absorbs rounding error: ten advances of 0.1 sum to just under 1 and would
  // otherwise still show 0 seconds.
  DateTime Now() const override { return AddSeconds(start_, static_cast<long long>(std::floor(elapsed_ + 1e-6))); }
  void Advance(double seconds) override {
    // The clock never runs backwards; NaN fails the comparison, and infinity would spoil the sum
    // for good.
    if (seconds > 0 && std::isfinite(seconds)) elapsed_ += seconds;
  }

 private:
  DateTime start_;
  double elapsed_ = 0;
};

}  // namespace

bool IsValidDateTime(const DateTime& t) {
  // Checked first because the month indexes kDays below.
  if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
  const int days = kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
  return t.day >= 1 && t.day <= days && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
         t.second >= 0 && t.second <= 59;
}

std::optional<std::string> FormatDateTime(const DateTime& t) {
  if (!IsValidDateTime(t)) return std::nullopt;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return std::string(buf);
}

std::optional<DateTime> ParseDateTime(const std::string& text) {
  // YYYY-MM-DDTHH:MM:SS, nothing more and nothing less.
  static constexpr char kPattern[] = "dddd-dd-ddTdd:dd:dd";
  // sizeof counts the terminating null, hence 19 characters.
  if (text.size() != sizeof kPattern - 1) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) return std::nullopt;
  }
  const auto num = [&](size_t at, size_t len) {
    int v = 0;
    for (size_t i = at; i < at + len; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  // The digits were checked above, so num needs no error path.
  const DateTime t{num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(14, 2), num(17, 2)};
  if (!IsValidDateTime(t)) return std::nullopt;
  return t;
}

long long SecondsBetween(const DateTime& from, const DateTime& to) { return ToSeconds(to) - ToSeconds(from); }

DateTime AddSeconds(const DateTime& t, long long seconds) { return FromSeconds(ToSeconds(t) + seconds); }

DateTime SystemLocalNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&now, &tm);
  DateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second reads as :59
  return t;
}

std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<SystemClock>(); }
std::unique_ptr<Clock> MakeFrameClock(const DateTime& start) { return std::make_unique<FrameClock>(start); }

}  // namespace gb
