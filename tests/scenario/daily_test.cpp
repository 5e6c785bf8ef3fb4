// The daily board through the real binary: the board is made from the --now date alone (the
// same date builds the same board whatever the seed or the hour, another date another board);
// the day's best is kept in the save across a restart and not as the top score; the 31st day
// drops the oldest day's key; the run of days counts on; a daily game saved in progress comes
// back as that day's game after midnight; and the share text names the day and the score.
#include <string>
#include <vector>

#include "platform/save_store.h"
#include "progress/daily.h"
#include "support/runner_fixture.h"

namespace gb_test {
namespace {

using Json = nlohmann::json;

// The daily button at frame 30, then a shot every 40 frames from 60 to `lastTap`, aimed at two
// places in turn (each fires the loaded bubble). With every badge won (no award on the way)
// the day's game of 2026-12-25 (and those of the 27th) end before frame 800.
std::string DailyGameScript(int lastTap, const std::string& tail) {
  std::string s = "30 press TapDailyButton\n";
  for (int f = 60; f <= lastTap; f += 40) s += std::to_string(f) + " tap 360 " + ((f / 40) % 2 ? "760" : "1000") + "\n";
  return s + tail;
}

class Daily : public Runner {
 protected:
  // The dumped game after the daily button and the whole opening (frame 400).
  Json Opening(const std::string& now, int seed) {
    const std::string dump = (dir / "opening.json").string();
    fs::remove_all(dir / "save");
    const RunResult r = Gyrobolt("--headless --seed " + std::to_string(seed) + " --now " + now + " --frames 401 --script " +
                                 Script("30 press TapDailyButton\n400 dump " + dump + "\n"));
    EXPECT_EQ(r.status, 0) << r.output;
    return Read(dump)["game"];
  }
  // What makes the board: the resting bubbles, the loaded colour and the arrow.
  static Json Board(const Json& g) { return Json{g["board"], g["nowBubbleNum"], g["arrowAngle"], g["bubbleNumRange"]}; }

