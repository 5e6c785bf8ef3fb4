// Tests of timed routines: when each kind of wait resumes, stopping, owners, nesting, clean-up.
#include "engine/routine.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"

namespace gb {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Drives a scheduler the way the scene does: frame N is Update (step 4) then RunEndOfFrame (step 7).
struct Clock {
  Scheduler sched;
  int frame = 1;          // the frame now running; things started before the first Update are in frame 1
  std::string step = "";  // "", "update" or "end" while those steps run
  void RunFrame(float scaledDt = kFrame, float unscaledDt = kFrame) {
    step = "update";
    sched.Update(scaledDt, unscaledDt);
    step = "end";
    sched.RunEndOfFrame();
    step = "";
    // Raised only after both steps, so a routine resumed at the end of a frame still records that
    // frame's number.
    ++frame;
  }
};

// Notes the frame in which the wait ended. The wait is passed by value and so lives in the
// coroutine, but the two pointers must stay valid until it has resumed. Callers start with -1 to
// tell "not yet resumed" from a frame number.
Routine RecordAfter(WaitFor wait, const Clock* clock, int* resumedAt) {
  co_await wait;
  *resumedAt = clock->frame;
}

Routine RecordAfterWaitTime(WaitTime wait, const Clock* clock, int* resumedAt) {
  co_await wait;
  *resumedAt = clock->frame;
}

// Counts once inside Start and then once per frame. It never ends by itself, so only a stop or the
// scheduler's destruction finishes it.
Routine Count(int* counter) {
  for (;;) {
    ++*counter;
    co_await NextFrame();
  }
}

// Unlike Count it waits first, so the counter is still 0 when Start returns.
Routine Ticker(float seconds, int* counter) {
  for (;;) {
    co_await Wait(seconds);
    ++*counter;
  }
}

// Resumes in frame `startFrame + framesLater`, whether it was started before or after the
// Update of its start frame.
TEST(RoutineTest, WaitsEndTheRightNumberOfFramesAfterTheFrameTheyBeganIn) {
  struct Case {
    const char* name;
    WaitFor wait;
    bool startAfterUpdate;
    int framesLater;
  };
  // The frame in which a wait begins never counts, and a wait takes at least one frame even at 0
  // s. Otherwise it ends in the first update where enough time has passed: 1.5 frames are not over
  // after one frame, so they take two.
  const Case cases[] = {
      {"1 s", Wait(1.0f), false, 60},
      {"1 s started after the update", Wait(1.0f), true, 60},
      {"0.5 s", Wait(0.5f), false, 30},
      {"one frame", Wait(kFrame), false, 1},
      {"two frames", Wait(2 * kFrame), false, 2},
      {"zero", Wait(0.0f), false, 1},
      {"zero started after the update", Wait(0.0f), true, 1},
      {"shorter than a frame", Wait(0.001f), false, 1},
      {"a little over a frame", Wait(kFrame * 1.5f), false, 2},
      {"unscaled 1 s", WaitUnscaled(1.0f), false, 60},
      {"next frame", NextFrame(), false, 1},
      {"next frame started after the update", NextFrame(), true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clock clock;
    int resumedAt = -1;
    // Two frames run first, so the routine starts in a scheduler already under way. One second
    // begun in frame 3 ends in frame 63.
    const int startFrame = 3;
    while (clock.frame < startFrame) clock.RunFrame();
    if (c.startAfterUpdate) {
      // Frame 3 is run by hand here, because RunFrame leaves no room to start something between
      // the update and the end of the frame. The counter has to be raised by hand as well.
      clock.sched.Update(kFrame, kFrame);
      clock.sched.Start(1, RecordAfter(c.wait, &clock, &resumedAt));
      clock.sched.RunEndOfFrame();
      ++clock.frame;
    } else {
      clock.sched.Start(1, RecordAfter(c.wait, &clock, &resumedAt));
    }
    while (resumedAt < 0 && clock.frame < 200) clock.RunFrame();
    EXPECT_EQ(resumedAt, startFrame + c.framesLater);
  }
}

TEST(RoutineTest, WaitTimeFieldWaitsLikeWait) {
  Clock clock;
  const WaitTime popTime{0.08f};  // 4.8 frames: resumes in the fifth frame after
  int resumedAt = -1;
  clock.sched.Start(1, RecordAfterWaitTime(popTime, &clock, &resumedAt));
  while (resumedAt < 0 && clock.frame < 100) clock.RunFrame();
  EXPECT_EQ(resumedAt, 1 + 5);
}

// A routine that waits again right after resuming starts the new wait in the frame it resumed
// in, so the period holds exactly.
TEST(RoutineTest, RepeatedWaitsKeepTheirPeriod) {
  Clock clock;
  int everyFrame = 0, everySixth = 0;
  // The zero wait ticks in each of the frames 2 to 60, which makes 59. The 0.1 s wait lasts six
  // frames, so it ticks in 7, 13 and so on. If each new wait began one frame late, the ticks would
  // fall in 7, 14, ... 56 and there would be only 8.
  clock.sched.Start(1, Ticker(0.0f, &everyFrame));
  clock.sched.Start(1, Ticker(0.1f, &everySixth));
  for (int i = 0; i < 60; ++i) clock.RunFrame();  // frames 1..60; ticks in 7, 13, ... 55
  EXPECT_EQ(everyFrame, 59);
  EXPECT_EQ(everySixth, 9);
  clock.RunFrame();  // frame 61
  EXPECT_EQ(everyFrame, 60);
  EXPECT_EQ(everySixth, 10);
}

// Without RunEndOfFrame each Update after the first closes a frame, so a wait begun before the
// first Update still counts from the second.
TEST(RoutineTest, UpdateOnlyLoopCountsFramesFromTheSecondUpdate) {
  Scheduler sched;
  int updates = 0, resumedAt = -1, ticks = 0;
  Clock dummy;  // only used for its frame field
  sched.Start(1, Ticker(0.0f, &ticks));
  sched.Start(1, RecordAfter(Wait(1.0f), &dummy, &resumedAt));
  while (resumedAt < 0 && updates < 200) {
    // Set before the update so that a routine resumed inside it records this update's number.
    dummy.frame = ++updates;
    sched.Update(kFrame, kFrame);
  }
  // The wait counts from update 2, so 60 frames end in update 61. The ticker resumes in updates 2
  // to 61, which is 60 times.
  EXPECT_EQ(resumedAt, 61);
  EXPECT_EQ(ticks, 60);
}

TEST(RoutineTest, ScaledWaitsFreezeAtTimeScaleZeroButUnscaledOnesEnd) {
  Clock clock;
  int scaled = -1, unscaled = -1;
  clock.sched.Start(1, RecordAfter(Wait(0.5f), &clock, &scaled));
  clock.sched.Start(1, RecordAfter(WaitUnscaled(0.5f), &clock, &unscaled));
  // Scaled time stands still for 600 frames while unscaled time runs on. The unscaled wait needs
  // 30 frames after frame 1 and so ends in frame 31.
  for (int i = 0; i < 600; ++i) clock.RunFrame(0.0f, kFrame);
  EXPECT_EQ(scaled, -1);
  EXPECT_EQ(unscaled, 31);
  EXPECT_EQ(clock.sched.RunningCount(), 1u);
  // Time running again: the frozen wait counts only the new frames.
  for (int i = 0; i < 29; ++i) clock.RunFrame();
  EXPECT_EQ(scaled, -1);
  clock.RunFrame();
  // RunFrame has already moved on to the next frame, hence the - 1. It took 30 live frames, the
  // full 0.5 s, so nothing was counted during the freeze.
  EXPECT_EQ(scaled, clock.frame - 1);
}

Routine StepsThroughTheFrame(const Clock* clock, std::vector<std::string>* log) {
  // Writes entries such as "eof@1:end": what happened, the frame and the step. The lambda refers
  // to the parameters, which live in the coroutine and so stay valid across the waits.
  auto mark = [&](const char* what) {
    log->push_back(std::string(what) + "@" + std::to_string(clock->frame) + ":" + clock->step);
  };
  mark("start");
  co_await EndOfFrame();
  mark("eof");
  co_await NextFrame();
  mark("next");
  co_await EndOfFrame();
  mark("eof");
  co_await EndOfFrame();  // begun during the end-of-frame step: the next frame's end
  mark("eof again");
  co_await NextFrame();
  mark("next");
  co_await Wait(0);
  mark("wait 0");
}

TEST(RoutineTest, NextFrameAndEndOfFrameResumeAtTheirSteps) {
  Clock clock;
  std::vector<std::string> log;
  clock.sched.Start(1, StepsThroughTheFrame(&clock, &log));
  for (int i = 0; i < 6; ++i) clock.RunFrame();
  // The start has no step name because it runs inside Start, before the first frame. A next-frame
  // wait begun at the end of frame 1 ends in the update of frame 2, while an end-of-frame wait
  // begun at the end of frame 2 has to wait for the end of frame 3.
  const std::vector<std::string> expected = {"start@1:",   "eof@1:end",       "next@2:update", "eof@2:end",
                                             "eof again@3:end", "next@4:update", "wait 0@5:update"};
  EXPECT_EQ(log, expected);
}

// -------------------------------------------------------------- starting

Routine Finishes(int* ran) {
  ++*ran;
  co_return;
}

TEST(RoutineTest, FirstStepRunsInsideStartAndAnUnwaitingRoutineIsDoneAtOnce) {
  Scheduler sched;
  int count = 0, ran = 0;
  const RoutineHandle counting = sched.Start(1, Count(&count));
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(sched.IsRunning(counting));

  const RoutineHandle done = sched.Start(1, Finishes(&ran));
  EXPECT_EQ(ran, 1);
  // The handle is valid even though the routine is already over, so callers must ask IsRunning and
  // not valid() to learn whether it still runs.
  EXPECT_TRUE(done.valid());
  EXPECT_FALSE(sched.IsRunning(done));
  EXPECT_EQ(sched.RunningCount(), 1u);
  sched.Update(kFrame, kFrame);
  EXPECT_EQ(ran, 1);
}

Routine Parent(Scheduler* sched, int* childCount, std::vector<std::string>* log) {
  log->push_back("parent before");
  // Start is called while the parent itself is inside its first step. The child's first step runs
  // before Start returns, so the count logged next is already 1.
  sched->Start(2, Count(childCount));
  log->push_back("parent after child count " + std::to_string(*childCount));
  co_await NextFrame();
  log->push_back("parent resumed");
}

TEST(RoutineTest, RoutineStartedFromAnotherRunsItsFirstStepAtOnce) {
  Scheduler sched;
  int child = 0;
  std::vector<std::string> log;
  sched.Start(1, Parent(&sched, &child, &log));
  EXPECT_EQ(log, (std::vector<std::string>{"parent before", "parent after child count 1"}));
  EXPECT_EQ(sched.RunningCount(), 2u);
  sched.Update(kFrame, kFrame);
  sched.RunEndOfFrame();
  EXPECT_EQ(child, 1);  // started in frame 1: not resumed in frame 1's update
  sched.Update(kFrame, kFrame);
  EXPECT_EQ(child, 2);
  EXPECT_EQ(log.back(), "parent resumed");
}

// Like Count, but with the wait given by the caller, so the same test can cover updates and ends
// of frames.
Routine CountEvery(WaitFor wait, int* counter) {
  for (;;) {
    ++*counter;
    co_await wait;
  }
}

// A (slot 0) stops X (slot 2) and starts B, which takes X's freed slot. The loop then reaches
// slot 2; B's wait began during this call and must not be resumed by it.
Routine StopsThenStarts(WaitFor wait, Scheduler* sched, RoutineHandle* victim, int* bCount) {
  co_await wait;
  sched->Stop(*victim);
  sched->Start(3, CountEvery(wait, bCount));
}

TEST(RoutineTest, RoutineStartedDuringAStepInAReusedSlotWaitsForTheNextOne) {
  for (bool endOfFrame : {false, true}) {
    SCOPED_TRACE(endOfFrame ? "end of frame" : "update");
    const WaitFor wait = endOfFrame ? EndOfFrame() : NextFrame();
    auto step = [endOfFrame](Scheduler& s) {
      if (endOfFrame) {
        s.RunEndOfFrame();
      } else {
        s.RunEndOfFrame();  // closes the frame the routines began in
        s.Update(kFrame, kFrame);
      }
    };
    Scheduler sched;
    int filler = 0, victimCount = 0, bCount = 0;
    RoutineHandle victim;
    const RoutineHandle a = sched.Start(1, StopsThenStarts(wait, &sched, &victim, &bCount));
    sched.Start(1, CountEvery(wait, &filler));
    victim = sched.Start(2, CountEvery(wait, &victimCount));
    // The test only means something with this layout: the stopper in slot 0 runs first, and slot 2
    // is still ahead of the loop when it is reused.
    ASSERT_EQ(a.index, 0u);
    ASSERT_EQ(victim.index, 2u);
    // Slot 0 stops the victim and starts B, whose first step makes bCount 1. The filler in slot 1
    // resumes as usual. When the loop gets to slot 2 it must leave B alone, or bCount would be 2
    // already.
    step(sched);
    EXPECT_EQ(bCount, 1);
    EXPECT_EQ(victimCount, 1);
    EXPECT_EQ(filler, 2);
    EXPECT_FALSE(sched.IsRunning(victim));
    step(sched);
    EXPECT_EQ(bCount, 2);
  }
}

// -------------------------------------------------------------- stopping

Routine StopsItself(Scheduler* sched, RoutineHandle* self, std::vector<std::string>* log) {
  log->push_back("first");
  co_await NextFrame();
  log->push_back("second");
  sched->Stop(*self);
  log->push_back("after stop");  // still the same step
  co_await NextFrame();
  log->push_back("never");
}

// Adds a step at the start, after the stop and in the frame after that. A final count of 3 shows
// that stopping another routine did not disturb this one.
Routine StopsOnNextFrame(Scheduler* sched, RoutineHandle* other, int* steps) {
  ++*steps;
  co_await NextFrame();
  sched->Stop(*other);
  ++*steps;
  co_await NextFrame();
  ++*steps;
}

Routine StartsStopperOfItself(Scheduler* sched, RoutineHandle* self, std::vector<std::string>* log);
// Runs its first step inside the caller's call to Start, so it stops a routine that is in the
// middle of its step. The caller must be able to finish that step, so its coroutine can't be freed
// at this point.
Routine StopsCaller(Scheduler* sched, RoutineHandle* caller, std::vector<std::string>* log) {
  sched->Stop(*caller);
  log->push_back("child stopped caller");
  co_await NextFrame();
  log->push_back("child resumed");
}
Routine StartsStopperOfItself(Scheduler* sched, RoutineHandle* self, std::vector<std::string>* log) {
  co_await NextFrame();
  sched->Start(2, StopsCaller(sched, self, log));
  log->push_back("caller carries on to its wait");
  co_await NextFrame();
  log->push_back("caller never");
}

TEST(RoutineTest, StoppedRoutineNeverRunsAgain) {
  {
    SCOPED_TRACE("stopped between frames");
    Scheduler sched;
    int count = 0;
    const RoutineHandle h = sched.Start(1, Count(&count));
    sched.Stop(h);
    EXPECT_FALSE(sched.IsRunning(h));
    for (int i = 0; i < 3; ++i) sched.Update(kFrame, kFrame);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(sched.RunningCount(), 0u);
  }
  {
    SCOPED_TRACE("stops itself: finishes the step, never resumes");
    Scheduler sched;
    std::vector<std::string> log;
    RoutineHandle self;
    self = sched.Start(1, StopsItself(&sched, &self, &log));
    for (int i = 0; i < 4; ++i) sched.Update(kFrame, kFrame);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "after stop"}));
    EXPECT_FALSE(sched.IsRunning(self));
    EXPECT_EQ(sched.RunningCount(), 0u);
  }
  // Routines resume in slot order. If the victim comes first, it has already counted in frame 2
  // when it is stopped and ends at 2. If the stopper comes first, the victim never gets its turn
  // in that frame and stays at 1.
  for (bool victimFirst : {true, false}) {
    SCOPED_TRACE(victimFirst ? "stops one already resumed this update" : "stops one not yet resumed this update");
    Scheduler sched;
    int victimCount = 0, stopperSteps = 0;
    RoutineHandle victim, stopper;
    if (victimFirst) victim = sched.Start(2, Count(&victimCount));
    stopper = sched.Start(1, StopsOnNextFrame(&sched, &victim, &stopperSteps));
    if (!victimFirst) victim = sched.Start(2, Count(&victimCount));
    sched.Update(kFrame, kFrame);  // frame 1: nothing resumes
    sched.Update(kFrame, kFrame);  // frame 2: the stop happens
    EXPECT_EQ(victimCount, victimFirst ? 2 : 1);
    for (int i = 0; i < 3; ++i) sched.Update(kFrame, kFrame);
    EXPECT_EQ(victimCount, victimFirst ? 2 : 1);
    EXPECT_EQ(stopperSteps, 3);
    EXPECT_EQ(sched.RunningCount(), 0u);
  }
  {
    SCOPED_TRACE("stopped by a routine it started");
    Scheduler sched;
    std::vector<std::string> log;
    RoutineHandle caller;
    caller = sched.Start(1, StartsStopperOfItself(&sched, &caller, &log));
    // The child starts in frame 2 and resumes and ends in frame 3. The caller does not resume, so
    // nothing is left running after the fourth update.
    for (int i = 0; i < 4; ++i) sched.Update(kFrame, kFrame);
    EXPECT_EQ(log, (std::vector<std::string>{"child stopped caller", "caller carries on to its wait",
                                             "child resumed"}));
    EXPECT_EQ(sched.RunningCount(), 0u);
  }
}

