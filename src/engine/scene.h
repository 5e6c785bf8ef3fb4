// The scene: scene objects with transforms, tags, active flags and the parts they carry
// (world sprite, overlay text, overlay image, button, physics body, line, game components),
// and the Scene that owns them together with time, routines, tweens, physics, input, the
// camera, sound, the save store and the random source.
//
// Ownership: the Scene owns every SceneObject; everybody else holds non-owning pointers.
// Objects are created while the scene is built and by the object pool; nothing is destroyed
// during play (a duplicate singleton destroys itself while it is created). Scene::Alive(id)
// tells whether an object still exists.
//
// Component life: Awake when the component is added (for pooled copies: when the copy is
// made), OnEnable inside every activating call, Start once before its first Update, Update
// every frame while active, OnContact after the physics step for each body it began touching.
//
// Frame order (Scene::StepScene):
//   1. input events; overlay buttons receive their clicks
//   2. physics in fixed steps of scaled time; buffered contacts dispatched to both objects
//   3. Start for components that have not started, then Update of every active component
//   4. routines whose wait has ended resume
//   5. tweens advance and run their completion steps
//   6. drawing (done by the caller through Scene::Draw)
//   7. end-of-frame routines
//
// Where things live: scene_objects.cpp the objects, their transforms and parts;
// scene_frame.cpp the frame and its order, time and routines; scene_physics.cpp the physics
// step and its buffered contacts; scene_overlay.cpp input and the overlay's hit tests;
// scene_draw.cpp drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio.h"
#include "engine/easing.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "engine/random.h"
#include "platform/renderer.h"
#include "engine/routine.h"
#include "engine/tween.h"
#include "platform/types.h"

namespace gb {

class Scene;
class SceneObject;
class SaveStore;
struct Services;

// A picture uploaded to the renderer. `pixelSize` is the size of the source image. A picture
// made `later` (after the first frame) has no texture yet: the scene asks for it to be made
// (Scene::SetPictureNeeded) before it first draws it.
struct Sprite {
  std::string name;
  TextureId texture;
  Vec2 pixelSize{0, 0};
  bool later = false;
};

// Drawn in the world, centred on the object, `size` world units before the object's scale.
struct SpriteRenderer {
  const Sprite* sprite = nullptr;
  Color color = kWhite;
  Vec2 size{1, 1};
  int sortingOrder = 0;
  bool enabled = true;
};

// Overlay text centred (by alignX/alignY) on the object's overlay position.
struct TextLabel {
  std::string text;
  float fontSize = 32;  // design pixels
  Color color = kWhite;
  float alignX = 0.5f, alignY = 0.5f;
};

// Overlay picture centred on the object, `size` design pixels before the object's scale.
struct ImageElement {
  const Sprite* sprite = nullptr;
  Color color = kWhite;
  Vec2 size{100, 100};
  FillMethod fill = FillMethod::None;
  float fillAmount = 1;
  bool blocksPointer = false;  // dialog panels: the pointer counts as over the overlay here
};

// An overlay button: its handler runs when a press and the following release both fall on it.
// The hit area is the object's ImageElement rectangle (or `hitSize` when set).
struct Button {
  std::string handler;  // the controller operation it calls, e.g. "Settings"
  std::function<void()> onClick;
  Vec2 hitSize{0, 0};
  bool interactable = true;
};

// A world line through points given in the object's local space (the laser's beam).
struct LineRenderer {
  std::vector<Vec3> points;
  float width = 0.1f;
  Color color = kWhite;
  const Sprite* sprite = nullptr;
  int sortingOrder = 0;
};

// A physics body attached to the object. The scene keeps it in step with the transform.
struct BodyPart {
  BodyId id;
  BodyType type = BodyType::Kinematic;
  float radius = 0;
};

class Component {
 public:
  virtual ~Component() = default;
  SceneObject& object() const { return *object_; }
  Scene& scene() const;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnContact(SceneObject& /*other*/) {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationQuit() {}

 private:
  friend class SceneObject;
  friend class Scene;
  SceneObject* object_ = nullptr;
  bool started_ = false;
};

enum class Space { World, Overlay };

class SceneObject {
 public:
  SceneObject(Scene& scene, std::uint64_t id, std::string name, Space space);
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;
  ~SceneObject();

  std::uint64_t id() const { return id_; }
  Scene& scene() const { return *scene_; }
  const std::string& name() const { return name_; }
  void set_name(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string t) { tag_ = std::move(t); }
  Space space() const { return space_; }

