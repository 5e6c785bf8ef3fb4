// The after-commit hook: the browser build copies the save folder to lasting storage each
// time it runs, so it must run once for every write that reached the store and never for
// one that did not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/save_store.h"

namespace gb {
namespace {

namespace fs = std::filesystem;

// Each row is run on a store of its own. The lambdas capture nothing, so act fits in a plain
// function pointer, and calls is compared as soon as act returns, while the store still exists.
struct HookCase {
  const char* what;
  void (*act)(SaveStore&);
  int calls;
};

// The single removal names a key the fresh store does not hold and still counts as one write.
const HookCase kHookCases[] = {
    {"single write", [](SaveStore& s) { s.SetInt("nowScore", 3); }, 1},
    {"single removal", [](SaveStore& s) { s.Remove("nowScore"); }, 1},
    {"batch of three is one commit",
     [](SaveStore& s) {
       s.BeginBatch();
       s.SetInt("nowScore", 3);
       s.SetBool("soundOn", true);
       s.SetIntList("lives", {1, 1, 0});
       s.CommitBatch();
     },
     1},
    {"abandoned batch",
     [](SaveStore& s) {
       s.BeginBatch();
       s.SetInt("nowScore", 3);
       s.AbandonBatch();
     },
     0},
    {"open batch not yet committed",
     [](SaveStore& s) {
       // The batch is still open when the count is compared, so a hook run by each SetInt would
       // show as 1.
       s.BeginBatch();
       s.SetInt("nowScore", 3);
     },
     0},
    {"refused value", [](SaveStore& s) { s.SetQuat("rot", Quat(NAN, 0, 0, 1)); }, 0},
    {"two batches", [](SaveStore& s) {
       for (int i = 0; i < 2; ++i) {
         s.BeginBatch();
         s.SetInt("nowScore", i);
         s.CommitBatch();
       }
     }, 2},
};

class SaveCommitHookTest : public ::testing::TestWithParam<bool> {};

TEST_P(SaveCommitHookTest, RunsOncePerStoredWrite) {
  const fs::path dir = fs::temp_directory_path() / ("gb_save_hook_" + std::to_string(::getpid()));
  for (const HookCase& c : kHookCases) {
    // Clears what the previous case saved, so that each file-backed case starts as a first run.
    fs::remove_all(dir);
    std::unique_ptr<SaveStore> store = GetParam() ? OpenSqliteSaveStore(dir.string()) : MakeMemorySaveStore();
    ASSERT_TRUE(store) << c.what;
    int calls = 0;
    // Set after opening, so that just the writes made by act are counted.
    store->SetAfterCommit([&] { ++calls; });
    c.act(*store);
    EXPECT_EQ(calls, c.calls) << c.what;
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, SaveCommitHookTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "File" : "Memory"; });

}  // namespace
}  // namespace gb