TEST(RoutineTest, StaleAndUnknownHandlesAreIgnored) {
  Scheduler sched;
  int oldCount = 0, newCount = 0;
  const RoutineHandle old = sched.Start(1, Count(&oldCount));
  sched.Stop(old);
  const RoutineHandle reused = sched.Start(1, Count(&newCount));
  // The old handle points to the slot now used by the new routine, and only the generation tells
  // them apart. Without comparing it, the second Stop(old) would end the wrong routine.
  ASSERT_EQ(reused.index, old.index);  // same slot, new generation
  EXPECT_NE(reused, old);
  sched.Stop(old);
  sched.Stop(RoutineHandle{});
  // An index far beyond the slots in use must be ignored, not looked up.
  sched.Stop(RoutineHandle{99, 1});
  EXPECT_FALSE(sched.IsRunning(old));
  EXPECT_FALSE(sched.IsRunning(RoutineHandle{}));
  EXPECT_TRUE(sched.IsRunning(reused));
  sched.Update(kFrame, kFrame);
  sched.Update(kFrame, kFrame);
  EXPECT_EQ(newCount, 2);
}

TEST(RoutineTest, StopOwnerEndsEveryRoutineOfThatOwnerAndNoOther) {
  Scheduler sched;
  int a1 = 0, a2 = 0, b = 0, none = 0;
  // Owner 7 has two routines, one waiting for the next frame and one waiting for time, so the stop
  // has to cover both kinds of wait.
  RoutineHandle h1 = sched.Start(7, Count(&a1));
  RoutineHandle h2 = sched.Start(7, Ticker(0.0f, &a2));
  RoutineHandle hb = sched.Start(8, Count(&b));
  RoutineHandle hn = sched.Start(0, Count(&none));
  sched.StopOwner(7);
  sched.StopOwner(0);  // no owner: stops nothing
  EXPECT_FALSE(sched.IsRunning(h1));
  EXPECT_FALSE(sched.IsRunning(h2));
  EXPECT_TRUE(sched.IsRunning(hb));
  EXPECT_TRUE(sched.IsRunning(hn));
  for (int i = 0; i < 3; ++i) sched.Update(kFrame, kFrame);
  EXPECT_EQ(a1, 1);
  EXPECT_EQ(a2, 0);
  // One count inside Start, none in the first update and one in each of the two after it.
  EXPECT_EQ(b, 3);
  EXPECT_EQ(none, 3);
}

