// Scene objects, their transforms and parts, and the frame that drives them.
#include "platform/scene.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/log.h"

namespace gb {

namespace {
// The product applies to a point from right to left: scale, then rotation, then translation. With
// p = (10,0,0), a quarter turn about z and s = 2, the point (1,0,0) becomes (2,0,0), then (0,2,0),
// then (10,2,0).
glm::mat4 Trs(Vec3 p, Quat r, Vec3 s) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), p);
  m *= glm::mat4_cast(r);
  m = glm::scale(m, s);
  return m;
}

// The callable is taken by value so that the coroutine frame owns it while the wait is pending; a
// reference would dangle once Invoke returned.
Routine InvokeAfter(float seconds, std::function<void()> fn) {
  co_await Wait(seconds);
  fn();
}
}  // namespace

Scene& Component::scene() const { return object_->scene(); }

// ---------------------------------------------------------------- SceneObject

SceneObject::SceneObject(Scene& scene, std::uint64_t id, std::string name, Space space)
    : scene_(&scene), id_(id), name_(std::move(name)), space_(space) {}

SceneObject::~SceneObject() = default;

bool SceneObject::activeInHierarchy() const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (!o->activeSelf_) return false;
  return true;
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  // Has to be read before the flag changes, because the hierarchy state is computed on demand and
  // not stored.
  const bool was = activeInHierarchy();
  activeSelf_ = active;
  PropagateActive(was);
}

// Called after this object's own flag changed; `wasActive` is its hierarchy state before.
void SceneObject::PropagateActive(bool wasActive) {
  const bool now = activeInHierarchy();
  // Under an inactive ancestor a flip of the own flag changes nothing in effect, so no callback
  // runs and the body is left alone.
  if (now == wasActive) return;
  if (!now) {
    for (auto& c : components_) c->OnDisable();
    scene_->ObjectDeactivated(*this);
    if (body_) scene_->physics().SetBodyEnabled(body_->id, false);
  } else {
    if (body_) {
      scene_->physics().SetBodyEnabled(body_->id, true);
      // The contact setting is kept apart from the body's enabled state and is applied again here,
      // so an object whose contacts were switched off keeps them off through a deactivate and
      // activate cycle.
      scene_->physics().SetShapeEnabled(body_->id, contactEnabled_);
      // StepPhysics skips inactive objects, so a move made while this one was off has not reached
      // its body yet.
      bodyDirty_ = true;
    }
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->OnEnable();
  }
  // Works on a copy because the callbacks run below may reparent or destroy children, which edits
  // children_ during the walk.
  for (SceneObject* child : std::vector<SceneObject*>(children_)) {
    if (!child->activeSelf_) continue;  // stays inactive either way
    // A child whose own flag is on had the same hierarchy state as this object, so the same old
    // value holds for it.
    child->PropagateActive(wasActive);
  }
}

// With keepWorld the world position and rotation survive the move, while the local scale is kept
// as it is and so the world scale may change. Without it the local values are simply read relative
// to the new parent. The parent must not be this object or one of its descendants, since the walks
// up the chain end only at a root.
void SceneObject::SetParent(SceneObject* parent, bool keepWorld) {
  if (parent == parent_) return;
  // The world pose and active state are taken while the old parent is still linked; after the
  // relink they would already describe the new place.
  const Vec3 world = WorldPosition();
  const Quat worldRot = WorldRotation();
  const bool wasActive = activeInHierarchy();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = parent;
  if (parent_) {
    parent_->children_.push_back(this);
    space_ = parent_->space_;
  }
  if (keepWorld) {
    SetWorldPosition(world);
    SetWorldRotation(worldRot);
  }
  if (activeSelf_) PropagateActive(wasActive);
  MarkBodyDirty();
}

void SceneObject::SetLocalPosition(Vec3 p) {
  localPosition_ = p;
  MarkBodyDirty();
}

void SceneObject::SetLocalRotation(Quat q) { localRotation_ = q; }

// Children are marked too, because their world positions derive from this one and their bodies
// have to follow.
void SceneObject::MarkBodyDirty() {
  bodyDirty_ = true;
  for (SceneObject* c : children_) c->MarkBodyDirty();
}