  // Active flags. Deactivating stops every routine started on the object and its children,
  // runs OnDisable and takes bodies out of the physics world; activating runs OnEnable.
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void SetActive(bool active);

  // Transform. Positions of overlay objects are design pixels relative to their anchor
  // point on the screen (roots) or to their parent, y up.
  SceneObject* parent() const { return parent_; }
  const std::vector<SceneObject*>& children() const { return children_; }
  // Re-parents; keepWorld keeps the world position (the pool's rule), otherwise the local one.
  void SetParent(SceneObject* parent, bool keepWorld = true);
  Vec3 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3 p);
  Quat localRotation() const { return localRotation_; }
  void SetLocalRotation(Quat q);
  Vec3 localScale() const { return localScale_; }
  void SetLocalScale(Vec3 s) { localScale_ = s; }
  Vec3 WorldPosition() const;
  void SetWorldPosition(Vec3 p);
  Quat WorldRotation() const;
  void SetWorldRotation(Quat q);
  Vec3 LossyScale() const;
  // Rotation about z in degrees (world / local), for the arrow and dumps.
  float LocalAngleZ() const;
  void RotateZ(float degrees);  // about the object's own z axis
  // Screen anchor of an overlay root, in 0..1 of the screen (0.5, 0.5 = centre).
  Vec2 anchor() const { return anchor_; }
  void set_anchor(Vec2 a) { anchor_ = a; }
  // The screen edge an overlay object below a root keeps to, in 0..1 of the screen like an
  // anchor ((1, 1) the top-right corner, (0.5, 0) the bottom's middle): on a screen of another
  // shape than the design it keeps its design distance from that edge of the safe area
  // (Scene::EdgeShift), and a control by a side edge grows on a screen wider than the design
  // (Scene::EdgeScale). Without one it keeps its place relative to its parent.
  const std::optional<Vec2>& edge() const { return edge_; }
  void set_edge(Vec2 e) { edge_ = e; }

  // Parts.
  SpriteRenderer* sprite() { return sprite_.get(); }
  SpriteRenderer& AddSprite();
  TextLabel* text() { return text_.get(); }
  TextLabel& AddText();
  ImageElement* image() { return image_.get(); }
  ImageElement& AddImage();
  Button* button() { return button_.get(); }
  Button& AddButton();
  LineRenderer* line() { return line_.get(); }
  LineRenderer& AddLine();
  BodyPart* body() { return body_.get(); }
  BodyPart& AddCircleBody(BodyType type, float radius);
  BodyPart& AddChainBody(const std::vector<Vec2>& localPoints);

  // The colour of whichever visual part the object has: sprite, image or text.
  Color color() const;
  void SetColor(Color c);

  // Components. Add runs Awake at once.
  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    AttachComponent(std::move(c));
    return ref;
  }
  // Attaches a component made (and configured) beforehand; runs Awake at once.
  template <class T>
  T& AttachComponent(std::unique_ptr<T> c) {
    T& ref = *c;
    AttachComponent(std::unique_ptr<Component>(std::move(c)));
    return ref;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Physics body helpers; no-ops without a body.
  void SetVelocity(Vec2 v);
  Vec2 Velocity() const;
  void SetContinuous(bool on);
  bool IsContinuous() const;
  void SetContactEnabled(bool on);  // the contact circle switched on and off
  bool IsContactEnabled() const;

 private:
  friend class Scene;
  void AttachComponent(std::unique_ptr<Component> c);
  void PropagateActive(bool wasActive);
  void MarkBodyDirty();

  Scene* scene_;
  std::uint64_t id_;
  std::string name_;
  std::string tag_ = "Untagged";
  Space space_;
  bool activeSelf_ = true;
  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> children_;
  Vec3 localPosition_{0, 0, 0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1, 1, 1};
  Vec2 anchor_{0.5f, 0.5f};
  std::optional<Vec2> edge_;
  bool contactEnabled_ = true;
  bool bodyDirty_ = true;
  std::unique_ptr<SpriteRenderer> sprite_;
  std::unique_ptr<TextLabel> text_;
  std::unique_ptr<ImageElement> image_;
  std::unique_ptr<Button> button_;
  std::unique_ptr<LineRenderer> line_;
  std::unique_ptr<BodyPart> body_;
  std::vector<std::unique_ptr<Component>> components_;
};

// A template: a recipe that makes a new copy of a scene object under a parent.
using Prefab = std::function<SceneObject*(Scene& scene, SceneObject* parent)>;

// The parts of the screen that a notch, rounded corners or the home bar may cover, in
// viewport pixels from each edge.
struct SafeArea {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const SafeArea&) const = default;
};

