// The rasteriser's out-of-line parts: colour helpers, canvas compositing, blur, conversion to
// an 8-bit image, the distance functions and polygon helpers.
#include "art/raster.h"

#include <atomic>
#if defined(__linux__)
#include <sched.h>
#endif
#include <numbers>
#include <system_error>
#include <thread>

namespace gb::raster {

namespace {
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float Dot2(Vec2 v) { return glm::dot(v, v); }
}  // namespace

// Rounds outward so that partly covered pixels stay in: c.x = 10.5, r = 3 and pad = 2 give columns
// [5, 16). The box may reach past the canvas; ForEachPixel and ForEachTile clip it.
Box Around(Vec2 c, float r, float pad) {
  const float e = r + pad;
  return Box{static_cast<int>(std::floor(c.x - e)), static_cast<int>(std::floor(c.y - e)),
             static_cast<int>(std::ceil(c.x + e)), static_cast<int>(std::ceil(c.y + e))};
}

Box Around(Vec2 a, Vec2 b, float pad) {
  return Box{static_cast<int>(std::floor(std::min(a.x, b.x) - pad)), static_cast<int>(std::floor(std::min(a.y, b.y) - pad)),
             static_cast<int>(std::ceil(std::max(a.x, b.x) + pad)), static_cast<int>(std::ceil(std::max(a.y, b.y) + pad))};
}

namespace {
// Set while this thread runs a slice or a job. ParallelFor and SideBySide then stay on the current
// thread, so nested calls do not multiply the threads.
thread_local bool tInWorker = false;

// The threads worth starting: the cores this process may run on (fewer than the machine has
// where it is pinned to some), at most 8.
int WorkerThreads() {
  constexpr int kMaxThreads = 8;
  // Worked out once, on the first call; a later change of the process's affinity is not noticed.
  static const int n = [] {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    // Reached on Linux too when the affinity call fails. hardware_concurrency may return 0 for
    // "unknown", hence the floor of 1.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }();
  return std::min(n, kMaxThreads);
}
}  // namespace

void ParallelFor(int begin, int end, long long work, const std::function<void(int, int)>& body) {
  // Below this much work per thread, starting one costs more than it saves.
  constexpr long long kPixelsPerThread = 8 * 1024;
  const long long hw = WorkerThreads();
  // The smallest of three limits wins: cores, work and at least one index per slice. 256 x 256
  // pixels allow 65536 / 8192 = 8 threads, while 100 x 100 allow one and run inline.
  const int threads = tInWorker ? 1 : static_cast<int>(std::min({hw, work / kPixelsPerThread, static_cast<long long>(end - begin)}));
  if (threads <= 1) {
    body(begin, end);
    return;
  }
  const int n = end - begin;
  auto slice = [&](int i) {
    tInWorker = true;
    // Neighbouring slices share the same rounded bound, so they leave no gap or overlap: n = 10
    // over 3 threads gives 0-3, 3-6 and 6-10. The product is taken in long long so that it cannot
    // overflow int.
    body(begin + static_cast<int>(static_cast<long long>(n) * i / threads), begin + static_cast<int>(static_cast<long long>(n) * (i + 1) / threads));
    tInWorker = false;
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(threads - 1));
  int started = 1;
  try {
    // When a start throws, `started` still holds the index that got no thread, which is where the
    // inline loop below picks up.
    for (; started < threads; ++started) pool.emplace_back(slice, started);
  } catch (const std::system_error&) {
    // No thread to be had: the slices that did not get one run here instead.
  }
  slice(0);
  for (int i = started; i < threads; ++i) slice(i);
  // The threads use this call's locals by reference, so they must end before it returns.
  for (auto& t : pool) t.join();
}

void SideBySide(int count, const std::function<void(int)>& job, int spare) {
  const int threads = tInWorker ? 1 : std::min(std::max(WorkerThreads() - std::max(spare, 0), 1), count);
  std::atomic<int> next{0};
  auto work = [&] {
    // Restored rather than cleared, because this may itself run inside a worker, whose flag must
    // stay set afterwards.
    const bool was = tInWorker;
    tInWorker = true;
    // fetch_add hands each index to exactly one thread. Each thread stops at its first index past
    // the end, so a count of 0 runs nothing.
    for (int i; (i = next.fetch_add(1)) < count;) job(i);
    tInWorker = was;
  };
  std::vector<std::thread> pool;
  if (threads > 1) pool.reserve(static_cast<size_t>(threads - 1));
  try {
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the ones that started, and this one, share the jobs.
  }
  work();
  for (auto& t : pool) t.join();
}

// ---- canvas ----

Canvas::Canvas(int width, int height)
    : w_(std::max(width, 0)), h_(std::max(height, 0)), px_(static_cast<size_t>(w_) * h_ * 4, 0.0f) {}

void Canvas::Composite(const Canvas& src, int dx, int dy, float opacity) {
  const int x0 = std::max(0, dx), y0 = std::max(0, dy);
  const int x1 = std::min(w_, dx + src.w_), y1 = std::min(h_, dy + src.h_);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const float* s = src.At(x - dx, y - dy);
      const float sa = s[3] * opacity;
      if (sa <= 0.0f) continue;
      float* d = At(x, y);
      const float k = 1.0f - sa;
      // The source is already premultiplied, so its colour is scaled by opacity alone, not by its
      // alpha again.
      for (int i = 0; i < 3; ++i) d[i] = s[i] * opacity + d[i] * k;
      d[3] = sa + d[3] * k;
    }
}

void Canvas::MirrorX() {
  // With an odd width the middle column is its own mirror and is left alone: for w_ = 5, column 0
  // goes to 4 and 1 to 3.
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_ / 2; ++x) std::copy_n(At(x, y), 4, At(w_ - 1 - x, y));
}

