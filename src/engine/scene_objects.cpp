// Scene objects: their active flags, transforms and parts, and the scene's list of them
// (create, destroy, find). The frame that drives them is in scene_frame.cpp.
#include <algorithm>

#include "engine/scene.h"
#include "engine/scene_math.h"

namespace gb {

// Keeps the scene's objects as a tree of transforms, active flags, parts and components, in step
// with physics, routines and tweens. World transforms are not stored but worked out through the
// parents on each call; a position change marks the bodies below it dirty, so that StepPhysics
// pushes the new place to the physics world. Active changes run down from SetActive or SetParent
// through PropagateActive, which calls the component hooks and switches bodies. The scene owns
// live objects through byId_ and lists them in creation order in order_; Destroy takes an object
// out of both.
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
  // Taken before the flag changes, because PropagateActive acts only on a difference between the
  // old and new hierarchy state.
  const bool was = activeInHierarchy();
  activeSelf_ = active;
  PropagateActive(was);
}

// Called after this object's own flag changed; `wasActive` is its hierarchy state before.
void SceneObject::PropagateActive(bool wasActive) {
  const bool now = activeInHierarchy();
  if (now == wasActive) return;
  if (!now) {
    for (auto& c : components_) c->OnDisable();
    scene_->ObjectDeactivated(*this);
    if (body_) scene_->physics().SetBodyEnabled(body_->id, false);
  } else {
    if (body_) {
      scene_->physics().SetBodyEnabled(body_->id, true);
      // The contact switch can change while the object is inactive, so its current value is
      // applied again once the body is on.
      scene_->physics().SetShapeEnabled(body_->id, contactEnabled_);
      // StepPhysics skips inactive objects, so a move made meanwhile still has to be pushed, even
      // to a dynamic body.
      bodyDirty_ = true;
    }
    // Indexed, so that a hook that attaches a component and makes the vector grow does not break
    // the loop.
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->OnEnable();
  }
  // Walks a copy, since hooks may reparent or destroy children. A child with its own flag set
  // shared this object's old state, so the same wasActive holds for it.
  for (SceneObject* child : std::vector<SceneObject*>(children_)) {
    if (!child->activeSelf_) continue;  // stays inactive either way
    child->PropagateActive(wasActive);
  }
}

void SceneObject::SetParent(SceneObject* parent, bool keepWorld) {
  if (parent == parent_) return;
  // The world pose and active state are read through parent_, so they must be taken before the
  // link changes.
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
  // With its own flag off the object is inactive under either parent, so there is nothing to pass
  // on.
  if (activeSelf_) PropagateActive(wasActive);
  MarkBodyDirty();
}

void SceneObject::SetLocalPosition(Vec3 p) {
  localPosition_ = p;
  MarkBodyDirty();
}

void SceneObject::SetLocalRotation(Quat q) { localRotation_ = q; }

void SceneObject::MarkBodyDirty() {
  bodyDirty_ = true;
  // The children's world positions derive from this one, so their bodies are out of date too.
  for (SceneObject* c : children_) c->MarkBodyDirty();
}

Vec3 SceneObject::WorldPosition() const {
  if (!parent_) {
    if (space_ == Space::Overlay) {
      const float s = scene_->OverlayScale();
      const float cw = scene_->screenWidth() / s, ch = scene_->screenHeight() / s;
      // The anchor picks a point of the visible overlay, measured from its centre: with cw 800,
      // anchor x 1 and local x -50, the result is 0.5 * 800 - 50 = 350.
      return localPosition_ + Vec3((anchor_.x - 0.5f) * cw, (anchor_.y - 0.5f) * ch, 0);
    }
    return localPosition_;
  }
  const glm::mat4 m = Trs(parent_->WorldPosition(), parent_->WorldRotation(), parent_->LossyScale());
  const Vec3 p(m * glm::vec4(localPosition_, 1.0f));
  if (!edge_) return p;
  const float k = scene_->EdgeScale(*edge_);
  if (k == 1.0f) return p + scene_->EdgeShift(*edge_);
  // Grown about its corner: the design's distance from the corner grows with it.
  const Vec3 corner = scene_->DesignEdgePoint(*edge_);
  // For example, with corner x -200, p.x -180, shift -30 and k 1.5, x becomes -200 - 30 + 20 * 1.5
  // = -200.
  return corner + scene_->EdgeShift(*edge_) + (p - corner) * k;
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
  if (edge_) {
    const float k = scene_->EdgeScale(*edge_);
    // Undoes WorldPosition in reverse order, the shift first and then the growth: -200 with shift
    // -30 gives -170, and -200 + 30 / 1.5 gives back -180.
    p -= scene_->EdgeShift(*edge_);
    if (k != 1.0f) {
      const Vec3 corner = scene_->DesignEdgePoint(*edge_);
      p = corner + (p - corner) / k;
    }
  }
  const glm::mat4 m = Trs(parent_->WorldPosition(), parent_->WorldRotation(), parent_->LossyScale());
  // Needs an invertible parent matrix, so no scale up the chain may be zero.
  SetLocalPosition(Vec3(glm::inverse(m) * glm::vec4(p, 1.0f)));
}

Quat SceneObject::WorldRotation() const {
  return parent_ ? parent_->WorldRotation() * localRotation_ : localRotation_;
}

void SceneObject::SetWorldRotation(Quat q) {
  // World rotation is parent times local, so the parent's inverse goes on the left.
  localRotation_ = parent_ ? glm::inverse(parent_->WorldRotation()) * q : q;
}

