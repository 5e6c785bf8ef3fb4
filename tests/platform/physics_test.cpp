// Tests for the board's physics: fired bubbles meeting resting ones and the frame, switched-off
// shapes, ray casts, stale body ids and stepping.
#include "platform/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "platform/log.h"
#include "support/log_capture.h"

namespace gb {
namespace {

// One step at 60 frames a second; at 30 units/s a body moves 0.5 units in it.
constexpr float kFrame = 1.0f / 60.0f;
// Three different user values, so a contact or a ray hit shows which body it came from.
constexpr BodyUser kMover = 11;
constexpr BodyUser kTarget = 22;
constexpr BodyUser kFrameUser = 33;

// Which body comes first in a pair is left open, so both orders match.
bool Names(const ContactPair& c, BodyUser x, BodyUser y) {
  return (c.a == x && c.b == y) || (c.a == y && c.b == x);
}

// The first corner lies on +x and the others follow at 60 degree steps, so corners sit at 0, 60,
// 120 and so on, and the sides face 30, 90, 150. Clockwise order negates the angles and gives the
// same outline.
std::vector<Vec2> Hexagon(float circumradius, bool clockwise) {
  std::vector<Vec2> pts;
  for (int i = 0; i < 6; ++i) {
    const float a = static_cast<float>(clockwise ? -i : i) * std::numbers::pi_v<float> / 3.0f;
    pts.emplace_back(circumradius * std::cos(a), circumradius * std::sin(a));
  }
  return pts;
}

// ---- A fired bubble meeting a resting one ----------------------------------------------

enum class Switch { None, MoverShapeOff, TargetShapeOff, TargetBodyOff };

// One shot: the two radii, what is switched off before the first step, and whether a contact has
// to come of it.
struct ShotCase {
  const char* name;
  float moverRadius;
  float targetRadius;
  Switch switchedOff;
  bool expectContact;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const ShotCase& c, std::ostream* os) { *os << c.name; }

class FastShot : public ::testing::TestWithParam<ShotCase> {};

// The mover starts at the origin at 30 units/s (half a unit per frame) towards a resting circle
// 2.25 units away. With the small radii the gap closes in the middle of frame 5 and, stepping
// naively, the mover would jump from 0.25 before the target to 0.25 past it.
TEST_P(FastShot, TouchesInTheRightStepOrPassesWhenSwitchedOff) {
  const ShotCase& c = GetParam();
  const float targetX = 2.25f;
  const float touchX = targetX - (c.moverRadius + c.targetRadius);
  // Radii of 0.28 touch at x = 2.25 - 0.56 = 1.69, which is 3.38 steps of 0.5, so in step 4. Radii
  // of 0.05 touch at 2.15, 4.3 steps, so in step 5.
  const int touchStep = static_cast<int>(std::ceil(touchX / (30.0f * kFrame)));

  PhysicsWorld world;
  const BodyId mover = world.CreateCircle(kMover, BodyType::Dynamic, {0, 0}, c.moverRadius);
  // Kinematic, so a hit does not push it; its position is compared exactly at the end.
  const BodyId target = world.CreateCircle(kTarget, BodyType::Kinematic, {targetX, 0}, c.targetRadius);
  // The small circles touch over a stretch of 0.2 units, less than the 0.5 covered in one step, so
  // checking the end positions alone could miss the hit.
  world.SetContinuous(mover, true);
  world.SetVelocity(mover, {30, 0});
  // Switched before the first step, so no contact can have begun yet.
  if (c.switchedOff == Switch::MoverShapeOff) world.SetShapeEnabled(mover, false);
  if (c.switchedOff == Switch::TargetShapeOff) world.SetShapeEnabled(target, false);
  if (c.switchedOff == Switch::TargetBodyOff) world.SetBodyEnabled(target, false);

  int contactStep = 0;
  std::vector<ContactPair> reported;
  // Twenty steps cover 10 units unhindered, well past the 3.25 that a mover flying through has to
  // exceed.
  for (int step = 1; step <= 20; ++step) {
    world.Step(kFrame);
    // Taken after each step, so the first non-empty batch tells which step the touch fell in.
    std::vector<ContactPair> got = world.TakeContacts();
    if (!got.empty() && contactStep == 0) contactStep = step;
    reported.insert(reported.end(), got.begin(), got.end());
    if (c.expectContact) {
      // Never past the touching point, in any step.
      EXPECT_LE(world.GetPosition(mover).x, touchX + 0.01f) << "step " << step;
    }
  }

  if (c.expectContact) {
    // The mover goes on resting against the target for many steps, yet the touch is reported once,
    // when it begins.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(contactStep, touchStep);
    const ContactPair& p = reported[0];
    EXPECT_TRUE(Names(p, kMover, kTarget));
    // bodyA belongs to user a and bodyB to user b, so the ids are picked by the same test as the
    // users.
    EXPECT_EQ(p.a == kMover ? p.bodyA : p.bodyB, mover);
    EXPECT_EQ(p.a == kMover ? p.bodyB : p.bodyA, target);
    EXPECT_NEAR(world.GetPosition(mover).x, touchX, 0.02f);
    EXPECT_EQ(world.GetPosition(target), Vec2(targetX, 0));  // resting bubbles are not pushed
  } else {
    EXPECT_TRUE(reported.empty());
    EXPECT_GT(world.GetPosition(mover).x, targetX + 1.0f);  // flew straight through
  }
}

// Both sizes are tried with the mover's shape off, since the small one could also miss the target
// by stepping over it.
INSTANTIATE_TEST_SUITE_P(
    Physics, FastShot,
    ::testing::Values(ShotCase{"BubbleSized", 0.28f, 0.28f, Switch::None, true},
                      ShotCase{"SmallerThanOneStep", 0.05f, 0.05f, Switch::None, true},
                      ShotCase{"MoverShapeOff", 0.05f, 0.05f, Switch::MoverShapeOff, false},
                      ShotCase{"BubbleSizedMoverShapeOff", 0.28f, 0.28f, Switch::MoverShapeOff, false},
                      ShotCase{"TargetShapeOff", 0.28f, 0.28f, Switch::TargetShapeOff, false},
                      ShotCase{"TargetBodyDisabled", 0.28f, 0.28f, Switch::TargetBodyOff, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The centres are 0.3 apart and the radii add up to 0.56, so the circles overlap from the start.
// Turning a shape back on has to report an overlap that already exists, without waiting for the
// bodies to part and meet again.
TEST(Physics, ShapeSwitchedBackOnWhileOverlappingTouchesOnNextStep) {
  PhysicsWorld world;
  const BodyId mover = world.CreateCircle(kMover, BodyType::Dynamic, {0, 0}, 0.28f);
  world.CreateCircle(kTarget, BodyType::Kinematic, {0.3f, 0}, 0.28f);
  world.SetShapeEnabled(mover, false);
  world.Step(kFrame);
  EXPECT_TRUE(world.TakeContacts().empty());
  EXPECT_FALSE(world.IsShapeEnabled(mover));

  world.SetShapeEnabled(mover, true);
  world.Step(kFrame);
  const std::vector<ContactPair> got = world.TakeContacts();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(Names(got[0], kMover, kTarget));
}

// ---- The frame --------------------------------------------------------------------------

struct FrameCase {
  const char* name;
  bool clockwise;
  float headingDegrees;  // 0 flies at a corner, 30 at the middle of a side
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class FrameHit : public ::testing::TestWithParam<FrameCase> {};

// Tried with both windings, since the order in which the corners are listed must not decide
// whether the frame holds from the inside.
TEST_P(FrameHit, BubbleFlyingOutwardIsStoppedByTheFrame) {
  const FrameCase& c = GetParam();
  const float circumradius = 3.0f;
  const float radius = 0.28f;
  PhysicsWorld world;
  const BodyId frame = world.CreateChainLoop(kFrameUser, Hexagon(circumradius, c.clockwise));
  ASSERT_TRUE(world.Exists(frame));
  const BodyId bubble = world.CreateCircle(kMover, BodyType::Dynamic, {0, 0}, radius);
  world.SetContinuous(bubble, true);
  const float a = c.headingDegrees * std::numbers::pi_v<float> / 180.0f;
  world.SetVelocity(bubble, {30 * std::cos(a), 30 * std::sin(a)});

  std::vector<ContactPair> reported;
  // Thirty steps would carry the bubble 15 units, five times the distance to a corner, if nothing
  // stopped it.
  for (int step = 0; step < 30; ++step) {
    world.Step(kFrame);
    std::vector<ContactPair> got = world.TakeContacts();
    reported.insert(reported.end(), got.begin(), got.end());
  }
  // A corner touches two segments of the loop; the pair is still reported once.
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_TRUE(Names(reported[0], kMover, kFrameUser));
  // The whole bubble stays inside: its centre is at most a radius (plus Box2D's slop) from each side.
  const float apothem = circumradius * std::cos(std::numbers::pi_v<float> / 6.0f);
  // n is the direction side k faces, and the dot product is how far the bubble's centre lies that
  // way. The limit is 3 * cos 30 = 2.598, less the radius 0.28, plus 0.02 of slack: about 2.338.
  for (int k = 0; k < 6; ++k) {
    const float n = (30.0f + 60.0f * static_cast<float>(k)) * std::numbers::pi_v<float> / 180.0f;
    const Vec2 p = world.GetPosition(bubble);
    EXPECT_LT(p.x * std::cos(n) + p.y * std::sin(n), apothem - radius + 0.02f) << "side " << k;
  }

  // A ray from inside meets the frame too.
  const std::optional<RayHit> hit = world.RayCastClosest({0, 0}, {10 * std::cos(a), 10 * std::sin(a)}, {bubble});
  // The bubble is on the ignore list because it may lie on the ray's path, in front of the frame.
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->user, kFrameUser);
  EXPECT_EQ(hit->body, frame);
}

// Headings 30 and 90 meet the middle of a side, 0 and 180 a corner, so each winding is tried
// against both.
INSTANTIATE_TEST_SUITE_P(Physics, FrameHit,
                         ::testing::Values(FrameCase{"ClockwiseSide", true, 30}, FrameCase{"ClockwiseCorner", true, 0},
                                           FrameCase{"CounterClockwiseSide", false, 90},
                                           FrameCase{"CounterClockwiseCorner", false, 180}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadLoopCase {
  const char* name;
  std::vector<Vec2> points;
};

void PrintTo(const BadLoopCase& c, std::ostream* os) { *os << c.name; }

class BadLoop : public ::testing::TestWithParam<BadLoopCase> {};

// A refused loop leaves nothing behind: the id is invalid, no body is counted, and a single log
// line names the call.
TEST_P(BadLoop, IsRefusedWithAMessage) {
  LogCapture log;
  PhysicsWorld world;
  const BodyId id = world.CreateChainLoop(kFrameUser, GetParam().points);
  EXPECT_FALSE(id.valid());
  EXPECT_FALSE(world.Exists(id));
  EXPECT_EQ(world.BodyCount(), 0u);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("CreateChainLoop"), std::string::npos);
}

// RepeatsLeaveTwo lists five points, but once the repeats and the pair 0.001 apart are merged, two
// places remain. The collinear points are distinct yet enclose no area.
INSTANTIATE_TEST_SUITE_P(
    Physics, BadLoop,
    ::testing::Values(BadLoopCase{"Empty", {}}, BadLoopCase{"TwoPoints", {{0, 0}, {1, 0}}},
                      BadLoopCase{"RepeatsLeaveTwo", {{0, 0}, {0, 0}, {1, 0}, {1, 0.001f}, {0, 0}}},
                      BadLoopCase{"Collinear", {{0, 0}, {1, 0}, {2, 0}}},
                      BadLoopCase{"NotFinite", {{0, 0}, {1, 0}, {std::numeric_limits<float>::quiet_NaN(), 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Physics, LoopWithRepeatedPointsStillWorks) {
  PhysicsWorld world;
  std::vector<Vec2> pts = Hexagon(3.0f, false);
  // Doubles the third corner; with the closing point added below, the list has eight points for
  // six corners.
  pts.insert(pts.begin() + 2, pts[2]);
  pts.push_back(pts.front());  // closed by repeating the first point
  const BodyId frame = world.CreateChainLoop(kFrameUser, pts);
  ASSERT_TRUE(world.Exists(frame));
  // Straight up meets the side between the second and third corners, right beside the doubled one.
  EXPECT_TRUE(world.RayCastClosest({0, 0}, {0, 10}).has_value());
}

// ---- Ray casts --------------------------------------------------------------------------

struct RayCase {
  const char* name;
  bool nearExists;
  bool nearOff;
  bool ignoreNear;
  bool ignoreFar;
  bool farOff;
  // How far the ray reaches along +x; the near circle's surface is at 1.75 and the far one's at
  // 3.75.
  float length;
  BodyUser expected;  // 0: no hit
};

void PrintTo(const RayCase& c, std::ostream* os) { *os << c.name; }

class Ray : public ::testing::TestWithParam<RayCase> {};

// Circles of radius 0.25 at x = 2 (user 1) and x = 4 (user 2); the ray runs along +x from the origin.
TEST_P(Ray, ReturnsTheClosestEligibleCircle) {
  const RayCase& c = GetParam();
  const float r = 0.25f;
  PhysicsWorld world;
  // Stays a default, invalid id when the case has no near circle; such a case must not switch or
  // ignore it.
  BodyId nearId;
  if (c.nearExists) nearId = world.CreateCircle(1, BodyType::Kinematic, {2, 0}, r);
  const BodyId farId = world.CreateCircle(2, BodyType::Kinematic, {4, 0}, r);
  if (c.nearOff) world.SetShapeEnabled(nearId, false);
  if (c.farOff) world.SetShapeEnabled(farId, false);
  std::vector<BodyId> ignore;
  if (c.ignoreNear) ignore.push_back(nearId);
  if (c.ignoreFar) ignore.push_back(farId);

  const std::optional<RayHit> hit = world.RayCastClosest({0, 0}, {c.length, 0}, ignore);
  if (c.expected == 0) {
    EXPECT_FALSE(hit.has_value());
    return;
  }
  ASSERT_TRUE(hit.has_value());
  // The ray meets the side of the circle facing it: 2 - 0.25 = 1.75 or 4 - 0.25 = 3.75. With a
  // length of 10 the fractions are 0.175 and 0.375.
  const float surface = (c.expected == 1 ? 2.0f : 4.0f) - r;
  EXPECT_EQ(hit->user, c.expected);
  EXPECT_EQ(hit->body, c.expected == 1 ? nearId : farId);
  EXPECT_NEAR(hit->point.x, surface, 1e-4f);
  EXPECT_NEAR(hit->point.y, 0.0f, 1e-4f);
  // The normal points out of the circle, back towards the ray's start.
  EXPECT_NEAR(hit->normal.x, -1.0f, 1e-4f);
  EXPECT_NEAR(hit->fraction, surface / c.length, 1e-4f);
}

// StopsShort ends at 1.5, before the near surface at 1.75. A ray of no length has no direction and
// is expected to give no hit.
INSTANTIATE_TEST_SUITE_P(
    Physics, Ray,
    ::testing::Values(
        // name, nearExists, nearOff, ignoreNear, ignoreFar, farOff, length, expected
        RayCase{"Closest", true, false, false, false, false, 10, 1},
        RayCase{"CloserIgnored", true, false, true, false, false, 10, 2},
        RayCase{"CloserSwitchedOff", true, true, false, false, false, 10, 2},
        RayCase{"BothIgnored", true, false, true, true, false, 10, 0},
        RayCase{"IgnoringTheFartherKeepsTheCloser", true, false, false, true, false, 10, 1},
        RayCase{"OnlyCircleSwitchedOff", false, false, false, false, true, 10, 0},
        RayCase{"StopsShort", true, false, false, false, false, 1.5f, 0},
        RayCase{"ZeroLength", true, false, false, false, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Physics, SetRadiusResizesAndKeepsTheSwitch) {
  PhysicsWorld world;
  const BodyId id = world.CreateCircle(1, BodyType::Kinematic, {2, 0}, 0.25f);
  world.SetRadius(id, 0.5f);
  std::optional<RayHit> hit = world.RayCastClosest({0, 0}, {10, 0});
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->point.x, 1.5f, 1e-4f);

  world.SetShapeEnabled(id, false);
  // Resizing a switched-off shape must not bring it back, but the new radius has to be there once
  // it is switched on.
  world.SetRadius(id, 0.75f);
  EXPECT_FALSE(world.IsShapeEnabled(id));
  EXPECT_FALSE(world.RayCastClosest({0, 0}, {10, 0}).has_value());
  world.SetShapeEnabled(id, true);
  hit = world.RayCastClosest({0, 0}, {10, 0});
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->point.x, 1.25f, 1e-4f);
}

// ---- Ids and bad input -----------------------------------------------------------------

TEST(Physics, StaleIdIsGoneAndCallsOnItAreHarmless) {
  PhysicsWorld world;
  const BodyId old = world.CreateCircle(1, BodyType::Kinematic, {1, 1}, 0.25f);
  world.DestroyBody(old);
  EXPECT_FALSE(world.Exists(old));
  EXPECT_EQ(world.BodyCount(), 0u);

  // The slot is reused by the next body, which the stale id must not reach.
  const BodyId fresh = world.CreateCircle(2, BodyType::Dynamic, {5, 5}, 0.25f);
  // The same slot under an unequal id: an index alone does not identify a body, so ids have to be
  // compared whole.
  EXPECT_EQ(fresh.index, old.index);
  EXPECT_NE(fresh, old);
  EXPECT_FALSE(world.Exists(old));

  // Three ways to be stale: a destroyed body whose slot is taken again, the default id, and an
  // index far beyond the bodies made here. Setters must do nothing, and getters give zero or
  // false.
  for (const BodyId stale : {old, BodyId{}, BodyId{99, 1}}) {
    world.SetPosition(stale, {9, 9});
    world.SetVelocity(stale, {9, 9});
    world.SetType(stale, BodyType::Static);
    world.SetContinuous(stale, true);
    world.SetShapeEnabled(stale, false);
    world.SetBodyEnabled(stale, false);
    world.SetRadius(stale, 3.0f);
    world.DestroyBody(stale);
    EXPECT_EQ(world.GetPosition(stale), Vec2(0, 0));
    EXPECT_EQ(world.GetVelocity(stale), Vec2(0, 0));
    EXPECT_FALSE(world.IsContinuous(stale));
    EXPECT_FALSE(world.IsShapeEnabled(stale));
  }
  EXPECT_FALSE(BodyId{}.valid());
  EXPECT_TRUE(world.Exists(fresh));
  EXPECT_EQ(world.BodyCount(), 1u);
  // From here on, each value a stale call tried to change is read back from the body now in that
  // slot.
  EXPECT_EQ(world.GetPosition(fresh), Vec2(5, 5));
  EXPECT_EQ(world.GetVelocity(fresh), Vec2(0, 0));
  EXPECT_FALSE(world.IsContinuous(fresh));
  EXPECT_TRUE(world.IsShapeEnabled(fresh));
  const std::optional<RayHit> hit = world.RayCastClosest({0, 5}, {10, 5});
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->point.x, 4.75f, 1e-4f);  // still radius 0.25, still switched on
}

// Destroying a body does not remove its contacts from the buffer. The pair keeps the user values
// and the old id, so whoever takes contacts has to check Exists before using a body.
TEST(Physics, ContactBufferedBeforeADestroyNamesTheStaleBody) {
  PhysicsWorld world;
  const BodyId mover = world.CreateCircle(kMover, BodyType::Dynamic, {0, 0}, 0.28f);
  world.CreateCircle(kTarget, BodyType::Kinematic, {0.3f, 0}, 0.28f);
  world.Step(kFrame);
  world.DestroyBody(mover);
  const std::vector<ContactPair> got = world.TakeContacts();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(world.Exists(got[0].a == kMover ? got[0].bodyA : got[0].bodyB));
}

TEST(Physics, BadNumbersAreLoggedAndReplaced) {
  LogCapture log;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  PhysicsWorld world;
  // One bad coordinate replaces the whole position: {nan, 1} becomes (0, 0), not (0, 1). The body
  // is still created.
  const BodyId id = world.CreateCircle(1, BodyType::Dynamic, {nan, 1}, -2.0f);
  ASSERT_TRUE(world.Exists(id));
  EXPECT_EQ(world.GetPosition(id), Vec2(0, 0));
  EXPECT_EQ(log.lines().size(), 2u);  // the position and the radius

  world.SetPosition(id, {1, nan});
  EXPECT_EQ(world.GetPosition(id), Vec2(0, 0));
  world.SetVelocity(id, {nan, 0});
  EXPECT_EQ(world.GetVelocity(id), Vec2(0, 0));
  world.SetRadius(id, std::numeric_limits<float>::infinity());
  EXPECT_FALSE(world.RayCastClosest({nan, 0}, {1, 0}).has_value());
  // The two lines from the creation plus one each for the position, the velocity, the radius and
  // the ray: 2 + 4 = 6.
  EXPECT_EQ(log.lines().size(), 6u);
}

// ---- Stepping ---------------------------------------------------------------------------

TEST(Physics, StepZeroDoesNothing) {
  LogCapture log;
  PhysicsWorld world;
  const BodyId mover = world.CreateCircle(kMover, BodyType::Dynamic, {0, 0}, 0.28f);
  world.CreateCircle(kTarget, BodyType::Kinematic, {0.3f, 0}, 0.28f);  // already overlapping
  world.SetVelocity(mover, {-3, 0});
  // A step of zero is valid input, so unlike a negative one it leaves no log line. It does not
  // report the overlap either.
  world.Step(0.0f);
  EXPECT_EQ(world.GetPosition(mover), Vec2(0, 0));
  EXPECT_TRUE(world.TakeContacts().empty());
  EXPECT_TRUE(log.lines().empty());
  world.Step(kFrame);
  // The overlap was not used up by the empty step; the first step with real time in it reports it.
  EXPECT_EQ(world.TakeContacts().size(), 1u);
}

TEST(Physics, BadDtIsLoggedAndIgnored) {
  LogCapture log;
  PhysicsWorld world;
  const BodyId mover = world.CreateCircle(kMover, BodyType::Dynamic, {0, 0}, 0.28f);
  world.SetVelocity(mover, {3, 0});
  // Each refused step leaves the mover where it was and adds one log line, so three values give
  // three lines.
  for (const float dt : {-kFrame, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    world.Step(dt);
    EXPECT_EQ(world.GetPosition(mover), Vec2(0, 0)) << dt;
  }
  EXPECT_EQ(log.lines().size(), 3u);
}

// dt is what is passed to Step, seconds what the world should really move on by; they differ when
// dt is cut.
struct StepCase {
  const char* name;
  float dt;
  float seconds;  // simulated
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class Substeps : public ::testing::TestWithParam<StepCase> {};

TEST_P(Substeps, CoverTheWholeDt) {
  LogCapture log;
  PhysicsWorld world;
  const BodyId mover = world.CreateCircle(kMover, BodyType::Dynamic, {0, 0}, 0.28f);
  world.SetVelocity(mover, {3, 0});
  world.Step(GetParam().dt);
  // With nothing in its way the mover's x is its speed times the simulated time: 0.12 for 0.04
  // seconds, and 3 rather than 15 for the 5 second step.
  EXPECT_NEAR(world.GetPosition(mover).x, 3.0f * GetParam().seconds, 1e-4f);
}

// UnevenDt is 2.4 frames long, so time left over after whole frames must not be dropped; Tiny is
// far shorter than one frame and must still move the body.
INSTANTIATE_TEST_SUITE_P(Physics, Substeps,
                         ::testing::Values(StepCase{"OneFrame", kFrame, kFrame}, StepCase{"TwoFrames", 2 * kFrame, 2 * kFrame},
                                           StepCase{"UnevenDt", 0.04f, 0.04f}, StepCase{"Tiny", 1e-4f, 1e-4f},
                                           StepCase{"LongIsCutToOneSecond", 5.0f, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gb