// The main camera: orthographic, `orthoSize` is half the visible world height.
struct Camera {
  float orthoSize = 6.4f;
  Vec3 position{0, 0, -10};
  // Where a shake has moved it from `position` (world units): the world is seen from
  // position + shake, and drawn as the world seen from `position`, moved.
  Vec3 shake{0};
};

class Scene {
 public:
  explicit Scene(std::uint32_t seed = 1);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // ---- objects ----
  SceneObject& Create(const std::string& name, SceneObject* parent = nullptr, Space space = Space::World);
  // Destroys an object and its children at once (only a duplicate singleton does this).
  void Destroy(SceneObject& object);
  bool Alive(std::uint64_t id) const { return byId_.count(id) != 0; }
  SceneObject* Find(std::uint64_t id) const;
  SceneObject* FindByName(const std::string& name) const;
  std::vector<SceneObject*> FindActiveWithTag(const std::string& tag) const;
  // Every object in creation order.
  const std::vector<SceneObject*>& objects() const { return order_; }

  // ---- frame ----
  // Runs steps 1-5 of a frame with a real delta of `dt` seconds and the given events,
  // positions in viewport pixels. Drawing (6) is Draw; then call EndFrame (7).
  void StepScene(float dt, const std::vector<InputEvent>& events);
  void Draw(Renderer& renderer, ViewRect view, int drawW, int drawH);
  void EndFrame();
  std::uint64_t frame() const { return frame_; }

  // ---- time ----
  float timeScale() const { return timeScale_; }
  // A negative or non-finite scale counts as 0 (frozen). Freezing time during a frame
  // (a dialog opened by a click in step 1 or by the back key in step 3) freezes the rest of
  // that frame too: the later steps see a scaled delta of 0 and time() does not count the
  // frame, so no wait ends and nothing moves in the frame the dialog opens. A frame that
  // begins frozen stays frozen when time is started again in it.
  void SetTimeScale(float s);
  float deltaTime() const { return deltaTime_; }          // scaled
  float unscaledDeltaTime() const { return unscaledDelta_; }
  double time() const { return time_; }                    // scaled seconds since start

  // ---- routines and tweens ----
  Scheduler& scheduler() { return scheduler_; }
  TweenManager& tweens() { return tweens_; }
  RoutineHandle StartRoutine(SceneObject& owner, Routine routine);
  void StopRoutine(RoutineHandle h) { scheduler_.Stop(h); }
  // Calls `fn` after `seconds` of scaled time unless `owner` is deactivated first.
  void Invoke(SceneObject& owner, float seconds, std::function<void()> fn);

  // ---- physics ----
  PhysicsWorld& physics() { return physics_; }
  // Closest hit along a segment in world units, ignoring the given objects' bodies.
  struct Hit { SceneObject* object; Vec2 point; Vec2 normal; };
  std::optional<Hit> RayCast(Vec2 from, Vec2 to, const std::vector<const SceneObject*>& ignore = {});

  // ---- input ----
  const FrameInput& input() const { return input_; }
  // True when the pointer is over an active overlay element that blocks it (a button, a panel).
  bool IsPointerOverOverlay() const;
  bool IsPointOverOverlay(Vec2 viewportPos) const;
  // The shown button under a viewport point (topmost), or none.
  SceneObject* ButtonAt(Vec2 viewportPos) const;
  // Every shown, interactable button whose handler has that name, in draw order.
  std::vector<SceneObject*> ShownButtons(const std::string& handler) const;
  bool hasBackKey() const { return hasBackKey_; }
  void set_hasBackKey(bool b) { hasBackKey_ = b; }

