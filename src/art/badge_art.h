// The pictures of the badges and of the outside services' screens, generated in code like the
// rest of the game's art: sixteen medals (bronze, silver, gold and violet tiers, each with the
// symbol of its mission), the question mark of a badge not yet won, the turning halos, a
// slot frame, and the advert offer pictures. Pure and deterministic, straight-alpha RGBA.
#pragma once

#include "platform/types.h"

namespace gb::art {

// The medal of badge 0..15 (any other number draws badge 0's tier with a plain star).
Image BadgeMedal(int badgeNumber, int size);
// A dim disc with a white question mark.
Image QuestionMark(int size);
// A sunburst of `rays` soft rays in colour c, fading toward the edge.
Image Halo(int size, int rays, Color c);
// A white rounded square, to tint as a highlight frame.
Image SlotFrame(int size);
// The advert offer: a red video screen with a play triangle.
Image OfferVideo(int size);
// The second offer picture: a gold disc with "+10" worth of small bubbles.
Image OfferBubbles(int size);

}  // namespace gb::art
