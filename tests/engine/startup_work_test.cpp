// The start-up's work left for after the first frame: jobs run in their order within a frame's
// budget, a job not ready holds those after it, and a job needed now runs at once, only once.
#include "engine/startup_work.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gb {
namespace {

struct Jobs {
  StartupWork work;
  std::string ran;  // the names of the jobs run, in order
  StartupWork::Job Job(const std::string& name, std::function<bool()> ready = {}) {
    return {name, [this, name] { ran += name; }, std::move(ready)};
  }
};

TEST(StartupWork, RunsInOrderAtLeastOneJobAFrame) {
  Jobs j;
  for (const char* n : {"a", "b", "c"}) j.work.Add(j.Job(n));
  EXPECT_EQ(j.work.RunFor(0), 1) << "no time left still runs one";
  EXPECT_EQ(j.ran, "a");
  EXPECT_EQ(j.work.RunFor(1000), 2);
  EXPECT_EQ(j.ran, "abc");
  EXPECT_TRUE(j.work.done());
  EXPECT_EQ(j.work.RunFor(1000), 0);
}

TEST(StartupWork, AJobNotReadyHoldsTheJobsAfterIt) {
  Jobs j;
  bool ready = false;
  j.work.Add(j.Job("a", [&] { return ready; }));
  j.work.Add(j.Job("b"));
  EXPECT_EQ(j.work.RunFor(1000), 0);
  EXPECT_EQ(j.ran, "");
  ready = true;
  EXPECT_EQ(j.work.RunFor(1000), 2);
  EXPECT_EQ(j.ran, "ab");
}

// Each case: the jobs asked for at once before the frames run, and the order everything ran in.
TEST(StartupWork, AJobNeededNowRunsAtOnceAndOnlyOnce) {
  struct Case {
    std::vector<std::string> needed;
    std::string order;
  } cases[] = {
      {{}, "abc"},
      {{"b"}, "bac"},
      {{"c", "a"}, "cab"},
      {{"b", "b"}, "bac"},         // the second time it has run already
      {{"x"}, "abc"},              // no such job
      {{"a", "b", "c"}, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.needed));
    Jobs j;
    bool ready = false;  // a job waiting on its worker is waited for when it is needed
    j.work.Add(j.Job("a"));
    j.work.Add(j.Job("b", [&] { return ready; }));
    j.work.Add(j.Job("c"));
    for (const std::string& n : c.needed) j.work.Finish(n);
    ready = true;
    while (!j.work.done()) j.work.RunFor(0);
    EXPECT_EQ(j.ran, c.order);
    EXPECT_FALSE(j.work.pending("a") || j.work.pending("b") || j.work.pending("c"));
  }
}

TEST(StartupWork, AJobMayNeedALaterOneAndFinishAllRunsTheRest) {
  Jobs j;
  j.work.Add({"a", [&] { j.ran += "a"; j.work.Finish("c"); }, {}});
  j.work.Add(j.Job("b"));
  j.work.Add(j.Job("c"));
  j.work.Add(j.Job("d"));
  j.work.RunFor(0);
  EXPECT_EQ(j.ran, "ac");
  EXPECT_TRUE(j.work.pending("b"));
  j.work.FinishAll();
  EXPECT_EQ(j.ran, "acbd");
  EXPECT_TRUE(j.work.done());
}

}  // namespace
}  // namespace gb
