// The start-up's work left for after the first frame: jobs run in their order within a frame's
// budget, a job not ready holds those after it, a job in slices runs one slice at a time and its
// `run` after the last, and a job needed now runs at once (all its slices left), only once.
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

// Jobs "s" of three slices (written s1 s2 s3, then S when it runs) between "a" and "b", a frame
// of no time left each; each case: the frame at which one of them is needed now (-1: none), and
// what ran, frame by frame ("|" between frames).
TEST(StartupWork, AJobInSlicesRunsASliceAFrameAndAllAtOnceWhenNeeded) {
  struct Case {
    int neededAt;
    std::string needed;
    std::string order;
  } cases[] = {
      {-1, "", "a|s1|s2|s3S|b|"},
      {0, "s", "s1s2s3Sa|b|"},          // needed before any slice: all of them, then its run
      {2, "s", "a|s1|s2s3Sb|"},         // needed part way: the slices left, then the frame's turn
      {4, "s", "a|s1|s2|s3S|b|"},       // needed after it ran: nothing more
      {1, "b", "a|bs1|s2|s3S|"},        // another needed: the sliced one keeps its place
      {2, "x", "a|s1|s2|s3S|b|"},       // no such job
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    Jobs j;
    int slices = 0;
    j.work.Add(j.Job("a"));
    j.work.Add({"s", [&] { j.ran += "S"; }, {}, [&] {
                  j.ran += "s" + std::to_string(++slices);
                  return slices < 3;
                }});
    j.work.Add(j.Job("b"));
    for (int frame = 0; frame < 8 && !j.work.done(); ++frame) {
      if (frame == c.neededAt) j.work.Finish(c.needed);
      if (!j.work.done()) {
        EXPECT_EQ(j.work.RunFor(0), 1);
      }
      j.ran += "|";
    }
    EXPECT_EQ(j.ran, c.order);
    EXPECT_EQ(slices, 3);
    EXPECT_TRUE(j.work.done());
  }
}

TEST(StartupWork, FinishAllEndsAJobInSlices) {
  Jobs j;
  int slices = 0;
  j.work.Add({"s", [&] { j.ran += "S"; }, {}, [&] { return ++slices < 4; }});
  j.work.Add(j.Job("b"));
  EXPECT_EQ(j.work.RunFor(1000), 5) << "four slices and b in a frame with time to spare";
  EXPECT_EQ(j.ran, "Sb");
  Jobs k;
  slices = 0;
  k.work.Add({"s", [&] { k.ran += "S"; }, {}, [&] { return ++slices < 4; }});
  k.work.RunFor(0);
  k.work.FinishAll();
  EXPECT_EQ(slices, 4);
  EXPECT_EQ(k.ran, "S");
  EXPECT_TRUE(k.work.done());
}

}  // namespace
}  // namespace gb
