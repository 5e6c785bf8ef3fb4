// Tweens bound to scene objects: moves (world or local, absolute, relative or additive),
// scale, rotation, colour, fill amount, and plain floats such as the time scale or the
// grayscale strength. Start values are taken when the tween is made. Every tween runs in
// scaled time with the default curve (ease-out quad) unless told otherwise, and is killed
// with its target when the object goes back to the pool.
#pragma once

#include <functional>
#include <string>

#include "engine/scene.h"

namespace gb {

struct TweenOpts {
  Ease ease = Ease::OutQuad;
  std::string id;
  std::function<void()> onComplete;
  bool unscaled = false;
};

enum class RotateMode { Shortest, FullAngle };

TweenHandle MoveTo(SceneObject& o, Vec3 worldTarget, float duration, TweenOpts opts = {});
TweenHandle MoveLocalTo(SceneObject& o, Vec3 localTarget, float duration, TweenOpts opts = {});
// Moves by `delta` from where the object is now. With `additive` the move adds its own
// progress each frame, so it sums with any other movement running at the same time.
TweenHandle MoveBy(SceneObject& o, Vec3 delta, float duration, TweenOpts opts = {}, bool additive = false);
// Moves only the local y coordinate.
TweenHandle MoveLocalYTo(SceneObject& o, float y, float duration, TweenOpts opts = {});
TweenHandle ScaleTo(SceneObject& o, Vec3 target, float duration, TweenOpts opts = {});
// Local rotation about z to `degrees`: the shortest way, or through the full angle difference.
TweenHandle RotateTo(SceneObject& o, float degrees, float duration, RotateMode mode, TweenOpts opts = {});
// The colour of the object's sprite, image, text or line.
TweenHandle ColorTo(SceneObject& o, Color target, float duration, TweenOpts opts = {});
TweenHandle FillTo(SceneObject& o, float target, float duration, TweenOpts opts = {});
// A float from one value to another through a setter, owned by `owner` (0 for none): the time
// scale, the grayscale strength.
TweenHandle FloatFromTo(Scene& scene, std::uint64_t owner, float from, float to, std::function<void(float)> set,
                        float duration, TweenOpts opts = {});
// Shakes the camera around its position (its `shake`, which drawing shows as the world moved);
// the shake is back at zero at the end.
TweenHandle ShakeCamera(Scene& scene, float duration, float strength, int vibrato, float randomness, bool fadeOut,
                        TweenOpts opts = {});

}  // namespace gb