Vec3 SceneObject::LossyScale() const {
  const Vec3 s = parent_ ? parent_->LossyScale() * localScale_ : localScale_;
  if (!edge_) return s;
  const float k = scene_->EdgeScale(*edge_);
  return k == 1.0f ? s : s * Vec3(k, k, 1);
}

float SceneObject::LocalAngleZ() const {
  const Vec3 e = glm::eulerAngles(localRotation_);
  float deg = glm::degrees(e.z);
  // Brings negative angles into the range from 0 to 360, so -90 reads as 270; RotateTo starts from
  // this value.
  if (deg < 0) deg += 360.0f;
  return deg;
}

void SceneObject::RotateZ(float degrees) {
  localRotation_ = localRotation_ * glm::angleAxis(glm::radians(degrees), Vec3(0, 0, 1));
}

SpriteRenderer& SceneObject::AddSprite() {
  // A second call returns the part already there, so an object has at most one of each kind. The
  // other Add methods for parts follow the same rule.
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

BodyPart& SceneObject::AddCircleBody(BodyType type, float radius) {
  // With a body already present, the type and radius passed in are ignored.
  if (!body_) {
    body_ = std::make_unique<BodyPart>();
    const Vec3 p = WorldPosition();
    body_->id = scene_->physics().CreateCircle(id_, type, Vec2(p.x, p.y), radius);
    body_->type = type;
    body_->radius = radius;
    // PropagateActive switches bodies only on a change of state, so one made on an inactive object
    // must be turned off here.
    if (!activeInHierarchy()) scene_->physics().SetBodyEnabled(body_->id, false);
  }
  return *body_;
}

BodyPart& SceneObject::AddChainBody(const std::vector<Vec2>& localPoints) {
  if (!body_) {
    body_ = std::make_unique<BodyPart>();
    const Vec3 p = WorldPosition();
    std::vector<Vec2> pts;
    for (Vec2 lp : localPoints) pts.push_back(lp + Vec2(p.x, p.y));
    body_->id = scene_->physics().CreateChainLoop(id_, pts);
    // Keeps SetVelocity from ever changing this body's type.
    body_->type = BodyType::Static;
    if (!activeInHierarchy()) scene_->physics().SetBodyEnabled(body_->id, false);
  }
  return *body_;
}

Color SceneObject::color() const {
  // The first part found gives the colour, while SetColor writes to all parts present.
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
  // Set before Awake, which may already need the object or its scene. On an inactive object only
  // Awake runs now; OnEnable follows when PropagateActive turns it on.
  c->object_ = this;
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
    const bool moving = v.x != 0.0f || v.y != 0.0f;
    const BodyType want = moving ? BodyType::Dynamic : BodyType::Kinematic;
    if (want != body_->type) {
      // Pushes a pending move first, so the body sets off from where the object is now.
      if (bodyDirty_) {
        const Vec3 p = WorldPosition();
        ph.SetPosition(body_->id, Vec2(p.x, p.y));
        bodyDirty_ = false;
      }
      ph.SetType(body_->id, want);
      // StepPhysics relies on this copy of the type: dynamic bodies move their objects, the others
      // follow them.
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
  // Kept even without a body, because CanTouch and PropagateActive read it.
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
  const std::uint64_t id = nextId_++;
  // A parent's space wins over the `space` argument.
  auto obj = std::make_unique<SceneObject>(*this, id, name, parent ? parent->space() : space);
  SceneObject& ref = *obj;
  byId_[id] = std::move(obj);
  order_.push_back(&ref);
  if (parent) ref.SetParent(parent, false);
  return ref;
}

void Scene::Destroy(SceneObject& object) {
  if (!Alive(object.id())) return;
  // Children go first, from a copy, because each one removes itself from children_.
  for (SceneObject* child : std::vector<SceneObject*>(object.children_)) Destroy(*child);
  // Done while the object is still linked and findable, so OnDisable sees it whole.
  object.SetActive(false);
  if (object.parent_) {
    auto& sib = object.parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), &object), sib.end());
    object.parent_ = nullptr;
  }
  // An object that was already inactive got no ObjectDeactivated call above, so its routines are
  // stopped here too.
  scheduler_.StopOwner(object.id());
  tweens_.KillTarget(object.id());
  if (object.body_) physics_.DestroyBody(object.body_->id);
  if (pressedButton_ == &object) pressedButton_ = nullptr;
  order_.erase(std::remove(order_.begin(), order_.end(), &object), order_.end());
  auto it = byId_.find(object.id());
  // Moved aside, not freed: callers further up the stack may still use the object, as
  // AttachComponent does after Awake.
  graveyard_.push_back(std::move(it->second));
  byId_.erase(it);
}

SceneObject* Scene::Find(std::uint64_t id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second.get();
}

SceneObject* Scene::FindByName(const std::string& name) const {
  // With duplicate names the earliest created object wins, active or not.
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

// Runs for each object that goes inactive in the hierarchy. Its tweens are left alone here;
// Destroy kills them.
void Scene::ObjectDeactivated(SceneObject& o) { scheduler_.StopOwner(o.id()); }

// Null selects the built-in nullAudio_, so audio_ always points to a backend after this call.
void Scene::SetAudio(AudioBackend* a) { audio_ = a ? a : &nullAudio_; }

}  // namespace gb
