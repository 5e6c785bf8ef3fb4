// Bindings of the generic tween manager to scene objects and scene values.
#include "engine/scene_tweens.h"

#include <cmath>
#include <memory>

namespace gb {

namespace {
// Turns moves, scales, rotations, colours, fills, plain floats and camera shakes into entries of
// the scene's tween manager. Each maker reads its start value at once and captures it with the end
// value in a closure, which AddTween packs with the options into a TweenDef. The manager later
// calls the closure with the progress `t` and the earlier progress. Object tweens capture the id,
// not the object, and look it up at each step, so a step for a destroyed object does nothing.
TweenHandle AddTween(Scene& scene, std::uint64_t target, float duration, TweenOpts opts,
                     std::function<void(float, float)> apply) {
  TweenDef def;
  def.target = target;
  def.id = std::move(opts.id);
  def.duration = duration;
  def.ease = opts.ease;
  def.unscaled = opts.unscaled;
  def.apply = std::move(apply);
  def.onComplete = std::move(opts.onComplete);
  return scene.tweens().Add(std::move(def));
}

// Resolves the object each step, so a tween never writes to an object that has gone.
SceneObject* Live(Scene& s, std::uint64_t id) { return s.Find(id); }

// Alpha is blended like the other channels, and `t` is not clamped.
Color Lerp(Color a, Color b, float t) {
  return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
}  // namespace

TweenHandle MoveTo(SceneObject& o, Vec3 target, float duration, TweenOpts opts) {
  Scene& s = o.scene();
  const std::uint64_t id = o.id();
  const Vec3 from = o.WorldPosition();
  return AddTween(s, id, duration, std::move(opts), [&s, id, from, target](float t, float) {
    // SetWorldPosition converts through the parent's current transform, so the path stays fixed in
    // the world even if the parent moves.
    if (SceneObject* p = Live(s, id)) p->SetWorldPosition(from + (target - from) * t);
  });
}

TweenHandle MoveLocalTo(SceneObject& o, Vec3 target, float duration, TweenOpts opts) {
  Scene& s = o.scene();
  const std::uint64_t id = o.id();
  const Vec3 from = o.localPosition();
  return AddTween(s, id, duration, std::move(opts), [&s, id, from, target](float t, float) {
    if (SceneObject* p = Live(s, id)) p->SetLocalPosition(from + (target - from) * t);
  });
}

TweenHandle MoveLocalYTo(SceneObject& o, float y, float duration, TweenOpts opts) {
  Scene& s = o.scene();
  const std::uint64_t id = o.id();
  const float from = o.localPosition().y;
  return AddTween(s, id, duration, std::move(opts), [&s, id, from, y](float t, float) {
    if (SceneObject* p = Live(s, id)) {
      // Reads the position afresh at each step, so x and z stay free for other code or tweens to
      // change.
      Vec3 lp = p->localPosition();
      lp.y = from + (y - from) * t;
      p->SetLocalPosition(lp);
    }
  });
}

TweenHandle MoveBy(SceneObject& o, Vec3 delta, float duration, TweenOpts opts, bool additive) {
  Scene& s = o.scene();
  const std::uint64_t id = o.id();
  if (additive) {
    return AddTween(s, id, duration, std::move(opts), [&s, id, delta](float t, float prev) {
      // Adds only the progress since the last step: with delta x 10, going from 0.2 to 0.5 adds 3.
      // The steps sum to `delta` as progress goes from 0 to 1.
      if (SceneObject* p = Live(s, id)) p->SetWorldPosition(p->WorldPosition() + delta * (t - prev));
    });
  }
  // Without `additive` each step writes a position counted from this start, overriding other
  // movement.
  const Vec3 from = o.WorldPosition();
  return AddTween(s, id, duration, std::move(opts), [&s, id, from, delta](float t, float) {
    if (SceneObject* p = Live(s, id)) p->SetWorldPosition(from + delta * t);
  });
}

TweenHandle ScaleTo(SceneObject& o, Vec3 target, float duration, TweenOpts opts) {
  Scene& s = o.scene();
  const std::uint64_t id = o.id();
  const Vec3 from = o.localScale();
  return AddTween(s, id, duration, std::move(opts), [&s, id, from, target](float t, float) {
    if (SceneObject* p = Live(s, id)) p->SetLocalScale(from + (target - from) * t);
  });
}

TweenHandle RotateTo(SceneObject& o, float degrees, float duration, RotateMode mode, TweenOpts opts) {
  Scene& s = o.scene();
  const std::uint64_t id = o.id();
  float from = o.LocalAngleZ();
  float to = degrees;
  if (mode == RotateMode::Shortest) {
    // Brings the difference into -180 to 180. From 350 to 10 it is -340, which becomes 20, so the
    // turn runs on to 370 instead of back through 180.
    float d = std::fmod(to - from, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    to = from + d;
  }
  // Interpolates the angle, not the quaternion, so FullAngle can turn by more than 180 degrees.
  // Each step replaces the whole local rotation with one about z.
  return AddTween(s, id, duration, std::move(opts), [&s, id, from, to](float t, float) {
    if (SceneObject* p = Live(s, id))
      p->SetLocalRotation(glm::angleAxis(glm::radians(from + (to - from) * t), Vec3(0, 0, 1)));
  });
}

TweenHandle ColorTo(SceneObject& o, Color target, float duration, TweenOpts opts) {
  Scene& s = o.scene();
  const std::uint64_t id = o.id();
  // One start colour, from the first part found, serves all parts, since SetColor writes to each
  // of them.
  const Color from = o.color();
  return AddTween(s, id, duration, std::move(opts), [&s, id, from, target](float t, float) {
    if (SceneObject* p = Live(s, id)) p->SetColor(Lerp(from, target, t));
  });
}

TweenHandle FillTo(SceneObject& o, float target, float duration, TweenOpts opts) {
  Scene& s = o.scene();
  const std::uint64_t id = o.id();
  // Without an image the start is 0, and the steps write nothing until one is there.
  const float from = o.image() ? o.image()->fillAmount : 0.0f;
  return AddTween(s, id, duration, std::move(opts), [&s, id, from, target](float t, float) {
    if (SceneObject* p = Live(s, id))
      if (p->image()) p->image()->fillAmount = from + (target - from) * t;
  });
}

TweenHandle FloatFromTo(Scene& scene, std::uint64_t owner, float from, float to, std::function<void(float)> set,
                        float duration, TweenOpts opts) {
  // The setter is called without looking up the owner, so whatever it refers to must stay valid as
  // long as the tween runs.
  return AddTween(scene, owner, duration, std::move(opts),
                  [from, to, set = std::move(set)](float t, float) { set(from + (to - from) * t); });
}

TweenHandle ShakeCamera(Scene& scene, float duration, float strength, int vibrato, float randomness, bool fadeOut,
                        TweenOpts opts) {
  // Replaces any ease the caller chose: `t * duration` below must be the real elapsed time for the
  // curve.
  opts.ease = Ease::Linear;  // the curve itself fades
  // Shared, because std::function needs a closure that can be copied; all copies then use the same
  // curve.
  auto curve = std::make_shared<ShakeCurve>(duration, strength, vibrato, randomness, fadeOut, scene.random().engine());
  Scene* s = &scene;
  return AddTween(scene, 0, duration, std::move(opts), [s, curve, duration](float t, float) {
    // The last step sets exactly zero, whatever the curve gives there, so no offset is left on the
    // camera.
    s->camera().shake = t >= 1.0f ? Vec3(0) : curve->OffsetAt(t * duration);
  });
}

}  // namespace gb
