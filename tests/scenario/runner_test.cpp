// The headless runner as a user drives it: flags, scripts, exit statuses, the dump and the
// screenshot, and the same run twice under one seed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/runner_fixture.h"

namespace {

using namespace gb_test;

TEST_F(Runner, WrongFlagsAndScriptLinesStopWithStatusTwoNamingThem) {
  struct Case {
    std::string args;
    std::string mentions;
  };
  const Case cases[] = {
      {"--headless --fly", "--fly"},
      {"--headless --frames many", "--frames"},
      {"--headless --seed", "--seed"},
      {"--headless --script " + Script("10 tap 100\n"), "line 1"},
      {"--headless --script " + Script("# ok\n5 back\nx quit\n"), "line 3"},
      {"--headless --script " + Script("5 jump\n"), "jump"},
      {"--headless --script " + Script("5 press NoSuchButton\n"), "NoSuchButton"},
      {"--headless --script " + Script("5 press ReplayButton\n"), "ReplayButton"},  // not shown on the main screen
      {"--headless --size 390", "--size"},
      {"--headless --size 0x844", "--size"},
      {"--headless --size 390x99999", "--size"},
      {"--headless --size x", "--size"},
  };
  for (const Case& c : cases) {
    const RunResult r = Gyrobolt(c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.mentions), std::string::npos) << c.args << "\n" << r.output;
  }
}

TEST_F(Runner, WritesTheDumpAndTheScreenshot) {
  const RunResult r = Gyrobolt("--headless --frames 120 --dump-state " + (dir / "out.json").string() + " --screenshot " +
                         (dir / "shot.png").string());
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(fs::exists(dir / "shot.png"));
  EXPECT_GT(fs::file_size(dir / "shot.png"), 10000u);
  const auto j = Read(dir / "out.json");
  EXPECT_EQ(j["frame"], 120);
  EXPECT_EQ(j["timeScale"], 1.0);
  EXPECT_FALSE(j["objects"].empty());
  EXPECT_EQ(j["game"]["nowGameStatus"], "MAIN");
  EXPECT_TRUE(j["game"]["board"].empty());
  EXPECT_EQ(j["game"]["labels"]["topScoreTextMain"], "Top 0");
}

// --size gives the screen's pixels: the picture and the dump's view have them, the view keeps
// the design's width or height by the shape, a script's tap on the board still starts the game,
// and the design's own size is the default, to the byte.
TEST_F(Runner, TheScreensSizeIsAFlagAndTheDesignsSizeTheDefault) {
  struct Case {
    std::string size;
    int w, h;
    const char* policy;
  };
  const Case cases[] = {{"390x844", 390, 844, "FIXED_WIDTH"}, {"844x390", 844, 390, "FIXED_HEIGHT"}, {"768x1024", 768, 1024, "FIXED_HEIGHT"}};
  const std::string script = Script("10 tap 360 760\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const fs::path png = dir / ("shot-" + c.size + ".png"), json = dir / ("state-" + c.size + ".json");
    const RunResult r = Gyrobolt("--save-dir " + (dir / ("save-" + c.size)).string() + " --headless --frames 60 --size " + c.size + " --script " + script + " --dump-state " +
                                 json.string() + " --screenshot " + png.string());
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream f(png, std::ios::binary);
    unsigned char head[24] = {};
    f.read(reinterpret_cast<char*>(head), sizeof head);
    const auto be32 = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
    EXPECT_EQ(be32(16), c.w);
    EXPECT_EQ(be32(20), c.h);
    const auto j = Read(json);
    EXPECT_EQ(j["game"]["view"]["width"], c.w);
    EXPECT_EQ(j["game"]["view"]["height"], c.h);
    EXPECT_EQ(j["game"]["view"]["policy"], c.policy);
    EXPECT_EQ(j["game"]["playStatus"], true) << "the tap on the board did not start the game";
  }
  // Each from a save folder of its own (the later --save-dir wins).
  const RunResult a = Gyrobolt("--save-dir " + (dir / "save-a").string() + " --headless --frames 300 --script " + script +
                               " --dump-state " + (dir / "plain.json").string());
  const RunResult b = Gyrobolt("--save-dir " + (dir / "save-b").string() + " --headless --frames 300 --size 720x1280 --script " + script + " --dump-state " +
                               (dir / "sized.json").string());
  ASSERT_EQ(a.status, 0) << a.output;
  ASSERT_EQ(b.status, 0) << b.output;
  EXPECT_EQ(Read(dir / "plain.json"), Read(dir / "sized.json"));
  EXPECT_EQ(Read(dir / "plain.json")["game"]["view"]["policy"], "FIXED_WIDTH");
}