Vec3 SceneObject::WorldPosition() const {
  if (!parent_) {
    if (space_ == Space::Overlay) {
      // An overlay root is placed relative to its anchor, a fraction of the visible area where
      // (0.5, 0.5) is the centre. On an 800 by 600 area in overlay units, anchor (1, 0) adds (400,
      // -300), the bottom right corner.
      const float s = scene_->OverlayScale();
      const float cw = scene_->screenWidth() / s, ch = scene_->screenHeight() / s;
      return localPosition_ + Vec3((anchor_.x - 0.5f) * cw, (anchor_.y - 0.5f) * ch, 0);
    }
    return localPosition_;
  }
  // Only the parent's pose enters here; an object's own rotation and scale affect its children and
  // its drawing, not its own position.
  const glm::mat4 m = Trs(parent_->WorldPosition(), parent_->WorldRotation(), parent_->LossyScale());
  return Vec3(m * glm::vec4(localPosition_, 1.0f));
}

void SceneObject::SetWorldPosition(Vec3 p) {
  if (!parent_) {
    if (space_ == Space::Overlay) {
      const float s = scene_->OverlayScale();
      const float cw = scene_->screenWidth() / s, ch = scene_->screenHeight() / s;
      SetLocalPosition(p - Vec3((anchor_.x - 0.5f) * cw, (anchor_.y - 0.5f) * ch, 0));
      return;
    }
    SetLocalPosition(p);
    return;
  }
  // Inverse of the mapping in WorldPosition. It needs a non-zero scale on each axis all the way up
  // the chain, otherwise the matrix has no inverse.
  const glm::mat4 m = Trs(parent_->WorldPosition(), parent_->WorldRotation(), parent_->LossyScale());
  SetLocalPosition(Vec3(glm::inverse(m) * glm::vec4(p, 1.0f)));
}

Quat SceneObject::WorldRotation() const {
  return parent_ ? parent_->WorldRotation() * localRotation_ : localRotation_;
}

void SceneObject::SetWorldRotation(Quat q) {
  // Removes the parent's turn from the left, matching the order in WorldRotation. For turns about
  // z, a parent at 30 degrees and a wanted 90 give a local 60.
  localRotation_ = parent_ ? glm::inverse(parent_->WorldRotation()) * q : q;
}

// Scales are multiplied axis by axis without regard to rotation, so a rotated child under an
// unevenly scaled parent gets an approximation, not the exact sheared result.
Vec3 SceneObject::LossyScale() const { return parent_ ? parent_->LossyScale() * localScale_ : localScale_; }

float SceneObject::LocalAngleZ() const {
  const Vec3 e = glm::eulerAngles(localRotation_);
  float deg = glm::degrees(e.z);
  // Negative angles are moved up by a full turn, so -90 is reported as 270.
  if (deg < 0) deg += 360.0f;
  return deg;
}

void SceneObject::RotateZ(float degrees) {
  localRotation_ = localRotation_ * glm::angleAxis(glm::radians(degrees), Vec3(0, 0, 1));
}

// Like the other Add functions for parts, this creates the part on the first call and returns the
// existing one afterwards, so an object has at most one of each kind and its settings are not
// reset.
SpriteRenderer& SceneObject::AddSprite() {
  if (!sprite_) sprite_ = std::make_unique<SpriteRenderer>();
  return *sprite_;
}
TextLabel& SceneObject::AddText() {
  if (!text_) text_ = std::make_unique<TextLabel>();
  return *text_;
}
ImageElement& SceneObject::AddImage() {
  if (!image_) image_ = std::make_unique<ImageElement>();
  return *image_;
}
Button& SceneObject::AddButton() {
  if (!button_) button_ = std::make_unique<Button>();
  return *button_;
}
LineRenderer& SceneObject::AddLine() {
  if (!line_) line_ = std::make_unique<LineRenderer>();
  return *line_;
}

// A second call returns the existing body and ignores both arguments, even if that body is a
// chain. The object's id goes along as the body's user value, which is how contacts and ray casts
// find their way back to the object.
BodyPart& SceneObject::AddCircleBody(BodyType type, float radius) {
  if (!body_) {
    body_ = std::make_unique<BodyPart>();
    const Vec3 p = WorldPosition();
    body_->id = scene_->physics().CreateCircle(id_, type, Vec2(p.x, p.y), radius);
    body_->type = type;
    body_->radius = radius;
    // PropagateActive touches the body only when the state changes, so a body added to an inactive
    // object has to be switched off here.
    if (!activeInHierarchy()) scene_->physics().SetBodyEnabled(body_->id, false);
  }
  return *body_;
}

