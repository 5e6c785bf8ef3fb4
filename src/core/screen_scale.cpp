// The camera's orthographic size from the design and screen aspects.
#include "core/screen_scale.h"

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
  scene().camera().orthoSize = OrthoSize(desiredWidth, desiredHeight, pixelsToUnits,
                                         static_cast<float>(scene().screenWidth()),
                                         static_cast<float>(scene().screenHeight()), scalePolicy);
}

}  // namespace gb
