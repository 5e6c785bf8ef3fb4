// The replay of the best game through the real binary: a game that sets the top score is kept,
// and watched from its game-over screen it plays back to the same final board and score, at
// double speed after a tap, and leaves the save file byte for byte as a run that did not watch;
// the back key leaves a watch; a replay that no longer ends on its recorded score says so and
// stops; a replay key that cannot be read counts as absent with one line.
#include <string>
#include <vector>

#include "platform/save_store.h"
#include "progress/replay.h"
#include "support/runner_fixture.h"

namespace gb_test {
namespace {

using Json = nlohmann::json;

// An ordinary game of seed 3: the start at frame 30, a shot every 40 frames from 60 to 980,
// aimed at two places in turn; with every badge won it ends before frame 1000 and its game-over
// screen takes taps from frame 1150.
std::string GameScript(const std::string& tail) {
  std::string s = "30 tap 360 900\n";
  for (int f = 60; f <= 980; f += 40) s += std::to_string(f) + " tap 360 " + ((f / 40) % 2 ? "760" : "1000") + "\n";
  return s + tail;
}

class Replay : public Runner {
 protected:
  // A save folder in `folder` with every badge won (no award changes the game's pace).
  void Plant(const fs::path& folder, const std::vector<int>* replayTop = nullptr, int topScore = 0) {
    auto store = gb::OpenSaveStore(folder.string());
    ASSERT_TRUE(store);
    store->BeginBatch();
    store->SetBoolList("badgeProgress", std::vector<bool>(16, true));
    store->SetInt("chosenBadge", 16);
    store->SetInt("topScore", topScore);
    if (replayTop) store->SetIntList("replayTop", *replayTop);
    ASSERT_TRUE(store->CommitBatch());
  }
  RunResult Run(const fs::path& folder, int frames, const std::string& script) {
    return Command(Binary() + " --save-dir " + folder.string() + " --headless --seed 3 --frames " + std::to_string(frames) +
                   " --script " + Script(script));
  }
  // A game of seed 3 on a planted save: its start at 30, shots every 40 frames from 60 to
  // lastShot but between 500 and 700, and `steps` around them; its game-over screen at 1500,
  // where Watch is pressed: the watch ends on the same board and score.
  void ExpectPlaysBackTheSame(const std::string& name, const std::string& steps, int lastShot) {
    std::string shots;
    for (int f = 60; f <= lastShot; f += 40)
      if (f < 500 || f > 700) shots += std::to_string(f) + " tap 360 " + ((f / 40) % 2 ? "760" : "1000") + "\n";
    const fs::path folder = dir / name;
    Plant(folder);
    const std::string over = (dir / "over.json").string(), after = (dir / "after.json").string();
    const RunResult r = Run(folder, 3410,
                            "30 tap 360 900\n" + shots + steps + "\n1500 dump " + over + "\n1510 press WatchReplay\n3400 dump " +
                                after + "\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const Json o = Read(over)["game"], a = Read(after)["game"];
    ASSERT_EQ(o["nowGameStatus"], "GAME_OVER");
    EXPECT_EQ(a["replay"]["result"], "same");
    EXPECT_EQ(a["nowScore"], o["nowScore"]);
    EXPECT_EQ(a["replay"]["lastBoard"], o["replay"]["lastBoard"]);
  }
};

TEST_F(Replay, ATopScoreGameWatchedEndsOnTheSameBoardAndScoreAndLeavesTheStoreAsItWas) {
  const fs::path plain = dir / "plain", watched = dir / "watched";
  Plant(plain);
  Plant(watched);
  const std::string over = (dir / "over.json").string(), after = (dir / "after.json").string();
  // The same game in both; one quits on its game-over screen, the other watches first.
  RunResult r = Run(plain, 3000, GameScript("1200 dump " + over + "\n2900 quit\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  r = Run(watched, 3000,
          GameScript("1200 press WatchReplay\n1500 tap 100 300\n2800 dump " + after + "\n2900 quit\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  const Json o = Read(over)["game"], a = Read(after)["game"];
  ASSERT_EQ(o["nowGameStatus"], "GAME_OVER");
  ASSERT_GT(o["nowScore"].get<int>(), 0);
  EXPECT_EQ(a["nowGameStatus"], "GAME_OVER");
  EXPECT_FALSE(a["replay"]["watching"].get<bool>());
  EXPECT_EQ(a["replay"]["result"], "same");
  EXPECT_EQ(a["nowScore"], o["nowScore"]);
  EXPECT_EQ(a["replay"]["lastBoard"], o["replay"]["lastBoard"]);
  EXPECT_EQ(a["topScore"], o["topScore"]);
  EXPECT_EQ(a["labels"]["replayResult"], "The replay ended on the same score");
  EXPECT_EQ(Slurp(watched / "save.db"), Slurp(plain / "save.db"));
}

// A game of seed 3 that spends its three shuffles, presses the shuffle button with none left
// (frame 450: the advert shows, closes near 840 and pays ten chances by 1000), shuffles twice
// with the paid chances and shoots every 40 frames from 1040 to 1440; with every badge won it
// ends before frame 1500 and its game-over screen takes taps from 1600.
std::string AdvertGameScript(const std::string& tail) {
  std::string s = "30 tap 360 900\n200 press TapShuffleButton\n210 press TapShuffleButton\n220 press TapShuffleButton\n"
                  "450 press TapShuffleButton\n1000 press TapShuffleButton\n1010 press TapShuffleButton\n";
  for (int f = 1040; f <= 1440; f += 40) s += std::to_string(f) + " tap 360 " + ((f / 40) % 2 ? "760" : "1000") + "\n";
  return s + tail;
}

// The advert the recorded game watched is not shown again: the watch stands the game still for
// the frames it stood and pays the same chances on the same frames, so it ends on the same board
// and score; the advert cooldown the real game started stays as it was, and the save file is
// byte for byte that of a run that never watched.
TEST_F(Replay, AGameThatWatchedAnAdvertForItsShufflesPlaysBackWithoutOne) {
  const fs::path plain = dir / "plain", watched = dir / "watched";
  Plant(plain);
  Plant(watched);
  const std::string over = (dir / "over.json").string(), during = (dir / "during.json").string(),
                    paid = (dir / "paid.json").string(), after = (dir / "after.json").string();
  RunResult r = Run(plain, 3400, AdvertGameScript("1600 dump " + over + "\n3390 quit\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  const Json o = Read(over)["game"];
  ASSERT_EQ(o["nowGameStatus"], "GAME_OVER");
  ASSERT_TRUE(o["isAdCooldown"].get<bool>());
  ASSERT_EQ(o["shuffleChance"], 8);  // ten paid, two used
  const std::string expected = Slurp(plain / "save.db");  // before the store is opened here
  {
    auto store = gb::OpenSaveStore(plain.string());
    const auto list = store->GetIntList("replayTop");
    ASSERT_TRUE(list);
    std::string why;
    const auto record = gb::DecodeReplay(*list, &why);
    ASSERT_TRUE(record) << why;
    ASSERT_EQ(record->advertSteps, (std::vector<gb::AdvertStep>{gb::AdvertStep::SHOWN, gb::AdvertStep::OPENED, gb::AdvertStep::CLOSED}));
    ASSERT_EQ(record->shuffles.size(), 6u);
    EXPECT_EQ(record->advertFrames[0], record->shuffles[3]);
  }
  // The watched game starts at frame 1701 and steps the recorded frames from there: the advert
  // stood from 1701 + 420 to 1701 + 809, its chances paid by 1701 + 1000.
  r = Run(watched, 3400,
          AdvertGameScript("1650 press WatchReplay\n2300 dump " + during + "\n2750 dump " + paid + "\n3350 dump " + after +
                           "\n3390 quit\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  const Json d = Read(during), p = Read(paid)["game"], a = Read(after)["game"];
  EXPECT_TRUE(d["game"]["replay"]["watching"].get<bool>());
  EXPECT_EQ(d["game"]["shuffleChance"], 0);
  EXPECT_EQ(d["timeScale"], 0);  // stood still, as for the advert
  for (const Json& obj : d["objects"])
    if (obj["name"] == "HouseAdUI") {
      EXPECT_FALSE(obj["active"].get<bool>());  // but no advert shown
    }
  EXPECT_TRUE(p["replay"]["watching"].get<bool>());
  EXPECT_EQ(p["shuffleChance"], 8);
  EXPECT_EQ(a["nowGameStatus"], "GAME_OVER");
  EXPECT_EQ(a["replay"]["result"], "same");
  EXPECT_EQ(a["nowScore"], o["nowScore"]);
  EXPECT_EQ(a["replay"]["lastBoard"], o["replay"]["lastBoard"]);
  EXPECT_EQ(a["isAdCooldown"], o["isAdCooldown"]);
  EXPECT_TRUE(Slurp(watched / "save.db") == expected);

  // The back key or a pause on the frames around the watched advert's opening (2121) and closing
  // (2510): the watch ends on the game-over screen in motion, and nothing of it is kept.
  const char* rows[] = {"2120 back", "2121 back", "2122 back", "2300 pause", "2510 back", "2511 back", "2515 back"};
  int n = 0;
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    const fs::path folder = dir / ("run" + std::to_string(n++));
    Plant(folder);
    r = Run(folder, 3400, AdvertGameScript("1650 press WatchReplay\n" + std::string(row) + "\n3350 dump " + after + "\n3390 quit\n"));
    ASSERT_EQ(r.status, 0) << r.output;
    const Json end = Read(after);
    EXPECT_FALSE(end["game"]["replay"]["watching"].get<bool>());
    EXPECT_EQ(end["game"]["nowGameStatus"], "GAME_OVER");
    EXPECT_TRUE(end["game"]["inputAllowed"].get<bool>());
    EXPECT_EQ(end["timeScale"], 1);
    EXPECT_TRUE(Slurp(folder / "save.db") == expected);
  }
}

// A first game of seed 3 on a fresh save: its tenth pop wins the first badge near frame 490,
// the badge-won screen is closed at 710, and the game ends near 870 (its game-over screen takes
// taps from 1040). Watched, the game wins the badge again at the same moment, its award screen
// is closed on the recorded frame, and it ends on the same board and score; what the award won
// is kept nowhere: the save file is byte for byte that of a run that never watched.
TEST_F(Replay, AGameThatWonABadgeWinsItAgainInTheWatchAndKeepsNothing) {
  const fs::path plain = dir / "plain", watched = dir / "watched";
  fs::create_directories(plain);
  fs::create_directories(watched);
  std::string script = "10 tap 360 760\n260 tap 360 760\n";
  for (int f = 320; f <= 680; f += 40) script += std::to_string(f) + " tap 360 760\n";
  script += "710 press CloseGetBadge\n";
  for (int f = 740; f <= 860; f += 40) script += std::to_string(f) + " tap 360 760\n";
  const std::string over = (dir / "over.json").string(), award = (dir / "award.json").string(), after = (dir / "after.json").string();
  RunResult r = Run(plain, 2600, script + "1050 dump " + over + "\n2590 quit\n");
  ASSERT_EQ(r.status, 0) << r.output;
  const Json o = Read(over)["game"];
  ASSERT_EQ(o["nowGameStatus"], "GAME_OVER");
  ASSERT_TRUE(o["badgeProgress"][0].get<bool>());  // the game won the first badge
  const std::string expected = Slurp(plain / "save.db");
  // The watched game starts near 1100; its award is up from about 1100 + 660 to 1100 + 680.
  r = Run(watched, 2600, script + "1060 press WatchReplay\n1700 dump " + award + "\n2500 dump " + after + "\n2590 quit\n");
  ASSERT_EQ(r.status, 0) << r.output;
  const Json d = Read(award)["game"], a = Read(after)["game"];
  EXPECT_TRUE(d["replay"]["watching"].get<bool>());
  EXPECT_EQ(d["nowGameStatus"], "GET_BADGE");
  EXPECT_EQ(a["replay"]["result"], "same");
  EXPECT_EQ(a["nowScore"], o["nowScore"]);
  EXPECT_EQ(a["replay"]["lastBoard"], o["replay"]["lastBoard"]);
  EXPECT_EQ(a["badgeProgress"], o["badgeProgress"]);
  EXPECT_EQ(a["missionProgress"], o["missionProgress"]);
  EXPECT_TRUE(Slurp(watched / "save.db") == expected);

  // The back key just before and after the watched game's badge is won, in the award's first
  // moments (before the badge is stored), on its screen and at the recorded close: the watch
  // ends on the game-over screen (under the award, when one was left standing), and nothing of
  // it is kept.
  const char* rows[] = {"1575 back", "1580 back", "1585 back", "1620 back", "1700 back", "1790 back", "1791 back"};
  int n = 0;
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    const fs::path folder = dir / ("run" + std::to_string(n++));
    fs::create_directories(folder);
    r = Run(folder, 2600, script + "1060 press WatchReplay\n" + row + "\n2500 dump " + after + "\n2590 quit\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const Json end = Read(after)["game"];
    EXPECT_FALSE(end["replay"]["watching"].get<bool>());
    EXPECT_FALSE(end["playStatus"].get<bool>());
    EXPECT_TRUE(end["nowGameStatus"] == "GAME_OVER" || end["nowGameStatus"] == "GET_BADGE") << end["nowGameStatus"];
    EXPECT_TRUE(end["inputAllowed"].get<bool>());
    EXPECT_EQ(end["badgeProgress"], o["badgeProgress"]);
    EXPECT_TRUE(Slurp(folder / "save.db") == expected);
  }
}

// A game of seed 3 that opens the settings at frame 500 and closes them at 700 (the game
// stands still in between; the dialog draws its picture's colour), by their buttons or by the
// back key, and shoots every 40 frames from 60 to 1260 around them; it ends before 1500.
// Watched, it stands still over the same frames, without the dialog, and ends on the same
// board and score.
TEST_F(Replay, AGameThatVisitedTheSettingsPlaysBackStandingStillWhereItStood) {
  struct Case {
    const char* name;
    const char* open;
    const char* close;
  };
  const Case cases[] = {{"buttons", "500 press Settings", "700 press CloseSettings"},
                        {"back_key", "500 back", "700 back"},
                        {"button_then_back", "500 press Settings", "700 back"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPlaysBackTheSame(c.name, std::string(c.open) + "\n" + c.close, 1260);
  }
}

// The other screens and stops a game in progress can meet, each in a recorded game of seed 3
// as above (shots every 40 frames from 60 to 1260 but between 500 and 700): the badge screen
// over the game (which plays on under it, its taps taken by the screen), closed by its button or
// the back key; the quit confirmation opened from the settings and turned down; the fewer-flashes
// switch flipped in the settings; the application sent to the background and back. None of them
// draws from the random source or stops the game beyond what the settings dialog's steps keep
// (the leaderboard and achievement screens open only from the main and game-over screens), so
// the watch ends on the same board and score.
TEST_F(Replay, AGameThatMetTheOtherScreensAndStopsPlaysBackToTheSameScore) {
  // The games that stand still in the settings for 200 frames end later: their shots go on to
  // 1260; the others end near 1070 and their shots stop at 1060 (a later tap would land on the
  // game-over screen).
  struct Case {
    const char* name;
    const char* steps;
    int lastShot;
  };
  const Case cases[] = {
      {"badges", "500 press TapRankingButton\n600 tap 360 760\n700 press TapCloseBadgesButton", 1060},
      {"badges_back", "500 press TapRankingButton\n700 back", 1060},
      {"quit_confirmation", "500 press Settings\n550 press TapHomeButton\n600 press TapCloseQuitGameButton\n700 press CloseSettings", 1260},
      {"quit_confirmation_back", "500 press Settings\n550 press TapHomeButton\n600 back\n700 back", 1260},
      {"fewer_flashes", "500 press Settings\n550 press SetReducedFlashing\n700 press CloseSettings", 1260},
      {"background", "500 pause\n600 pause", 1060},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPlaysBackTheSame(c.name, c.steps, c.lastShot);
  }
}

TEST_F(Replay, TheDaysBestDailyGameIsKeptAndWatchedOnItsDay) {
  const fs::path folder = dir / "save";
  Plant(folder);
  std::string script = "30 press TapDailyButton\n";
  for (int f = 60; f <= 790; f += 40) script += std::to_string(f) + " tap 360 " + ((f / 40) % 2 ? "760" : "1000") + "\n";
  const std::string over = (dir / "over.json").string(), after = (dir / "after.json").string();
  const RunResult r = Command(Binary() + " --save-dir " + folder.string() + " --headless --seed 5 --now 2026-12-25T08:00:00 --frames 2510 --script " +
                              Script(script + "1000 dump " + over + "\n1001 press WatchReplay\n2500 dump " + after + "\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  const Json o = Read(over)["game"], a = Read(after)["game"];
  ASSERT_TRUE(o["daily"]["newBest"].get<bool>());
  EXPECT_EQ(a["replay"]["result"], "same");
  EXPECT_EQ(a["nowScore"], o["nowScore"]);
  EXPECT_EQ(a["replay"]["lastBoard"], o["replay"]["lastBoard"]);
  auto store = gb::OpenSaveStore(folder.string());
  const auto daily = store->GetIntList("replayDaily");
  ASSERT_TRUE(daily);
  std::string why;
  const auto record = gb::DecodeReplay(*daily, &why);
  ASSERT_TRUE(record) << why;
  EXPECT_EQ(record->day, 20261225);
  EXPECT_EQ(record->finalScore, o["nowScore"].get<int>());
  EXPECT_FALSE(store->Has("replayTop"));  // a daily game is no top score
  EXPECT_EQ(store->GetInt("dailyBest-2026-12-25"), o["nowScore"].get<int>());
}

TEST_F(Replay, TheBackKeyLeavesAWatchAndNothingOfItIsKept) {
  const fs::path folder = dir / "save";
  Plant(folder);
  const std::string mid = (dir / "mid.json").string(), after = (dir / "after.json").string();
  const RunResult r = Run(folder, 1800, GameScript("1200 press WatchReplay\n1400 dump " + mid + "\n1450 back\n1750 dump " + after + "\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  const Json m = Read(mid)["game"], a = Read(after)["game"];
  EXPECT_TRUE(m["replay"]["watching"].get<bool>());
  EXPECT_TRUE(m["playStatus"].get<bool>());
  EXPECT_FALSE(a["replay"]["watching"].get<bool>());
  EXPECT_EQ(a["replay"]["result"], "stopped");
  EXPECT_EQ(a["nowGameStatus"], "GAME_OVER");
  auto store = gb::OpenSaveStore(folder.string());
  EXPECT_EQ(store->GetBool("playStatus"), false);
}

// The back key, a tap or a pause on the frames around the press of Watch and the start of the
// watched game (the slide-out ends near frame 1290): the run goes through, the watch ends on the
// game-over screen, and the save file is byte for byte that of a run that never watched.
TEST_F(Replay, InputOnTheFramesAroundAWatchLeavesTheStoreAsItWas) {
  const fs::path plain = dir / "plain";
  Plant(plain);
  RunResult r = Run(plain, 3000, GameScript("2900 quit\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string expected = Slurp(plain / "save.db");
  const char* rows[] = {"1200 back", "1201 back", "1285 back", "1290 back", "1295 back", "1300 back",
                        "1200 tap 100 300", "1290 tap 100 300", "1400 pause", "1700 back\n1700 tap 100 300"};
  int n = 0;
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    const fs::path folder = dir / ("run" + std::to_string(n++));
    Plant(folder);
    const std::string after = (dir / "after.json").string();
    r = Run(folder, 3000, GameScript("1200 press WatchReplay\n" + std::string(row) + "\n2800 dump " + after + "\n2900 quit\n"));
    ASSERT_EQ(r.status, 0) << r.output;
    const Json a = Read(after)["game"];
    EXPECT_FALSE(a["replay"]["watching"].get<bool>());
    EXPECT_EQ(a["nowGameStatus"], "GAME_OVER");
    EXPECT_EQ(Slurp(folder / "save.db"), expected);
  }
}

TEST_F(Replay, AReplayThatNoLongerEndsOnItsScoreSaysSoAndStops) {
  const fs::path folder = dir / "save";
  Plant(folder);
  RunResult r = Run(folder, 1300, GameScript("1290 quit\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  int recorded = 0;
  {
    // As if recorded by another build: the same inputs, another final score.
    auto store = gb::OpenSaveStore(folder.string());
    auto list = store->GetIntList("replayTop");
    ASSERT_TRUE(list);
    recorded = (*list)[8];
    ASSERT_GT(recorded, 10);
    (*list)[8] = recorded / 2;
    store->SetIntList("replayTop", *list);
  }
  const std::string mid = (dir / "mid.json").string(), after = (dir / "after.json").string();
  r = Run(folder, 2600, GameScript("1200 press WatchReplay\n1400 dump " + mid + "\n2500 dump " + after + "\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(Read(mid)["game"]["replay"]["watching"].get<bool>());
  const Json a = Read(after)["game"];
  EXPECT_FALSE(a["replay"]["watching"].get<bool>());
  EXPECT_EQ(a["replay"]["result"], "different");
  // It stopped as soon as the score passed the recorded one, not at the game's own end.
  EXPECT_EQ(a["nowScore"].get<int>() > recorded / 2, true);
  EXPECT_LT(a["nowScore"].get<int>(), recorded);
  EXPECT_EQ(a["labels"]["replayResult"], "This replay no longer plays back to the same score");
  EXPECT_NE(r.output.find("replay: 'replayTop' no longer plays back to the same score; stopped"), std::string::npos) << r.output;
}

// A game closed in progress and rebuilt from the save at the next start is not recorded whole:
// when it sets the top score, the replay of the older top-score game goes, rather than being
// shown as the best; a game rebuilt that sets no top score leaves it as it was.
TEST_F(Replay, ANewTopScoreRebuiltFromTheSaveDropsTheOlderReplay) {
  gb::ReplayRecord old;
  old.badgeCount = 16;
  old.finalScore = 1;
  const std::vector<int> oldList = gb::EncodeReplay(old);
  for (const int top : {1, 100000}) {
    SCOPED_TRACE(top);
    const fs::path folder = dir / ("top" + std::to_string(top));
    Plant(folder, &oldList, top);
    RunResult r = Run(folder, 300, GameScript("290 quit\n"));  // closed in progress
    ASSERT_EQ(r.status, 0) << r.output;
    std::string rest;
    for (int f = 100; f <= 740; f += 40) rest += std::to_string(f) + " tap 360 760\n";  // the game ends near 800
    const std::string over = (dir / "over.json").string();
    r = Run(folder, 1010, rest + "1000 dump " + over + "\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const Json o = Read(over)["game"];
    ASSERT_EQ(o["nowGameStatus"], "GAME_OVER");
    auto store = gb::OpenSaveStore(folder.string());
    if (top == 1) {
      ASSERT_GT(o["topScore"].get<int>(), 1);
      EXPECT_FALSE(store->Has("replayTop"));
    } else {
      EXPECT_EQ(store->GetIntList("replayTop"), oldList);
    }
  }
}

TEST_F(Replay, ADamagedReplayKeyReadsAsAbsentWithOneLogLine) {
  gb::ReplayRecord plain;
  plain.badgeCount = 16;
  const std::vector<int> good = gb::EncodeReplay(plain);
  std::vector<int> newer = good;
  newer[0] = 3;
  std::vector<int> longer = good;
  longer.push_back(5);
  std::vector<int> backwards = good;
  backwards[9] = 2;
  backwards.push_back(10);
  backwards.push_back(-3);
  struct Case {
    const char* name;
    std::vector<int> value;
    const char* line;
  };
  const Case cases[] = {
      {"cut_short", {1, 2, 3}, "its header is cut short"},
      {"another_version", newer, "version 3, not 1 to 2"},
      {"too_long", longer, "it holds 22 numbers, not 21"},
      {"backwards", backwards, "its frames go backwards"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir / c.name;
    Plant(folder, &c.value, 100000);  // no new top score: the key stays as planted
    const std::string over = (dir / "over.json").string();
    const RunResult r = Run(folder, 1210, GameScript("1200 dump " + over + "\n"));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string line = "save: 'replayTop' is not a replay this build can play (" + std::string(c.line) + "); treated as absent";
    const size_t at = r.output.find(line);
    EXPECT_NE(at, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("'replayTop'", at + line.size()), std::string::npos) << r.output;
    const Json dump = Read(over);
    EXPECT_EQ(dump["game"]["nowGameStatus"], "GAME_OVER");
    for (const Json& obj : dump["objects"])
      if (obj["name"] == "WatchButtonOver") {
        EXPECT_FALSE(obj["active"].get<bool>());
      }
  }
}

}  // namespace
}  // namespace gb_test

namespace gb_test {
namespace {

// Watch on the badge screen, over a game in progress. Each folder starts from a save whose top
// score was set by the game of GameScript (its replay kept); the game then played is a new one
// of seed 3: the start at frame 30, six shots from 70 to 270, the badge screen opened by the
// ranking button at 400 (the board is at rest from about 330). Watch is pressed at 461 (a tap on
// the button, as a finger presses it): the game is set aside at 462 and the watched game runs
// from there to its end at 1430; at 1431 the game is rebuilt under the badge screen, whose input
// stays closed for the restore's second.
class BadgeWatch : public Replay {
 protected:
  static constexpr int kPress = 461, kEnd = 1430, kBack = 1431;
  void SetUp() override {
    Replay::SetUp();
    seeded = dir / "seeded";
    Plant(seeded);
    const RunResult r = Run(seeded, 1300, GameScript("1290 quit\n"));
    ASSERT_EQ(r.status, 0) << r.output;
  }
  // A copy of the save with the top score's replay in it.
  fs::path Folder(const std::string& name) {
    const fs::path folder = dir / name;
    fs::copy(seeded, folder, fs::copy_options::recursive);
    return folder;
  }
  static std::string GameUnderBadges(const std::string& tail) {
    std::string s = "30 tap 360 900\n";
    for (int f = 70; f <= 300; f += 40) s += std::to_string(f) + " tap 360 " + ((f / 40) % 2 ? "760" : "1000") + "\n";
    return s + "400 press TapRankingButton\n" + tail;
  }
  static std::string PressWatch() { return std::to_string(kPress) + " tap 360 1130\n"; }
  // The game's dump without what a rebuilt game has afresh: the restore's closed input, the
  // pool grown by the watched game, its vibrations and the last match's scratch lists.
  static Json Game(Json game) {
    for (const char* k : {"attachedBubbles", "matchedBubbles", "holds", "inputAllowed", "listeners", "pool", "replay", "services", "shootedBubble"})
      game.erase(k);
    return game;
  }
  // The keys on which two dumps differ, each with both values cut short; empty when they agree.
  static std::string Differences(const Json& a, const Json& b) {
    std::string out;
    for (auto it = b.begin(); it != b.end(); ++it)
      if (!a.contains(it.key()) || a[it.key()] != it.value())
        out += it.key() + ": " + (a.contains(it.key()) ? a[it.key()].dump().substr(0, 160) : "absent") + " / " + it.value().dump().substr(0, 160) + "\n";
    for (auto it = a.begin(); it != a.end(); ++it)
      if (!b.contains(it.key())) out += it.key() + ": only in the first\n";
    return out;
  }
  fs::path seeded;
};

// The game comes back under the badge screen exactly as it was set aside (the score, the board,
// the loaded bubble, the gauge, the chances, the lives, the gun, the arrow), with its own
// recording dropped; the save file is byte for byte that of a run closed where Watch was pressed.
TEST_F(BadgeWatch, TheGameComesBackAsItWasAndTheStoreAsAPauseLeftIt) {
  const fs::path plain = Folder("plain"), watched = Folder("watched");
  const std::string before = (dir / "before.json").string(), during = (dir / "during.json").string(),
                    after = (dir / "after.json").string();
  RunResult r = Run(plain, kPress + 10, GameUnderBadges(std::to_string(kPress - 1) + " dump " + before + "\n" +
                                                        std::to_string(kPress) + " quit\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  r = Run(watched, kBack + 10,
          GameUnderBadges("460 dump " + (dir / "shown.json").string() + "\n" + PressWatch() + "800 dump " + during + "\n" +
                          std::to_string(kBack + 9) + " dump " + after + "\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  const Json b = Read(before)["game"], d = Read(during)["game"], a = Read(after)["game"];
  ASSERT_EQ(b["nowGameStatus"], "BADGES");
  ASSERT_TRUE(b["inputAllowed"].get<bool>());
  ASSERT_TRUE(b["replay"]["recording"].get<bool>());
  bool shown = false;
  const Json screen = Read(dir / "shown.json");
  for (const Json& obj : screen["objects"])
    if (obj["name"] == "WatchButtonBadges") shown = obj["active"].get<bool>();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(d["replay"]["watching"].get<bool>());
  EXPECT_EQ(d["nowGameStatus"], "PLAY");
  EXPECT_EQ(a["nowGameStatus"], "BADGES");
  EXPECT_FALSE(a["replay"]["watching"].get<bool>());
  EXPECT_EQ(a["replay"]["result"], "same");
  EXPECT_FALSE(a["replay"]["recording"].get<bool>());  // a game set aside is not replayed whole
  EXPECT_TRUE(a["playStatus"].get<bool>());
  EXPECT_EQ(Differences(Game(a), Game(b)), "");
  EXPECT_TRUE(Slurp(watched / "save.db") == Slurp(plain / "save.db"));
}

// The back key, a tap or a pause on the frames around the press of Watch and around the watched
// game's last frame: the game always comes back under the badge screen as it was set aside, and
// the store keeps it. The back key two frames before the press closes the badge screen instead:
// the press then lands on the game, which plays on.
struct FrameRow {
  int frame;
  const char* input;
};
std::vector<FrameRow> RowsAround(int frame) {
  std::vector<FrameRow> rows;
  for (const int offset : {-2, 0, 1, 3})
    for (const char* input : {"back", "tap 100 300", "pause"}) rows.push_back({frame + offset, input});
  return rows;
}

class BadgeWatchRows : public BadgeWatch {
 protected:
  void RunRows(const std::vector<FrameRow>& rows) {
    const fs::path plain = Folder("plain");
    const std::string before = (dir / "before.json").string(), after = (dir / "after.json").string();
    RunResult r = Run(plain, kPress + 10, GameUnderBadges(std::to_string(kPress - 1) + " dump " + before + "\n" +
                                                          std::to_string(kPress) + " quit\n"));
    ASSERT_EQ(r.status, 0) << r.output;
    const Json b = Read(before)["game"];
    Json expected = Game(b);
    expected.erase("arrowAngle");  // the arrow turns again under the badge screen once the input opens
    auto kept = gb::OpenSaveStore(plain.string());
    int n = 0;
    for (const FrameRow& row : rows) {
      const std::string line = std::to_string(row.frame) + " " + row.input;
      SCOPED_TRACE(line);
      const fs::path folder = Folder("run" + std::to_string(n++));
      r = Run(folder, 1520, GameUnderBadges(PressWatch() + line + "\n1510 dump " + after + "\n1515 quit\n"));
      ASSERT_EQ(r.status, 0) << r.output;
      Json a = Read(after)["game"];
      EXPECT_FALSE(a["replay"]["watching"].get<bool>());
      EXPECT_TRUE(a["playStatus"].get<bool>());
      EXPECT_TRUE(a["inputAllowed"].get<bool>());
      EXPECT_EQ(Read(after)["timeScale"], 1);
      auto store = gb::OpenSaveStore(folder.string());
      EXPECT_EQ(store->GetBool("playStatus"), true);
      EXPECT_EQ(store->GetIntList("replayTop"), kept->GetIntList("replayTop"));
      EXPECT_EQ(store->GetInt("topScore"), kept->GetInt("topScore"));
      EXPECT_EQ(store->GetBoolList("badgeProgress"), kept->GetBoolList("badgeProgress"));
      if (row.frame == kPress - 2 && std::string(row.input) == "back") {
        EXPECT_EQ(a["nowGameStatus"], "PLAY");  // no watch: the badge screen had closed
        continue;
      }
      EXPECT_EQ(a["nowGameStatus"], "BADGES");
      EXPECT_NE(a["replay"]["result"], "");  // a watch ran
      EXPECT_EQ(store->GetInt("nowScore"), b["nowScore"].get<int>());
      a = Game(a);
      a.erase("arrowAngle");
      EXPECT_EQ(Differences(a, expected), "");
    }
  }
};

TEST_F(BadgeWatchRows, InputAroundThePressOfWatch) { RunRows(RowsAround(kPress)); }
TEST_F(BadgeWatchRows, InputAroundTheWatchsLastFrame) { RunRows(RowsAround(kEnd)); }

// Watch pressed while a shot fired just before the badge screen opened is still on its way:
// the input closes until the board is at rest, then the game is set aside with the shot landed.
TEST_F(BadgeWatch, APressOverAShotStillFlyingWaitsForTheBoardToRest) {
  const fs::path folder = Folder("save");
  const std::string flying = (dir / "flying.json").string(), after = (dir / "after.json").string();
  std::string s = "30 tap 360 900\n";
  for (int f = 70; f <= 300; f += 40) s += std::to_string(f) + " tap 360 " + ((f / 40) % 2 ? "760" : "1000") + "\n";
  s += "400 tap 360 760\n401 press TapRankingButton\n402 press WatchReplayFromBadges\n403 dump " + flying + "\n1600 dump " + after + "\n";
  const RunResult r = Run(folder, 1610, s);
  ASSERT_EQ(r.status, 0) << r.output;
  const Json f = Read(flying)["game"], a = Read(after)["game"];
  EXPECT_FALSE(f["replay"]["watching"].get<bool>());
  EXPECT_FALSE(f["inputAllowed"].get<bool>());
  EXPECT_EQ(a["nowGameStatus"], "BADGES");
  EXPECT_EQ(a["replay"]["result"], "same");
  EXPECT_TRUE(a["playStatus"].get<bool>());
  for (const Json& t : a["board"]) EXPECT_TRUE(t["resting"].get<bool>()) << t;
}

// A daily game set aside for the watch keeps its day: it comes back a daily game of the same
// day, "Daily" and the date in its top bar, after the ordinary top score's game was watched.
TEST_F(BadgeWatch, ADailyGameSetAsideComesBackWithItsDay) {
  const fs::path folder = Folder("save");
  const std::string before = (dir / "before.json").string(), after = (dir / "after.json").string();
  std::string s = "30 press TapDailyButton\n";
  for (int f = 70; f <= 300; f += 40) s += std::to_string(f) + " tap 360 " + ((f / 40) % 2 ? "760" : "1000") + "\n";
  s += "400 press TapRankingButton\n480 dump " + before + "\n481 press WatchReplayFromBadges\n1600 dump " + after + "\n";
  const RunResult r = Command(Binary() + " --save-dir " + folder.string() +
                              " --headless --seed 3 --now 2026-12-25T23:59:00 --frames 1610 --script " + Script(s));
  ASSERT_EQ(r.status, 0) << r.output;
  const Json b = Read(before)["game"], a = Read(after)["game"];
  ASSERT_TRUE(b["daily"]["isDaily"].get<bool>());
  ASSERT_TRUE(b["inputAllowed"].get<bool>()) << b["holds"];
  EXPECT_EQ(a["nowGameStatus"], "BADGES");
  EXPECT_EQ(a["replay"]["result"], "same");
  EXPECT_EQ(a["daily"], b["daily"]);
  Json x = Game(a), y = Game(b);
  x.erase("arrowAngle");
  y.erase("arrowAngle");
  x.erase("now");
  y.erase("now");
  EXPECT_EQ(Differences(x, y), "");
}

// The top score's game won the first badge: watched from the badge screen of a later game, it
// wins it again at the same moment into memory, its award plays and closes on the recorded
// press, and the game set aside comes back with the badges and the mission as they were.
TEST_F(Replay, AWatchFromTheBadgeScreenThatWinsABadgeLeavesTheBadgesAsTheyWere) {
  const fs::path folder = dir / "save";
  fs::create_directories(folder);
  std::string first = "10 tap 360 760\n260 tap 360 760\n";
  for (int f = 320; f <= 680; f += 40) first += std::to_string(f) + " tap 360 760\n";
  first += "710 press CloseGetBadge\n";
  for (int f = 740; f <= 860; f += 40) first += std::to_string(f) + " tap 360 760\n";
  RunResult r = Run(folder, 1100, first + "1090 quit\n");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string before = (dir / "before.json").string(), award = (dir / "award.json").string(),
                    after = (dir / "after.json").string();
  std::string s = "30 tap 360 900\n";
  for (int f = 70; f <= 300; f += 40) s += std::to_string(f) + " tap 360 " + ((f / 40) % 2 ? "760" : "1000") + "\n";
  // The watched game starts at 462; its award is up from about 462 + 660.
  s += "400 press TapBadgeButton\n460 dump " + before + "\n461 press WatchReplayFromBadges\n1150 dump " + award + "\n1600 dump " +
       after + "\n";
  r = Run(folder, 1610, s);
  ASSERT_EQ(r.status, 0) << r.output;
  const Json b = Read(before)["game"], d = Read(award)["game"], a = Read(after)["game"];
  ASSERT_EQ(b["nowGameStatus"], "BADGES");
  EXPECT_TRUE(d["replay"]["watching"].get<bool>());
  EXPECT_EQ(d["nowGameStatus"], "GET_BADGE");
  EXPECT_EQ(a["nowGameStatus"], "BADGES");
  EXPECT_EQ(a["replay"]["result"], "same");
  EXPECT_FALSE(a["nowGetBadge"].get<bool>());
  EXPECT_EQ(a["badgeProgress"], b["badgeProgress"]);
  EXPECT_EQ(a["missionProgress"], b["missionProgress"]);
  EXPECT_EQ(a["chosenBadge"], b["chosenBadge"]);
  EXPECT_EQ(a["nowScore"], b["nowScore"]);
  EXPECT_EQ(a["board"], b["board"]);
}

// A game closed during the watch comes back at the next start, as a paused game does; the
// watched game is kept nowhere.
TEST_F(BadgeWatch, AGameClosedDuringTheWatchComesBackAtTheNextStart) {
  const fs::path folder = Folder("save");
  const std::string before = (dir / "before.json").string(), restarted = (dir / "restarted.json").string();
  RunResult r = Run(folder, 900, GameUnderBadges(std::to_string(kPress - 1) + " dump " + before + "\n" + PressWatch() + "800 quit\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  r = Run(folder, 10, "5 dump " + restarted + "\n");
  ASSERT_EQ(r.status, 0) << r.output;
  const Json b = Read(before)["game"], a = Read(restarted)["game"];
  EXPECT_EQ(a["nowGameStatus"], "PLAY");
  EXPECT_EQ(a["nowScore"], b["nowScore"]);
  EXPECT_EQ(a["board"], b["board"]);
  EXPECT_EQ(a["shuffleChance"], b["shuffleChance"]);
  EXPECT_EQ(a["life"], b["life"]);
}

// With no top-score game recorded the badge screen shows no Watch.
TEST_F(Replay, TheBadgeScreenShowsNoWatchWithoutARecordedGame) {
  const fs::path folder = dir / "save";
  Plant(folder);
  const std::string shown = (dir / "shown.json").string();
  const RunResult r = Run(folder, 320, "30 tap 360 900\n300 press TapRankingButton\n310 dump " + shown + "\n");
  ASSERT_EQ(r.status, 0) << r.output;
  const Json d = Read(shown);
  EXPECT_EQ(d["game"]["nowGameStatus"], "BADGES");
  int found = 0;
  for (const Json& obj : d["objects"])
    if (obj["name"] == "WatchButtonBadges") {
      ++found;
      EXPECT_FALSE(obj["active"].get<bool>());
    }
  EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace gb_test
