// The board's 2-D physics on Box2D 2.4: a slot table of bodies with stale-detectable ids,
// begin-contacts buffered during the step, and closest-hit ray casts that skip switched-off shapes.
#include "platform/physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "platform/log.h"

namespace gb {
namespace {

constexpr float kMaxSubStep = 1.0f / 60.0f;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
constexpr float kMaxStepPerCall = 1.0f;  // seconds simulated by one Step at most
// Stands in for a radius that cannot be used, so that a circle still gets a valid shape.
constexpr float kFallbackRadius = 0.01f;
constexpr std::uint16_t kMaskAll = 0xFFFF;
// A zero mask is also the mark of a switched-off shape: BeginContact and the ray cast both test
// for it.
constexpr std::uint16_t kMaskNone = 0x0000;

bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
b2Vec2 ToB2(Vec2 v) { return b2Vec2(v.x, v.y); }
Vec2 FromB2(const b2Vec2& v) { return Vec2(v.x, v.y); }

b2BodyType ToB2(BodyType type) {
  switch (type) {
    case BodyType::Static: return b2_staticBody;
    case BodyType::Kinematic: return b2_kinematicBody;
    case BodyType::Dynamic: return b2_dynamicBody;
  }
  return b2_staticBody;
}

std::string Str(Vec2 v) { return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")"; }

// Infinity would pass the comparison with zero, so finiteness is tested as well; NaN fails both.
// `where` names the calling method in the log.
float SafeRadius(float radius, const char* where) {
  if (std::isfinite(radius) && radius > 0.0f) return radius;
  LogLine(std::string("physics: ") + where + ": radius " + std::to_string(radius) +
          " is not a positive number; using " + std::to_string(kFallbackRadius));
  return kFallbackRadius;
}

}  // namespace

// Keeps the slot table that ids point into and listens to the world's contacts. Every fixture
// carries its slot's index, which leads from a Box2D callback back to the slot. A Slot pointer
// holds only until the next Adopt, which may grow the vector and move the slots.
struct PhysicsWorld::Impl final : b2ContactListener {
  struct Slot {
    b2Body* body = nullptr;  // null while the slot is free
    // Starts at 1, because generation 0 belongs to the empty id and must match no slot.
    std::uint32_t generation = 1;
    BodyUser user = 0;
    bool shapeEnabled = true;
    bool isChain = false;
  };

  b2World world{b2Vec2(0.0f, 0.0f)};
  std::vector<Slot> slots;
  // Indices of slots whose body is gone; the one freed last is reused first.
  std::vector<std::uint32_t> freeSlots;
  std::size_t liveCount = 0;
  std::vector<ContactPair> contacts;
  std::set<std::pair<std::uint32_t, std::uint32_t>> contactKeys;  // pairs already in `contacts`

  Impl() { world.SetContactListener(this); }
  // Runs before the members are destroyed, so the world lets go of this listener while both still
  // exist.
  ~Impl() override { world.SetContactListener(nullptr); }

  // The live slot an id names, or null when the id is empty or stale.
  Slot* Find(BodyId id) {
    if (id.index >= slots.size()) return nullptr;
    Slot& s = slots[id.index];
    // The default id has index 0, which may be a live slot; its generation 0 is what makes it fail
    // here.
    if (s.body == nullptr || s.generation != id.generation) return nullptr;
    return &s;
  }
  const Slot* Find(BodyId id) const { return const_cast<Impl*>(this)->Find(id); }

  // Gives the id of whatever holds the slot now; the index must be within the table.
  BodyId IdOf(std::uint32_t index) const { return BodyId{index, slots[index].generation}; }

  // An index rather than a Slot pointer is stored in the fixture, as it stays right when the
  // vector moves its slots.
  static std::uint32_t SlotOf(b2Fixture* f) {
    return static_cast<std::uint32_t>(f->GetUserData().pointer);
  }

  // Leaves the generation alone, since DestroyBody has already raised it. If {3, 1} is destroyed,
  // the next body to take slot 3 is {3, 2}, and old copies of {3, 1} no longer match.
  BodyId Adopt(b2Body* body, BodyUser user, bool isChain) {
    std::uint32_t index;
    if (!freeSlots.empty()) {
      index = freeSlots.back();
      freeSlots.pop_back();
    } else {
      index = static_cast<std::uint32_t>(slots.size());
      slots.emplace_back();
    }
    Slot& s = slots[index];
    s.body = body;
    s.user = user;
    s.shapeEnabled = true;
    s.isChain = isChain;
    ++liveCount;
    return IdOf(index);
  }

