// What the picture builders of art.cpp and art_weapons.cpp share: the size check (a side
// below one pixel is logged and drawn one pixel wide), the canvas of a checked size, and the
// gauge's fill bar that the plain and the hot fill are both drawn as. Only the art's own .cpp
// files include it.
#pragma once

#include <algorithm>
#include <string>

#include "platform/log.h"
#include "art/raster.h"

namespace gb::art {

// `v` when it is a pixel or more; else 1, with a log line naming `what`.
inline int CheckSize(int v, const char* what) {
  if (v >= 1) return v;
  LogLine(std::string("art: ") + what + " size " + std::to_string(v) + " is too small, using 1");
  return 1;
}

// The canvas of a width x height picture, each side checked ("<what> width", "<what> height").
inline raster::Canvas CheckedCanvas(int width, int height, const std::string& what) {
  width = CheckSize(width, (what + " width").c_str());
  height = CheckSize(height, (what + " height").c_str());
  return raster::Canvas(width, height);
}
// The canvas of a square picture of `size` pixels, checked as `what`.
inline raster::Canvas CheckedCanvas(int size, const char* what) {
  size = CheckSize(size, what);
  return raster::Canvas(size, size);
}

// The gauge's fill: a bar rounded at both ends, inset in a width x height picture, coloured
// `along(u)` from its left end (u = 0) to its right (u = 1), lit toward white by `light` at
// its top and darkened to `dark` times the colour at its bottom, with a white gloss over its
// upper half that fades down from `gloss` alpha.
template <class AlongFn>
Image GaugeBar(int width, int height, const AlongFn& along, float light, float dark, float gloss) {
  using namespace raster;
  Canvas cv = CheckedCanvas(width, height, "gauge fill");
  const float w = static_cast<float>(cv.width()), h = static_cast<float>(cv.height());
  const float in = std::max(2.0f, h * 0.14f);
  const Vec2 c(w * 0.5f, h * 0.5f);
  const Vec2 half(std::max(0.5f, w * 0.5f - in), std::max(0.5f, h * 0.5f - in));
  auto bar = [&](Vec2 p) { return SdRoundRect(p, c, half, half.y); };
  Fill(cv, bar, [&](Vec2 p) {
    const Color a = along(p.x / w);
    return Mix(Lighten(a, light), Scale(a, dark), Smooth(c.y - half.y, c.y + half.y, p.y));
  });
  Fill(cv, [&](Vec2 p) { return Intersect(bar(p) + std::max(1.0f, h * 0.06f), p.y - c.y); },
       Linear{Vec2(0, c.y - half.y), Vec2(0, c.y), {{0.0f, Color{1, 1, 1, gloss}}, {1.0f, Color{1, 1, 1, 0.1f}}}});
  return cv.ToImage();
}

}  // namespace gb::art
