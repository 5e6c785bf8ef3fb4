// Sizes the main camera so that the whole design width or the whole design height is always
// visible: narrower screens keep the width and show more height, wider screens keep the
// height and show more width. It sizes it when created and again whenever the screen takes
// another shape (a window resized, a phone turned), so the picture always fills the screen.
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
  static const char* PolicyName(ScalePolicy p) { return p == ScalePolicy::FIXED_WIDTH ? "FIXED_WIDTH" : "FIXED_HEIGHT"; }

  float desiredWidth;
  float desiredHeight;
  float pixelsToUnits;
  ScalePolicy scalePolicy = ScalePolicy::FIXED_WIDTH;

 private:
  void Fit();
};

}  // namespace gb