  // The result points at `shape`, which must outlive the CreateFixture call; Box2D makes its own
  // copy there.
  b2FixtureDef CircleFixture(const b2CircleShape& shape, std::uint32_t index, bool enabled) const {
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = 1.0f;
    fd.friction = 0.0f;
    fd.restitution = 0.0f;
    fd.filter.maskBits = enabled ? kMaskAll : kMaskNone;
    fd.userData.pointer = index;
    return fd;
  }

  // Called by Box2D inside Step: only records, never touches the world.
  void BeginContact(b2Contact* contact) override {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    if (fa->GetFilterData().maskBits == 0 || fb->GetFilterData().maskBits == 0) return;
    const std::uint32_t ia = SlotOf(fa);
    const std::uint32_t ib = SlotOf(fb);
    if (ia >= slots.size() || ib >= slots.size()) return;
    // A chain touches a circle with one contact per segment; the pair is reported once.
    if (!contactKeys.insert(std::minmax(ia, ib)).second) return;
    // The owners and ids are copied now, so the record still tells who touched if a body is
    // destroyed before TakeContacts. The key is sorted, so 5 with 2 and 2 with 5 are one pair,
    // while the record keeps Box2D's order.
    contacts.push_back(ContactPair{slots[ia].user, slots[ib].user, IdOf(ia), IdOf(ib)});
  }
};

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

BodyId PhysicsWorld::CreateCircle(BodyUser user, BodyType type, Vec2 position, float radius) {
  if (!Finite(position)) {
    LogLine("physics: CreateCircle: position " + Str(position) + " is not finite; using (0, 0)");
    position = Vec2(0.0f, 0.0f);
  }
  radius = SafeRadius(radius, "CreateCircle");

  b2BodyDef bd;
  bd.type = ToB2(type);
  bd.position = ToB2(position);
  bd.fixedRotation = true;
  b2Body* body = impl_->world.CreateBody(&bd);
  // The slot comes before the fixture, because the fixture has to carry the slot's index.
  const BodyId id = impl_->Adopt(body, user, false);

  b2CircleShape shape;
  shape.m_radius = radius;
  const b2FixtureDef fd = impl_->CircleFixture(shape, id.index, true);
  body->CreateFixture(&fd);
  return id;
}

// All checks come before the body is made, so a refused loop leaves neither a body nor a used slot
// behind.
BodyId PhysicsWorld::CreateChainLoop(BodyUser user, const std::vector<Vec2>& points) {
  std::vector<b2Vec2> loop;
  loop.reserve(points.size());
  for (const Vec2& p : points) {
    if (!Finite(p)) {
      LogLine("physics: CreateChainLoop: point " + Str(p) + " is not finite; no frame created");
      return BodyId{};
    }
    // Box2D refuses segments shorter than its slop, so near-repeats are merged.
    if (!loop.empty() && b2DistanceSquared(loop.back(), ToB2(p)) <= b2_linearSlop * b2_linearSlop) continue;
    loop.push_back(ToB2(p));
  }
  // The loop is closed by Box2D itself, so a caller's repeated first point at the end has to go:
  // A, B, C, D, A becomes A, B, C, D.
  while (loop.size() > 1 && b2DistanceSquared(loop.back(), loop.front()) <= b2_linearSlop * b2_linearSlop) {
    loop.pop_back();
  }
  if (loop.size() < 3) {
    LogLine("physics: CreateChainLoop: needs at least 3 distinct points, got " + std::to_string(loop.size()) +
            "; no frame created");
    return BodyId{};
  }
  // Sums the cross products of neighbouring points, which gives twice the signed area. The square
  // (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2; positive means counter-clockwise, so it
  // gets reversed below.
  float twiceArea = 0.0f;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    twiceArea += b2Cross(loop[i], loop[(i + 1) % loop.size()]);
  }
  // Written as a negated "greater than" so that a NaN sum, possible with huge coordinates, is
  // refused too.
  if (!(std::fabs(twiceArea) > b2_linearSlop * b2_linearSlop)) {
    LogLine("physics: CreateChainLoop: the points enclose no area; no frame created");
    return BodyId{};
  }
  // A segment collides on its right-hand side (looking from its first point to its second), so a
  // clockwise loop faces inward: a bubble inside the frame is stopped on its way out.
  if (twiceArea > 0.0f) std::reverse(loop.begin(), loop.end());

