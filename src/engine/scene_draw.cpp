// Drawing a frame: world sprites and lines in sorting order, then the overlay in tree order.
#include <algorithm>
#include <cmath>

#include "engine/scene.h"
#include "engine/scene_math.h"

namespace gb {

// Draws one frame in two passes between BeginFrame and EndFrame. World objects are gathered,
// sorted and sent as quads in viewport pixels, and EndWorld closes that layer with the shake
// offset. The overlay follows, so it lies over the world and receives neither the shake nor the
// grey look. Inactive world objects are dropped while gathering, and visuals with an alpha of
// 0.001 or less are skipped.
void Scene::Draw(Renderer& r, ViewRect view, int drawW, int drawH) {
  r.BeginFrame(drawW, drawH, view, clearColor, kBlack);
  // World layer: sprites and lines in sorting order, ties in creation order.
  struct Item { int order; size_t seq; SceneObject* o; };
  std::vector<Item> world;
  size_t seq = 0;
  for (SceneObject* o : order_) {
    if (o->space_ != Space::World || !(o->sprite_ || o->line_)) continue;
    if (!o->activeInHierarchy()) continue;
    // An object carrying both parts takes one place in the order, the sprite's; the line's own
    // sortingOrder then has no effect.
    const int so = o->sprite_ ? o->sprite_->sortingOrder : o->line_->sortingOrder;
    world.push_back({so, seq++, o});
  }
  // The comparison ignores seq, so ties keep creation order only because the sort is stable.
  std::stable_sort(world.begin(), world.end(), [](const Item& a, const Item& b) { return a.order < b.order; });
  // The world is drawn as seen from where the camera rests; a shake moves all of it at once,
  // which the renderer shows as the resting world moved.
  const Vec3 rest = camera_.position;
  auto atRest = [this, rest](Vec3 w) { return WorldToScreenFrom(rest, w); };
  for (const Item& it : world) {
    SceneObject* o = it.o;
    const glm::mat4 m = Trs(o->WorldPosition(), o->WorldRotation(), o->LossyScale());
    if (o->sprite_ && o->sprite_->enabled && o->sprite_->sprite && o->sprite_->color.a > 0.001f) {
      const Vec2 hs = o->sprite_->size * 0.5f;
      const Vec2 local[4] = {{-hs.x, hs.y}, {hs.x, hs.y}, {hs.x, -hs.y}, {-hs.x, -hs.y}};
      SpriteDraw d;
      // Asked for only after the visibility checks, so a picture made later is not requested while
      // its object is hidden.
      d.texture = TextureOf(*o->sprite_->sprite);
      for (int i = 0; i < 4; ++i) d.corners[i] = atRest(Vec3(m * glm::vec4(local[i], 0, 1)));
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
        // Coinciding points give no direction, and dividing by a zero length would put NaN into
        // the corners.
        if (len < 1e-6f) continue;
        dir /= len;
        // Half the width, at right angles to the segment. It is added after the transform, so the
        // object's scale stretches the points but not the thickness: a segment along +x with width
        // 0.1 gets n = (0, 0.05).
        const Vec2 n = Vec2(-dir.y, dir.x) * (l.width * 0.5f);
        SpriteDraw d;
        d.texture = l.sprite ? TextureOf(*l.sprite) : TextureId{};
        d.corners[0] = atRest(Vec3(Vec2(a) + n, 0));
        d.corners[1] = atRest(Vec3(Vec2(b) + n, 0));
        d.corners[2] = atRest(Vec3(Vec2(b) - n, 0));
        d.corners[3] = atRest(Vec3(Vec2(a) - n, 0));
        d.tint = l.color;
        d.grayscale = grayscale_;
        r.DrawSprite(d);  // without a texture the quad is drawn in the plain colour
      }
    }
  }
  // The shake in pixels: how far the world origin shifts on screen between the shaken and the
  // resting eye.
  r.EndWorld(WorldToScreenFrom(rest + camera_.shake, Vec3(0)) - WorldToScreenFrom(rest, Vec3(0)));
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
      d.texture = TextureOf(*o->image_->sprite);
      for (int i = 0; i < 4; ++i) d.corners[i] = OverlayToScreen(Vec3(m * glm::vec4(local[i], 0, 1)));
      d.tint = o->image_->color;
      d.fill = o->image_->fill;
      d.fillAmount = o->image_->fillAmount;
      r.DrawSprite(d);
    }
    // Text comes after the same object's image, so a label lies on top of its own background.
    if (o->text_ && !o->text_->text.empty() && o->text_->color.a > 0.001f) {
      TextDraw t;
      t.text = o->text_->text;
      // For example, font size 32 at y scale 0.5 and overlay scale 2 gives 32 pixels. The absolute
      // value keeps a mirrored object's height positive.
      t.pixelHeight = o->text_->fontSize * std::abs(sc.y) * s;
      t.color = o->text_->color;
      t.pos = OverlayToScreen(o->WorldPosition());
      t.alignX = o->text_->alignX;
      t.alignY = o->text_->alignY;
      if (t.pixelHeight >= 1.0f) r.DrawText(t);
    }
  }
  r.EndFrame();
}

}  // namespace gb
