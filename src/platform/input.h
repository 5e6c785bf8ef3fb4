// Input as data. The window (or the headless script) turns raw events into InputEvents;
// the engine folds each frame's events into one FrameInput record that the rules read.
#pragma once

#include <vector>

#include "platform/types.h"

namespace gb {

struct InputEvent {
  enum class Kind {
    PointerDown,  // left mouse button or the first finger went down; pos in window pixels
    PointerUp,    // ... came up
    PointerMove,
    BackKey,      // the phone's back key, or Escape on the desktop
    Quit,         // the platform asks the application to close
    Background,   // the application went to the background (window minimised)
    Foreground,   // ... and came back
  };
  Kind kind = Kind::PointerMove;
  Vec2 pos{0, 0};  // view pixels (the letterboxed game area), origin top-left; pointer events only
};

// What the rules see of one frame's input.
struct FrameInput {
  bool pointerDown = false;  // "Fire1" went down this frame
  bool pointerUp = false;
  bool pointerHeld = false;
  Vec2 pointerPos{0, 0};    // last known pointer position, viewport pixels, origin top-left
  bool backDown = false;    // the back key went down this frame
};

}  // namespace gb
