// The clips made a slice at a time, as the browser page makes them after its first frames: every
// game sound comes out the same, sample for sample, as made at once, however its slices fall and
// wherever a clip needed now cuts in. Prints the longest slice of each clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "art/sounds.h"
#include "engine/startup_work.h"

namespace gb {
namespace {

const std::vector<SoundClip>& WholeClips() {
  static const std::vector<SoundClip> clips = SynthesizeGameSounds();
  return clips;
}

void ExpectSameClip(const SoundClip& got, const SoundClip& want) {
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.sampleRate, want.sampleRate);
  ASSERT_EQ(got.samples.size(), want.samples.size()) << want.name;
  EXPECT_TRUE(std::equal(got.samples.begin(), got.samples.end(), want.samples.begin())) << want.name;
}

TEST(SoundSlices, EverySoundMadeInSlicesIsTheWholeClip) {
  using Clock = std::chrono::steady_clock;
  for (const SoundClip& whole : WholeClips()) {
    SCOPED_TRACE(whole.name);
    SoundMaking making(whole.name);
    int steps = 0;
    double worstMs = 0;
    for (bool more = true; more; ++steps) {
      const auto start = Clock::now();
      more = making.Step();
      worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    ExpectSameClip(making.Take(), whole);
    EXPECT_GE(steps, static_cast<int>(whole.samples.size() / 2048)) << "a slice is at most a few thousand samples";
    std::printf("%-22s %7zu samples, %4d slices, longest %.2f ms\n", whole.name.c_str(), whole.samples.size(), steps,
                worstMs);
  }
}

// A clip needed before its slices are all made: taken after a few of them, the rest made at once.
TEST(SoundSlices, TakenPartWayIsTheSameClip) {
  for (const SoundClip& whole : WholeClips()) {
    for (int before : {0, 1, 7, 100}) {
      SCOPED_TRACE(whole.name + " after " + std::to_string(before) + " slices");
      SoundMaking making(whole.name);
      for (int i = 0; i < before && making.Step(); ++i) {
      }
      ExpectSameClip(making.Take(), whole);
    }
  }
}

TEST(SoundSlices, AnUnknownNameMakesAnEmptyClip) {
  SoundMaking making("noSuchSound");
  EXPECT_FALSE(making.Step());
  const SoundClip clip = making.Take();
  EXPECT_TRUE(clip.name.empty());
  EXPECT_TRUE(clip.samples.empty());
}

// The clips as start-up jobs in slices, a slice a frame, with one of them needed now at a given
// frame: each clip is the whole one, and the one needed is made at once.
TEST(SoundSlices, AsStartupJobsWithOneNeededPartWay) {
  const auto& names = GameSoundNames();
  const size_t nuclear = static_cast<size_t>(std::find(names.begin(), names.end(), "nuclearSound") - names.begin());
  ASSERT_LT(nuclear, names.size());
  for (int neededAt : {0, 1, 5, 40, 200}) {
    SCOPED_TRACE("nuclearSound needed at frame " + std::to_string(neededAt));
    StartupWork work;
    std::vector<SoundClip> made(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      auto making = std::make_shared<SoundMaking>(names[i]);
      work.Add({"sound " + names[i], [&made, i, making] { made[i] = making->Take(); }, {},
                [making] { return making->Step(); }});
    }
    for (int frame = 0; !work.done(); ++frame) {
      if (frame == neededAt) {
        const bool wasPending = work.pending("sound nuclearSound");
        EXPECT_EQ(work.Finish("sound nuclearSound"), wasPending);
        EXPECT_FALSE(work.pending("sound nuclearSound"));
        EXPECT_FALSE(made[nuclear].samples.empty());
      }
      EXPECT_EQ(work.RunFor(0), 1) << "one slice a frame when no time is left";
    }
    for (size_t i = 0; i < names.size(); ++i) ExpectSameClip(made[i], WholeClips()[i]);
  }
}

}  // namespace
}  // namespace gb
