// Tests of the engine's scene: component life, routines and time on the scene clock, physics
// contacts and transforms through the scene, overlay buttons and the pointer, coordinate
// conversions, scene tweens, and a duplicate singleton destroying itself while it is made.
#include "engine/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/scene_tweens.h"

namespace gb {
namespace {

constexpr float kDt = 1.0f / 60.0f;

// One whole frame as the loop runs it (drawing left out).
void Frame(Scene& s, const std::vector<InputEvent>& events = {}) {
  s.StepScene(kDt, events);
  s.EndFrame();
}
void Frames(Scene& s, int n) {
  for (int i = 0; i < n; ++i) Frame(s);
}

InputEvent Down(Vec2 p) { return InputEvent{InputEvent::Kind::PointerDown, p}; }
InputEvent Up(Vec2 p) { return InputEvent{InputEvent::Kind::PointerUp, p}; }

// Writes every life call into a shared log as "name:Call".
struct Life : Component {
  Life(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void OnDisable() override { Note("OnDisable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void Note(const char* what) { log_->push_back(name_ + ":" + what); }
  std::vector<std::string>* log_;
  std::string name_;
};

// Runs test code at frame step 3.
struct Hook : Component {
  std::function<void()> onUpdate;
  void Update() override {
    if (onUpdate) onUpdate();
  }
};

// Remembers whom it touched and in which frame.
struct ContactLog : Component {
  std::vector<std::uint64_t> others;
  std::vector<std::uint64_t> frames;
  void OnContact(SceneObject& other) override {
    others.push_back(other.id());
    frames.push_back(scene().frame());
  }
};

TweenOpts Linear() {
  TweenOpts o;
  o.ease = Ease::Linear;
  return o;
}

Routine RecordFrameAfter(WaitFor wait, const Scene* s, std::uint64_t* at) {
  co_await wait;
  *at = s->frame();
}

Routine CountEveryFrame(int* n) {
  for (;;) {
    ++*n;
    co_await NextFrame();
  }
}

// ---------------------------------------------------------------- component life

TEST(SceneComponents, LifeCallsComeInOrderAndOnlyWhileActive) {
  Scene s;
  std::vector<std::string> log;
  SceneObject& a = s.Create("A");
  SceneObject& b = s.Create("B");
  SceneObject& parent = s.Create("P");
  SceneObject& child = s.Create("C", &parent);
  SceneObject& hidden = s.Create("H", &parent);
  hidden.SetActive(false);
  parent.SetActive(false);

  // Each step: what it does, and the log lines it must add (during the call itself).
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> adds;
  };
  const std::vector<Step> steps = {
      {"add to active A", [&] { a.AddComponent<Life>(&log, "A"); }, {"A:Awake", "A:OnEnable"}},
      {"add to active B", [&] { b.AddComponent<Life>(&log, "B"); }, {"B:Awake", "B:OnEnable"}},
      {"add under inactive parent", [&] { child.AddComponent<Life>(&log, "C"); }, {"C:Awake"}},
      {"add to inactive-self child", [&] { hidden.AddComponent<Life>(&log, "H"); }, {"H:Awake"}},
      {"frame 1: every Start before any Update",
       [&] { Frame(s); },
       {"A:Start", "B:Start", "A:Update", "B:Update"}},
      {"frame 2: no second Start", [&] { Frame(s); }, {"A:Update", "B:Update"}},
      {"deactivate A", [&] { a.SetActive(false); }, {"A:OnDisable"}},
      {"deactivating again is no call", [&] { a.SetActive(false); }, {}},
      {"frame 3 without A", [&] { Frame(s); }, {"B:Update"}},
      {"activate A", [&] { a.SetActive(true); }, {"A:OnEnable"}},
      {"frame 4 with A, still one Start", [&] { Frame(s); }, {"A:Update", "B:Update"}},
      {"activating the parent reaches the active child only", [&] { parent.SetActive(true); }, {"C:OnEnable"}},
      {"frame 5: the child starts late", [&] { Frame(s); }, {"C:Start", "A:Update", "B:Update", "C:Update"}},
      {"activating the hidden child under an active parent", [&] { hidden.SetActive(true); }, {"H:OnEnable"}},
      {"deactivating the parent reaches both children", [&] { parent.SetActive(false); },
       {"C:OnDisable", "H:OnDisable"}},
      {"frame 6: the children stay quiet", [&] { Frame(s); }, {"A:Update", "B:Update"}},
      {"taking the child out from under the inactive parent",
       [&] { child.SetParent(nullptr); }, {"C:OnEnable"}},
      {"putting it back under the inactive parent", [&] { child.SetParent(&parent); }, {"C:OnDisable"}},
  };
  for (const Step& step : steps) {
    const size_t before = log.size();
    step.act();
    const std::vector<std::string> added(log.begin() + static_cast<long>(before), log.end());
    EXPECT_EQ(added, step.adds) << step.what;
  }
}

TEST(SceneComponents, DeactivatingStopsRoutinesOfTheObjectAndItsChildrenForGood) {
  Scene s;
  SceneObject& parent = s.Create("Parent");
  SceneObject& child = s.Create("Child", &parent);
  SceneObject& grandchild = s.Create("Grandchild", &child);
  SceneObject& other = s.Create("Other");
  int onParent = 0, onChild = 0, onGrandchild = 0, onOther = 0, stopped = 0;
  s.StartRoutine(parent, CountEveryFrame(&onParent));
  s.StartRoutine(child, CountEveryFrame(&onChild));
  s.StartRoutine(grandchild, CountEveryFrame(&onGrandchild));
  s.StartRoutine(other, CountEveryFrame(&onOther));
  const RoutineHandle h = s.StartRoutine(other, CountEveryFrame(&stopped));
  Frames(s, 3);
  const int parentBefore = onParent, childBefore = onChild, grandchildBefore = onGrandchild;
  const int stoppedBefore = stopped, otherBefore = onOther;
  EXPECT_GT(onParent, 1);
  EXPECT_EQ(onGrandchild, onParent);
  EXPECT_EQ(stopped, onParent);

  parent.SetActive(false);
  s.StopRoutine(h);
  EXPECT_FALSE(s.scheduler().IsRunning(h));
  EXPECT_EQ(s.scheduler().RunningCount(), 1u);  // only Other's counter
  Frames(s, 3);
  parent.SetActive(true);  // activation does not bring a routine back
  Frames(s, 3);
  EXPECT_EQ(onParent, parentBefore);
  EXPECT_EQ(onChild, childBefore);
  EXPECT_EQ(onGrandchild, grandchildBefore);
  EXPECT_EQ(stopped, stoppedBefore);
  EXPECT_EQ(onOther, otherBefore + 6);
}

Routine HideOwnerThenCount(SceneObject* owner, int* before, int* after) {
  ++*before;
  co_await NextFrame();
  ++*before;
  owner->SetActive(false);  // stops this very routine at its next wait
  co_await NextFrame();
  ++*after;
}

TEST(SceneComponents, ARoutineThatHidesItsOwnObjectNeverResumes) {
  Scene s;
  SceneObject& o = s.Create("o");
  int before = 0, after = 0;
  s.StartRoutine(o, HideOwnerThenCount(&o, &before, &after));
  Frames(s, 4);
  o.SetActive(true);
  Frames(s, 2);
  EXPECT_EQ(before, 2);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(s.scheduler().RunningCount(), 0u);
}

// ---------------------------------------------------------------- routines on the scene clock

Routine MarkThenWait(bool* first, bool* second) {
  *first = true;
  co_await NextFrame();
  *second = true;
}

TEST(SceneRoutines, FirstStepRunsInsideStartRoutine) {
  Scene s;
  SceneObject& o = s.Create("o");
  bool first = false, second = false, firstInside = false;
  o.AddComponent<Hook>().onUpdate = [&] {
    if (s.frame() != 1) return;
    s.StartRoutine(o, MarkThenWait(&first, &second));
    firstInside = first && !second;
  };
  Frame(s);
  EXPECT_TRUE(firstInside);
  EXPECT_FALSE(second);
  Frame(s);
  EXPECT_TRUE(second);
}

Routine NextFrameThenWaitSecond(const Scene* s, std::uint64_t* begun, std::uint64_t* at) {
  co_await NextFrame();
  *begun = s->frame();
  co_await Wait(1.0f);
  *at = s->frame();
}

// Wherever in frame N a one-second wait begins, sixty 1/60 s frames later it resumes: frame N+60.
TEST(SceneRoutines, OneSecondWaitResumesSixtyFramesLaterFromEveryFrameStep) {
  enum class Where { ButtonClick, ComponentUpdate, RoutineStep, TweenCompletion };
  const struct {
    const char* name;
    Where where;
  } cases[] = {
      {"button click (step 1)", Where::ButtonClick},
      {"component Update (step 3)", Where::ComponentUpdate},
      {"a routine carrying on (step 4)", Where::RoutineStep},
      {"a tween's completion (step 5)", Where::TweenCompletion},
  };
  constexpr std::uint64_t kBegin = 5;
  for (const auto& c : cases) {
    Scene s;
    SceneObject& owner = s.Create("owner");
    std::uint64_t begun = 0, resumed = 0;
    auto startWait = [&] {
      begun = s.frame();
      s.StartRoutine(owner, RecordFrameAfter(Wait(1.0f), &s, &resumed));
    };
    SceneObject& button = s.Create("button", nullptr, Space::Overlay);
    button.AddImage().size = Vec2(100, 100);
    button.AddButton().onClick = startWait;
    Hook& hook = owner.AddComponent<Hook>();
    hook.onUpdate = [&] {
      if (c.where == Where::ComponentUpdate && s.frame() == kBegin) startWait();
      if (c.where == Where::RoutineStep && s.frame() == kBegin - 1)
        s.StartRoutine(owner, NextFrameThenWaitSecond(&s, &begun, &resumed));
      if (c.where == Where::TweenCompletion && s.frame() == 1) {
        TweenOpts opts;
        opts.onComplete = startWait;
        FloatFromTo(s, 0, 0, 1, [](float) {}, 5 * kDt, opts);  // completes in step 5 of frame 5
      }
    };
    const Vec2 centre = s.OverlayToScreen(button.WorldPosition());
    while (s.frame() < kBegin + 70) {
      const bool click = c.where == Where::ButtonClick && s.frame() + 1 == kBegin;
      Frame(s, click ? std::vector<InputEvent>{Down(centre), Up(centre)} : std::vector<InputEvent>{});
      if (s.frame() == kBegin + 59) {
        EXPECT_EQ(resumed, 0u) << c.name << ": resumed a frame early";
      }
    }
    EXPECT_EQ(begun, kBegin) << c.name;
    EXPECT_EQ(resumed, kBegin + 60) << c.name;
  }
}

TEST(SceneRoutines, InvokeRunsAfterPointThreeSecondsUnlessItsOwnerIsHidden) {
  const struct {
    const char* name;
    int hideAtFrame;  // 0 = never
    std::uint64_t expectRunAt;
  } cases[] = {
      {"left alone", 0, 2 + 18},
      {"owner hidden the frame before", 19, 0},
      {"owner hidden right away", 2, 0},
      {"owner hidden after it ran", 21, 2 + 18},
  };
  for (const auto& c : cases) {
    Scene s;
    SceneObject& owner = s.Create("owner");
    std::uint64_t ranAt = 0;
    int runs = 0;
    owner.AddComponent<Hook>().onUpdate = [&] {
      if (s.frame() == 2) s.Invoke(owner, 0.3f, [&] { ranAt = s.frame();
        ++runs; });
      if (static_cast<int>(s.frame()) == c.hideAtFrame) owner.SetActive(false);
    };
    Frames(s, 40);
    EXPECT_EQ(ranAt, c.expectRunAt) << c.name;
    EXPECT_EQ(runs, c.expectRunAt ? 1 : 0) << c.name;
  }
}

TEST(SceneTime, TimeScaleZeroFreezesWaitsTweensAndPhysicsButNotUnscaledTime) {
  Scene s;
  SceneObject& owner = s.Create("owner");
  SceneObject& mover = s.Create("mover");
  SceneObject& hud = s.Create("hud");
  SceneObject& ball = s.Create("ball");
  ball.SetWorldPosition(Vec3(0, -3, 0));
  ball.AddCircleBody(BodyType::Kinematic, 0.5f);
  std::uint64_t scaledAt = 0, unscaledAt = 0;
  bool scaledDone = false, unscaledDone = false;
  // Everything begins before frame 1 (so in frame 1) with the game paused.
  s.SetTimeScale(0);
  s.StartRoutine(owner, RecordFrameAfter(Wait(0.5f), &s, &scaledAt));
  s.StartRoutine(owner, RecordFrameAfter(WaitUnscaled(0.5f), &s, &unscaledAt));
  TweenOpts scaled = Linear();
  scaled.onComplete = [&] { scaledDone = true; };
  MoveTo(mover, Vec3(10, 0, 0), 0.5f, scaled);
  TweenOpts unscaled = Linear();
  unscaled.unscaled = true;
  unscaled.onComplete = [&] { unscaledDone = true; };
  MoveTo(hud, Vec3(10, 0, 0), 0.5f, unscaled);
  ball.SetVelocity(Vec2(3, 0));

  Frames(s, 60);
  EXPECT_FLOAT_EQ(s.deltaTime(), 0.0f);
  EXPECT_FLOAT_EQ(s.unscaledDeltaTime(), kDt);
  EXPECT_EQ(s.time(), 0.0);
  EXPECT_EQ(scaledAt, 0u);
  EXPECT_FALSE(scaledDone);
  EXPECT_EQ(mover.WorldPosition(), Vec3(0, 0, 0));
  EXPECT_EQ(ball.WorldPosition(), Vec3(0, -3, 0));
  EXPECT_EQ(unscaledAt, 31u);
  EXPECT_TRUE(unscaledDone);
  EXPECT_NEAR(hud.WorldPosition().x, 10.0f, 1e-4f);

  s.SetTimeScale(1);
  Frames(s, 30);
  EXPECT_EQ(scaledAt, 90u);
  EXPECT_TRUE(scaledDone);
  EXPECT_NEAR(mover.WorldPosition().x, 10.0f, 1e-4f);
  EXPECT_NEAR(ball.WorldPosition().x, 1.5f, 1e-3f);
  EXPECT_NEAR(s.time(), 0.5, 1e-5);
}

// A broken frame delta (or a time scale that makes one) counts as no time at all, so one bad
// frame cannot leave time, waits and physics stuck for the rest of the game.
TEST(SceneTime, ABadFrameDeltaCountsAsNoTime) {
  const struct {
    const char* name;
    float dt, timeScale;
  } cases[] = {
      {"NaN delta", std::nanf(""), 1},
      {"infinite delta", std::numeric_limits<float>::infinity(), 1},
      {"negative delta", -0.5f, 1},
      {"infinite time scale", kDt, std::numeric_limits<float>::infinity()},
  };
  for (const auto& c : cases) {
    Scene s;
    SceneObject& ball = s.Create("ball");
    ball.AddCircleBody(BodyType::Kinematic, 0.5f);
    ball.SetVelocity(Vec2(6, 0));
    std::uint64_t resumedAt = 0;
    s.StartRoutine(ball, RecordFrameAfter(Wait(0.5f), &s, &resumedAt));
    Frame(s);
    s.SetTimeScale(c.timeScale);
    s.StepScene(c.dt, {});
    s.EndFrame();
    EXPECT_EQ(s.deltaTime(), 0.0f) << c.name;
    s.SetTimeScale(1);
    Frames(s, 30);
    EXPECT_NEAR(s.time(), 31 * kDt, 1e-5) << c.name;
    EXPECT_NEAR(ball.WorldPosition().x, 31 * 0.1f, 1e-3f) << c.name;
    EXPECT_EQ(resumedAt, 32u) << c.name;  // frame 2 counted no time
  }
}

// Time frozen during a frame freezes the rest of it: a dialog opened by a click (step 1) or
// by a component's Update (step 3) in the very frame a wait would end keeps that wait, the
// tweens and the physics where they are until time runs again.
TEST(SceneTime, FreezingTimeDuringAFrameFreezesTheRestOfThatFrame) {
  enum class Where { ButtonClick, ComponentUpdate };
  const struct {
    const char* name;
    Where where;
  } cases[] = {
      {"frozen by a click (step 1)", Where::ButtonClick},
      {"frozen by a component's Update (step 3)", Where::ComponentUpdate},
  };
  constexpr std::uint64_t kFreeze = 31;  // the frame in which the 0.5 s wait would end
  for (const auto& c : cases) {
    Scene s;
    SceneObject& owner = s.Create("owner");
    SceneObject& mover = s.Create("mover");
    SceneObject& ball = s.Create("ball");
    ball.AddCircleBody(BodyType::Kinematic, 0.5f);
    ball.SetVelocity(Vec2(6, 0));
    std::uint64_t resumedAt = 0;
    s.StartRoutine(owner, RecordFrameAfter(Wait(0.5f), &s, &resumedAt));
    MoveTo(mover, Vec3(60, 0, 0), 1.0f, Linear());
    SceneObject& button = s.Create("button", nullptr, Space::Overlay);
    button.AddImage().size = Vec2(100, 100);
    button.AddButton().onClick = [&] { s.SetTimeScale(0); };
    owner.AddComponent<Hook>().onUpdate = [&] {
      if (c.where == Where::ComponentUpdate && s.frame() == kFreeze) s.SetTimeScale(0);
    };
    const Vec2 centre = s.OverlayToScreen(button.WorldPosition());
    while (s.frame() < kFreeze - 1) Frame(s);
    const Vec3 ballBefore = ball.WorldPosition();
    const Vec3 moverBefore = mover.WorldPosition();
    const bool click = c.where == Where::ButtonClick;
    Frame(s, click ? std::vector<InputEvent>{Down(centre), Up(centre)} : std::vector<InputEvent>{});
    EXPECT_EQ(s.frame(), kFreeze);
    EXPECT_EQ(resumedAt, 0u) << c.name << ": the wait ended in the frame time froze";
    EXPECT_FLOAT_EQ(s.deltaTime(), 0.0f) << c.name;
    EXPECT_NEAR(s.time(), (kFreeze - 1) * kDt, 1e-5) << c.name;
    EXPECT_EQ(mover.WorldPosition(), moverBefore) << c.name;
    if (click) {
      EXPECT_EQ(ball.WorldPosition(), ballBefore) << c.name;
    }
    Frames(s, 20);
    EXPECT_EQ(resumedAt, 0u) << c.name;
    // A frame that begins frozen stays frozen even when time starts again in it.
    s.SetTimeScale(1);
    Frame(s);
    EXPECT_EQ(resumedAt, kFreeze + 21) << c.name;
  }
}

// ---------------------------------------------------------------- physics through the scene

struct Shot {
  SceneObject* bullet;
  SceneObject* bubble;
  ContactLog* bulletLog;
  ContactLog* bubbleLog;
};

// A bullet of radius 0.5 flying up at 15 units/s from (0, 0.1) at a resting bubble at (0, 3).
Shot MakeShot(Scene& s) {
  SceneObject& bullet = s.Create("Bullet");
  bullet.SetWorldPosition(Vec3(0, 0.1f, 0));
  bullet.AddCircleBody(BodyType::Kinematic, 0.5f);
  SceneObject& bubble = s.Create("Bubble");
  bubble.SetWorldPosition(Vec3(0, 3, 0));
  bubble.AddCircleBody(BodyType::Kinematic, 0.5f);
  Shot shot{&bullet, &bubble, &bullet.AddComponent<ContactLog>(), &bubble.AddComponent<ContactLog>()};
  bullet.SetContinuous(true);
  bullet.SetVelocity(Vec2(0, 15));
  return shot;
}

TEST(ScenePhysics, BothObjectsHearOfTheContactInTheFrameTheyTouch) {
  Scene s;
  const Shot shot = MakeShot(s);
  EXPECT_EQ(shot.bullet->body()->type, BodyType::Dynamic);
  EXPECT_TRUE(shot.bullet->IsContinuous());
  std::uint64_t touchFrame = 0;
  for (int i = 0; i < 20 && touchFrame == 0; ++i) {
    Frame(s);
    const float gap = glm::length(shot.bubble->WorldPosition() - shot.bullet->WorldPosition());
    if (gap <= 1.0f + 1e-3f) {
      touchFrame = s.frame();
    } else {
      EXPECT_TRUE(shot.bulletLog->others.empty()) << "contact reported before touching, frame " << s.frame();
    }
  }
  // 1.9 units to close at 0.25 units a frame: they meet during the eighth frame.
  EXPECT_EQ(touchFrame, 8u);
  EXPECT_EQ(shot.bulletLog->others, std::vector<std::uint64_t>{shot.bubble->id()});
  EXPECT_EQ(shot.bubbleLog->others, std::vector<std::uint64_t>{shot.bullet->id()});
  EXPECT_EQ(shot.bulletLog->frames, std::vector<std::uint64_t>{touchFrame});
  EXPECT_EQ(shot.bubbleLog->frames, std::vector<std::uint64_t>{touchFrame});
  // The resting bubble is not pushed, and the contact is not reported again while they touch.
  Frames(s, 5);
  EXPECT_EQ(shot.bubble->WorldPosition(), Vec3(0, 3, 0));
  EXPECT_EQ(shot.bulletLog->others.size(), 1u);

  // Brought to rest the bullet is kinematic again.
  shot.bullet->SetVelocity(Vec2(0, 0));
  EXPECT_EQ(shot.bullet->body()->type, BodyType::Kinematic);
}

TEST(ScenePhysics, ABubbleWithItsContactSwitchedOffIsFlownThrough) {
  Scene s;
  const Shot shot = MakeShot(s);
  shot.bubble->SetContactEnabled(false);
  EXPECT_FALSE(shot.bubble->IsContactEnabled());
  Frames(s, 30);
  EXPECT_TRUE(shot.bulletLog->others.empty());
  EXPECT_TRUE(shot.bubbleLog->others.empty());
  EXPECT_NEAR(shot.bullet->WorldPosition().y, 0.1f + 30 * 0.25f, 1e-3f);
}

// Switches its own contact circle off, or leaves play, when it hears its first contact.
struct TouchOnce : ContactLog {
  bool leavePlay = false;
  void OnContact(SceneObject& other) override {
    ContactLog::OnContact(other);
    if (leavePlay) {
      object().SetActive(false);
    } else {
      object().SetContactEnabled(false);
    }
  }
};

// A shot that touches two resting bubbles in one step hears only the first contact when its
// handler switched its circle off or took it out of play; the second bubble hears nothing
// either, since that contact no longer exists.
TEST(ScenePhysics, BufferedContactsOfABodyThatStoppedTouchingAreDropped) {
  const struct {
    const char* name;
    bool leavePlay;
  } cases[] = {
      {"the circle switched off", false},
      {"the object left play", true},
  };
  for (const auto& c : cases) {
    Scene s;
    SceneObject& shot = s.Create("shot");
    shot.SetWorldPosition(Vec3(0, 0, 0));
    shot.AddCircleBody(BodyType::Kinematic, 0.5f);
    auto& shotLog = shot.AddComponent<TouchOnce>();
    shotLog.leavePlay = c.leavePlay;
    // Two bubbles side by side, the shot flying up exactly between them.
    SceneObject& left = s.Create("left");
    left.SetWorldPosition(Vec3(-0.5f, 1.2f, 0));
    left.AddCircleBody(BodyType::Kinematic, 0.5f);
    auto& leftLog = left.AddComponent<ContactLog>();
    SceneObject& right = s.Create("right");
    right.SetWorldPosition(Vec3(0.5f, 1.2f, 0));
    right.AddCircleBody(BodyType::Kinematic, 0.5f);
    auto& rightLog = right.AddComponent<ContactLog>();
    shot.SetContinuous(true);
    shot.SetVelocity(Vec2(0, 30));
    Frames(s, 10);
    EXPECT_EQ(shotLog.others.size(), 1u) << c.name;
    // Once the shot stopped touching, no bubble hears of it any more.
    EXPECT_LE(leftLog.others.size() + rightLog.others.size(), 1u) << c.name;
  }
}

TEST(ScenePhysics, AMovingBodyIsReadBackAndCodeMovesArePushedBeforeTheNextStep) {
  Scene s;
  SceneObject& ball = s.Create("ball");
  ball.SetWorldPosition(Vec3(1, 2, 0.5f));
  ball.AddCircleBody(BodyType::Kinematic, 0.25f);
  ball.SetVelocity(Vec2(6, 0));
  const BodyId id = ball.body()->id;
  // At step 3 the transform and the body must agree: what code set in the last frame reached
  // the body before it stepped, and where the body went reached the transform.
  int disagreements = 0;
  ball.AddComponent<Hook>().onUpdate = [&] {
    const Vec2 b = s.physics().GetPosition(id);
    const Vec3 w = ball.WorldPosition();
    if (std::abs(b.x - w.x) > 1e-4f || std::abs(b.y - w.y) > 1e-4f) ++disagreements;
  };

  Frame(s);
  EXPECT_NEAR(ball.WorldPosition().x, 1.1f, 1e-4f);
  EXPECT_NEAR(ball.WorldPosition().y, 2.0f, 1e-4f);
  EXPECT_FLOAT_EQ(ball.WorldPosition().z, 0.5f);  // z is the transform's own

  ball.SetWorldPosition(Vec3(-4, 2, 0.5f));  // a teleport by code
  Frame(s);
  EXPECT_NEAR(ball.WorldPosition().x, -3.9f, 1e-4f);

  // An additive tween lifts the ball while physics keeps carrying it sideways.
  TweenOpts linear;
  linear.ease = Ease::Linear;
  MoveBy(ball, Vec3(0, 3, 0), 0.5f, linear, true);
  Frames(s, 30);
  Frame(s);  // the tween's last value reaches the body in this frame's step
  EXPECT_NEAR(ball.WorldPosition().y, 5.0f, 1e-3f);
  EXPECT_NEAR(ball.WorldPosition().x, -3.9f + 31 * 0.1f, 1e-3f);
  EXPECT_NEAR(s.physics().GetPosition(id).y, 5.0f, 1e-3f);
  EXPECT_EQ(disagreements, 0);

  // A moving child follows a parent moved by code, too.
  SceneObject& parent = s.Create("parent");
  SceneObject& child = s.Create("child", &parent);
  child.SetLocalPosition(Vec3(1, 0, 0));
  child.AddCircleBody(BodyType::Kinematic, 0.25f);
  child.SetVelocity(Vec2(0, 6));
  Frame(s);
  parent.SetLocalPosition(Vec3(10, 0, 0));
  Frame(s);
  EXPECT_NEAR(s.physics().GetPosition(child.body()->id).x, 11.0f, 1e-4f);
  EXPECT_NEAR(child.WorldPosition().y, 0.2f, 1e-4f);
}

TEST(ScenePhysics, RayCastSkipsTheIgnoredObjects) {
  Scene s;
  auto circle = [&](const char* name, float x) -> SceneObject& {
    SceneObject& o = s.Create(name);
    o.SetWorldPosition(Vec3(x, 0, 0));
    o.AddCircleBody(BodyType::Kinematic, 0.5f);
    return o;
  };
  SceneObject& near = circle("near", 2);
  SceneObject& far = circle("far", 5);
  SceneObject& hidden = circle("hidden", 1);
  hidden.SetActive(false);
  SceneObject& plain = s.Create("no body");
  const struct {
    const char* name;
    std::vector<const SceneObject*> ignore;
    const SceneObject* expect;
    float x;
  } cases[] = {
      {"nothing ignored", {}, &near, 1.5f},
      {"the near one ignored", {&near}, &far, 4.5f},
      {"both ignored", {&near, &far}, nullptr, 0},
      {"ignoring objects without bodies or null changes nothing", {&plain, nullptr}, &near, 1.5f},
  };
  for (const auto& c : cases) {
    const auto hit = s.RayCast(Vec2(0, 0), Vec2(10, 0), c.ignore);
    if (!c.expect) {
      EXPECT_FALSE(hit.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(hit.has_value()) << c.name;
    EXPECT_EQ(hit->object, c.expect) << c.name;
    EXPECT_NEAR(hit->point.x, c.x, 1e-3f) << c.name;
    EXPECT_NEAR(hit->normal.x, -1.0f, 1e-3f) << c.name;
  }
}

// ---------------------------------------------------------------- overlay buttons

struct Buttons {
  Scene s;
  SceneObject* a;
  SceneObject* b;
  int clicksA = 0, clicksB = 0;
  Buttons() {
    a = &Make("A", Vec3(0, 200, 0), &clicksA);
    b = &Make("B", Vec3(0, -200, 0), &clicksB);
  }
  SceneObject& Make(const char* name, Vec3 pos, int* clicks) {
    SceneObject& o = s.Create(name, nullptr, Space::Overlay);
    o.SetLocalPosition(pos);
    o.AddImage().size = Vec2(200, 100);
    Button& button = o.AddButton();
    button.handler = name;
    button.onClick = [clicks] { ++*clicks; };
    return o;
  }
  Vec2 At(const SceneObject& o) const { return s.OverlayToScreen(o.WorldPosition()); }
  Vec2 Outside() const { return Vec2(20, 640); }
};

TEST(SceneButtons, AClickNeedsPressAndReleaseOnTheSameButton) {
  enum Target { A, B, Out };
  const struct {
    const char* name;
    Target press, release;
    bool sameFrame;
    int clicksA, clicksB;
  } cases[] = {
      {"press and release on A", A, A, true, 1, 0},
      {"press and release on A in later frames", A, A, false, 1, 0},
      {"press and release on B", B, B, false, 0, 1},
      {"press on A, release on B", A, B, true, 0, 0},
      {"press on A, release on B in a later frame", A, B, false, 0, 0},
      {"press on A, release outside", A, Out, false, 0, 0},
      {"press outside, release on A", Out, A, false, 0, 0},
  };
  for (const auto& c : cases) {
    Buttons t;
    auto pos = [&](Target x) { return x == A ? t.At(*t.a) : x == B ? t.At(*t.b) : t.Outside(); };
    if (c.sameFrame) {
      Frame(t.s, {Down(pos(c.press)), Up(pos(c.release))});
    } else {
      Frame(t.s, {Down(pos(c.press))});
      Frame(t.s);
      Frame(t.s, {Up(pos(c.release))});
    }
    EXPECT_EQ(t.clicksA, c.clicksA) << c.name;
    EXPECT_EQ(t.clicksB, c.clicksB) << c.name;
  }
}

TEST(SceneButtons, HiddenOrDisabledButtonsAndCoveredButtonsDoNothing) {
  auto blockingPanel = [](Buttons& t) -> SceneObject& {
    SceneObject& panel = t.s.Create("panel", nullptr, Space::Overlay);
    panel.AddImage().size = Vec2(600, 900);
    panel.image()->blocksPointer = true;
    return panel;
  };
  auto nothing = [](Buttons&) {};
  const struct {
    const char* name;
    std::function<void(Buttons&)> beforePress, afterPress;
    int clicks;
    bool overOverlay;  // at the press
  } cases[] = {
      {"shown", nothing, nothing, 1, true},
      {"inactive", [](Buttons& t) { t.a->SetActive(false); }, nothing, 0, false},
      {"under an inactive parent",
       [](Buttons& t) {
         SceneObject& group = t.s.Create("group", nullptr, Space::Overlay);
         t.a->SetParent(&group);
         group.SetActive(false);
       },
       nothing, 0, false},
      {"not interactable", [](Buttons& t) { t.a->button()->interactable = false; }, nothing, 0, true},
      {"hidden between press and release", nothing, [](Buttons& t) { t.a->SetActive(false); }, 0, true},
      {"covered by a dialog panel that blocks the pointer", [&](Buttons& t) { blockingPanel(t); }, nothing, 0, true},
      {"under a decoration that does not block",
       [](Buttons& t) { t.s.Create("glow", nullptr, Space::Overlay).AddImage().size = Vec2(600, 900); }, nothing, 1,
       true},
      {"covered by an inactive panel", [&](Buttons& t) { blockingPanel(t).SetActive(false); }, nothing, 1, true},
      {"on a dialog panel that blocks the pointer", [&](Buttons& t) { t.a->SetParent(&blockingPanel(t)); }, nothing,
       1, true},
  };
  for (const auto& c : cases) {
    Buttons t;
    c.beforePress(t);
    const Vec2 at = t.At(*t.a);
    Frame(t.s, {Down(at)});
    EXPECT_EQ(t.s.IsPointerOverOverlay(), c.overOverlay) << c.name;
    c.afterPress(t);
    Frame(t.s, {Up(at)});
    EXPECT_EQ(t.clicksA, c.clicks) << c.name;
  }
}

TEST(SceneButtons, APressOnAButtonCountsAsOverTheOverlayEvenIfItsClickHidesIt) {
  Buttons t;
  t.a->button()->onClick = [&] { t.a->SetActive(false); };
  std::vector<bool> seenAtUpdate;
  SceneObject& manager = t.s.Create("GameManager");
  manager.AddComponent<Hook>().onUpdate = [&] { seenAtUpdate.push_back(t.s.IsPointerOverOverlay()); };

  const Vec2 at = t.At(*t.a);
  Frame(t.s, {Down(at), Up(at)});
  EXPECT_FALSE(t.a->activeSelf());
  EXPECT_TRUE(t.s.input().pointerDown);
  EXPECT_TRUE(t.s.IsPointerOverOverlay());
  // A press in the same place now lands on the world: the button is gone.
  Frame(t.s, {Down(at)});
  EXPECT_FALSE(t.s.IsPointerOverOverlay());
  // A press off every button is not over the overlay.
  Frame(t.s, {Up(at), Down(t.Outside())});
  EXPECT_FALSE(t.s.IsPointerOverOverlay());
  EXPECT_EQ(seenAtUpdate, (std::vector<bool>{true, false, false}));
}

TEST(SceneButtons, ShownButtonsListsOnlyActiveInteractableOnesInDrawOrder) {
  Scene s;
  auto button = [&](const char* name, const char* handler, SceneObject* parent = nullptr) -> SceneObject& {
    SceneObject& o = s.Create(name, parent, Space::Overlay);
    o.AddImage();
    o.AddButton().handler = handler;
    return o;
  };
  SceneObject& dialog = s.Create("dialog", nullptr, Space::Overlay);
  SceneObject& closedDialog = s.Create("closed dialog", nullptr, Space::Overlay);
  closedDialog.SetActive(false);
  SceneObject& onDialog = button("on dialog", "Settings", &dialog);
  SceneObject& hud = button("hud", "Settings");
  button("hidden", "Settings").SetActive(false);
  button("in closed dialog", "Settings", &closedDialog);
  button("locked", "Settings").button()->interactable = false;
  button("other", "Pause");
  EXPECT_EQ(s.ShownButtons("Settings"), (std::vector<SceneObject*>{&onDialog, &hud}));
  EXPECT_TRUE(s.ShownButtons("Missing").empty());
}

// ---------------------------------------------------------------- coordinates

TEST(SceneCoordinates, DesignOverlayAndScreenAgreeOnEveryScreenShape) {
  const struct {
    int w, h;
    float scale;  // how many screen pixels a design pixel covers
  } screens[] = {{720, 1280, 1.0f}, {1080, 2400, 1.5f}, {1920, 1080, 1080.0f / 1280.0f}, {360, 640, 0.5f}};
  const Vec3 overlayPoints[] = {{0, 0, 0}, {-360, 640, 0}, {123.5f, -77.25f, 0}, {500, 900, 0}};
  for (const auto& sc : screens) {
    Scene s;
    s.SetDesignSize(720, 1280);
    s.SetScreenSize(sc.w, sc.h);
    const std::string name = std::to_string(sc.w) + "x" + std::to_string(sc.h);
    EXPECT_FLOAT_EQ(s.OverlayScale(), sc.scale) << name;
    for (Vec3 p : overlayPoints) {
      const Vec3 back = s.ScreenToOverlay(s.OverlayToScreen(p));
      EXPECT_NEAR(back.x, p.x, 1e-3f) << name;
      EXPECT_NEAR(back.y, p.y, 1e-3f) << name;
    }
    // The design's centre is the screen's centre; its corners sit scale*size apart.
    const Vec2 centre = s.DesignToScreen(Vec2(360, 640));
    EXPECT_NEAR(centre.x, sc.w * 0.5f, 1e-3f) << name;
    EXPECT_NEAR(centre.y, sc.h * 0.5f, 1e-3f) << name;
    const Vec2 topLeft = s.DesignToScreen(Vec2(0, 0));
    const Vec2 bottomRight = s.DesignToScreen(Vec2(720, 1280));
    EXPECT_NEAR(bottomRight.x - topLeft.x, 720 * sc.scale, 1e-2f) << name;
    EXPECT_NEAR(bottomRight.y - topLeft.y, 1280 * sc.scale, 1e-2f) << name;
    // Design y grows downward, overlay y upward: the same point either way.
    const Vec2 d(100, 300);
    const Vec2 viaOverlay = s.OverlayToScreen(Vec3(d.x - 360, 640 - d.y, 0));
    EXPECT_NEAR(s.DesignToScreen(d).x, viaOverlay.x, 1e-3f) << name;
    EXPECT_NEAR(s.DesignToScreen(d).y, viaOverlay.y, 1e-3f) << name;
  }
}

TEST(SceneCoordinates, ScreenToWorldUndoesWorldToScreenForTheCamera) {
  const struct {
    Vec3 camera;
    float orthoSize;
  } cameras[] = {{{0, 0, -10}, 6.4f}, {{1.5f, -2, -10}, 6.4f}, {{-3, 4, -10}, 3.0f}};
  for (const auto& cam : cameras) {
    Scene s;
    s.SetScreenSize(1080, 2400);
    s.camera().position = cam.camera;
    s.camera().orthoSize = cam.orthoSize;
    for (Vec3 p : {Vec3(0, 0, 0), Vec3(2.5f, -1.25f, 0), Vec3(-7, 9, 0)}) {
      const Vec3 back = s.ScreenToWorld(s.WorldToScreen(p));
      EXPECT_NEAR(back.x, p.x, 1e-4f);
      EXPECT_NEAR(back.y, p.y, 1e-4f);
      EXPECT_EQ(back.z, 0.0f);
    }
    // The camera looks at the centre; orthoSize above it is the top edge.
    const Vec2 c = s.WorldToScreen(Vec3(cam.camera.x, cam.camera.y, 0));
    EXPECT_NEAR(c.x, 540, 1e-3f);
    EXPECT_NEAR(c.y, 1200, 1e-3f);
    EXPECT_NEAR(s.WorldToScreen(Vec3(cam.camera.x, cam.camera.y + cam.orthoSize, 0)).y, 0, 1e-3f);
  }
}

TEST(SceneCoordinates, AnchoredOverlayRootsKeepTheirOffsetFromTheirEdge) {
  const struct {
    const char* name;
    Vec2 anchor;
    Vec3 local;
    // Expected screen point as (fraction of screen + design pixels * scale).
    Vec2 screenFraction, designOffset;
  } roots[] = {
      {"top", {0.5f, 1}, {0, -100, 0}, {0.5f, 0}, {0, 100}},
      {"bottom left", {0, 0}, {50, 60, 0}, {0, 1}, {50, -60}},
      {"right middle", {1, 0.5f}, {-40, 0, 0}, {1, 0.5f}, {-40, 0}},
  };
  const Vec2 screens[] = {{720, 1280}, {720, 1600}, {1080, 2400}, {1920, 1080}};
  for (const auto& r : roots) {
    for (Vec2 size : screens) {
      Scene s;
      s.SetScreenSize(static_cast<int>(size.x), static_cast<int>(size.y));
      SceneObject& o = s.Create(r.name, nullptr, Space::Overlay);
      o.set_anchor(r.anchor);
      o.SetLocalPosition(r.local);
      o.AddImage().size = Vec2(80, 40);
      int clicks = 0;
      o.AddButton().onClick = [&] { ++clicks; };
      const Vec2 expect = r.screenFraction * size + r.designOffset * s.OverlayScale();
      const Vec2 got = s.OverlayToScreen(o.WorldPosition());
      const std::string name = std::string(r.name) + " on " + std::to_string(size.x) + "x" + std::to_string(size.y);
      EXPECT_NEAR(got.x, expect.x, 1e-2f) << name;
      EXPECT_NEAR(got.y, expect.y, 1e-2f) << name;
      Frame(s, {Down(expect), Up(expect)});
      EXPECT_EQ(clicks, 1) << name;
      // Setting the world position back leaves the local offset as it was.
      o.SetWorldPosition(o.WorldPosition());
      EXPECT_NEAR(o.localPosition().x, r.local.x, 1e-3f) << name;
      EXPECT_NEAR(o.localPosition().y, r.local.y, 1e-3f) << name;
    }
  }
}

// ---------------------------------------------------------------- scene tweens

TEST(SceneTweens, AdditiveMovesOnOneObjectSumWithEachOtherAndWithCode) {
  Scene s;
  SceneObject& o = s.Create("o");
  o.SetWorldPosition(Vec3(1, 2, 0));
  MoveBy(o, Vec3(4, 0, 0), 1.0f, Linear(), true);
  MoveBy(o, Vec3(0, -2, 0), 0.5f, Linear(), true);
  Frames(s, 30);
  EXPECT_NEAR(o.WorldPosition().x, 3.0f, 1e-4f);
  EXPECT_NEAR(o.WorldPosition().y, 0.0f, 1e-4f);
  o.SetWorldPosition(o.WorldPosition() + Vec3(10, 0, 0));  // some other movement meanwhile
  Frames(s, 30);
  EXPECT_NEAR(o.WorldPosition().x, 15.0f, 1e-4f);
  EXPECT_NEAR(o.WorldPosition().y, 0.0f, 1e-4f);
  EXPECT_EQ(s.tweens().ActiveCount(), 0u);

  // Without `additive` the later move starts from the same place and wins.
  SceneObject& p = s.Create("p");
  MoveBy(p, Vec3(4, 0, 0), 0.5f, Linear());
  MoveBy(p, Vec3(0, 3, 0), 0.5f, Linear());
  Frames(s, 30);
  EXPECT_NEAR(p.WorldPosition().x, 0.0f, 1e-4f);
  EXPECT_NEAR(p.WorldPosition().y, 3.0f, 1e-4f);
}

TEST(SceneTweens, KillByIdStopsWhereItIsWithoutCompletion) {
  Scene s;
  SceneObject& o = s.Create("o");
  SceneObject& other = s.Create("other");
  int slideDone = 0, otherDone = 0;
  TweenOpts slide = Linear();
  slide.id = "Slide";
  slide.onComplete = [&] { ++slideDone; };
  MoveTo(o, Vec3(10, 0, 0), 1.0f, slide);
  TweenOpts fade = Linear();
  fade.id = "Fade";
  fade.onComplete = [&] { ++otherDone; };
  MoveTo(other, Vec3(0, 10, 0), 1.0f, fade);
  Frames(s, 30);
  EXPECT_EQ(s.tweens().KillById(""), 0);
  EXPECT_EQ(s.tweens().KillById("Slide"), 1);
  Frames(s, 60);
  EXPECT_NEAR(o.WorldPosition().x, 5.0f, 1e-4f);
  EXPECT_EQ(slideDone, 0);
  EXPECT_EQ(otherDone, 1);
  EXPECT_NEAR(other.WorldPosition().y, 10.0f, 1e-4f);
}

TEST(SceneTweens, ColorToTintsWhicheverPartTheObjectHas) {
  enum class Part { Sprite, Image, Text, Line };
  const Color from{1, 0, 0, 1}, to{0, 0.5f, 1, 0.5f}, half{0.5f, 0.25f, 0.5f, 0.75f};
  for (Part part : {Part::Sprite, Part::Image, Part::Text, Part::Line}) {
    Scene s;
    SceneObject& o = s.Create("o");
    Color* field = nullptr;
    switch (part) {
      case Part::Sprite: field = &o.AddSprite().color; break;
      case Part::Image: field = &o.AddImage().color; break;
      case Part::Text: field = &o.AddText().color; break;
      case Part::Line: field = &o.AddLine().color; break;
    }
    *field = from;
    const int which = static_cast<int>(part);
    ColorTo(o, to, 1.0f, Linear());
    Frames(s, 30);
    EXPECT_NEAR(field->r, half.r, 1e-4f) << which;
    EXPECT_NEAR(field->g, half.g, 1e-4f) << which;
    EXPECT_NEAR(field->b, half.b, 1e-4f) << which;
    EXPECT_NEAR(field->a, half.a, 1e-4f) << which;
    Frames(s, 30);
    EXPECT_EQ(*field, to) << which;
    EXPECT_EQ(o.color(), to) << which;
  }
}

float AngleGap(float a, float b) { return std::abs(std::fmod(a - b + 540.0f, 360.0f) - 180.0f); }

TEST(SceneTweens, RotateToGoesTheShortWayOrThroughTheFullAngle) {
  const struct {
    float from, to;
    RotateMode mode;
    float quarter, threeQuarters;  // angles at 1/4 and 3/4 of a linear turn
  } cases[] = {
      {10, 350, RotateMode::Shortest, 5, 355},        // -20°
      {10, 350, RotateMode::FullAngle, 95, 265},      // +340°
      {350, 10, RotateMode::Shortest, 355, 5},        // +20°
      {350, 10, RotateMode::FullAngle, 265, 95},      // -340°
      {0, 90, RotateMode::Shortest, 22.5f, 67.5f},
      {90, 270, RotateMode::FullAngle, 135, 225},
  };
  for (const auto& c : cases) {
    Scene s;
    SceneObject& o = s.Create("arrow");
    o.SetLocalRotation(glm::angleAxis(glm::radians(c.from), Vec3(0, 0, 1)));
    RotateTo(o, c.to, 1.0f, c.mode, Linear());
    const std::string name = std::to_string(c.from) + " -> " + std::to_string(c.to) +
                             (c.mode == RotateMode::Shortest ? " shortest" : " full");
    Frames(s, 15);
    EXPECT_LT(AngleGap(o.LocalAngleZ(), c.quarter), 0.01f) << name << " at 1/4: " << o.LocalAngleZ();
    Frames(s, 30);
    EXPECT_LT(AngleGap(o.LocalAngleZ(), c.threeQuarters), 0.01f) << name << " at 3/4: " << o.LocalAngleZ();
    Frames(s, 15);
    EXPECT_LT(AngleGap(o.LocalAngleZ(), c.to), 0.01f) << name << " at the end: " << o.LocalAngleZ();
  }
}

TEST(SceneTweens, KillTargetStopsEveryTweenOfThatObjectOnly) {
  Scene s;
  SceneObject& pooled = s.Create("pooled");
  pooled.AddSprite();
  SceneObject& other = s.Create("other");
  int completions = 0;
  TweenOpts counted = Linear();
  counted.onComplete = [&] { ++completions; };
  float value = 0;
  MoveTo(pooled, Vec3(6, 0, 0), 1.0f, counted);
  ScaleTo(pooled, Vec3(3, 3, 3), 1.0f, counted);
  ColorTo(pooled, kBlack, 1.0f, counted);
  FloatFromTo(s, pooled.id(), 0, 1, [&](float v) { value = v; }, 1.0f, counted);
  MoveTo(other, Vec3(6, 0, 0), 1.0f, counted);
  Frames(s, 30);
  EXPECT_EQ(s.tweens().KillTarget(pooled.id()), 4);
  const Vec3 scale = pooled.localScale();
  const Color color = pooled.color();
  Frames(s, 60);
  EXPECT_NEAR(pooled.WorldPosition().x, 3.0f, 1e-4f);
  EXPECT_EQ(pooled.localScale(), scale);
  EXPECT_EQ(pooled.color(), color);
  EXPECT_NEAR(value, 0.5f, 1e-4f);
  EXPECT_EQ(completions, 1);  // only the other object's move
  EXPECT_NEAR(other.WorldPosition().x, 6.0f, 1e-4f);
}

// ---------------------------------------------------------------- a duplicate singleton

// The game manager keeps one instance; a second copy destroys itself while it is made.
struct Singleton : Component {
  explicit Singleton(std::vector<std::string>* log) : log_(log) {}
  void Awake() override {
    for (SceneObject* o : scene().objects()) {
      if (o != &object() && o->GetComponent<Singleton>()) {
        log_->push_back("duplicate destroyed");
        scene().Destroy(object());
        return;
      }
    }
    log_->push_back("kept");
  }
  void OnEnable() override { log_->push_back("OnEnable"); }
  void Update() override { log_->push_back("Update " + object().name()); }
  std::vector<std::string>* log_;
};

TEST(SceneObjects, ADuplicateSingletonDestroysItselfInAwakeSafely) {
  Scene s;
  std::vector<std::string> log;
  SceneObject& first = s.Create("first");
  first.AddComponent<Singleton>(&log);

  SceneObject& copy = s.Create("copy");
  SceneObject& child = s.Create("copy child", &copy);
  child.AddCircleBody(BodyType::Kinematic, 0.5f);
  int childTicks = 0;
  s.StartRoutine(child, CountEveryFrame(&childTicks));
  MoveTo(copy, Vec3(5, 0, 0), 1.0f);
  const std::uint64_t copyId = copy.id(), childId = child.id();
  const size_t bodiesBefore = s.physics().BodyCount();

  copy.AddComponent<Singleton>(&log);
  // The builder may carry on configuring the copy before the frame ends.
  std::vector<std::string> lateLog;
  copy.AddComponent<Life>(&lateLog, "late");

  EXPECT_FALSE(s.Alive(copyId));
  EXPECT_FALSE(s.Alive(childId));
  EXPECT_EQ(s.Find(copyId), nullptr);
  EXPECT_EQ(s.FindByName("copy child"), nullptr);
  EXPECT_EQ(s.objects(), std::vector<SceneObject*>{&first});
  EXPECT_EQ(s.physics().BodyCount(), bodiesBefore - 1);
  EXPECT_EQ(s.scheduler().RunningCount(), 0u);
  EXPECT_EQ(s.tweens().ActiveCount(), 0u);

  Frames(s, 3);  // the first EndFrame frees the copy
  EXPECT_EQ(childTicks, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"kept", "OnEnable", "duplicate destroyed", "Update first",
                                           "Update first", "Update first"}));
  EXPECT_EQ(lateLog, std::vector<std::string>{"late:Awake"});
}

}  // namespace
}  // namespace gb
