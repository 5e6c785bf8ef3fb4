// Share: the share button. It waits for the end of the frame, reads the whole drawn screen as
// a 24-bit RGB picture, writes it as "screenshot.png" in the temporary cache folder (each
// share replaces the last) and opens the share sheet with that file, a subject and a text.
// The outcome only reaches the log ("Share result: ..., selected app: ...").
#pragma once

#include "engine/routine.h"
#include "engine/scene.h"

namespace gb {

class Share : public Component {
 public:
  static constexpr const char* TITLE = "Gyrobolt!";
  static constexpr const char* TEXT = "My high score : ";

  void Update() override;  // lets the share sheet hand over its result
  void TapShareButton();
  Routine TakeScreenshotAndShare();
};

}  // namespace gb