BodyPart& SceneObject::AddChainBody(const std::vector<Vec2>& localPoints) {
  if (!body_) {
    body_ = std::make_unique<BodyPart>();
    const Vec3 p = WorldPosition();
    std::vector<Vec2> pts;
    // The points are shifted by the object's world position only; its rotation and scale are not
    // applied to the chain.
    for (Vec2 lp : localPoints) pts.push_back(lp + Vec2(p.x, p.y));
    body_->id = scene_->physics().CreateChainLoop(id_, pts);
    body_->type = BodyType::Static;
    if (!activeInHierarchy()) scene_->physics().SetBodyEnabled(body_->id, false);
  }
  return *body_;
}

// Reads the first part present in the order sprite, image, text, line, whereas SetColor writes to
// all of them. An object with none of these reports white.
Color SceneObject::color() const {
  if (sprite_) return sprite_->color;
  if (image_) return image_->color;
  if (text_) return text_->color;
  if (line_) return line_->color;
  return kWhite;
}

void SceneObject::SetColor(Color c) {
  if (sprite_) sprite_->color = c;
  if (image_) image_->color = c;
  if (text_) text_->color = c;
  if (line_) line_->color = c;
}

void SceneObject::AttachComponent(std::unique_ptr<Component> c) {
  c->object_ = this;
  // The raw pointer is taken before the move, which leaves c empty. The owner link is set before
  // Awake so that Awake can already reach its object and scene.
  Component* raw = c.get();
  components_.push_back(std::move(c));
  raw->Awake();
  // Awake may have destroyed the object (a duplicate singleton); then nothing more runs.
  if (scene_->Alive(id_) && activeInHierarchy()) raw->OnEnable();
}

// A moving body is dynamic; a body brought to rest is kinematic again, so resting bubbles
// are never pushed around by the one in flight.
void SceneObject::SetVelocity(Vec2 v) {
  if (!body_) return;
  PhysicsWorld& ph = scene_->physics();
  if (body_->type != BodyType::Static) {
    // The comparison with zero is exact: a tiny leftover speed still counts as moving, and only
    // (0, 0) brings the body back to kinematic. Static bodies skip the type change altogether.
    const bool moving = v.x != 0.0f || v.y != 0.0f;
    const BodyType want = moving ? BodyType::Dynamic : BodyType::Kinematic;
    if (want != body_->type) {
      // A pending move is handed to physics before the type changes, so the body sets off from
      // where the object now stands.
      if (bodyDirty_) {
        const Vec3 p = WorldPosition();
        ph.SetPosition(body_->id, Vec2(p.x, p.y));
        bodyDirty_ = false;
      }
      ph.SetType(body_->id, want);
      body_->type = want;
    }
  }
  ph.SetVelocity(body_->id, v);
}

Vec2 SceneObject::Velocity() const { return body_ ? scene_->physics().GetVelocity(body_->id) : Vec2(0, 0); }

void SceneObject::SetContinuous(bool on) {
  if (body_) scene_->physics().SetContinuous(body_->id, on);
}

bool SceneObject::IsContinuous() const { return body_ && scene_->physics().IsContinuous(body_->id); }

void SceneObject::SetContactEnabled(bool on) {
  contactEnabled_ = on;
  if (body_) scene_->physics().SetShapeEnabled(body_->id, on);
}

bool SceneObject::IsContactEnabled() const { return contactEnabled_; }

// ---------------------------------------------------------------- Scene

Scene::Scene(std::uint32_t seed) : random_(seed) {}

Scene::~Scene() {
  // Components go first; routine frames and tween closures are destroyed with their
  // managers and run no further step.
  for (SceneObject* o : order_) o->components_.clear();
}

