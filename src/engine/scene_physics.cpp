// The physics step inside a frame, the contacts it buffers and their delivery, and ray casts.
// Contacts are never handled inside the world's step: they are collected there and handed to
// both objects' components once the step is over.
#include "engine/scene.h"

namespace gb {

void Scene::StepPhysics(float scaledDt) {
  constexpr float kStep = 1.0f / 60.0f;
  physicsAccumulator_ += scaledDt;
  while (physicsAccumulator_ >= kStep - 1e-5f) {
    physicsAccumulator_ -= kStep;
    for (SceneObject* o : order_) {
      if (!o->body_ || !o->activeInHierarchy()) continue;
      if (o->bodyDirty_ || o->body_->type != BodyType::Dynamic) {
        const Vec3 p = o->WorldPosition();
        physics_.SetPosition(o->body_->id, Vec2(p.x, p.y));
        o->bodyDirty_ = false;
      }
    }
    physics_.Step(kStep);
    for (SceneObject* o : order_) {
      if (!o->body_ || o->body_->type != BodyType::Dynamic || !o->activeInHierarchy()) continue;
      const Vec2 p = physics_.GetPosition(o->body_->id);
      const Vec3 w = o->WorldPosition();
      o->SetWorldPosition(Vec3(p.x, p.y, w.z));
      o->bodyDirty_ = false;
    }
    DispatchContacts();
  }
}

// A buffered contact is delivered to each side only while both sides can still touch: alive,
// active, and with their contact circle on. Contacts of a body whose circle an earlier handler
// switched off, or whose object an earlier handler took out of play, are dropped: a shot that
// touched two bubbles in one step and snapped on the first never snaps a second time, and a
// shot that a bullet sent back to the pool never snaps at all.
bool Scene::CanTouch(std::uint64_t id) const {
  const SceneObject* o = Find(id);
  return o && o->body_ && o->contactEnabled_ && o->activeInHierarchy();
}

void Scene::DispatchContacts() {
  for (const ContactPair& c : physics_.TakeContacts()) {
    if (!CanTouch(c.a) || !CanTouch(c.b)) continue;
    SceneObject* a = Find(c.a);
    SceneObject* b = Find(c.b);
    for (size_t i = 0; i < a->components_.size(); ++i) a->components_[i]->OnContact(*b);
    if (!CanTouch(c.a) || !CanTouch(c.b)) continue;
    for (size_t i = 0; i < b->components_.size(); ++i) b->components_[i]->OnContact(*a);
  }
}

std::optional<Scene::Hit> Scene::RayCast(Vec2 from, Vec2 to, const std::vector<const SceneObject*>& ignore) {
  std::vector<BodyId> ids;
  for (const SceneObject* o : ignore)
    if (o && o->body_) ids.push_back(o->body_->id);
  auto hit = physics_.RayCastClosest(from, to, ids);
  if (!hit) return std::nullopt;
  SceneObject* o = Find(hit->user);
  if (!o) return std::nullopt;
  return Hit{o, hit->point, hit->normal};
}

}  // namespace gb