TEST_F(Runner, AScriptedGameIsTheSameUnderTheSameSeed) {
  std::string taps = "10 tap 360 760\n";
  for (int f = 400; f < 2400; f += 50) taps += std::to_string(f) + " tap 360 760\n";
  taps += "1000 press CloseGetBadge\n";  // the first badge is won at frame 730
  // Settings opens only while the input gate is open (no ring being laid, no game-over
  // animation): a first run finds such a frame after the taps.
  std::string probe = taps;
  for (int f = 2400; f < 3000; f += 5) probe += std::to_string(f) + " dump " + (dir / ("probe" + std::to_string(f) + ".json")).string() + "\n";
  fs::remove_all(dir / "save");
  ASSERT_EQ(Gyrobolt("--headless --seed 11 --frames 3000 --script " + Script(probe)).status, 0);
  int press = 0;
  for (int f = 2400; f < 3000 && !press; f += 5) {
    const auto j = Read(dir / ("probe" + std::to_string(f) + ".json"));
    if (j["game"]["inputAllowed"] == true && (j["game"]["nowGameStatus"] == "PLAY" || j["game"]["nowGameStatus"] == "GAME_OVER")) press = f + 1;
  }
  ASSERT_NE(press, 0) << "no frame with the input open after the taps";
  std::string text = taps + std::to_string(press) + " press Settings\n" + std::to_string(press + 10) + " dump " +
                     (dir / "frozen.json").string() + "\n";
  const std::string script = Script(text);
  for (int run = 0; run < 2; ++run) {
    fs::remove_all(dir / "save");
    const RunResult r = Gyrobolt("--headless --seed 11 --frames " + std::to_string(press + 20) + " --script " + script + " --dump-state " +
                           (dir / ("end" + std::to_string(run) + ".json")).string());
    ASSERT_EQ(r.status, 0) << r.output;
  }
  auto a = Read(dir / "end0.json");
  auto b = Read(dir / "end1.json");
  EXPECT_EQ(a, b);
  const auto frozen = Read(dir / "frozen.json");
  EXPECT_EQ(frozen["game"]["nowGameStatus"], "SETTINGS");
  EXPECT_EQ(frozen["timeScale"], 0.0);
  // However the game went, nothing is lost from the pool.
  for (const auto& e : a["game"]["pool"]) EXPECT_LE(e["idle"].get<int>(), e["made"].get<int>());
}

}  // namespace