SceneObject& Scene::Create(const std::string& name, SceneObject* parent, Space space) {
  // Ids come from a rising counter and are not given out again, so an id kept after its object is
  // destroyed finds nothing instead of a newer object.
  const std::uint64_t id = nextId_++;
  // A parent's space overrides the space argument.
  auto obj = std::make_unique<SceneObject>(*this, id, name, parent ? parent->space() : space);
  SceneObject& ref = *obj;
  byId_[id] = std::move(obj);
  order_.push_back(&ref);
  if (parent) ref.SetParent(parent, false);
  return ref;
}

// Takes the object out of the scene at once but frees its memory only in EndFrame, so pointers
// held by callbacks that are still running stay valid until then. A repeated call for the same
// object returns at the Alive check.
void Scene::Destroy(SceneObject& object) {
  if (!Alive(object.id())) return;
  // Children go first, from a copy, because each nested call removes its object from children_.
  for (SceneObject* child : std::vector<SceneObject*>(object.children_)) Destroy(*child);
  // Runs OnDisable while the object can still be found by id and is still linked to its parent.
  object.SetActive(false);
  if (object.parent_) {
    auto& sib = object.parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), &object), sib.end());
    object.parent_ = nullptr;
  }
  // Needed in addition to the deactivation above, which does nothing for an object that was
  // already inactive.
  scheduler_.StopOwner(object.id());
  tweens_.KillTarget(object.id());
  if (object.body_) physics_.DestroyBody(object.body_->id);
  if (pressedButton_ == &object) pressedButton_ = nullptr;
  order_.erase(std::remove(order_.begin(), order_.end(), &object), order_.end());
  auto it = byId_.find(object.id());
  graveyard_.push_back(std::move(it->second));
  byId_.erase(it);
}

SceneObject* Scene::Find(std::uint64_t id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second.get();
}

// Returns the first match in creation order, inactive objects included.
SceneObject* Scene::FindByName(const std::string& name) const {
  for (SceneObject* o : order_)
    if (o->name() == name) return o;
  return nullptr;
}

std::vector<SceneObject*> Scene::FindActiveWithTag(const std::string& tag) const {
  std::vector<SceneObject*> out;
  for (SceneObject* o : order_)
    if (o->tag() == tag && o->activeInHierarchy()) out.push_back(o);
  return out;
}

RoutineHandle Scene::StartRoutine(SceneObject& owner, Routine routine) {
  return scheduler_.Start(owner.id(), std::move(routine));
}

void Scene::Invoke(SceneObject& owner, float seconds, std::function<void()> fn) {
  scheduler_.Start(owner.id(), InvokeAfter(seconds, std::move(fn)));
}

// Routines and delayed calls are registered under the owner's id, so switching an object off stops
// them; switching it on again does not bring them back.
void Scene::ObjectDeactivated(SceneObject& o) { scheduler_.StopOwner(o.id()); }

// Null selects the built-in silent backend, so audio_ points to a backend after either kind of
// call.
void Scene::SetAudio(AudioBackend* a) { audio_ = a ? a : &nullAudio_; }

// ---------------------------------------------------------------- frame

void Scene::RunFrame(float dt, const std::vector<InputEvent>& events) {
  ++frame_;
  // A broken delta counts as no time, so one bad frame cannot leave time and physics on NaN
  // for good (or spin the fixed-step loop forever on infinity).
  if (!std::isfinite(dt) || dt < 0) {
    LogLine("scene: frame delta " + std::to_string(dt) + " is not a duration; counted as 0");
    dt = 0;
  }
  unscaledDelta_ = dt;
  // A time scale of 0 freezes game time and physics, while routines and tweens still receive the
  // unscaled delta.
  deltaTime_ = dt * timeScale_;
  if (!std::isfinite(deltaTime_)) {
    LogLine("scene: time scale " + std::to_string(timeScale_) + " gives no usable delta; counted as 0");
    deltaTime_ = 0;
  }
  time_ += deltaTime_;
  // Input comes first, so what a click changes is already seen by physics, updates, routines and
  // tweens of the same frame.
  HandleEvents(events);                      // 1
  StepPhysics(deltaTime_);                   // 2
  UpdateComponents();                        // 3
  scheduler_.Update(deltaTime_, unscaledDelta_);  // 4
  tweens_.Update(deltaTime_, unscaledDelta_);     // 5
}

