// A run of the random-input harness replays exactly in the headless runner: the script it
// writes, run under the same seed, ends in the same state, so a failing seed's script is a
// faithful reproduction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/frame.h"
#include "support/monkey.h"

namespace gb::testing {
namespace {

namespace fs = std::filesystem;

struct MonkeyReplay : ::testing::TestWithParam<bool> {};

TEST_P(MonkeyReplay, TheRunnerReplaysTheHarnessToTheSameState) {
  // The process id in the name: runs of the suite side by side must not share the folder.
  const fs::path dir = fs::temp_directory_path() / ("gyrobolt-monkey-replay-" + std::string(GetParam() ? "aiming" : "random") +
                                                    "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "save");
  MonkeyOptions o;
  o.seed = 31;
  o.aiming = GetParam();
  o.stayIn = true;
  constexpr int kFrames = 3000;
  nlohmann::json expected;
  std::string script;
  {
    GameWorld world(o.seed);
    std::string error;
    ASSERT_TRUE(world.Build(&error)) << error;
    Monkey monkey(world, o);
    for (int i = 0; i < kFrames; ++i) {
      ASSERT_FALSE(monkey.quit());
      const auto broken = monkey.Step();
      ASSERT_FALSE(broken) << *broken;
    }
    expected = DumpAll(world.scene, *world.game);
    script = monkey.script();
  }
  ASSERT_NE(script.find(" press "), std::string::npos);
  std::ofstream(dir / "script.txt") << script;
  const std::string cmd = std::string(GB_BINARY_DIR) + "/gyrobolt --headless --seed " + std::to_string(o.seed) +
                          " --frames " + std::to_string(kFrames + 1) + " --script " + (dir / "script.txt").string() +
                          " --save-dir " + (dir / "save").string() + " --dump-state " + (dir / "end.json").string() +
                          " >" + (dir / "out.txt").string() + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream f(dir / "end.json");
  const nlohmann::json actual = nlohmann::json::parse(f);
  EXPECT_EQ(actual["frame"], expected["frame"]);
  EXPECT_EQ(actual["timeScale"], expected["timeScale"]);
  EXPECT_EQ(actual["game"], expected["game"]);
  EXPECT_EQ(actual["objects"], expected["objects"]);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Players, MonkeyReplay, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Aiming" : "Random"; });

}  // namespace
}  // namespace gb::testing