  b2BodyDef bd;
  bd.type = b2_staticBody;
  b2Body* body = impl_->world.CreateBody(&bd);
  const BodyId id = impl_->Adopt(body, user, true);

  b2ChainShape chain;
  // Copies the points and adds the segment from the last back to the first.
  chain.CreateLoop(loop.data(), static_cast<int32>(loop.size()));
  b2FixtureDef fd;
  fd.shape = &chain;
  fd.density = 0.0f;
  fd.friction = 0.0f;
  fd.restitution = 0.0f;
  fd.filter.maskBits = kMaskAll;
  fd.userData.pointer = id.index;
  body->CreateFixture(&fd);
  return id;
}

void PhysicsWorld::DestroyBody(BodyId id) {
  Impl::Slot* s = impl_->Find(id);
  if (s == nullptr) return;
  impl_->world.DestroyBody(s->body);
  s->body = nullptr;
  s->user = 0;
  // From here on no copy of the old id can match, even once the slot has a new body.
  if (++s->generation == 0) s->generation = 1;  // 0 is reserved for the empty id
  impl_->freeSlots.push_back(id.index);
  --impl_->liveCount;
}

bool PhysicsWorld::Exists(BodyId id) const { return impl_->Find(id) != nullptr; }

void PhysicsWorld::SetPosition(BodyId id, Vec2 position) {
  Impl::Slot* s = impl_->Find(id);
  if (s == nullptr) return;
  if (!Finite(position)) {
    LogLine("physics: SetPosition: position " + Str(position) + " is not finite; body left where it is");
    return;
  }
  s->body->SetTransform(ToB2(position), s->body->GetAngle());
  s->body->SetAwake(true);
}

// A stale id and a body at the origin give the same answer; Exists tells them apart.
Vec2 PhysicsWorld::GetPosition(BodyId id) const {
  const Impl::Slot* s = impl_->Find(id);
  return s ? FromB2(s->body->GetPosition()) : Vec2(0.0f, 0.0f);
}

// Unlike SetPosition, which ignores a bad value, this one stops the body, so it does not fly on at
// its old speed.
void PhysicsWorld::SetVelocity(BodyId id, Vec2 velocity) {
  Impl::Slot* s = impl_->Find(id);
  if (s == nullptr) return;
  if (!Finite(velocity)) {
    LogLine("physics: SetVelocity: velocity " + Str(velocity) + " is not finite; using (0, 0)");
    velocity = Vec2(0.0f, 0.0f);
  }
  s->body->SetLinearVelocity(ToB2(velocity));
}

Vec2 PhysicsWorld::GetVelocity(BodyId id) const {
  const Impl::Slot* s = impl_->Find(id);
  return s ? FromB2(s->body->GetLinearVelocity()) : Vec2(0.0f, 0.0f);
}

void PhysicsWorld::SetType(BodyId id, BodyType type) {
  Impl::Slot* s = impl_->Find(id);
  if (s == nullptr) return;
  s->body->SetType(ToB2(type));
}

void PhysicsWorld::SetContinuous(BodyId id, bool on) {
  Impl::Slot* s = impl_->Find(id);
  if (s == nullptr) return;
  s->body->SetBullet(on);
}

bool PhysicsWorld::IsContinuous(BodyId id) const {
  const Impl::Slot* s = impl_->Find(id);
  return s ? s->body->IsBullet() : false;
}

void PhysicsWorld::SetShapeEnabled(BodyId id, bool on) {
  Impl::Slot* s = impl_->Find(id);
  // Leaving early when nothing changes spares Box2D from filtering the body's contacts again.
  if (s == nullptr || s->shapeEnabled == on) return;
  s->shapeEnabled = on;
  for (b2Fixture* f = s->body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    b2Filter filter = f->GetFilterData();
    filter.maskBits = on ? kMaskAll : kMaskNone;
    // Setting the filter through Box2D also marks the body's existing contacts for a new check, so
    // those of a switched-off shape end on the next Step.
    f->SetFilterData(filter);
  }
  // A switched-on shape that already overlaps something should be noticed on the next Step.
  if (on) s->body->SetAwake(true);
}

bool PhysicsWorld::IsShapeEnabled(BodyId id) const {
  const Impl::Slot* s = impl_->Find(id);
  return s ? s->shapeEnabled : false;
}