void Scene::EndFrame() {
  // End-of-frame routines run before the graveyard is emptied, since they may still refer to
  // objects destroyed during this frame.
  scheduler_.RunEndOfFrame();  // 7
  graveyard_.clear();
}

void Scene::HandleEvents(const std::vector<InputEvent>& events) {
  // These flags describe one frame only and are cleared each time, while pointerHeld and
  // pointerPos carry over. A press and release in the same batch set both pointerDown and
  // pointerUp.
  input_.pointerDown = false;
  input_.pointerUp = false;
  input_.backDown = false;
  overDownCached_ = false;
  for (const InputEvent& e : events) {
    switch (e.kind) {
      case InputEvent::Kind::PointerDown: {
        input_.pointerPos = e.pos;
        input_.pointerDown = true;
        input_.pointerHeld = true;
        // Whether this press lands on the overlay is decided before any click handler
        // changes what is shown.
        overDown_ = IsPointOverOverlay(e.pos);
        overDownCached_ = true;
        pressedButton_ = ButtonAt(e.pos);
        // The id is kept next to the pointer so that the release can check that the object is
        // still alive.
        pressedButtonId_ = pressedButton_ ? pressedButton_->id() : 0;
        break;
      }
      case InputEvent::Kind::PointerUp: {
        input_.pointerPos = e.pos;
        input_.pointerUp = true;
        input_.pointerHeld = false;
        SceneObject* b = ButtonAt(e.pos);
        SceneObject* pressed = pressedButton_;
        pressedButton_ = nullptr;
        // A click needs press and release on the same button: dragging from one to another
        // triggers neither. The pressed state is cleared beforehand, so the handler may destroy
        // its own button or rebuild the screen.
        if (b && b == pressed && Alive(pressedButtonId_) && b->button()->onClick) b->button()->onClick();
        break;
      }
      case InputEvent::Kind::PointerMove:
        input_.pointerPos = e.pos;
        break;
      case InputEvent::Kind::BackKey:
        input_.backDown = true;
        break;
      case InputEvent::Kind::Quit:
        quitRequested_ = true;
        break;
      case InputEvent::Kind::Background:
        SendPause(true);
        break;
      case InputEvent::Kind::Foreground:
        SendPause(false);
        break;
    }
  }
}

void Scene::StepPhysics(float scaledDt) {
  constexpr float kStep = 1.0f / 60.0f;
  physicsAccumulator_ += scaledDt;
  // Whole steps are taken and the rest is carried over: a delta of 0.04 gives two steps and leaves
  // about 0.0067. The small tolerance lets a frame of nominally 1/60 second take its step despite
  // rounding, so the remainder may dip slightly below zero.
  while (physicsAccumulator_ >= kStep - 1e-5f) {
    physicsAccumulator_ -= kStep;
    for (SceneObject* o : order_) {
      if (!o->body_ || !o->activeInHierarchy()) continue;
      // Static and kinematic bodies follow their objects at each step. A dynamic body is led by
      // physics, so it is repositioned only after its object was moved from outside.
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
      // Physics is flat, so the object's own depth is kept.
      o->SetWorldPosition(Vec3(p.x, p.y, w.z));
      // SetWorldPosition has just marked the object and its children dirty. Its own mark is
      // dropped because the value came from physics; the children keep theirs, since their bodies
      // still have to follow.
      o->bodyDirty_ = false;
    }
    for (const ContactPair& c : physics_.TakeContacts()) {
      // Looked up by id, because a handler for an earlier contact of this step may have destroyed
      // either object.
      SceneObject* a = Find(c.a);
      SceneObject* b = Find(c.b);
      if (!a || !b) continue;
      const std::uint64_t ida = a->id(), idb = b->id();
      if (a->activeInHierarchy())
        for (size_t i = 0; i < a->components_.size(); ++i) a->components_[i]->OnContact(*b);
      if (!Alive(ida) || !Alive(idb)) continue;
      if (b->activeInHierarchy())
        for (size_t i = 0; i < b->components_.size(); ++i) b->components_[i]->OnContact(*a);
    }
  }
}