void Canvas::MirrorY() {
  for (int y = 0; y < h_ / 2; ++y) std::copy_n(At(0, y), static_cast<size_t>(w_) * 4, At(0, h_ - 1 - y));
}

Image Canvas::ToImage() const {
  Image img(w_, h_);
  std::uint8_t* out = img.rgba.data();
  const float* in = px_.data();
  const size_t row = static_cast<size_t>(w_) * 4;
  // A pixel counts as a quarter of a unit of work here, so each thread needs 32768 pixels to be
  // worth starting.
  ParallelFor(0, h_, static_cast<long long>(w_) * h_ / 4, [&](int y0, int y1) {
    for (size_t i = static_cast<size_t>(y0) * row; i < static_cast<size_t>(y1) * row; i += 4) {
      const float a = std::min(in[i + 3], 1.0f);
      if (a < 0.5f / 255.0f) continue;  // stays zero
      // Undoes the premultiplication and scales to bytes in one factor: red 0.25 at alpha 0.5
      // gives 0.25 * 510 = 127.5, stored as 128. The cut-off above also keeps this division away
      // from zero.
      const float k = 255.0f / a;
      out[i] = static_cast<std::uint8_t>(std::min(in[i] * k, 255.0f) + 0.5f);
      out[i + 1] = static_cast<std::uint8_t>(std::min(in[i + 1] * k, 255.0f) + 0.5f);
      out[i + 2] = static_cast<std::uint8_t>(std::min(in[i + 2] * k, 255.0f) + 0.5f);
      out[i + 3] = static_cast<std::uint8_t>(a * 255.0f + 0.5f);
    }
  });
  return img;
}

// ---- distance functions ----

float SdCircle(Vec2 p, Vec2 c, float r) { return glm::length(p - c) - r; }

