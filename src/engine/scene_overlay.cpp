// The overlay and its input: the frame's input events (presses, releases and the buttons
// they click, the back key, pause), the mapping between world, overlay and viewport pixels,
// and the hit tests of buttons and panels.
#include <algorithm>
#include <cmath>

#include "engine/scene.h"

namespace gb {

void Scene::HandleEvents(const std::vector<InputEvent>& events) {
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

float Scene::OverlayScale() const {
  const float design = designW_ / designH_;
  const float screen = static_cast<float>(screenW_) / static_cast<float>(screenH_);
  return design >= screen ? screenW_ / designW_ : screenH_ / designH_;
}

Vec2 Scene::OverlayToScreen(Vec3 p) const {
  const float s = OverlayScale();
  return Vec2(screenW_ * 0.5f + p.x * s, screenH_ * 0.5f - p.y * s);
}

Vec3 Scene::ScreenToOverlay(Vec2 sp) const {
  const float s = OverlayScale();
  return Vec3((sp.x - screenW_ * 0.5f) / s, (screenH_ * 0.5f - sp.y) / s, 0);
}

Vec2 Scene::DesignToScreen(Vec2 d) const {
  return OverlayToScreen(Vec3(d.x - designW_ * 0.5f, designH_ * 0.5f - d.y, 0));
}

Vec2 Scene::OverlaySize() const {
  const float s = OverlayScale();
  return Vec2(static_cast<float>(screenW_) / s, static_cast<float>(screenH_) / s);
}

Vec3 Scene::EdgeShift(Vec2 edge) const {
  const float s = OverlayScale();
  const Vec2 extra = OverlaySize() - Vec2(designW_, designH_);
  const SafeArea& a = safeArea_;
  // Towards the left edge the left inset pushes right, towards the top the top inset pushes down.
  const float x = (edge.x - 0.5f) * extra.x + ((1 - edge.x) * a.left - edge.x * a.right) / s;
  const float y = (edge.y - 0.5f) * extra.y + ((1 - edge.y) * a.bottom - edge.y * a.top) / s;
  return Vec3(x, y, 0);
}

Vec3 Scene::DesignEdgePoint(Vec2 edge) const {
  return Vec3((edge.x - 0.5f) * designW_, (edge.y - 0.5f) * designH_, 0);
}

float Scene::EdgeScale(Vec2 edge) const {
  if (edge.x == 0.5f) return 1.0f;  // the middle column: the board's, as in the design
  // A screen wider than the design keeps its height, so the design's controls would take as
  // small a share of its short side as of a phone's long side. In the room beside the board
  // they grow towards the share they have of a phone's width.
  const float roomBeside = 0.5f * std::max(OverlaySize().x - designW_, 0.0f);
  return std::clamp(1.0f + roomBeside / designW_, 1.0f, designH_ / designW_);
}

void Scene::SetScreenSize(int w, int h) {
  if (w == screenW_ && h == screenH_) return;
  screenW_ = w;
  screenH_ = h;
  for (const auto& f : screenListeners_) f();
}

void Scene::SetSafeArea(SafeArea a) {
  if (a == safeArea_) return;
  safeArea_ = a;
  for (const auto& f : screenListeners_) f();
}

Vec2 Scene::WorldToScreen(Vec3 w) const { return WorldToScreenFrom(camera_.position + camera_.shake, w); }

Vec2 Scene::WorldToScreenFrom(Vec3 eye, Vec3 w) const {
  const float ppu = screenH_ / (2.0f * camera_.orthoSize);
  return Vec2(screenW_ * 0.5f + (w.x - eye.x) * ppu, screenH_ * 0.5f - (w.y - eye.y) * ppu);
}

Vec3 Scene::ScreenToWorld(Vec2 s) const {
  const float ppu = screenH_ / (2.0f * camera_.orthoSize);
  const Vec3 eye = camera_.position + camera_.shake;
  return Vec3(eye.x + (s.x - screenW_ * 0.5f) / ppu, eye.y + (screenH_ * 0.5f - s.y) / ppu, 0);
}

bool Scene::OverlayRect(const SceneObject& o, Vec2& centre, Vec2& half) const {
  Vec2 size(0, 0);
  if (o.button_ && (o.button_->hitSize.x > 0 || o.button_->hitSize.y > 0)) size = o.button_->hitSize;
  else if (o.image_) size = o.image_->size;
  else return false;
  const Vec3 sc = o.LossyScale();
  const float s = OverlayScale();
  centre = OverlayToScreen(o.WorldPosition());
  half = Vec2(std::abs(size.x * sc.x) * 0.5f * s, std::abs(size.y * sc.y) * 0.5f * s);
  return true;
}

void Scene::CollectDrawOrder(SceneObject* o, std::vector<SceneObject*>& out) const {
  if (!o->activeSelf_) return;
  out.push_back(o);
  for (SceneObject* c : o->children_) CollectDrawOrder(c, out);
}

SceneObject* Scene::ButtonAt(Vec2 p) const {
  std::vector<SceneObject*> order;
  for (SceneObject* o : order_)
    if (!o->parent_ && o->space_ == Space::Overlay) CollectDrawOrder(o, order);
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
    if (o->space_ != Space::Overlay || !(o->button_ || (o->image_ && o->image_->blocksPointer))) continue;
    if (!o->activeInHierarchy()) continue;
    Vec2 c, h;
    if (!OverlayRect(*o, c, h)) continue;
    if (std::abs(p.x - c.x) <= h.x && std::abs(p.y - c.y) <= h.y) return true;
  }
  return false;
}

bool Scene::IsPointerOverOverlay() const {
  if (overDownCached_) return overDown_;
  return IsPointOverOverlay(input_.pointerPos);
}

std::vector<SceneObject*> Scene::ShownButtons(const std::string& handler) const {
  std::vector<SceneObject*> order, out;
  for (SceneObject* o : order_)
    if (!o->parent_ && o->space_ == Space::Overlay) CollectDrawOrder(o, order);
  for (SceneObject* o : order)
    if (o->button_ && o->button_->interactable && o->button_->handler == handler) out.push_back(o);
  return out;
}

}  // namespace gb
