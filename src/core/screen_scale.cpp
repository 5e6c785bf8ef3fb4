// The camera's orthographic size from the design and screen aspects.
#include "core/screen_scale.h"

#include <algorithm>

namespace gb {

float ScreenScale::OrthoSize(float dw, float dh, float ppu, float sw, float sh, ScalePolicy& policy) {
  const float design = dw / dh;
  const float screen = sw / sh;
  float size = dh * 0.5f / ppu;
  if (design >= screen) {
    policy = ScalePolicy::FIXED_WIDTH;
    size = size * design / screen;
  } else {
    policy = ScalePolicy::FIXED_HEIGHT;
  }
  return size;
}

void ScreenScale::Awake() {
  Fit();
  // Sized once for a screen that never changes; a screen that does would otherwise show a
  // cut board or bars of empty sky until the next start.
  Scene& s = scene();
  s.OnScreenChange([this, &s, id = object().id()] {
    if (s.Alive(id)) Fit();  // the camera may be gone (a scene that replaces its objects)
  });
}

void ScreenScale::Fit() {
  const float w = static_cast<float>(std::max(scene().screenWidth(), 1));
  const float h = static_cast<float>(std::max(scene().screenHeight(), 1));
  scene().camera().orthoSize = OrthoSize(desiredWidth, desiredHeight, pixelsToUnits, w, h, scalePolicy);
}

}  // namespace gb
