// Badges, the rewarded advert, sharing and rating through the binary, as a scripted player
// drives them: state dumps between the steps, the log, the files written, and a second run
// with a later --now that finds the advert cooldown where the first run left it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "platform/save_store.h"
#include "support/runner_fixture.h"

namespace {

namespace fs = std::filesystem;

class ServicesRun : public gb_test::Runner {
 protected:
  using Result = gb_test::RunResult;
  // Runs the binary headless under seed 11 with the test's save folder and temporary folder.
  Result Run(const std::string& script, const std::string& args) {
    fs::create_directories(dir / "tmp");
    return Command("env TMPDIR=" + (dir / "tmp").string() + " " + Binary() + " --headless --seed 11 --save-dir " +
                   (dir / "save").string() + " --script " + Script(script) + " " + args);
  }
  nlohmann::json Game(const std::string& name) {
    std::ifstream f(dir / name);
    return nlohmann::json::parse(f)["game"];
  }
  nlohmann::json Dump(const std::string& name) {
    std::ifstream f(dir / name);
    return nlohmann::json::parse(f);
  }
  std::string D(const std::string& name) { return (dir / name).string(); }
  static bool Active(const nlohmann::json& dump, const std::string& object) {
    for (const auto& o : dump["objects"])
      if (o["name"] == object) return o["active"].get<bool>();
    return false;
  }
};

// Under seed 11 these taps pop the tenth bubble at about frame 730: the first badge, whose
// screen takes input at about frame 935.
std::string FirstGame() {
  std::string s = "10 tap 360 760\n";
  for (int f = 400; f <= 900; f += 50) s += std::to_string(f) + " tap 360 760\n";  // ignored from the award on
  return s;
}

TEST_F(ServicesRun, WinABadgeSeeItReadTheBadgeScreenAndChooseBadges) {
  const std::string script = FirstGame() +
                             "870 dump " + D("award.json") + "\n"
                             "1000 press CloseGetBadge\n"
                             "1010 dump " + D("game.json") + "\n"
                             "1020 press TapBadgeButton\n"
                             "1030 dump " + D("badges.json") + "\n"
                             "1040 press TapBadgeButtonInBadgeUI 16\n"
                             "1050 press TapCloseBadgesButton\n"
                             "1060 dump " + D("none.json") + "\n"
                             "1070 press TapRankingButton\n"
                             "1080 press TapBadgeButtonInBadgeUI 0\n"
                             "1090 back\n"
                             "1100 dump " + D("chosen.json") + "\n";
  const Result r = Run(script, "--frames 1110");
  ASSERT_EQ(r.status, 0) << r.output;
  auto award = Game("award.json");
  EXPECT_EQ(award["nowGameStatus"], "GET_BADGE");
  EXPECT_EQ(award["nowGetBadge"], true);
  EXPECT_EQ(award["labels"]["getBadgeMissionText"], "Pop 10 bubbles");
  auto game = Game("game.json");
  EXPECT_EQ(game["nowGameStatus"], "PLAY");
  EXPECT_EQ(game["badgeProgress"][0], true);
  EXPECT_EQ(game["badgeProgress"][1], false);
  EXPECT_EQ(game["chosenBadge"], 0);
  EXPECT_EQ(game["badgeButtonInGame"], true);
  EXPECT_EQ(game["rankingButtonInGame"], false);
  EXPECT_EQ(game["services"]["achievements"].size(), 1u);
  auto badges = Game("badges.json");
  EXPECT_EQ(badges["nowGameStatus"], "BADGES");
  EXPECT_EQ(badges["labels"]["missionText"], "Pop 150 bubbles");
  const std::string progress = badges["labels"]["progressText"];
  EXPECT_EQ(progress, std::to_string(badges["missionProgress"].get<int>()) + " / 150");
  EXPECT_EQ(badges["labels"]["totalPoppedBubblesText"], std::to_string(badges["totalPoppedBubbles"].get<int>()));
  auto none = Game("none.json");
  EXPECT_EQ(none["chosenBadge"], 16);
  EXPECT_EQ(none["rankingButtonInGame"], true);
  EXPECT_EQ(none["badgeButtonInGame"], false);
  auto chosen = Game("chosen.json");
  EXPECT_EQ(chosen["nowGameStatus"], "PLAY");  // the back key closed the badge screen
  EXPECT_EQ(chosen["chosenBadge"], 0);
  EXPECT_EQ(chosen["badgeButtonInGame"], true);

  // The badge is kept: a second run starts with it won and chosen.
  const Result again = Run("10 dump " + D("again.json") + "\n", "--frames 20");
  ASSERT_EQ(again.status, 0) << again.output;
  auto next = Game("again.json");
  EXPECT_EQ(next["badgeProgress"][0], true);
  EXPECT_EQ(next["chosenBadge"], 0);
  EXPECT_EQ(next["currentBadge"], 1);
}

// The label ticks once a second, so it shows the time left at its last tick: `left` or one more.
bool ShowsLeft(const std::string& label, long long left) {
  for (long long l : {left, left + 1}) {
    char want[48];
    std::snprintf(want, sizeof want, "%02lld:%02lld", l / 60, l % 60);
    if (label == want) return true;
  }
  return false;
}

// Spends the three chances of a new game; the offer follows.
std::string SpendThree(int from) {
  return std::to_string(from) + " press TapShuffleButton\n" + std::to_string(from + 4) + " press TapShuffleButton\n" +
         std::to_string(from + 8) + " press TapShuffleButton\n";
}

TEST_F(ServicesRun, WatchTheAdvertThenTheCooldownSurvivesARestart) {
  // The offer starts at frame 408 and ignores taps for 3 s; the advert plays 6 s, the scripted
  // player closes it half a second later, and the chances come 0.2 s apart after that.
  std::string script = "10 tap 360 760\n" + SpendThree(400) +
                       "420 dump " + D("offer.json") + "\n"
                       "500 press TapShuffleButton\n"
                       "510 dump " + D("blocked.json") + "\n"
                       "600 press TapShuffleButton\n"
                       "620 dump " + D("advert.json") + "\n"
                       "1200 dump " + D("reward.json") + "\n";
  for (int f = 1210; f < 1250; f += 4) script += std::to_string(f) + " press TapShuffleButton\n";
  script += "1300 dump " + D("cool.json") + "\n1360 dump " + D("cool2.json") + "\n";
  const Result r = Run(script, "--frames 1370 --now 2026-06-01T10:00:00");
  ASSERT_EQ(r.status, 0) << r.output;
  auto offer = Game("offer.json");
  EXPECT_EQ(offer["shuffleChance"], 0);
  EXPECT_EQ(offer["adBlock"], true);
  EXPECT_EQ(offer["adForShuffle"][0], true);
  auto blocked = Game("blocked.json");
  EXPECT_EQ(blocked["timeScale"], 1.0);  // a tap in the first 3 s did nothing
  auto advert = Dump("advert.json");
  EXPECT_EQ(advert["game"]["timeScale"], 0.0);
  EXPECT_TRUE(Active(advert, "HouseAdUI"));
  auto reward = Game("reward.json");
  EXPECT_EQ(reward["shuffleChance"], 10);
  EXPECT_EQ(reward["isAdCooldown"], true);
  EXPECT_EQ(reward["inputAllowed"], true);
  EXPECT_EQ(reward["timeScale"], 1.0);
  const auto start = gb::ParseDateTime(reward["adStartTime"].get<std::string>());
  ASSERT_TRUE(start);
  auto cool = Game("cool.json");
  EXPECT_EQ(cool["shuffleChance"], 0);
  const std::string label = cool["labels"]["cooldownText"];
  const auto now = gb::ParseDateTime(cool["services"]["now"].get<std::string>());
  const long long left = 300 - gb::SecondsBetween(*start, *now);
  EXPECT_TRUE(ShowsLeft(label, left)) << label << " with " << left << " s left";
  EXPECT_NE(Game("cool2.json")["labels"]["cooldownText"], label);  // it ticks

  // A restart 280 s after the reward: the game saved with the payout comes back with the ten
  // chances it was given; about 12 s are left once they are spent, and the offer is back when
  // they have passed.
  const std::string later = *gb::FormatDateTime(gb::AddSeconds(*start, 280));
  std::string script2;
  for (int f = 400; f < 440; f += 4) script2 += std::to_string(f) + " press TapShuffleButton\n";
  script2 += "460 dump " + D("resumed.json") + "\n1400 dump " + D("back.json") + "\n";
  const Result r2 = Run(script2, "--frames 1410 --now " + later);
  ASSERT_EQ(r2.status, 0) << r2.output;
  auto resumed = Game("resumed.json");
  EXPECT_EQ(resumed["isAdCooldown"], true);
  const auto now2 = gb::ParseDateTime(resumed["services"]["now"].get<std::string>());
  const long long left2 = 300 - gb::SecondsBetween(*start, *now2);
  ASSERT_GT(left2, 5);
  ASSERT_LT(left2, 20);
  EXPECT_TRUE(ShowsLeft(resumed["labels"]["cooldownText"], left2)) << resumed["labels"]["cooldownText"] << " with " << left2;
  auto back = Game("back.json");
  EXPECT_EQ(back["isAdCooldown"], false);
  EXPECT_TRUE(back["adForShuffle"][0].get<bool>() || back["adForShuffle"][1].get<bool>());
}

TEST_F(ServicesRun, AnAdvertThatFailsOrIsNotLoadedChangesNothingButTheLog) {
  struct Case {
    const char* answers;
    const char* logs;
  };
  const Case cases[] = {{"ad-fails-to-show", "advert: could not show the advert"},
                        {"ad-not-loaded", "advert: not loaded yet"}};
  for (const Case& c : cases) {
    fs::remove_all(dir / "save");
    const std::string script = "10 tap 360 760\n" + SpendThree(400) + "420 dump " + D("before.json") + "\n" +
                               "600 press TapShuffleButton\n700 press TapShuffleButton\n800 dump " + D("after.json") + "\n";
    const Result r = Run(script, std::string("--frames 810 --service-answers ") + c.answers);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(c.logs), std::string::npos) << c.answers << "\n" << r.output;
    auto after = Game("after.json");
    EXPECT_EQ(after["shuffleChance"], 0) << c.answers;
    EXPECT_EQ(after["isAdCooldown"], false) << c.answers;
    EXPECT_EQ(after["timeScale"], 1.0) << c.answers;
    EXPECT_EQ(after["adStartTime"], Game("before.json")["adStartTime"]) << c.answers;
  }
}

