// Where a run keeps the art it made: one file of the user's cache folder for the build, never
// in the save folder it was given, and a later start that reads it plays the same game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/runner_fixture.h"

namespace {

using namespace gb_test;

std::vector<fs::path> Files(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) out.push_back(it->path());
  return out;
}

class StartupCacheRun : public Runner {};

TEST_F(StartupCacheRun, OneSmallFileInTheCacheFolderAndNothingBesideTheSave) {
  // What an earlier build left in the save folder goes.
  fs::create_directories(dir / "save" / "cache");
  std::ofstream(dir / "save" / "cache" / "startup-art.bin") << "old";
  const fs::path cacheHome = dir / "cache-home";
  const std::string args = "--headless --seed 4 --frames 30 --dump-state ";
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const RunResult r = Gyrobolt(args + (dir / ("state" + std::to_string(run) + ".json")).string());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(fs::exists(dir / "save" / "cache")) << "the save folder holds the save alone";
    const std::vector<fs::path> kept = Files(cacheHome);
    ASSERT_EQ(kept.size(), 1u) << "one file for the build, whatever the save folder";
    EXPECT_EQ(kept[0].parent_path(), cacheHome / "gyrobolt");
    EXPECT_EQ(kept[0].filename().string().rfind("startup-art-", 0), 0u) << kept[0];
    EXPECT_LT(fs::file_size(kept[0]), 6u << 20) << "the drawn art packs small";
  }
  // The runs after the first read the art; the game they play is the same.
  EXPECT_EQ(Read(dir / "state0.json"), Read(dir / "state1.json"));
  EXPECT_EQ(Read(dir / "state0.json"), Read(dir / "state2.json"));
}

}  // namespace