Routine StopsOwnOwner(Scheduler* sched, OwnerId owner, int* steps) {
  co_await NextFrame();
  sched->StopOwner(owner);  // itself and its siblings
  ++*steps;
  co_await NextFrame();
  ++*steps;
}

TEST(RoutineTest, StopOwnerFromInsideOneOfItsRoutines) {
  Scheduler sched;
  int steps = 0, sibling = 0;
  sched.Start(5, Count(&sibling));
  sched.Start(5, StopsOwnOwner(&sched, 5, &steps));
  for (int i = 0; i < 4; ++i) sched.Update(kFrame, kFrame);
  // The step in which it stopped its own owner is finished, so the first increment happens. The
  // one after the wait does not.
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(sibling, 2);  // start, then frame 2 (before the stop in the same update)
  EXPECT_EQ(sched.RunningCount(), 0u);
}

// -------------------------------------------------------------- clean-up and bad input

struct Tracker {
  int* destroyed;
  explicit Tracker(int* d) : destroyed(d) {}
  Tracker(const Tracker&) = delete;
  ~Tracker() { ++*destroyed; }
};

// Keeps heap memory alive across a wait far longer than the test, so it can only be freed by
// destroying the suspended coroutine. A second increment of steps would show that the routine was
// run on to its end.
Routine HoldsHeap(int* destroyed, int* steps) {
  auto tracker = std::make_unique<Tracker>(destroyed);
  std::vector<int> big(1000, 7);
  ++*steps;
  co_await Wait(100.0f);
  ++*steps;
}