// Independent of SetShapeEnabled: the shape's switch keeps its state while the body is disabled
// and still applies afterwards.
void PhysicsWorld::SetBodyEnabled(BodyId id, bool on) {
  Impl::Slot* s = impl_->Find(id);
  if (s == nullptr) return;
  s->body->SetEnabled(on);
}

void PhysicsWorld::SetRadius(BodyId id, float radius) {
  Impl::Slot* s = impl_->Find(id);
  if (s == nullptr) return;
  if (s->isChain) {
    LogLine("physics: SetRadius: body " + std::to_string(id.index) + " is a chain loop, not a circle; ignored");
    return;
  }
  // Reached only for circles, which have exactly one fixture, so the head of the list is the whole
  // shape.
  radius = SafeRadius(radius, "SetRadius");
  // Box2D keeps a shape's bounds in its broad-phase, so the circle is rebuilt rather than edited.
  b2Fixture* old = s->body->GetFixtureList();
  if (old != nullptr) s->body->DestroyFixture(old);
  b2CircleShape shape;
  shape.m_radius = radius;
  // Passes the current switch state on; otherwise resizing a switched-off circle would make it
  // collide again.
  const b2FixtureDef fd = impl_->CircleFixture(shape, id.index, s->shapeEnabled);
  s->body->CreateFixture(&fd);
  s->body->SetAwake(true);
}

void PhysicsWorld::Step(float dt) {
  if (dt == 0.0f) return;
  if (!std::isfinite(dt) || dt < 0.0f) {
    LogLine("physics: Step: dt " + std::to_string(dt) + " is not a non-negative number; nothing simulated");
    return;
  }
  if (dt > kMaxStepPerCall) {
    LogLine("physics: Step: dt " + std::to_string(dt) + " s is too long for one step; simulating " +
            std::to_string(kMaxStepPerCall) + " s");
    dt = kMaxStepPerCall;
  }
  // The small allowance keeps a dt of exactly 1/60 (with float rounding) to one sub-step.
  const int count = std::max(1, static_cast<int>(std::ceil(dt / kMaxSubStep - 1e-3f)));
  const float sub = dt / static_cast<float>(count);
  for (int i = 0; i < count; ++i) {
    // Contacts from all sub-steps gather in the same buffer, so a pair that parts and meets again
    // within one Step is still listed once.
    impl_->world.Step(sub, kVelocityIterations, kPositionIterations);
  }
}

// Buffer and keys are emptied together; a key left behind would keep its pair from being reported
// again.
std::vector<ContactPair> PhysicsWorld::TakeContacts() {
  impl_->contactKeys.clear();
  return std::exchange(impl_->contacts, {});
}

std::optional<RayHit> PhysicsWorld::RayCastClosest(Vec2 from, Vec2 to, const std::vector<BodyId>& ignore) const {
  if (!Finite(from) || !Finite(to)) {
    LogLine("physics: RayCastClosest: segment " + Str(from) + " -> " + Str(to) + " is not finite; no hit");
    return std::nullopt;
  }
  // Box2D's ray cast asserts that the ray has a length.
  if (b2DistanceSquared(ToB2(from), ToB2(to)) <= 0.0f) return std::nullopt;

  struct Closest final : b2RayCastCallback {
    const Impl* impl;
    const std::vector<BodyId>* ignore;
    std::optional<RayHit> hit;

    // Box2D reports fixtures in no order of distance. Returning -1 skips one and leaves the ray as
    // it is; returning the fraction cuts the ray there. A hit at 0.8 followed by one at 0.3 is
    // overwritten, and nothing beyond 0.3 is reported after that, so the last hit stored is the
    // closest.
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
      if (fixture->GetFilterData().maskBits == 0) return -1.0f;  // switched off: look through it
      const std::uint32_t index = Impl::SlotOf(fixture);
      const BodyId id = impl->IdOf(index);
      // Compares the generation too, so a stale id in the list does not hide a newer body in the
      // same slot.
      if (std::find(ignore->begin(), ignore->end(), id) != ignore->end()) return -1.0f;
      hit = RayHit{id, impl->slots[index].user, FromB2(point), FromB2(normal), fraction};
      return fraction;  // only closer hits from here on
    }
  } callback;
  callback.impl = impl_.get();
  callback.ignore = &ignore;
  impl_->world.RayCast(&callback, ToB2(from), ToB2(to));
  return callback.hit;
}

// Counted apart from the table, whose size includes free slots. Disabled bodies are still counted.
std::size_t PhysicsWorld::BodyCount() const { return impl_->liveCount; }

}  // namespace gb