  // ---- screen and camera ----
  // The viewport in pixels (the whole drawable). Set by the loop before each frame; a change
  // of it or of the safe area calls every screen listener, in the order they were added.
  void SetScreenSize(int w, int h);
  int screenWidth() const { return screenW_; }
  int screenHeight() const { return screenH_; }
  void SetSafeArea(SafeArea a);
  const SafeArea& safeArea() const { return safeArea_; }
  void OnScreenChange(std::function<void()> listener) { screenListeners_.push_back(std::move(listener)); }
  void SetDesignSize(float w, float h) { designW_ = w; designH_ = h; }
  float designWidth() const { return designW_; }
  float designHeight() const { return designH_; }
  Camera& camera() { return camera_; }
  // World to viewport pixels as seen (the camera's shake included), and back.
  Vec2 WorldToScreen(Vec3 world) const;
  Vec3 ScreenToWorld(Vec2 screen) const;  // z = 0
  // World to viewport pixels as seen from `eye`.
  Vec2 WorldToScreenFrom(Vec3 eye, Vec3 world) const;
  // Overlay: design pixels (an overlay object's WorldPosition) to viewport pixels and back.
  float OverlayScale() const;
  Vec2 OverlayToScreen(Vec3 overlayPos) const;
  Vec3 ScreenToOverlay(Vec2 screen) const;
  // Design pixels from the top-left (the headless script's coordinates) to viewport pixels.
  Vec2 DesignToScreen(Vec2 designTopLeft) const;
  // The overlay's visible size in design pixels: the design's own size in the dimension the
  // scale keeps, more in the other.
  Vec2 OverlaySize() const;
  // How far an overlay object that keeps to `edge` moves from its design place: the screen's
  // extra size beyond the design, shared out by the edge, and the safe area's inset there
  // (design pixels, y up). Zero on a screen of the design's shape with no insets.
  Vec3 EdgeShift(Vec2 edge) const;
  // How much an overlay object that keeps to a side's `edge` grows, about the design's point of
  // that edge (DesignEdgePoint): 1 unless the screen is wider than the design, then as the room
  // beside the board allows, up to the design's height over its width. Objects in the middle
  // column (edge x 0.5) never grow.
  float EdgeScale(Vec2 edge) const;
  Vec3 DesignEdgePoint(Vec2 edge) const;
  // Grey look of the world layer, 0..1.
  float grayscale() const { return grayscale_; }
  void SetGrayscale(float g) { grayscale_ = g; }
  // Called, before drawing, for a picture still to be made; it must make it at once.
  void SetPictureNeeded(std::function<void(const Sprite&)> fn) { pictureNeeded_ = std::move(fn); }
  Color clearColor{0.04f, 0.05f, 0.12f, 1};

  // ---- services ----
  Random& random() { return random_; }
  AudioBackend& audio() { return *audio_; }
  void SetAudio(AudioBackend* a);
  SaveStore* store() { return store_; }
  void SetStore(SaveStore* s) { store_ = s; }
  // The outside services and the local clock (platform/services.h); owned by the caller.
  Services* services() { return services_; }
  void SetServices(Services* s) { services_ = s; }

  // ---- application ----
  void RequestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }
  void SendPause(bool paused);  // to every component
  void SendQuit();
  int targetFrameRate = 60;
  bool keepScreenOn = false;

 private:
  friend class SceneObject;
  void HandleEvents(const std::vector<InputEvent>& events);
  void StepPhysics(float scaledDt);
  void DispatchContacts();  // the contacts the last physics step buffered
  bool CanTouch(std::uint64_t id) const;
  void UpdateComponents();
  void ObjectDeactivated(SceneObject& o);
  void CollectDrawOrder(SceneObject* o, std::vector<SceneObject*>& out) const;
  bool OverlayRect(const SceneObject& o, Vec2& centre, Vec2& half) const;

  std::unordered_map<std::uint64_t, std::unique_ptr<SceneObject>> byId_;
  std::vector<SceneObject*> order_;
  std::uint64_t nextId_ = 1;
  std::uint64_t frame_ = 0;
  float timeScale_ = 1;
  float deltaTime_ = 0, unscaledDelta_ = 0;
  double time_ = 0;
  float physicsAccumulator_ = 0;
  bool inFrame_ = false;  // between the start of StepScene and its end
  Scheduler scheduler_;
  TweenManager tweens_;
  PhysicsWorld physics_;
  FrameInput input_;
  std::vector<std::unique_ptr<SceneObject>> graveyard_;  // destroyed, freed at the end of the frame
  SceneObject* pressedButton_ = nullptr;
  bool overDown_ = false, overDownCached_ = false;
  std::uint64_t pressedButtonId_ = 0;
  bool hasBackKey_ = true;
  int screenW_ = 720, screenH_ = 1280;
  SafeArea safeArea_;
  std::vector<std::function<void()>> screenListeners_;
  float designW_ = 720, designH_ = 1280;
  Camera camera_;
  float grayscale_ = 0;
  std::function<void(const Sprite&)> pictureNeeded_;
  TextureId TextureOf(const Sprite& s) {
    if (s.later && pictureNeeded_) pictureNeeded_(s);
    return s.texture;
  }
  Random random_;
  NullAudio nullAudio_;
  AudioBackend* audio_ = &nullAudio_;
  SaveStore* store_ = nullptr;
  Services* services_ = nullptr;
  bool quitRequested_ = false;
};

}  // namespace gb
