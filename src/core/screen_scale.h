// Sizes the main camera once, when created, so that the whole design width or the whole
// design height is always visible: narrower screens keep the width and show more height,
// wider screens keep the height and show more width.
#pragma once

#include "engine/scene.h"

namespace gb {

class ScreenScale : public Component {
 public:
  enum class ScalePolicy { FIXED_WIDTH = 0, FIXED_HEIGHT = 1 };

  ScreenScale(float width, float height, float ppu) : desiredWidth(width), desiredHeight(height), pixelsToUnits(ppu) {}
  void Awake() override;

  // The orthographic size for a screen of the given pixels; sets `policy`.
  static float OrthoSize(float desiredWidth, float desiredHeight, float pixelsToUnits, float screenW, float screenH,
                         ScalePolicy& policy);

  float desiredWidth;
  float desiredHeight;
  float pixelsToUnits;
  ScalePolicy scalePolicy = ScalePolicy::FIXED_WIDTH;
};

}  // namespace gb