TEST(RoutineTest, DestroyingTheSchedulerFreesSuspendedRoutinesWithoutRunningThem) {
  int destroyed = 0, steps = 0;
  {
    Scheduler sched;
    for (int i = 0; i < 5; ++i) sched.Start(1, HoldsHeap(&destroyed, &steps));
    sched.Start(2, HoldsHeap(&destroyed, &steps));
    // Names the sixth routine started: slot 5, generation 1, its slot's first use. It is not
    // inside a step, so stopping it destroys its locals at once.
    sched.Stop(RoutineHandle{5, 1});
    EXPECT_EQ(destroyed, 1);
    sched.Update(kFrame, kFrame);
    EXPECT_EQ(destroyed, 1);
  }
  // The scheduler's destructor frees the other five. The total of 6, and not 7, shows that the
  // stopped one was not freed twice.
  EXPECT_EQ(destroyed, 6);
  EXPECT_EQ(steps, 6);
  {
    // Calling the function only creates the coroutine. Its body does not run before Start, so no
    // tracker exists that could be counted.
    Routine neverStarted = HoldsHeap(&destroyed, &steps);  // freed by its own destructor
  }
  EXPECT_EQ(destroyed, 6);  // never ran, so never made its tracker
  EXPECT_EQ(steps, 6);
}

