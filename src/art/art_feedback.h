// The picture of the game's reactions to play: the spark that a pop bursts into and that a
// falling bubble's trail is made of (scene/feedback.cpp lays them out), in the style of the
// rest of the art: pure and deterministic, straight-alpha RGBA.
#pragma once

#include "platform/types.h"

namespace gb::art {

// A spark: a small white-hot core in a soft glow with a faint four-pointed glint, white on
// transparent, to be tinted. Sizes below 1 are raised to 1.
Image Spark(int size);

}  // namespace gb::art
