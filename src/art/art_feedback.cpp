// The spark of the reactions to play, drawn with the rasteriser (art_feedback.h says what it is).
#include "art/art_feedback.h"

#include <algorithm>
#include <cmath>

#include "art/raster.h"

namespace gb::art {

using namespace gb::raster;

Image Spark(int size) {
  size = std::max(1, size);
  const float s = static_cast<float>(size);
  const Vec2 c(s * 0.5f);
  Canvas cv(size, size);
  // The glow: strongest in the middle, gone at the edge.
  Fill(cv, [&](Vec2 p) { return SdCircle(p, c, s * 0.5f); }, [&](Vec2 p) {
    const float d = glm::length(p - c) / (s * 0.5f);
    return Color{1, 1, 1, 0.85f * std::exp(-5.0f * d * d) * (1.0f - Smooth(0.7f, 1.0f, d))};
  });
  // The glint: two thin soft bars across the core.
  const float arm = s * 0.42f, w = std::max(0.5f, s * 0.03f);
  Glow(cv, [&](Vec2 p) {
    return Union(SdCapsule(p, c - Vec2(arm, 0), c + Vec2(arm, 0), w), SdCapsule(p, c - Vec2(0, arm), c + Vec2(0, arm), w));
  }, Color{1, 1, 1, 0.5f}, s * 0.05f, Around(c, arm + s * 0.06f, 1));
  // The core.
  Glow(cv, [&](Vec2 p) { return SdCircle(p, c, s * 0.13f); }, kWhite, s * 0.1f, Around(c, s * 0.26f, 1));
  return cv.ToImage();
}

}  // namespace gb::art
