// 2-D physics for the board: circles for bubbles, a closed chain for the frame, begin-contacts
// and ray casts. Units are physics metres (about 100 layout pixels per unit); there is no gravity.
// Box2D lives behind a pimpl, so this header pulls in nothing of it.
//
// Ownership and timing: a PhysicsWorld owns every body it creates; callers hold BodyIds, which
// go stale when the body is destroyed (or the world is). Main thread only. Contacts that begin
// while the world steps are buffered and handed out afterwards by TakeContacts, because the world
// must not be changed from inside a step. Every call on a stale or empty BodyId is a harmless
// no-op (getters return zero / false); bad numbers are logged and replaced by a safe value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/types.h"

namespace gb {

enum class BodyType { Static, Kinematic, Dynamic };

// Names a body in one PhysicsWorld. A default-constructed id names nothing; an id whose body was
// destroyed stays stale even after its slot is reused (the generation no longer matches).
struct BodyId {
  std::uint32_t index = 0, generation = 0;
  // True for an id that was handed out by CreateCircle / CreateChainLoop (it may still be stale).
  bool valid() const { return generation != 0; }
  bool operator==(const BodyId&) const = default;
};

using BodyUser = std::uint64_t;  // who owns the body (the scene object's id); reported with contacts and hits

// Two bodies whose shapes began touching; a and b are their owners, in Box2D's order.
struct ContactPair {
  BodyUser a, b;
  BodyId bodyA, bodyB;
};

// Where a ray first met a shape: point and surface normal in world units, fraction along the ray (0..1).
struct RayHit {
  BodyId body;
  BodyUser user;
  Vec2 point;
  Vec2 normal;
  float fraction;
};

// Owns the Box2D world. Main thread only. Contacts that begin during Step are buffered and
// handed out after it (changing the world inside Box2D's callback aborts).
class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // A circle body (density 1, no friction, no bounce, no rotation) with its shape switched on.
  // A radius that is not a positive finite number is logged and replaced by a small one.
  BodyId CreateCircle(BodyUser user, BodyType type, Vec2 position, float radius);
  // A static closed loop of segments (the board's frame). The points may be wound either way: the
  // loop is turned so its solid side faces inward and stops a circle flying from inside outward.
  // Repeated points are dropped; fewer than three usable points, a non-finite point or a loop with
  // no area is logged and yields an empty (invalid) id.
  BodyId CreateChainLoop(BodyUser user, const std::vector<Vec2>& points);
  // Removes the body; its id (and any copy) becomes stale. Contacts already buffered keep it.
  void DestroyBody(BodyId);
  // True while the id names a live body of this world.
  bool Exists(BodyId) const;

  // Teleports the body (also wakes it, so resting neighbours notice it on the next Step).
  void SetPosition(BodyId, Vec2);
  // The body's position; zero for a stale id.
  Vec2 GetPosition(BodyId) const;
  // Sets the linear velocity in units per second (wakes the body when non-zero).
  void SetVelocity(BodyId, Vec2);
  // The linear velocity; zero for a stale id.
  Vec2 GetVelocity(BodyId) const;
  // Changes how the body moves; switching to Static stops it.
  void SetType(BodyId, BodyType);
  // Continuous collision against other moving bodies (Box2D "bullet"); off for new bodies.
  void SetContinuous(BodyId, bool on);
  bool IsContinuous(BodyId) const;
  // Switches the body's contact shape(s) on or off by setting the filter mask to 0 / all, so that
  // a switched-off shape neither touches anything nor is hit by a ray. New bodies are switched on.
  void SetShapeEnabled(BodyId, bool on);
  bool IsShapeEnabled(BodyId) const;
  // Whole-body enable (the owner's scene object became inactive): a disabled body is out of the
  // world — no contacts, no ray hits, no motion — until enabled again.
  void SetBodyEnabled(BodyId, bool on);
  // Resizes a circle body, keeping its switch state; ignored (and logged) for a chain loop.
  void SetRadius(BodyId, float radius);

  // Advances by dt in equal sub-steps of 1/60 s at most (velocity 8, position 3 iterations);
  // a dt of 0 does nothing. A negative or non-finite dt is logged and ignored; more than one
  // second at once is logged and cut to one second.
  void Step(float dt);
  // Contacts that began since the last call (normally: during the last Step), each body pair
  // once, in the order Box2D reported them; only pairs whose shapes were both switched on count.
  // Empties the buffer.
  std::vector<ContactPair> TakeContacts();
  // The closest hit along the segment from→to whose body is not in `ignore` and whose shape is
  // switched on; nothing for a zero-length or non-finite segment. A chain loop is only hit from inside.
  std::optional<RayHit> RayCastClosest(Vec2 from, Vec2 to, const std::vector<BodyId>& ignore = {}) const;
  // Number of live bodies.
  std::size_t BodyCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gb