TEST(RoutineTest, BadInputIsLoggedAndHandledSafely) {
  std::vector<std::string> lines;
  // The sink writes to the local lines, so the previous one must be put back before the test ends,
  // or later log calls would use a dead vector.
  LogSink previous = SetLogSink([&](const std::string& l) { lines.push_back(l); });
  Clock clock;
  const RoutineHandle empty = clock.sched.Start(1, Routine{});
  EXPECT_FALSE(empty.valid());
  EXPECT_FALSE(clock.sched.IsRunning(empty));
  int negative = -1, nan = -1, scaled = -1, unscaled = -1;
  // A negative or NaN wait is logged and treated as zero, so both resume in frame 2, even though
  // that frame brings no time.
  clock.sched.Start(1, RecordAfter(Wait(-2.0f), &clock, &negative));
  clock.sched.Start(1, RecordAfter(Wait(std::numeric_limits<float>::quiet_NaN()), &clock, &nan));
  clock.sched.Start(1, RecordAfter(Wait(2 * kFrame), &clock, &scaled));
  clock.sched.Start(1, RecordAfter(WaitUnscaled(2 * kFrame), &clock, &unscaled));
  clock.RunFrame();                                                // frame 1: the waits began in it
  // Frame 2 adds nothing to either clock, so the two-frame waits need frames 3 and 4 and end in 4.
  // Both bad values together give one log line.
  clock.RunFrame(-1.0f, std::numeric_limits<float>::infinity());  // frame 2: counted as no time
  clock.RunFrame();
  clock.RunFrame();
  EXPECT_EQ(negative, 2);
  EXPECT_EQ(nan, 2);
  EXPECT_EQ(scaled, 4);
  EXPECT_EQ(unscaled, 4);
  SetLogSink(previous);
  // One line each for the empty routine, the negative wait, the NaN wait and the bad frame, in
  // that order.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("empty routine"), std::string::npos);
  EXPECT_NE(lines[1].find("-2"), std::string::npos);
  EXPECT_NE(lines[2].find("nan"), std::string::npos);
  EXPECT_NE(lines[3].find("frame time"), std::string::npos);
}

}  // namespace
}  // namespace gb