// A PNG's IHDR: width and height (big-endian), bit depth and colour type (2 = RGB).
struct PngHeader {
  int width = 0, height = 0, depth = 0, colourType = -1;
};
PngHeader ReadHeader(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  unsigned char b[26] = {};
  f.read(reinterpret_cast<char*>(b), 26);
  PngHeader h;
  h.width = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
  h.height = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
  h.depth = b[24];
  h.colourType = b[25];
  return h;
}

TEST_F(ServicesRun, AShareWritesTheScreenAndLogsTheResult) {
  const fs::path shot = dir / "tmp" / "gyrobolt" / "screenshot.png";
  const Result r = Run("60 press Settings\n70 press TapShareButton\n", "--frames 80");
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(fs::exists(shot)) << r.output;
  const PngHeader h = ReadHeader(shot);
  EXPECT_EQ(h.width, 720);
  EXPECT_EQ(h.height, 1280);
  EXPECT_EQ(h.depth, 8);
  EXPECT_EQ(h.colourType, 2);
  EXPECT_NE(r.output.find(shot.string()), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Share result: Shared, selected app: test.share.target"), std::string::npos) << r.output;
  // A second share replaces the file; a cancelled one only logs its result.
  const auto firstTime = fs::last_write_time(shot);
  const Result again = Run("60 press Settings\n70 press TapShareButton\n", "--frames 80 --service-answers share-cancelled");
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_GE(fs::last_write_time(shot), firstTime);
  EXPECT_NE(again.output.find("Share result: NotShared, selected app: "), std::string::npos) << again.output;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "tmp" / "gyrobolt"), fs::directory_iterator{}), 1);
}