void Scene::UpdateComponents() {
  // The pass works on a snapshot, since Start and Update may create or destroy objects. Components
  // added meanwhile wait for the next frame.
  std::vector<std::pair<std::uint64_t, Component*>> live;
  for (SceneObject* o : order_) {
    if (!o->activeInHierarchy()) continue;
    for (auto& c : o->components_) live.emplace_back(o->id(), c.get());
  }
  // Start runs for the whole snapshot before the first Update, so an Update can rely on what its
  // neighbours set up in Start.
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
  // Inactive objects are notified as well. The copy keeps the walk valid when a handler creates or
  // destroys objects.
  for (SceneObject* o : std::vector<SceneObject*>(order_))
    for (size_t i = 0; i < o->components_.size(); ++i) o->components_[i]->OnApplicationPause(paused);
}

void Scene::SendQuit() {
  for (SceneObject* o : std::vector<SceneObject*>(order_))
    for (size_t i = 0; i < o->components_.size(); ++i) o->components_[i]->OnApplicationQuit();
}

// ---------------------------------------------------------------- physics queries

std::optional<Scene::Hit> Scene::RayCast(Vec2 from, Vec2 to, const std::vector<const SceneObject*>& ignore) {
  std::vector<BodyId> ids;
  // Null entries and objects without a body are passed over, so callers may list them freely.
  for (const SceneObject* o : ignore)
    if (o && o->body_) ids.push_back(o->body_->id);
  auto hit = physics_.RayCastClosest(from, to, ids);
  if (!hit) return std::nullopt;
  SceneObject* o = Find(hit->user);
  if (!o) return std::nullopt;
  return Hit{o, hit->point, hit->normal};
}

// ---------------------------------------------------------------- screen and overlay

float Scene::OverlayScale() const {
  const float design = designW_ / designH_;
  const float screen = static_cast<float>(screenW_) / static_cast<float>(screenH_);
  // Picks the smaller of the two ratios so that the whole design area fits. A 100 by 200 design on
  // a 100 by 250 screen gives scale 1 and 50 extra units of height.
  return design >= screen ? screenW_ / designW_ : screenH_ / designH_;
}

// Overlay coordinates start at the screen centre with y up, screen coordinates at the top left
// with y down, hence the minus sign. ScreenToOverlay is the exact reverse.
Vec2 Scene::OverlayToScreen(Vec3 p) const {
  const float s = OverlayScale();
  return Vec2(screenW_ * 0.5f + p.x * s, screenH_ * 0.5f - p.y * s);
}

Vec3 Scene::ScreenToOverlay(Vec2 sp) const {
  const float s = OverlayScale();
  return Vec3((sp.x - screenW_ * 0.5f) / s, (screenH_ * 0.5f - sp.y) / s, 0);
}

Vec2 Scene::DesignToScreen(Vec2 d) const {
  // Design coordinates start at the top left with y down. In a 1000 by 2000 design, (0, 0) becomes
  // (-500, 1000) in overlay units; on a screen of another shape the design area stays centred.
  return OverlayToScreen(Vec3(d.x - designW_ * 0.5f, designH_ * 0.5f - d.y, 0));
}

Vec2 Scene::WorldToScreen(Vec3 w) const {
  // orthoSize is half the visible height in world units. A height of 1000 pixels and a size of 5
  // give 100 pixels per unit; at a width of 600, a point one unit right of and above the camera
  // lands at (400, 400).
  const float ppu = screenH_ / (2.0f * camera_.orthoSize);
  return Vec2(screenW_ * 0.5f + (w.x - camera_.position.x) * ppu, screenH_ * 0.5f - (w.y - camera_.position.y) * ppu);
}

Vec3 Scene::ScreenToWorld(Vec2 s) const {
  const float ppu = screenH_ / (2.0f * camera_.orthoSize);
  return Vec3(camera_.position.x + (s.x - screenW_ * 0.5f) / ppu, camera_.position.y + (screenH_ * 0.5f - s.y) / ppu, 0);
}

bool Scene::OverlayRect(const SceneObject& o, Vec2& centre, Vec2& half) const {
  Vec2 size(0, 0);
  // One positive component is enough for the hit size to replace the image size, and a component
  // left at zero then gives a rectangle without extent on that axis.
  if (o.button_ && (o.button_->hitSize.x > 0 || o.button_->hitSize.y > 0)) size = o.button_->hitSize;
  else if (o.image_) size = o.image_->size;
  else return false;
  const Vec3 sc = o.LossyScale();
  const float s = OverlayScale();
  centre = OverlayToScreen(o.WorldPosition());
  // The rectangle stays aligned to the screen and ignores rotation. The absolute values keep
  // mirrored objects, with a negative scale, from getting a negative half size.
  half = Vec2(std::abs(size.x * sc.x) * 0.5f * s, std::abs(size.y * sc.y) * 0.5f * s);
  return true;
}