  // Plays the daily game of `now` to its end and dumps the game-over screen (frame 1000).
  Json PlayToTheEnd(const std::string& now, RunResult* out = nullptr) {
    const std::string dump = (dir / "over.json").string();
    const RunResult r = Gyrobolt("--headless --seed 3 --now " + now + " --frames 1020 --script " +
                                 Script(DailyGameScript(790, "1000 dump " + dump + "\n1005 press TapShareButton\n")));
    EXPECT_EQ(r.status, 0) << r.output;
    if (out) *out = r;
    return Read(dump)["game"];
  }
};

TEST_F(Daily, TheSameDateBuildsTheSameBoardAndAnotherDateAnother) {
  const Json first = Board(Opening("2026-12-25T10:00:00", 3));
  ASSERT_FALSE(first[0].empty());
  // The seed and the hour play no part: only the day does.
  struct Case {
    const char* now;
    int seed;
    bool same;
  };
  const Case cases[] = {
      {"2026-12-25T10:00:00", 3, true},  {"2026-12-25T00:00:00", 99, true}, {"2026-12-25T23:59:30", 1, true},
      {"2026-12-26T10:00:00", 3, false}, {"2026-12-24T10:00:00", 3, false}, {"2027-12-25T10:00:00", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.now) + " seed " + std::to_string(c.seed));
    const Json g = Opening(c.now, c.seed);
    EXPECT_TRUE(g["daily"]["isDaily"].get<bool>());
    EXPECT_EQ(g["labels"]["dailyLabelPlay"], "Daily " + std::string(c.now).substr(0, 10));
    if (c.same) {
      EXPECT_EQ(Board(g), first);
    } else {
      EXPECT_NE(Board(g)[0], first[0]);
    }
  }
}

TEST_F(Daily, TheDerivationIsStable) {
  // The documented hash of "gyrobolt-daily-2026-12-25": changing it changes every player's board.
  EXPECT_EQ(gb::daily::DailySeed(20261225), 0x2ff77c78u);
  EXPECT_NE(gb::daily::DailySeed(20261225), gb::daily::DailySeed(20261226));
  EXPECT_EQ(gb::daily::AddDays(20261231, 1), 20270101);
  EXPECT_EQ(gb::daily::AddDays(20240301, -1), 20240229);
  EXPECT_EQ(gb::daily::DaysBetween(20261126, 20261225), 29);
  EXPECT_FALSE(gb::daily::IsValidDay(20260230));
}

TEST_F(Daily, TheBestSurvivesARestartTheThirtyFirstDayDropsTheOldestAndTheRunCountsOn) {
  // Thirty days played before today, the 25th of December: the 25th of November to the 24th.
  {
    auto store = gb::OpenSaveStore((dir / "save").string());
    ASSERT_TRUE(store);
    store->BeginBatch();
    for (int i = 30; i >= 1; --i) store->SetInt(gb::daily::BestKey(gb::daily::AddDays(20261225, -i)), 100 + i);
    store->SetInt("dailyLastDay", 20261224);
    store->SetInt("dailyStreak", 30);
    store->SetInt("topScore", 7);
    // Every badge won, so that no award changes the game's pace from one run to the next.
    store->SetBoolList("badgeProgress", std::vector<bool>(16, true));
    store->SetInt("chosenBadge", 16);
    ASSERT_TRUE(store->CommitBatch());
  }
  RunResult r;
  const Json over = PlayToTheEnd("2026-12-25T10:00:00", &r);
  ASSERT_EQ(over["nowGameStatus"], "GAME_OVER");
  const int score = over["nowScore"].get<int>();
  ASSERT_GT(score, 7);  // above the top score, which a daily game leaves alone
  EXPECT_EQ(over["daily"]["best"], score);
  EXPECT_EQ(over["daily"]["streak"], 31);
  EXPECT_EQ(over["labels"]["topScoreTextGameOver"], "New Best " + std::to_string(score));
  EXPECT_EQ(over["labels"]["dailyStreak"], "31 days in a row");
  EXPECT_NE(r.output.find("Share text: Gyrobolt daily 2026-12-25: " + std::to_string(score) + " points"), std::string::npos)
      << r.output;
  {
    auto store = gb::OpenSaveStore((dir / "save").string());
    EXPECT_EQ(store->GetInt("topScore"), 7);
    EXPECT_FALSE(store->Has("dailyBest-2026-11-25"));  // the 31st day back is dropped
    for (int i = 29; i >= 1; --i) EXPECT_EQ(store->GetInt(gb::daily::BestKey(gb::daily::AddDays(20261225, -i))), 100 + i);
    EXPECT_EQ(store->GetInt("dailyBest-2026-12-25"), score);
    EXPECT_FALSE(store->Has("dailyGame"));
  }
  // A restart on the same day: the same board and taps score the same, which is no new best.
  const Json again = PlayToTheEnd("2026-12-25T18:00:00");
  EXPECT_EQ(again["nowScore"], score);
  EXPECT_EQ(again["daily"]["best"], score);
  EXPECT_FALSE(again["daily"]["newBest"].get<bool>());
  EXPECT_EQ(again["daily"]["streak"], 31);
  EXPECT_EQ(again["labels"]["topScoreTextGameOver"], "Best " + std::to_string(score));
  // Two days later the run starts again.
  const Json later = PlayToTheEnd("2026-12-27T09:00:00");
  EXPECT_EQ(later["daily"]["streak"], 1);
  EXPECT_EQ(later["labels"]["dailyStreak"], "1 day in a row");
  auto store = gb::OpenSaveStore((dir / "save").string());
  EXPECT_FALSE(store->Has("dailyBest-2026-11-26"));
  EXPECT_FALSE(store->Has("dailyBest-2026-11-27"));
  EXPECT_TRUE(store->Has("dailyBest-2026-11-28"));
  EXPECT_EQ(store->GetInt("dailyLastDay"), 20261227);
}

TEST_F(Daily, AGameSavedInProgressKeepsItsDayPastMidnight) {
  const std::string before = (dir / "before.json").string();
  RunResult r = Gyrobolt("--headless --seed 3 --now 2026-12-25T23:59:50 --frames 600 --script " +
                         Script(DailyGameScript(300, "500 dump " + before + "\n520 quit\n")));
  ASSERT_EQ(r.status, 0) << r.output;
  {
    auto store = gb::OpenSaveStore((dir / "save").string());
    EXPECT_EQ(store->GetInt("dailyGame"), 20261225);
  }
  const std::string after = (dir / "after.json").string();
  r = Gyrobolt("--headless --seed 8 --now 2026-12-26T00:20:00 --frames 30 --script " + Script("20 dump " + after + "\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  const Json b = Read(before)["game"], a = Read(after)["game"];
  EXPECT_TRUE(a["playStatus"].get<bool>());
  EXPECT_TRUE(a["daily"]["isDaily"].get<bool>());
  EXPECT_EQ(a["daily"]["day"], 20261225);
  EXPECT_EQ(a["labels"]["dailyLabelPlay"], "Daily 2026-12-25");
  EXPECT_EQ(a["nowScore"], b["nowScore"]);
  EXPECT_EQ(a["topScore"], 0);  // the rebuilt score is not taken for a top score
  EXPECT_EQ(a["board"].size(), b["board"].size());
}

TEST_F(Daily, AnOrdinaryGameWritesNoDailyKey) {
  const RunResult r = Gyrobolt("--headless --seed 3 --frames 600 --script " + Script("30 tap 360 900\n300 tap 360 900\n500 quit\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  auto store = gb::OpenSaveStore((dir / "save").string());
  EXPECT_TRUE(store->GetBool("playStatus").value_or(false));
  EXPECT_FALSE(store->Has("dailyGame"));
  EXPECT_FALSE(store->Has("dailyLastDay"));
}

}  // namespace
}  // namespace gb_test