TEST_F(ServicesRun, RatingOpensTheStoreLink) {
  // The shipped settings name no page: the button is not there to press.
  const Result none = Run("60 press Settings\n70 press Rating\n", "--frames 80");
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.output.find("no shown button 'Rating'"), std::string::npos) << none.output;
  // Settings that name one show it, and it opens the store link.
  nlohmann::json settings = nlohmann::json::parse(std::ifstream(std::string(GB_ASSET_DIR) + "/settings.json"));
  settings["services"]["storePageLink"] = "https://store.test/gyrobolt";
  std::ofstream(dir / "settings.json") << settings.dump();
  const Result r = Run("60 press Settings\n70 press Rating\n75 dump " + D("rated.json") + "\n",
                       "--frames 80 --settings " + (dir / "settings.json").string());
  ASSERT_EQ(r.status, 0) << r.output;
  auto rated = Game("rated.json");
  ASSERT_EQ(rated["services"]["linksOpened"].size(), 1u);
  EXPECT_EQ(rated["services"]["linksOpened"][0], "market://details?id=org.example.gyrobolt");
}

TEST_F(ServicesRun, WrongNowAndServiceAnswersStopWithStatusTwo) {
  const Result a = Run("", "--now 2026-02-30T10:00:00");
  EXPECT_EQ(a.status, 2);
  EXPECT_NE(a.output.find("--now"), std::string::npos) << a.output;
  const Result b = Run("", "--service-answers ad-explodes");
  EXPECT_EQ(b.status, 2);
  EXPECT_NE(b.output.find("ad-explodes"), std::string::npos) << b.output;
}

}  // namespace