// A parent comes before its children and siblings keep their list order, so later entries are
// drawn on top. An inactive object removes its whole subtree.
void Scene::CollectDrawOrder(SceneObject* o, std::vector<SceneObject*>& out) const {
  if (!o->activeSelf_) return;
  out.push_back(o);
  for (SceneObject* c : o->children_) CollectDrawOrder(c, out);
}

SceneObject* Scene::ButtonAt(Vec2 p) const {
  std::vector<SceneObject*> order;
  for (SceneObject* o : order_)
    if (!o->parent_ && o->space_ == Space::Overlay) CollectDrawOrder(o, order);
  // Walks the draw order backwards, so the first rectangle containing the point is the topmost
  // one.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    SceneObject* o = *it;
    if (!o->button_ && !(o->image_ && o->image_->blocksPointer)) continue;
    Vec2 c, h;
    if (!OverlayRect(*o, c, h)) continue;
    if (std::abs(p.x - c.x) <= h.x && std::abs(p.y - c.y) <= h.y) {
      // A panel on top swallows the press; only a button answers it.
      return (o->button_ && o->button_->interactable) ? o : nullptr;
    }
  }
  return nullptr;
}

bool Scene::IsPointOverOverlay(Vec2 p) const {
  for (SceneObject* o : order_) {
    // Buttons count here even when they are not interactable, and the order does not matter, since
    // any hit settles the answer.
    if (o->space_ != Space::Overlay || !(o->button_ || (o->image_ && o->image_->blocksPointer))) continue;
    if (!o->activeInHierarchy()) continue;
    Vec2 c, h;
    if (!OverlayRect(*o, c, h)) continue;
    if (std::abs(p.x - c.x) <= h.x && std::abs(p.y - c.y) <= h.y) return true;
  }
  return false;
}

bool Scene::IsPointerOverOverlay() const {
  // In a frame with a press this repeats the answer taken at the latest press, even if the pointer
  // has moved or the panel has been hidden since.
  if (overDownCached_) return overDown_;
  return IsPointOverOverlay(input_.pointerPos);
}

std::vector<SceneObject*> Scene::ShownButtons(const std::string& handler) const {
  std::vector<SceneObject*> order, out;
  for (SceneObject* o : order_)
    if (!o->parent_ && o->space_ == Space::Overlay) CollectDrawOrder(o, order);
  // Being covered by another element does not exclude a button; the result is in draw order,
  // lowest first.
  for (SceneObject* o : order)
    if (o->button_ && o->button_->interactable && o->button_->handler == handler) out.push_back(o);
  return out;
}

// ---------------------------------------------------------------- drawing

