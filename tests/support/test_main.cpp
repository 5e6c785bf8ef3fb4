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
//
// It also gives the tests their machine: no window or sound device (SDL's offscreen video and
// dummy audio) and Mesa's software rasteriser on one thread, since ctest runs many tests at
// once. A variable already set is kept, so that a run by hand can choose otherwise. They are
// set here rather than as ctest's ENVIRONMENT, of which gtest_discover_tests passes on only
// the first entry; the games the scenario tests start inherit them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "art/art_cache.h"

int main(int argc, char** argv) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  ::setenv("LP_NUM_THREADS", "1", 0);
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
