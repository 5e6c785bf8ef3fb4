// Tests of easing curves, the tween manager (progress, killing, chaining, additive moves) and
// the position-shake curve.
#include "engine/tween.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/easing.h"
#include "platform/log.h"

namespace gb {
namespace {

// Checks easing curves, tweens and shakes by feeding them known inputs and comparing the numbers
// that come out. The tween tests step a manager by hand, one sixtieth of a second per Update, and
// watch it through the callbacks each tween carries: apply gets the eased progress and the
// previous value, then the completion step runs. Tests that expect messages swap in their own log
// sink, and put the old one back before looking at what was caught. The shake tests seed their own
// random generators, so their results repeat.
constexpr float kFrame = 1.0f / 60.0f;

// -------------------------------------------------------------- easing

TEST(EasingTest, EveryCurveStartsAtZeroEndsAtOneAndClamps) {
  for (Ease e : kAllEases) {
    SCOPED_TRACE(EaseName(e));
    EXPECT_EQ(Evaluate(e, 0.0f), 0.0f);
    EXPECT_EQ(Evaluate(e, 1.0f), 1.0f);
    EXPECT_EQ(Evaluate(e, -0.5f), 0.0f);
    EXPECT_EQ(Evaluate(e, 3.0f), 1.0f);
    // NaN compares false with both ends of the range, so clamping by comparison alone could let it
    // through; it has to come out as exactly 0.
    EXPECT_EQ(Evaluate(e, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // Never runs backwards or leaves 0..1 on the way.
    float last = 0;
    for (int i = 1; i <= 100; ++i) {
      const float v = Evaluate(e, i / 100.0f);
      // The slack lets rounding dip by a millionth between neighbouring steps; the upper bound of
      // 1 has none.
      EXPECT_GE(v, last - 1e-6f) << "at " << i / 100.0f;
      EXPECT_LE(v, 1.0f);
      last = v;
    }
  }
}

TEST(EasingTest, CurvesHaveTheirShape) {
  struct Case {
    Ease ease;
    float t, expected;
  };
  // The sine and the cosine of 45 degrees are both this value, so half way along the sine curves
  // gives it or 1 minus it.
  const float s45 = std::sqrt(0.5f);
  // An in-out curve is two half-size copies of its plain curve. InOutQuad at 0.25 is half of
  // InQuad at 0.5, 0.25 / 2 = 0.125, and at 0.75 it mirrors that to 1 - 0.125 = 0.875.
  const Case cases[] = {
      {Ease::Linear, 0.3f, 0.3f},
      {Ease::InSine, 0.5f, 1 - s45},         {Ease::OutSine, 0.5f, s45},
      {Ease::InOutSine, 0.25f, (1 - s45) / 2}, {Ease::InOutSine, 0.5f, 0.5f},
      {Ease::InQuad, 0.5f, 0.25f},           {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InOutQuad, 0.25f, 0.125f},      {Ease::InOutQuad, 0.75f, 0.875f},
      {Ease::InCubic, 0.5f, 0.125f},         {Ease::OutCubic, 0.5f, 0.875f},
      {Ease::InOutCubic, 0.25f, 0.0625f},    {Ease::InOutCubic, 0.75f, 0.9375f},
      {Ease::InQuart, 0.5f, 0.0625f},        {Ease::OutQuart, 0.5f, 0.9375f},
      {Ease::InOutQuart, 0.25f, 0.03125f},   {Ease::InOutQuart, 0.75f, 0.96875f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(EaseName(c.ease)) + " at " + std::to_string(c.t));
    EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-6f);
  }
}

TEST(EasingTest, UnknownCurveFallsBackToLinearWithAMessage) {
  std::vector<std::string> lines;
  LogSink previous = SetLogSink([&](const std::string& l) { lines.push_back(l); });
  EXPECT_FLOAT_EQ(Evaluate(static_cast<Ease>(99), 0.4f), 0.4f);
  // The sink writes to a local vector, so it must be gone before the test returns. Restoring it
  // ahead of the ASSERT matters, because a failed ASSERT leaves the function at once.
  SetLogSink(previous);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("99"), std::string::npos);
}

// -------------------------------------------------------------- tween manager

// Records every apply and completion of one tween.
struct Probe {
  // Both vectors grow by one in the same apply call, so equal indices belong to the same step.
  std::vector<float> eased;
  std::vector<float> previous;
  int completions = 0;
};

// The callbacks keep the bare pointer, so the probe must outlive the tween's last callback.
TweenDef MakeTween(Probe* p, float duration, Ease ease = Ease::Linear) {
  TweenDef s;
  s.duration = duration;
  s.ease = ease;
  s.apply = [p](float e, float prev) {
    p->eased.push_back(e);
    p->previous.push_back(prev);
  };
  s.onComplete = [p] {
    ASSERT_FALSE(p->eased.empty());
    EXPECT_EQ(p->eased.back(), 1.0f);  // the final apply came first
    ++p->completions;
  };
  return s;
}

TEST(TweenTest, RunsOverItsDurationAndCompletesOnceOnTheLastFrame) {
  struct Case {
    const char* name;
    float duration;
    int updates;  // Update calls until it completes
  };
  // At 1.5 frames the first Update reaches two thirds and the second passes the end, hence 2. A
  // zero duration still takes one Update, as Add itself applies nothing.
  const Case cases[] = {{"1 s", 1.0f, 60}, {"0.5 s", 0.5f, 30}, {"zero", 0.0f, 1}, {"under a frame", 0.004f, 1},
                        {"1.5 frames", 1.5f * kFrame, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TweenManager tm;
    Probe p;
    const TweenHandle h = tm.Add(MakeTween(&p, c.duration, Ease::OutQuad));
    EXPECT_TRUE(tm.IsActive(h));
    EXPECT_TRUE(p.eased.empty());  // first advanced by the next Update
    // Stops one Update short of the end, to show that completion doesn't come a frame early: 59
    // steps for the 1 s case, with the 60th made below.
    for (int i = 1; i < c.updates; ++i) tm.Update(kFrame, kFrame);
    EXPECT_EQ(p.completions, 0);
    EXPECT_TRUE(tm.IsActive(h));
    tm.Update(kFrame, kFrame);
    EXPECT_EQ(p.completions, 1);
    EXPECT_FALSE(tm.IsActive(h));
    ASSERT_EQ(static_cast<int>(p.eased.size()), c.updates);
    EXPECT_EQ(p.eased.back(), 1.0f);
    EXPECT_EQ(p.previous.front(), 0.0f);
    // Each step must start exactly where the last one ended. Additive moves rely on this, since
    // their deltas then add up to the whole move with no gap.
    for (std::size_t i = 1; i < p.eased.size(); ++i) EXPECT_EQ(p.previous[i], p.eased[i - 1]);
    tm.Update(kFrame, kFrame);
    EXPECT_EQ(static_cast<int>(p.eased.size()), c.updates);
    EXPECT_EQ(tm.ActiveCount(), 0u);
  }
}

TEST(TweenTest, ProgressFollowsTheCurve) {
  TweenManager tm;
  Probe p;
  tm.Add(MakeTween(&p, 1.0f, Ease::InQuad));
  for (int i = 0; i < 30; ++i) tm.Update(kFrame, kFrame);
  EXPECT_NEAR(p.eased.back(), 0.25f, 1e-4f);
}

TEST(TweenTest, UnscaledTweensRunAtTimeScaleZero) {
  TweenManager tm;
  Probe scaled, unscaled;
  TweenDef a = MakeTween(&scaled, 0.5f);
  TweenDef b = MakeTween(&unscaled, 0.5f);
  b.unscaled = true;
  tm.Add(std::move(a));
  tm.Add(std::move(b));
  // Scaled time goes first and real time second. The scaled tween is still applied each frame, but
  // stays at progress 0, while the other finishes its 0.5 s in 30 frames.
  for (int i = 0; i < 30; ++i) tm.Update(0.0f, kFrame);
  EXPECT_EQ(scaled.completions, 0);
  EXPECT_EQ(scaled.eased.back(), 0.0f);
  EXPECT_EQ(unscaled.completions, 1);
}

TEST(TweenTest, KillingStopsWithOrWithoutTheCompletionStep) {
  TweenManager tm;
  Probe byId1, byId2, otherId, byTarget, otherTarget, killed, completed;
  auto add = [&](Probe* p, const char* id, OwnerId target) {
    TweenDef s = MakeTween(p, 1.0f);
    s.id = id;
    s.target = target;
    return tm.Add(std::move(s));
  };
  add(&byId1, "PlusScorePos", 0);
  add(&byId2, "PlusScorePos", 4);
  const TweenHandle other = add(&otherId, "Other", 0);
  add(&byTarget, "", 9);
  const TweenHandle otherT = add(&otherTarget, "", 10);
  const TweenHandle k = add(&killed, "", 0);
  const TweenHandle c = add(&completed, "", 0);
  for (int i = 0; i < 10; ++i) tm.Update(kFrame, kFrame);

  // The id alone decides: both tweens go although their targets differ, 0 and 4.
  EXPECT_EQ(tm.KillById("PlusScorePos"), 2);
  EXPECT_EQ(tm.KillById("PlusScorePos"), 0);
  EXPECT_EQ(tm.KillById(""), 0);  // no id matches nothing
  EXPECT_EQ(tm.KillTarget(9), 1);
  EXPECT_EQ(tm.KillTarget(0), 0);  // no target matches nothing
  tm.Kill(k);
  // Passing true applies the end value and then runs the completion step, inside this call. The
  // step's previous value is the progress so far, 10 frames of a linear 1 s tween, about 0.167.
  tm.Kill(c, true);
  EXPECT_EQ(completed.completions, 1);
  EXPECT_EQ(completed.eased.back(), 1.0f);
  EXPECT_NEAR(completed.previous.back(), 10 * kFrame, 1e-6f);
  tm.Kill(c, true);  // stale: nothing more
  EXPECT_EQ(completed.completions, 1);

  for (int i = 0; i < 60; ++i) tm.Update(kFrame, kFrame);
  // The count of 10 applies shows that these tweens got no final step when killed and were not
  // advanced by the 60 later updates.
  for (const Probe* p : {&byId1, &byId2, &byTarget, &killed}) {
    EXPECT_EQ(p->completions, 0);
    EXPECT_EQ(p->eased.size(), 10u);
  }
  EXPECT_EQ(otherId.completions, 1);
  EXPECT_EQ(otherTarget.completions, 1);
  EXPECT_FALSE(tm.IsActive(other));
  EXPECT_FALSE(tm.IsActive(otherT));
}

TEST(TweenTest, CompletionStepCanChainANewTweenThatStartsNextUpdate) {
  TweenManager tm;
  std::vector<std::string> log;
  int update = 0;
  // Three legs of 2, 1 and 0 frames, each added by the previous one's completion step.
  std::function<void(int)> leg = [&](int n) {
    TweenDef s;
    s.duration = n * kFrame;
    s.ease = Ease::Linear;
    s.apply = [&log, &update, n](float e, float) {
      log.push_back("leg" + std::to_string(n) + " " + std::to_string(update) + " " + std::to_string(e).substr(0, 4));
    };
    // The function is captured by reference so that it can call itself, and must therefore outlive
    // the tweens. Leg 0 sets no completion step, which ends the chain.
    if (n > 0) s.onComplete = [&leg, n] { leg(n - 1); };
    tm.Add(std::move(s));
  };
  leg(2);
  // A free slot after the first leg: the second leg takes it while the update is still running.
  TweenDef filler;
  filler.duration = 1.0f;
  // The killed filler leaves a slot behind the first leg's. If a tween added during an update were
  // advanced when the loop reached that slot, leg 1 would be logged at update 2 instead of 3.
  tm.Kill(tm.Add(std::move(filler)));
  for (update = 1; update <= 5; ++update) tm.Update(kFrame, kFrame);
  // Leg 2 ends in update 2 and adds leg 1, which ends in update 3 and adds leg 0, which ends in
  // update 4. The fifth update logs nothing.
  const std::vector<std::string> expected = {"leg2 1 0.50", "leg2 2 1.00", "leg1 3 1.00", "leg0 4 1.00"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(tm.ActiveCount(), 0u);
}

TEST(TweenTest, TwoAdditiveMovesOnOneValueSumTheirDeltas) {
  TweenManager tm;
  float x = 10.0f;
  auto move = [&](float delta, float duration, Ease ease) {
    TweenDef s;
    s.duration = duration;
    s.ease = ease;
    // Adds just this step's share instead of setting x, so neither tween overwrites the other.
    // Over a full run the shares sum to delta * (1 - 0), whatever the curve.
    s.apply = [&x, delta](float e, float prev) { x += delta * (e - prev); };
    tm.Add(std::move(s));
  };
  move(3.0f, 0.5f, Ease::OutQuad);
  for (int i = 0; i < 10; ++i) tm.Update(kFrame, kFrame);
  move(-1.25f, 0.7f, Ease::InOutCubic);  // overlaps the first one's second half
  // The second move needs 0.7 s, or 42 frames, so 60 more updates finish both.
  for (int i = 0; i < 60; ++i) tm.Update(kFrame, kFrame);
  EXPECT_NEAR(x, 10.0f + 3.0f - 1.25f, 1e-5f);
}

TEST(TweenTest, CallbacksMayAddAndKillTweensWhileTheManagerRuns) {
  TweenManager tm;
  int spawnedApplies = 0, victimApplies = 0, selfApplies = 0;
  TweenHandle victim, self;
  // Adds many tweens from inside an apply, so the manager's storage grows under the running callback.
  TweenDef spawner;
  spawner.duration = 1.0f;
  spawner.apply = [&](float, float) {
    for (int i = 0; i < 200; ++i) {
      TweenDef s;
      s.duration = 10.0f;
      s.apply = [&](float, float) { ++spawnedApplies; };
      tm.Add(std::move(s));
    }
    // The victim was added after the spawner and has not had its turn in this update, so killing
    // it here must keep it from being applied even once.
    tm.Kill(victim);
  };
  TweenDef selfKiller;
  selfKiller.duration = 1.0f;
  selfKiller.apply = [&](float, float) {
    ++selfApplies;
    // Reads the handle through a reference, as it is only assigned once Add has returned, before
    // the first Update.
    tm.Kill(self);
  };
  selfKiller.onComplete = [] { ADD_FAILURE() << "a killed tween completed"; };
  TweenDef v;
  v.duration = 1.0f;
  v.apply = [&](float, float) { ++victimApplies; };
  tm.Add(std::move(spawner));
  self = tm.Add(std::move(selfKiller));
  victim = tm.Add(std::move(v));
  tm.Update(kFrame, kFrame);
  EXPECT_EQ(spawnedApplies, 0);  // added during the update: not advanced in it
  EXPECT_EQ(victimApplies, 0);
  EXPECT_EQ(selfApplies, 1);
  EXPECT_FALSE(tm.IsActive(self));
  // The 200 spawned tweens and the spawner itself remain; the victim and the self-killer no longer
  // count.
  EXPECT_EQ(tm.ActiveCount(), 201u);
}

TEST(TweenTest, StaleHandlesAreIgnoredAfterTheirSlotIsReused) {
  TweenManager tm;
  Probe first, second;
  const TweenHandle a = tm.Add(MakeTween(&first, 1.0f));
  tm.Kill(a);
  const TweenHandle b = tm.Add(MakeTween(&second, 1.0f));
  // The rest of the test means something only if the slot really was reused: with equal indices,
  // the index alone can't tell the stale handle from the live one.
  ASSERT_EQ(a.index, b.index);
  tm.Kill(a, true);
  EXPECT_FALSE(tm.IsActive(a));
  EXPECT_TRUE(tm.IsActive(b));
  EXPECT_EQ(second.completions, 0);
  EXPECT_FALSE(tm.IsActive(TweenHandle{}));
}

TEST(TweenTest, BadDurationEndsOnTheNextUpdateWithAMessage) {
  std::vector<std::string> lines;
  LogSink previous = SetLogSink([&](const std::string& l) { lines.push_back(l); });
  TweenManager tm;
  Probe negative, nan;
  TweenDef s = MakeTween(&negative, -1.0f);
  s.id = "Broken";
  tm.Add(std::move(s));
  tm.Add(MakeTween(&nan, std::numeric_limits<float>::quiet_NaN()));
  // One frame has to finish both. The probes' completion step also checks that the end value 1 was
  // applied first.
  tm.Update(kFrame, kFrame);
  SetLogSink(previous);
  EXPECT_EQ(negative.completions, 1);
  EXPECT_EQ(nan.completions, 1);
  // One message per bad tween, in the order they were added, so the first carries the id.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Broken"), std::string::npos);
}

// -------------------------------------------------------------- shake

std::vector<Vec3> Sample(const ShakeCurve& c, int n) {
  std::vector<Vec3> out;
  // Gives n + 1 points with both ends included; n must not be 0.
  for (int i = 0; i <= n; ++i) out.push_back(c.OffsetAt(c.duration() * i / n));
  return out;
}

TEST(ShakeCurveTest, SameSeedGivesTheSameShake) {
  // Separate generators mean that equal seeds start from equal states, whatever an earlier curve
  // has drawn.
  std::mt19937 r1(42), r2(42), r3(43);
  const ShakeCurve a(0.5f, 0.3f, 10, 90, true, r1);
  const ShakeCurve b(0.5f, 0.3f, 10, 90, true, r2);
  const ShakeCurve c(0.5f, 0.3f, 10, 90, true, r3);
  EXPECT_EQ(Sample(a, 97), Sample(b, 97));
  EXPECT_NE(Sample(a, 97), Sample(c, 97));
}

TEST(ShakeCurveTest, StaysWithinStrengthAndFadesOut) {
  for (bool fade : {true, false}) {
    SCOPED_TRACE(fade ? "fade out" : "no fade");
    std::mt19937 rng(7);
    const float strength = 0.4f;
    const ShakeCurve c(1.0f, strength, 20, 90, fade, rng);
    EXPECT_EQ(c.OffsetAt(0.0f), Vec3(0));
    EXPECT_EQ(c.OffsetAt(1.0f), Vec3(0));
    EXPECT_EQ(c.OffsetAt(5.0f), Vec3(0));
    float early = 0, late = 0;
    for (int i = 1; i < 1000; ++i) {
      const float t = i / 1000.0f;
      const Vec3 o = c.OffsetAt(t);
      const float m = glm::length(o);
      EXPECT_LE(m, strength + 1e-5f);
      // The shake stays in the x-y plane.
      EXPECT_EQ(o.z, 0.0f);
      if (t < 0.25f) early = std::max(early, m);
      // The late window stops before the very end, where even an unfaded shake has to return to
      // zero.
      if (t > 0.8f && t < 0.95f) late = std::max(late, m);
    }
    // Peaks must reach 0.38 of the 0.4 allowed; the margin covers samples that fall beside a peak.
    // Late in a fading shake they must stay below 0.1.
    EXPECT_GT(early, 0.95f * strength);
    if (fade) {
      EXPECT_LT(late, 0.25f * strength);
    } else {
      EXPECT_GT(late, 0.95f * strength);
    }
  }
}

TEST(ShakeCurveTest, RandomnessZeroShakesBackAndForthAlongOneLine) {
  std::mt19937 rng(3);
  const ShakeCurve c(1.0f, 1.0f, 8, 0, false, rng);
  // Key k sits at time k/9; each is the previous one turned by 180 degrees.
  Vec3 previous = c.OffsetAt(1.0f / 9);
  for (int k = 2; k <= 8; ++k) {
    const Vec3 key = c.OffsetAt(k / 9.0f);
    // With strength 1 the keys have length 1, so a dot product of -1 means exactly opposite
    // directions.
    EXPECT_NEAR(glm::dot(key, previous), -1.0f, 1e-4f) << "key " << k;
    previous = key;
  }
}

TEST(ShakeCurveTest, BadArgumentsAreClampedWithAMessage) {
  std::vector<std::string> lines;
  LogSink previous = SetLogSink([&](const std::string& l) { lines.push_back(l); });
  std::mt19937 rng(1);
  const ShakeCurve none(-1.0f, 1.0f, 10, 90, true, rng);
  // Three bad values here, the negative strength, the count of 0 and the 500, and the negative
  // duration above make the four messages expected below.
  const ShakeCurve clamped(1.0f, -0.5f, 0, 500, false, rng);
  SetLogSink(previous);
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_EQ(none.duration(), 0.0f);
  EXPECT_EQ(none.OffsetAt(0.0f), Vec3(0));
  // One shake at full (positive) strength, halfway through.
  EXPECT_NEAR(glm::length(clamped.OffsetAt(0.5f)), 0.5f, 1e-5f);
}

}  // namespace
}  // namespace gb
