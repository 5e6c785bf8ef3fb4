// The main of every test binary: Google Test's, plus the start-up art shared between the
// binary's test processes. ctest runs each case in a process of its own, and each game
// fixture builds the whole scene, whose pictures and sounds take seconds to make; the game
// keeps them in its start-up cache, keyed by the program and the settings, and so can a test.
//
// With GB_TEST_ART_CACHE set (the build sets it for ctest), the binary's kept art lives in
// $GB_TEST_ART_CACHE/<binary>/. Each process gets a private folder holding a hard link to that
// file, so that no two processes ever write the same file; a process that made art anew (the
// first of a build, or one with other settings) hands its file back by an atomic rename, and
// the next processes read it. A file of another build or other settings is simply not used.
// Without the variable (a binary run by hand) nothing is kept, as before.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "art/art_cache.h"

namespace {

namespace fs = std::filesystem;

struct SharedArt {
  fs::path shared, mine;
  ino_t linked = 0;  // the inode handed to this process (0: none)

  explicit SharedArt(const char* root) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    const fs::path dir = fs::path(root) / exe.filename();
    const std::string pid = std::to_string(::getpid());
    shared = dir / gb::StartupCache::kFileName;
    mine = dir / ("p" + pid);
    fs::remove_all(mine, ec);
    fs::create_directories(mine, ec);
    if (ec) return;
    const fs::path file = mine / gb::StartupCache::kFileName;
    if (::link(shared.c_str(), file.c_str()) == 0) linked = Inode(file);
    gb::SetStartupCacheDir(mine.string());
  }
  ~SharedArt() {
    if (mine.empty()) return;
    gb::SetStartupCacheDir("");
    const fs::path file = mine / gb::StartupCache::kFileName;
    const ino_t now = Inode(file);
    if (now != 0 && now != linked) {
      // Made here: published under a name of this process's own, then renamed over the shared one.
      const fs::path tmp = shared.parent_path() / (mine.filename().string() + ".bin");
      if (::link(file.c_str(), tmp.c_str()) == 0 && ::rename(tmp.c_str(), shared.c_str()) != 0) ::unlink(tmp.c_str());
    }
    std::error_code ec;
    fs::remove_all(mine, ec);
  }
  static ino_t Inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const char* root = std::getenv("GB_TEST_ART_CACHE");
  if (!root || !*root || ::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  SharedArt art(root);
  return RUN_ALL_TESTS();
}
