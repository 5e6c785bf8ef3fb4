// The frame and its order (the list is in scene.h): input, physics with its contacts,
// component updates, routines, tweens; then drawing and the end-of-frame routines. Time is
// taken here: a frame's scaled delta is its real delta times the time scale.
#include <cmath>
#include <string>

#include "platform/log.h"
#include "engine/scene.h"

namespace gb {

namespace {
Routine InvokeAfter(float seconds, std::function<void()> fn) {
  co_await Wait(seconds);
  fn();
}
}  // namespace

RoutineHandle Scene::StartRoutine(SceneObject& owner, Routine routine) {
  return scheduler_.Start(owner.id(), std::move(routine));
}

void Scene::Invoke(SceneObject& owner, float seconds, std::function<void()> fn) {
  scheduler_.Start(owner.id(), InvokeAfter(seconds, std::move(fn)));
}

void Scene::StepScene(float dt, const std::vector<InputEvent>& events) {
  ++frame_;
  // A broken delta counts as no time, so one bad frame cannot leave time and physics on NaN
  // for good (or spin the fixed-step loop forever on infinity).
  if (!std::isfinite(dt) || dt < 0) {
    LogLine("scene: frame delta " + std::to_string(dt) + " is not a duration; counted as 0");
    dt = 0;
  }
  unscaledDelta_ = dt;
  deltaTime_ = dt * timeScale_;
  if (!std::isfinite(deltaTime_)) {
    LogLine("scene: time scale " + std::to_string(timeScale_) + " gives no usable delta; counted as 0");
    deltaTime_ = 0;
  }
  time_ += deltaTime_;
  inFrame_ = true;
  HandleEvents(events);                      // 1
  StepPhysics(deltaTime_);                   // 2
  UpdateComponents();                        // 3
  scheduler_.Update(deltaTime_, unscaledDelta_);  // 4
  tweens_.Update(deltaTime_, unscaledDelta_);     // 5
  inFrame_ = false;
}

void Scene::SetTimeScale(float s) {
  timeScale_ = (s > 0 && s < 1e6f) ? s : 0;
  if (timeScale_ == 0 && inFrame_) {
    // The rest of this frame counts no scaled time (see the header).
    time_ -= deltaTime_;
    deltaTime_ = 0;
  }
}

void Scene::EndFrame() {
  scheduler_.RunEndOfFrame();  // 7
  graveyard_.clear();
}
void Scene::UpdateComponents() {
  std::vector<std::pair<std::uint64_t, Component*>> live;
  for (SceneObject* o : order_) {
    if (!o->activeInHierarchy()) continue;
    for (auto& c : o->components_) live.emplace_back(o->id(), c.get());
  }
  for (auto& [id, c] : live) {
    if (!Alive(id) || !c->object().activeInHierarchy() || c->started_) continue;
    c->started_ = true;
    c->Start();
  }
  for (auto& [id, c] : live) {
    if (!Alive(id) || !c->object().activeInHierarchy()) continue;
    c->Update();
  }
}

void Scene::SendPause(bool paused) {
  for (SceneObject* o : std::vector<SceneObject*>(order_))
    for (size_t i = 0; i < o->components_.size(); ++i) o->components_[i]->OnApplicationPause(paused);
}

void Scene::SendQuit() {
  for (SceneObject* o : std::vector<SceneObject*>(order_))
    for (size_t i = 0; i < o->components_.size(); ++i) o->components_[i]->OnApplicationQuit();
}

}  // namespace gb
