// A tiny anti-aliased rasteriser for the game's generated art: signed-distance shapes with a
// one-pixel soft edge, gradient paints, distance-based glows and source-over compositing on
// a float canvas. Pure CPU, no SDL or GL.
//
// Conventions: pixel (x, y) is sampled at its centre (x + 0.5, y + 0.5); y grows downward
// like the image rows. A distance function returns the signed distance in pixels from a
// point to a shape's edge, negative inside. Shapes compose with Union / Cut / Intersect.
// A paint maps a point to a straight-alpha Color. Fill, Glow and Shade are templates so the
// per-pixel calls inline; everything else lives in raster.cpp.
//
// Ownership and timing: a Canvas owns its pixels; nothing here keeps global state. Large
// fills are split by rows over a few short-lived worker threads and return only when every
// row is done, so callers see ordinary synchronous calls; the distance and paint functions
// they are given must therefore be safe to call from several threads at once (read-only
// captures). Results do not depend on the split: every pixel is computed on its own.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <vector>

#include "platform/types.h"

namespace gb::raster {

// ---- colour helpers ----

// Linear blend of two colours, alpha included; t is clamped to [0, 1].
inline Color Mix(Color a, Color b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
// Multiplies the colour channels by `k` (darker below 1), keeping alpha; clamped to [0, 1].
inline Color Scale(Color c, float k) {
  return Color{std::clamp(c.r * k, 0.0f, 1.0f), std::clamp(c.g * k, 0.0f, 1.0f), std::clamp(c.b * k, 0.0f, 1.0f), c.a};
}
// The colour blended toward white by `t`.
inline Color Lighten(Color c, float t) { return Mix(c, Color{1, 1, 1, c.a}, t); }
// Hermite step of x between edges e0 and e1 (0 below e0, 1 above e1).
inline float Smooth(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}
// Straight-alpha `src` laid over straight-alpha `dst` (for stacking layers inside a shader).
inline Color OverColor(Color dst, Color src) {
  if (src.a >= 1.0f || dst.a <= 0.0f) return src;
  if (src.a <= 0.0f) return dst;
  const float kd = dst.a * (1.0f - src.a);
  const float a = src.a + kd;
  const float inv = 1.0f / a;
  return Color{(src.r * src.a + dst.r * kd) * inv, (src.g * src.a + dst.g * kd) * inv, (src.b * src.a + dst.b * kd) * inv, a};
}

// ---- canvas ----

// Pixel rectangle [x0, x1) x [y0, y1) that limits where a fill is evaluated.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// The square box around a disc of radius r at c, grown by `pad` pixels.
Box Around(Vec2 c, float r, float pad = 2.0f);
// The box spanning two corners, grown by `pad` pixels.
Box Around(Vec2 a, Vec2 b, float pad);

// A float RGBA canvas holding premultiplied colour; starts fully transparent.
class Canvas {
 public:
  Canvas(int width, int height);
  int width() const { return w_; }
  int height() const { return h_; }
  Box Full() const { return Box{0, 0, w_, h_}; }
  // Draws colour `c` (straight alpha) over pixel (x, y) with the given coverage in [0, 1].
  void Over(int x, int y, Color c, float coverage) {
    const float a = c.a * coverage;
    if (a <= 0.0f) return;
    float* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
    if (a >= 1.0f) {
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 1.0f;
      return;
    }
    const float k = 1.0f - a;
    p[0] = c.r * a + p[0] * k;
    p[1] = c.g * a + p[1] * k;
    p[2] = c.b * a + p[2] * k;
    p[3] = a + p[3] * k;
  }
  // Premultiplied channels of pixel (x, y); no bounds check.
  float* At(int x, int y) { return &px_[(static_cast<size_t>(y) * w_ + x) * 4]; }
  const float* At(int x, int y) const { return &px_[(static_cast<size_t>(y) * w_ + x) * 4]; }
  // Draws `src` over this canvas with its top-left corner at (dx, dy), scaled by `opacity`.
  void Composite(const Canvas& src, int dx = 0, int dy = 0, float opacity = 1.0f);
  // Copies the left half onto the right half, mirrored (for pictures symmetric left-right,
  // drawn only on their left half, columns [0, (width + 1) / 2)).
  void MirrorX();
  // Copies the top half onto the bottom half, mirrored.
  void MirrorY();
  // The left half, or the top-left quarter, of the canvas: where to draw before mirroring.
  Box LeftHalf() const { return Box{0, 0, (w_ + 1) / 2, h_}; }
  Box TopLeftQuarter() const { return Box{0, 0, (w_ + 1) / 2, (h_ + 1) / 2}; }
  // Straight-alpha 8-bit image, rounded; fully transparent pixels come out as zero.
  Image ToImage() const;

 private:
  int w_, h_;
  std::vector<float> px_;
};

// ---- distance functions (pixels, negative inside) ----

float SdCircle(Vec2 p, Vec2 c, float r);
// Rounded rectangle centred at c with half extents `half` and corner radius r.
float SdRoundRect(Vec2 p, Vec2 c, Vec2 half, float r);
// Ellipse (approximate distance, good near the edge) centred at c with radii `rad`,
// rotated by `angle` radians.
float SdEllipse(Vec2 p, Vec2 c, Vec2 rad, float angle = 0.0f);
// The same ellipse with its rotation worked out once, for per-pixel use.
struct Ellipse {
  Vec2 c, rad;
  float cs = 1, sn = 0;
  Ellipse(Vec2 centre, Vec2 radii, float angle = 0.0f);
  float operator()(Vec2 p) const;
};
// Capsule: the segment a-b thickened by r, with round ends.
float SdCapsule(Vec2 p, Vec2 a, Vec2 b, float r);
// Ring: the circle of radius r at c stroked with half width hw.
float SdRing(Vec2 p, Vec2 c, float r, float hw);
// Arc: part of a ring from angle a0 to a1 (radians, y down so angles run clockwise on
// screen, a1 > a0), half width hw, round caps.
float SdArc(Vec2 p, Vec2 c, float r, float a0, float a1, float hw);
// Exact distance to a closed polygon (convex or not).
float SdPolygon(Vec2 p, std::span<const Vec2> pts);
// Heart of the given height, the point at the bottom, centred on c.
float SdHeart(Vec2 p, Vec2 c, float height);

inline float Union(float a, float b) { return std::min(a, b); }
inline float Cut(float a, float b) { return std::max(a, -b); }
inline float Intersect(float a, float b) { return std::max(a, b); }

// ---- polygons ----

// Regular polygon with n corners on a circle of radius r, the first corner at `angle`.
std::vector<Vec2> RegularPolygon(Vec2 c, float r, int n, float angle);
// Star with `points` tips at radius ro and inner corners at ri, the first tip at `angle`.
std::vector<Vec2> StarPolygon(Vec2 c, float ro, float ri, int points, float angle);
// Convex polygon moved inward by d on every side (outward for d < 0); corners kept sharp.
std::vector<Vec2> InsetConvex(std::span<const Vec2> pts, float d);
// Convex polygon with corners rounded by radius r, given as its outline already moved
// inward by r (InsetConvex(outline, r)); the result keeps the original sides.
float SdRoundPolygon(Vec2 p, std::span<const Vec2> insetPts, float r);

// ---- paints ----

// A colour ramp: stops with increasing positions in [0, 1].
struct Stop {
  float t;
  Color c;
};
Color Sample(std::span<const Stop> stops, float t);
// The ramp sampled at n evenly spaced points (entry i at t = (i + 0.5) / n), for lookups.
std::vector<Color> Bake(std::span<const Stop> stops, int n);
// Entry of a baked ramp for t in [0, 1] (clamped).
inline Color Lookup(const std::vector<Color>& baked, float t) {
  const int n = static_cast<int>(baked.size());
  const int i = std::clamp(static_cast<int>(t * static_cast<float>(n)), 0, n - 1);
  return baked[static_cast<size_t>(i)];
}

struct Solid {
  Color c;
  Color operator()(Vec2) const { return c; }
};
// Colour along the line from a (t = 0) to b (t = 1).
struct Linear {
  Vec2 a, b;
  std::vector<Stop> stops;
  Color operator()(Vec2 p) const {
    const Vec2 d = b - a;
    const float t = glm::dot(p - a, d) / std::max(glm::dot(d, d), 1e-6f);
    return Sample(stops, t);
  }
};
// Colour by distance from c: t = 0 at the centre, 1 at radius r.
struct Radial {
  Vec2 c;
  float r;
  std::vector<Stop> stops;
  Color operator()(Vec2 p) const { return Sample(stops, glm::length(p - c) / std::max(r, 1e-6f)); }
};

// ---- drawing ----

// Coverage of a pixel whose centre lies at signed distance d: a one-pixel soft edge.
inline float Coverage(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

// Runs body(a, b) over slices of [begin, end). A big job (`work` counts its pixels) is shared
// among a few worker threads, one slice each; a small one, or one started from inside a
// worker, runs inline. Returns when every slice is done. body must only write what its own
// slice owns.
void ParallelFor(int begin, int end, long long work, const std::function<void(int, int)>& body);

// Runs job(0) ... job(count - 1), each once, on a few worker threads that each take the next
// index not yet taken (so many small jobs of uneven cost keep every thread busy), and on the
// calling thread where no thread can be had. Inside a job ParallelFor runs inline: the jobs
// themselves are what runs side by side. Returns when every job is done. Each job must only
// write what its own index owns. `spare`: cores left to the process's other work (a worker
// beside a busy main thread), as long as one thread is left.
void SideBySide(int count, const std::function<void(int)>& job, int spare = 0);

// Clips `box` to the canvas; false when nothing of it is left.
inline bool ClipToCanvas(const Canvas& cv, Box& box) {
  box.x0 = std::max(box.x0, 0);
  box.y0 = std::max(box.y0, 0);
  box.x1 = std::min(box.x1, cv.width());
  box.y1 = std::min(box.y1, cv.height());
  return box.x1 > box.x0 && box.y1 > box.y0;
}

// Calls fn(x, y, centre) for every pixel of `box` clipped to the canvas. fn must only touch
// its own pixel: big boxes are split by rows over threads.
template <class PixelFn>
void ForEachPixel(const Canvas& cv, Box box, const PixelFn& fn) {
  if (!ClipToCanvas(cv, box)) return;
  const long long pixels = static_cast<long long>(box.x1 - box.x0) * (box.y1 - box.y0);
  ParallelFor(box.y0, box.y1, pixels, [&](int ya, int yb) {
    for (int y = ya; y < yb; ++y)
      for (int x = box.x0; x < box.x1; ++x) fn(x, y, Vec2(x + 0.5f, y + 0.5f));
  });
}

// Calls fn(tile) for square tiles of kTile pixels covering `box` clipped to the canvas, split
// by rows of tiles over threads like ForEachPixel. Lets a fill skip tiles whose centre is
// far from a shape's edge.
constexpr int kTile = 8;
template <class TileFn>
void ForEachTile(const Canvas& cv, Box box, const TileFn& fn) {
  if (!ClipToCanvas(cv, box)) return;
  const int rows = (box.y1 - box.y0 + kTile - 1) / kTile;
  const long long pixels = static_cast<long long>(box.x1 - box.x0) * (box.y1 - box.y0);
  ParallelFor(0, rows, pixels, [&](int ra, int rb) {
    for (int r = ra; r < rb; ++r) {
      const int y0 = box.y0 + r * kTile, y1 = std::min(y0 + kTile, box.y1);
      for (int x0 = box.x0; x0 < box.x1; x0 += kTile) fn(Box{x0, y0, std::min(x0 + kTile, box.x1), y1});
    }
  });
}

// Centre of a tile and the distance from it to the tile's farthest pixel centre.
inline Vec2 TileCentre(const Box& t) { return Vec2(static_cast<float>(t.x0 + t.x1), static_cast<float>(t.y0 + t.y1)) * 0.5f; }
inline float TileReach(const Box& t) {
  return 0.5f * std::sqrt(static_cast<float>((t.x1 - t.x0 - 1) * (t.x1 - t.x0 - 1) + (t.y1 - t.y0 - 1) * (t.y1 - t.y0 - 1)));
}

// Fills the shape `sd` with `paint` inside `box`, scaled by `opacity`. Tiles whose centre is
// farther than the tile's reach from the edge are skipped or filled whole, so `sd` must not
// overstate the distance by more than a pixel (exact distances, their min/max combinations
// and the ellipse approximation are fine).
template <class SdFn, class PaintFn>
void Fill(Canvas& cv, const SdFn& sd, const PaintFn& paint, Box box, float opacity = 1.0f) {
  ForEachTile(cv, box, [&](const Box& t) {
    const float margin = TileReach(t) + 1.0f;
    const float dc = sd(TileCentre(t));
    if (dc > margin) return;
    const bool whole = dc < -margin - 1.0f;  // a little more slack for approximate interiors
    for (int y = t.y0; y < t.y1; ++y)
      for (int x = t.x0; x < t.x1; ++x) {
        const Vec2 p(x + 0.5f, y + 0.5f);
        const float cov = whole ? 1.0f : Coverage(sd(p));
        if (cov > 0.0f) cv.Over(x, y, paint(p), cov * opacity);
      }
  });
}
template <class SdFn, class PaintFn>
void Fill(Canvas& cv, const SdFn& sd, const PaintFn& paint) {
  Fill(cv, sd, paint, cv.Full());
}

// A soft halo of colour c around the shape: full strength at the edge, fading to nothing
// `radius` pixels out. Inside the shape it is `inside` times c's alpha (0 for a halo only).
// Same rule for `sd` as Fill.
template <class SdFn>
void Glow(Canvas& cv, const SdFn& sd, Color c, float radius, Box box, float inside = 1.0f) {
  const float inv = 1.0f / std::max(radius, 1e-3f);
  ForEachTile(cv, box, [&](const Box& t) {
    const float margin = TileReach(t) + 1.0f;
    const float dc = sd(TileCentre(t));
    if (dc > radius + margin) return;
    if (dc < -margin && inside <= 0.0f) return;
    for (int y = t.y0; y < t.y1; ++y)
      for (int x = t.x0; x < t.x1; ++x) {
        const float d = sd(Vec2(x + 0.5f, y + 0.5f));
        float k;
        if (d <= 0.0f) {
          k = inside;
        } else {
          const float u = 1.0f - std::min(d * inv, 1.0f);
          k = u * u * (0.35f + 0.65f * u);
        }
        if (k > 0.0f) cv.Over(x, y, c, k);
      }
  });
}

// A shape over its own halo: the Glow of `glow` out to `radius`, then the shape filled with
// `paint`, both within `box`.
template <class SdFn, class PaintFn>
void GlowFill(Canvas& cv, const SdFn& sd, Color glow, float radius, const PaintFn& paint, Box box, float inside = 1.0f) {
  Glow(cv, sd, glow, radius, box, inside);
  Fill(cv, sd, paint, box);
}

// Colour c with its alpha multiplied by k.
inline Color Fade(Color c, float k) {
  c.a *= k;
  return c;
}
// Halo strength at distance d outside a shape: 1 at the edge, easing to 0 at `radius`.
inline float GlowFalloff(float d, float radius) {
  if (d <= 0.0f) return 1.0f;
  const float t = 1.0f - std::min(d / std::max(radius, 1e-3f), 1.0f);
  return t * t * (0.35f + 0.65f * t);
}

// Runs `shade(p)` for every pixel of `box` and draws the straight-alpha colour it returns
// over the canvas. For pictures built from several layers in one pass.
template <class ShadeFn>
void Shade(Canvas& cv, const ShadeFn& shade, Box box) {
  ForEachPixel(cv, box, [&](int x, int y, Vec2 p) {
    const Color c = shade(p);
    if (c.a > 0.0f) cv.Over(x, y, c, 1.0f);
  });
}

// A hexagon symmetric about both axes through c: top and bottom corners at +-halfH, the
// four side corners at (+-halfW, +-sideY). Cheap exact distance (pixels, negative inside).
struct Hexagon {
  Vec2 c;
  float halfW, halfH, sideY;
  // The regular-looking pointy-top shape: side corners at a quarter of the height.
  static Hexagon PointyTop(Vec2 c, float halfW, float halfH) { return Hexagon{c, halfW, halfH, halfH * 0.5f}; }
  // The same hexagon with every side moved inward by d (outward for d < 0).
  Hexagon Inset(float d) const;
  float operator()(Vec2 p) const;
  // Distance for the same shape turned a quarter (flat top and bottom).
  float FlatTop(Vec2 p) const { return (*this)(c + Vec2(p.y - c.y, p.x - c.x)); }
};

// ---- deterministic noise ----

// Small fixed-seed source for sparkles and scatter: the same seed gives the same numbers on
// every platform (mt19937 is exactly specified; the conversion to float is ours).
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : engine_(seed) {}
  // Uniform in [a, b).
  float Range(float a, float b) { return a + (b - a) * static_cast<float>(engine_() >> 8) * (1.0f / 16777216.0f); }

 private:
  std::mt19937 engine_;
};

}  // namespace gb::raster