namespace {

// Every screen of the transition table reached with press and back, the dump after each step
// showing the status and the time scale the table gives.
TEST_F(Runner, ScriptsReachEveryScreenWithPressAndBack) {
  struct Step {
    std::string input;
    std::string status;
    double timeScale;
  };
  const Step steps[] = {
      {"press Settings", "SETTINGS", 0.0},
      {"press CloseSettings", "MAIN", 1.0},
      {"press Settings", "SETTINGS", 0.0},
      {"press TapHomeButton", "MAIN", 1.0},  // from the main screen home only closes
      {"back", "EXIT_APP", 1.0},
      {"press TapCloseExitAppButton", "MAIN", 1.0},
      {"back", "EXIT_APP", 1.0},
      {"back", "MAIN", 1.0},
      {"tap 360 760", "PLAY", 1.0},
      {"back", "PLAY", 1.0},  // the back key is ignored while a ring is being laid
      {"back", "SETTINGS", 0.0},
      {"back", "PLAY", 1.0},
      {"press Settings", "SETTINGS", 0.0},
      {"press TapHomeButton", "QUIT_GAME", 0.0},
      {"back", "SETTINGS", 0.0},
      {"press TapHomeButton", "QUIT_GAME", 0.0},
      {"press TapCloseQuitGameButton", "SETTINGS", 0.0},
      {"press TapHomeButton", "QUIT_GAME", 0.0},
      {"press QuitGame", "PLAY", 1.0},  // then MAIN once the way home is over
  };
  // Frames: 60 apart, except that the opening growths get time to finish before the back key.
  std::string text;
  int frame = 30;
  std::vector<int> dumps;
  for (const Step& s : steps) {
    text += std::to_string(frame) + " " + s.input + "\n";
    text += std::to_string(frame + 1) + " dump " + (dir / ("s" + std::to_string(frame) + ".json")).string() + "\n";
    dumps.push_back(frame);
    frame += s.input.rfind("tap", 0) == 0 ? 2 : (s.input == "back" && dumps.size() == 10 ? 400 : 60);
  }
  text += std::to_string(frame + 120) + " dump " + (dir / "home.json").string() + "\n";
  text += std::to_string(frame + 130) + " quit\n";
  const RunResult r = Gyrobolt("--headless --seed 5 --script " + Script(text));
  ASSERT_EQ(r.status, 0) << r.output;
  for (size_t i = 0; i < dumps.size(); ++i) {
    const auto j = Read(dir / ("s" + std::to_string(dumps[i]) + ".json"));
    EXPECT_EQ(j["game"]["nowGameStatus"], steps[i].status) << "step " << i << ": " << steps[i].input;
    EXPECT_EQ(j["timeScale"], steps[i].timeScale) << "step " << i << ": " << steps[i].input;
  }
  const auto home = Read(dir / "home.json");
  EXPECT_EQ(home["game"]["nowGameStatus"], "MAIN");
  EXPECT_TRUE(home["game"]["board"].empty());
  EXPECT_EQ(home["game"]["labels"]["topScoreTextMain"], "Top 0");
  EXPECT_FALSE(home["game"]["labels"].contains("score"));  // the game screen is hidden
}

}  // namespace

namespace {

// A broken settings file stops the game with a message naming the file and the field.
TEST_F(Runner, BrokenSettingsNameTheFileAndTheField) {
  std::ifstream in(std::string(GB_ASSET_DIR) + "/settings.json");
  const nlohmann::json good = nlohmann::json::parse(in);
  struct Case {
    std::function<void(nlohmann::json&)> breakIt;
    std::string mentions;
  };
  const Case cases[] = {
      {[](nlohmann::json& j) { j["board"].erase("boardSize"); }, "board.boardSize"},
      {[](nlohmann::json& j) { j["board"]["boardSize"] = 3; }, "board.boardSize"},
      {[](nlohmann::json& j) { j["game"]["fireSpeed"] = "fast"; }, "game.fireSpeed"},
      {[](nlohmann::json& j) { j["game"]["bubbleFiringSize"] = {1, 1}; }, "game.bubbleFiringSize"},
      {[](nlohmann::json& j) { j.erase("design"); }, "design.width"},
      {[](nlohmann::json& j) { j["badges"]["count"] = 12; }, "badges.count"},  // not one per mission
  };
  int i = 0;
  for (const Case& c : cases) {
    nlohmann::json broken = good;
    c.breakIt(broken);
    const fs::path file = dir / ("settings" + std::to_string(i++) + ".json");
    std::ofstream(file) << broken.dump(2);
    const RunResult r = Gyrobolt("--headless --frames 5 --settings " + file.string());
    EXPECT_EQ(r.status, 2) << r.output;  // a file named on the command line is wrong input
    EXPECT_NE(r.output.find(file.string()), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.mentions), std::string::npos) << r.output;
  }
  const fs::path notJson = dir / "garbage.json";
  std::ofstream(notJson) << "{ \"design\": ";
  RunResult r = Gyrobolt("--headless --frames 5 --settings " + notJson.string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("not valid JSON"), std::string::npos) << r.output;
  r = Gyrobolt("--headless --frames 5 --settings " + (dir / "missing.json").string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("missing.json"), std::string::npos) << r.output;
}

}  // namespace
