// The main of every test binary: Google Test's, plus the start-up art shared between the
// binary's test processes. ctest runs each case in a process of its own, and each game
// fixture builds the whole scene, whose pictures and sounds take seconds to make; the game
// keeps them in its start-up cache, keyed by the program and the settings, and so can a test.
//
// With GB_TEST_ART_CACHE set (the test presets set it), the binary's processes keep their art
// in $GB_TEST_ART_CACHE/<binary>/: the first to start makes it and writes it there (under a
// name of its own process, renamed into place when whole), the later ones read it; a file of
// another build or other settings is simply replaced. Without the variable (a binary run by
// hand) nothing is kept, as before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "art/art_cache.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const char* root = std::getenv("GB_TEST_ART_CACHE");
  if (root && *root && !::testing::GTEST_FLAG(list_tests)) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
      const fs::path dir = fs::path(root) / exe.filename();
      fs::create_directories(dir, ec);
      if (!ec) gb::SetStartupCacheDir(dir.string());
    }
  }
  return RUN_ALL_TESTS();
}