float SdRoundRect(Vec2 p, Vec2 c, Vec2 half, float r) {
  r = std::min(r, std::min(half.x, half.y));
  // q is measured from the centre of the corner's arc. In the sum below, the first term is the
  // distance outside that inner rectangle and the second the depth inside it; one of them is zero.
  const Vec2 q = glm::abs(p - c) - half + Vec2(r);
  return glm::length(glm::max(q, Vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

Ellipse::Ellipse(Vec2 centre, Vec2 radii, float angle)
    : c(centre), rad(glm::max(radii, Vec2(1e-4f))), cs(std::cos(angle)), sn(std::sin(angle)) {}

float Ellipse::operator()(Vec2 p) const {
  const Vec2 d0 = p - c;
  // Turns the point by -angle into the ellipse's own axes.
  const Vec2 d(cs * d0.x + sn * d0.y, -sn * d0.x + cs * d0.y);
  const float k0 = glm::length(d / rad);
  const float k1 = glm::length(d / (rad * rad));
  // At the centre the formula below would be 0 / 0; the depth there is the smaller radius.
  if (k1 < 1e-6f) return -std::min(rad.x, rad.y);
  // The scaled distance k0 divided by its rate of change. For radii (4, 2) and a point 6 along the
  // long axis: k0 = 1.5, k1 = 0.375, result 2.
  return k0 * (k0 - 1.0f) / k1;
}

float SdEllipse(Vec2 p, Vec2 c, Vec2 rad, float angle) { return Ellipse(c, rad, angle)(p); }

float SdCapsule(Vec2 p, Vec2 a, Vec2 b, float r) {
  const Vec2 pa = p - a, ba = b - a;
  const float h = Clamp01(glm::dot(pa, ba) / std::max(glm::dot(ba, ba), 1e-9f));
  return glm::length(pa - ba * h) - r;
}

float SdRing(Vec2 p, Vec2 c, float r, float hw) { return std::abs(glm::length(p - c) - r) - hw; }

float SdArc(Vec2 p, Vec2 c, float r, float a0, float a1, float hw) {
  constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
  const Vec2 d = p - c;
  float ang = std::atan2(d.y, d.x);
  // fmod keeps the sign of its first argument, so a turn is added and reduced again, putting ang
  // in [a0, a0 + kTau). With a0 = 3, an angle of -3 becomes about 3.28.
  ang = a0 + std::fmod(std::fmod(ang - a0, kTau) + kTau, kTau);
  if (ang <= a1) return std::abs(glm::length(d) - r) - hw;
  const Vec2 e0 = c + r * Vec2(std::cos(a0), std::sin(a0));
  const Vec2 e1 = c + r * Vec2(std::cos(a1), std::sin(a1));
  return std::min(glm::length(p - e0), glm::length(p - e1)) - hw;
}

float SdPolygon(Vec2 p, std::span<const Vec2> v) {
  const size_t n = v.size();
  // Too few corners to enclose anything: report a point far outside, so that Fill draws nothing.
  if (n < 3) return 1e9f;
  float d = Dot2(p - v[0]);
  float s = 1.0f;
  for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
    const Vec2 e = v[j] - v[i];
    const Vec2 w = p - v[i];
    const Vec2 b = w - e * Clamp01(glm::dot(w, e) / std::max(glm::dot(e, e), 1e-12f));
    d = std::min(d, Dot2(b));
    // An edge includes one end's height and excludes the other's, so a ray through a shared corner
    // is not counted twice. Each crossing flips the sign, which ends negative inside for either
    // winding.
    const bool c0 = p.y >= v[i].y, c1 = p.y < v[j].y, c2 = e.x * w.y > e.y * w.x;
    if ((c0 && c1 && c2) || (!c0 && !c1 && !c2)) s = -s;
  }
  return s * std::sqrt(d);
}

float SdHeart(Vec2 p, Vec2 c, float height) {
  // Drawn in heart units (y up, point at the origin, 1.104 tall), then scaled back.
  constexpr float kTall = 1.1036f;
  const float s = height / kTall;
  Vec2 q((p.x - c.x) / s, (c.y - p.y) / s + kTall * 0.5f);
  q.x = std::abs(q.x);
  float d;
  if (q.y + q.x > 1.0f) {
    // The upper lobe is a circle at (0.25, 0.75) of radius sqrt(2) / 4, about 0.3536, whose top
    // gives the height 1.1036.
    d = std::sqrt(Dot2(q - Vec2(0.25f, 0.75f))) - std::numbers::sqrt2_v<float> / 4.0f;
  } else {
    // Below the lobe the nearest edge point is either the notch at (0, 1) or the foot on the
    // straight side x = y; being right of that side means outside.
    const float m = std::min(Dot2(q - Vec2(0.0f, 1.0f)), Dot2(q - 0.5f * std::max(q.x + q.y, 0.0f) * Vec2(1.0f)));
    d = std::sqrt(m) * (q.x - q.y > 0.0f ? 1.0f : -1.0f);
  }
  return d * s;
}

// ---- polygons ----

std::vector<Vec2> RegularPolygon(Vec2 c, float r, int n, float angle) {
  std::vector<Vec2> pts;
  for (int i = 0; i < n; ++i) {
    const float a = angle + 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(n);
    pts.push_back(c + r * Vec2(std::cos(a), std::sin(a)));
  }
  return pts;
}

std::vector<Vec2> StarPolygon(Vec2 c, float ro, float ri, int points, float angle) {
  std::vector<Vec2> pts;
  for (int i = 0; i < points * 2; ++i) {
    // Half a tip's spacing per step, so even corners are tips and odd ones inner: 5 points give 10
    // corners 36 degrees apart.
    const float a = angle + std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(points);
    pts.push_back(c + (i % 2 == 0 ? ro : ri) * Vec2(std::cos(a), std::sin(a)));
  }
  return pts;
}

std::vector<Vec2> InsetConvex(std::span<const Vec2> pts, float d) {
  const size_t n = pts.size();
  if (n < 3) return {pts.begin(), pts.end()};
  float area = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    const Vec2 a = pts[i], b = pts[(i + 1) % n];
    area += a.x * b.y - b.x * a.y;
  }
  const float side = area > 0.0f ? 1.0f : -1.0f;  // picks the inward normal for either winding
  // Each edge moved inward; the new corner is where neighbouring moved edges meet.
  std::vector<Vec2> origin(n), dir(n);
  for (size_t i = 0; i < n; ++i) {
    // Neighbouring corners must differ, as a zero-length edge has no direction.
    const Vec2 e = glm::normalize(pts[(i + 1) % n] - pts[i]);
    const Vec2 inward = side * Vec2(-e.y, e.x);
    origin[i] = pts[i] + inward * d;
    dir[i] = e;
  }
  std::vector<Vec2> out(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t prev = (i + n - 1) % n;
    const Vec2 p = origin[prev], r = dir[prev], q = origin[i], s = dir[i];
    const float den = r.x * s.y - r.y * s.x;
    // Neighbouring edges on one line never cross at a single point, so the corner just moves
    // inward with its edge.
    if (std::abs(den) < 1e-9f) {
      out[i] = q;
      continue;
    }
    // Distance along the previous moved edge to the crossing. For the square (0,0), (10,0),
    // (10,10), (0,10) and d = 2, corner 0 has p = (2,10), r = (0,-1) and t = 8, giving (2,2).
    const float t = ((q.x - p.x) * s.y - (q.y - p.y) * s.x) / den;
    out[i] = p + r * t;
  }
  return out;
}

float SdRoundPolygon(Vec2 p, std::span<const Vec2> insetPts, float r) { return SdPolygon(p, insetPts) - r; }

Hexagon Hexagon::Inset(float d) const {
  // Outward normal of the slanted side from the top corner (0, H) to the side corner (W, Y).
  const Vec2 n = glm::normalize(Vec2(halfH - sideY, halfW));
  const float k = n.y * halfH - d;  // the moved slanted side: n . q = k
  const float w = halfW - d;
  return Hexagon{c, w, k / n.y, (k - n.x * w) / n.y};
}

float Hexagon::operator()(Vec2 p) const {
  // Symmetry folds the point into one quadrant, where only the slanted side and the upper half of
  // the vertical side remain to be measured.
  const Vec2 q = glm::abs(p - c);
  const Vec2 a(0.0f, halfH), b(halfW, sideY), e(halfW, 0.0f);
  auto seg = [&q](Vec2 s0, Vec2 s1) {
    const Vec2 pa = q - s0, ba = s1 - s0;
    const float h = Clamp01(glm::dot(pa, ba) / std::max(glm::dot(ba, ba), 1e-12f));
    return Dot2(pa - ba * h);
  };
  const float d = std::sqrt(std::min(seg(a, b), seg(b, e)));
  const Vec2 ab = b - a, aq = q - a;
  const bool inside = q.x <= halfW && ab.x * aq.y - ab.y * aq.x <= 0.0f;
  return inside ? -d : d;
}

// ---- paints ----

Color Sample(std::span<const Stop> stops, float t) {
  if (stops.empty()) return kWhite;
  if (t <= stops.front().t) return stops.front().c;
  if (t >= stops.back().t) return stops.back().c;
  for (size_t i = 1; i < stops.size(); ++i)
    if (t <= stops[i].t) {
      const float span = stops[i].t - stops[i - 1].t;
      // Two stops at the same position make a hard edge: t exactly there takes the earlier stop's
      // colour, and anything above it starts from the later one.
      return Mix(stops[i - 1].c, stops[i].c, span > 0.0f ? (t - stops[i - 1].t) / span : 1.0f);
    }
  return stops.back().c;
}

std::vector<Color> Bake(std::span<const Stop> stops, int n) {
  std::vector<Color> out(static_cast<size_t>(std::max(n, 1)));
  // Sampling mid-interval matches Lookup, which truncates t * n: with n = 4, entry 0 is taken at
  // 0.125 and serves [0, 0.25).
  for (size_t i = 0; i < out.size(); ++i) out[i] = Sample(stops, (static_cast<float>(i) + 0.5f) / static_cast<float>(out.size()));
  return out;
}

}  // namespace gb::raster