void Scene::Draw(Renderer& r, ViewRect view, int drawW, int drawH) {
  r.BeginFrame(drawW, drawH, view, clearColor, kBlack);
  // World layer: sprites and lines in sorting order, ties in creation order.
  struct Item { int order; size_t seq; SceneObject* o; };
  std::vector<Item> world;
  size_t seq = 0;
  for (SceneObject* o : order_) {
    if (o->space_ != Space::World || !(o->sprite_ || o->line_)) continue;
    if (!o->activeInHierarchy()) continue;
    // When an object has both a sprite and a line, the sprite's order places both.
    const int so = o->sprite_ ? o->sprite_->sortingOrder : o->line_->sortingOrder;
    world.push_back({so, seq++, o});
  }
  std::stable_sort(world.begin(), world.end(), [](const Item& a, const Item& b) { return a.order < b.order; });
  for (const Item& it : world) {
    SceneObject* o = it.o;
    const glm::mat4 m = Trs(o->WorldPosition(), o->WorldRotation(), o->LossyScale());
    if (o->sprite_ && o->sprite_->enabled && o->sprite_->sprite && o->sprite_->color.a > 0.001f) {
      const Vec2 hs = o->sprite_->size * 0.5f;
      const Vec2 local[4] = {{-hs.x, hs.y}, {hs.x, hs.y}, {hs.x, -hs.y}, {-hs.x, -hs.y}};
      SpriteDraw d;
      d.texture = o->sprite_->sprite->texture;
      // Corners run from the top left to the top right, bottom right and bottom left of the
      // unrotated sprite, and each passes through the object's matrix before the camera mapping.
      for (int i = 0; i < 4; ++i) d.corners[i] = WorldToScreen(Vec3(m * glm::vec4(local[i], 0, 1)));
      d.tint = o->sprite_->color;
      d.grayscale = grayscale_;
      r.DrawSprite(d);
    }
    if (o->line_ && o->line_->points.size() >= 2 && o->line_->color.a > 0.001f) {
      const LineRenderer& l = *o->line_;
      for (size_t i = 0; i + 1 < l.points.size(); ++i) {
        const Vec3 a = Vec3(m * glm::vec4(l.points[i], 1)), b = Vec3(m * glm::vec4(l.points[i + 1], 1));
        Vec2 dir = Vec2(b - a);
        const float len = glm::length(dir);
        // Coinciding points have no direction, and the division below would produce NaN corners.
        if (len < 1e-6f) continue;
        dir /= len;
        // Half the width along the normal: direction (1, 0) gives (0, width / 2). It is added
        // after the transform, so the object's scale stretches the path but not the thickness.
        const Vec2 n = Vec2(-dir.y, dir.x) * (l.width * 0.5f);
        SpriteDraw d;
        d.texture = l.sprite ? l.sprite->texture : TextureId{};
        d.corners[0] = WorldToScreen(Vec3(Vec2(a) + n, 0));
        d.corners[1] = WorldToScreen(Vec3(Vec2(b) + n, 0));
        d.corners[2] = WorldToScreen(Vec3(Vec2(b) - n, 0));
        d.corners[3] = WorldToScreen(Vec3(Vec2(a) - n, 0));
        d.tint = l.color;
        d.grayscale = grayscale_;
        r.DrawSprite(d);  // without a texture the quad is drawn in the plain colour
      }
    }
  }
  // Overlay in tree order.
  std::vector<SceneObject*> overlay;
  for (SceneObject* o : order_)
    if (!o->parent_ && o->space_ == Space::Overlay) CollectDrawOrder(o, overlay);
  const float s = OverlayScale();
  for (SceneObject* o : overlay) {
    const Vec3 sc = o->LossyScale();
    if (o->image_ && o->image_->sprite && o->image_->color.a > 0.001f) {
      const glm::mat4 m = Trs(o->WorldPosition(), o->WorldRotation(), sc);
      const Vec2 hs = o->image_->size * 0.5f;
      const Vec2 local[4] = {{-hs.x, hs.y}, {hs.x, hs.y}, {hs.x, -hs.y}, {-hs.x, -hs.y}};
      SpriteDraw d;
      d.texture = o->image_->sprite->texture;
      // Overlay corners skip the camera, so moving or zooming it leaves images in place. The
      // scene's grayscale setting is not copied here either; it is applied to the world layer
      // only.
      for (int i = 0; i < 4; ++i) d.corners[i] = OverlayToScreen(Vec3(m * glm::vec4(local[i], 0, 1)));
      d.tint = o->image_->color;
      d.fill = o->image_->fill;
      d.fillAmount = o->image_->fillAmount;
      r.DrawSprite(d);
    }
    if (o->text_ && !o->text_->text.empty() && o->text_->color.a > 0.001f) {
      TextDraw t;
      t.text = o->text_->text;
      // Combines the object's vertical scale with the overlay scale: font size 40 at scale 0.5 on
      // an overlay scale of 2 gives 40 pixels. Rotation and horizontal scale do not reach the
      // text.
      t.pixelHeight = o->text_->fontSize * std::abs(sc.y) * s;
      t.color = o->text_->color;
      t.pos = OverlayToScreen(o->WorldPosition());
      t.alignX = o->text_->alignX;
      t.alignY = o->text_->alignY;
      // Text that would be less than one pixel high is left out.
      if (t.pixelHeight >= 1.0f) r.DrawText(t);
    }
  }
  r.EndFrame();
}

}  // namespace gb
