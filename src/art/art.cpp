// The game's pictures, drawn with the small rasteriser: one style throughout (glossy candy
// bubbles, a cyan neon board on a navy night sky, rounded violet-navy UI with white glyphs).
#include "art/art.h"

#include <algorithm>
#include <array>
#include <numbers>
#include <string>

#include "platform/log.h"
#include "art/art_kit.h"
#include "art/raster.h"

namespace gb::art {

using namespace gb::raster;

namespace {

// Paints the game's sprites and backdrops from distance functions, which are negative inside a
// shape and positive outside it. A picture is built by layering Fill, Glow and Shade calls on a
// Canvas and converting it to an Image; later layers cover earlier ones, so the order of calls is
// the picture's depth. Lengths are fractions of the image size, with pixel minimums where thin
// lines would vanish. Y grows downward, so an angle of -kPi / 2 points up. Scatter comes from
// noise with fixed seeds, drawn before any parallel work starts. MakeSideBySide runs several such
// makers at once.
constexpr float kPi = std::numbers::pi_v<float>;

// The style's shared colours.
constexpr Color kNeon = Color::Rgb255(112, 214, 255);
constexpr Color kNeonDeep = Color::Rgb255(46, 98, 214);
constexpr Color kLavender = Color::Rgb255(176, 184, 255);
constexpr Color kHeartRed = Color::Rgb255(255, 64, 104);

// Falls back to colour 0 and logs it, which keeps the table index in BubbleBaseColor in range.
// Callers store the result over their own argument, so the later lookups see a valid colour and
// the message is not repeated.
int CheckColor(int color) {
  if (color >= 0 && color < kBubbleColors) return color;
  LogLine("art: bubble colour " + std::to_string(color) + " does not exist, using colour 0");
  return 0;
}

// A bubble's frame of reference inside a size x size image.
struct BubbleGeom {
  Vec2 c;
  float r;
  explicit BubbleGeom(int size) {
    const float s = static_cast<float>(size);
    c = Vec2(s * 0.5f);
    // Leaves at least one pixel around the circle for its soft edge: at size 100 the margin is 1.5
    // and r is 48.5, at size 40 the minimum of 1 applies and r is 19.
    r = s * 0.5f - std::max(1.0f, s * 0.015f);
  }
};

// The symbol of one bubble colour as a distance function.
class Symbol {
 public:
  // Works out the corner points once, because operator() runs for many pixels. The triangle and
  // the diamond are first shrunk by round_ and their distance is later grown by the same amount,
  // which rounds the corners while the straight sides stay where they were.
  Symbol(int color, Vec2 c, float r) : kind_(color), c_(c), r_(r) {
    switch (kind_) {
      case 1:  // star
        round_ = r * 0.035f;
        // A star is not convex, so InsetConvex does not suit it; its radii are reduced instead.
        // The outer one becomes 0.435 r, and taking round_ off the distance brings the tips back
        // to about 0.47 r.
        pts_ = StarPolygon(c + Vec2(0, r * 0.03f), r * 0.47f - round_, r * 0.215f - round_ * 0.5f, 5, -kPi / 2);
        break;
      case 2: {  // triangle, point up, centred on its area
        round_ = r * 0.08f;
        // A point-up triangle reaches 0.47 r above its centre but only 0.235 r below it. Moving it
        // down by 0.07 r makes that 0.40 and 0.305 before the corners are rounded, so it looks
        // less top-heavy in the bubble.
        const auto tri = RegularPolygon(c + Vec2(0, r * 0.07f), r * 0.47f, 3, -kPi / 2);
        pts_ = InsetConvex(tri, round_);
        break;
      }
      case 3: {  // diamond
        round_ = r * 0.07f;
        const std::vector<Vec2> dia = {c + Vec2(0, -r * 0.46f), c + Vec2(r * 0.36f, 0), c + Vec2(0, r * 0.46f),
                                       c + Vec2(-r * 0.36f, 0)};
        pts_ = InsetConvex(dia, round_);
        break;
      }
      default:
        break;
    }
  }
  // Gives the signed distance in pixels. The default case is the ring, so colour 5 needs no entry
  // of its own, and a colour added later would also show a ring until it gets a case here.
  float operator()(Vec2 p) const {
    switch (kind_) {
      case 0:
        return SdHeart(p, c_ + Vec2(0, r_ * 0.02f), r_ * 0.72f);
      case 1:
        return SdPolygon(p, pts_) - round_;
      case 2:
      case 3:
        return SdRoundPolygon(p, pts_, round_);
      case 4:
        return SdRoundRect(p, c_, Vec2(r_ * 0.3f), r_ * 0.09f);
      default:
        return SdRing(p, c_, r_ * 0.28f, r_ * 0.095f);
    }
  }

 private:
  int kind_;
  Vec2 c_;
  float r_;
  float round_ = 0;
  std::vector<Vec2> pts_;
};

// Glossy sphere shading of a bubble's body, lit from the upper left.
class SphereShade {
 public:
  // rim_ is computed from deep_, so deep_ has to stay declared before rim_ in the class: members
  // are initialised in the order of their declaration, not in the order of this list.
  SphereShade(Vec2 c, float r, Color base)
      : c_(c),
        invR_(1.0f / r),
        base_(base),
        deep_(Scale(Mix(base, Color::Rgb255(40, 10, 90), 0.25f), 0.42f)),
        lit_(Lighten(base, 0.28f)),
        bounce_(Lighten(base, 0.35f)),
        rim_(Scale(deep_, 0.8f)) {}
  // Treats the disc as a sphere seen from the front: u is the offset from the centre in radii and
  // nz the height of the surface there. The dot product of that normal with the light picks a
  // blend from deep_ over base_ to lit_. At the centre it is about 0.75, just where the plain base
  // colour is reached and the lighter blend begins.
  Color operator()(Vec2 p) const {
    static const Vec3 kLight = glm::normalize(Vec3(-0.45f, -0.65f, 0.9f));
    static const Vec2 kBounce = glm::normalize(Vec2(0.35f, 1.0f));
    const Vec2 u = (p - c_) * invR_;
    // Pixels on the soft edge can lie slightly outside the circle; the clamp treats them as rim,
    // so that the height becomes 0 there.
    const float d = std::min(glm::length(u), 1.0f);
    const float nz = std::sqrt(std::max(0.0f, 1.0f - d * d));
    const float diff = std::max(u.x * kLight.x + u.y * kLight.y + nz * kLight.z, 0.0f);
    Color col = Mix(deep_, base_, Smooth(0.0f, 0.75f, diff));
    col = Mix(col, lit_, Smooth(0.75f, 1.0f, diff));
    // Light bounced up from below: a soft lighter crescent inside the lower rim.
    if (d > 0.5f) {
      const float along = glm::dot(u, kBounce) / d;
      const float bounce = Smooth(0.5f, 0.86f, d) * (1.0f - Smooth(0.86f, 0.98f, d)) * Smooth(0.2f, 1.0f, along);
      col = Mix(col, bounce_, bounce * 0.55f);
      // Darker rim.
      col = Mix(col, rim_, Smooth(0.9f, 1.0f, d) * 0.7f);
    }
    // Mixing must not leave any transparency behind: the fill's coverage shapes the edge, and
    // callers that want a fading sphere, as the droplets in BubblePop do, set their own alpha on
    // the result.
    col.a = 1.0f;
    return col;
  }

 private:
  Vec2 c_;
  float invR_;
  Color base_, deep_, lit_, bounce_, rim_;
};

// Layers a whole bubble: body, symbol shadow, symbol, gloss, glint and rim light. The gloss comes
// after the symbol on purpose, so that the symbol seems to lie under the shell. The boxes only
// limit which pixels are visited; a larger shape needs a larger box or it is cut off.
void DrawBubble(Canvas& cv, int color, Vec2 c, float r) {
  const Color base = BubbleBaseColor(color);
  const Box box = Around(c, r, 2);
  Fill(cv, [&](Vec2 p) { return SdCircle(p, c, r); }, SphereShade(c, r, base), box);
  const Symbol sym(color, c, r);
  const Box symBox = Around(c, r * 0.62f, 2);
  // Embossed: a soft dark drop below, then the white face with a faint tint at the bottom.
  const Vec2 drop(0, r * 0.06f);
  // Evaluating the symbol at p - drop moves it down by drop, which saves building a second Symbol
  // for the shadow.
  Glow(cv, [&](Vec2 p) { return sym(p - drop); }, Scale(base, 0.38f).WithAlpha(0.5f), r * 0.07f, symBox);
  const Linear face{c - Vec2(0, r * 0.5f), c + Vec2(0, r * 0.5f),
                    {{0.0f, kWhite}, {0.55f, Color{1, 1, 1, 0.97f}}, {1.0f, Lighten(base, 0.7f).WithAlpha(0.95f)}}};
  Fill(cv, sym, face, symBox);
  // Gloss: a broad soft highlight at the upper left and a small bright glint.
  const Vec2 hc = c + Vec2(-r * 0.3f, -r * 0.52f);
  const Ellipse glossShape(hc, Vec2(r * 0.42f, r * 0.24f), -0.5f);
  const Linear gloss{hc - Vec2(0, r * 0.26f), hc + Vec2(0, r * 0.26f),
                     {{0.0f, Color{1, 1, 1, 0.85f}}, {0.6f, Color{1, 1, 1, 0.25f}}, {1.0f, Color{1, 1, 1, 0.0f}}}};
  Fill(cv, glossShape, gloss, Around(hc, r * 0.45f, 2));
  const Vec2 gc = c + Vec2(r * 0.52f, -r * 0.5f);
  Glow(cv, [&](Vec2 p) { return SdCircle(p, gc, r * 0.06f); }, Color{1, 1, 1, 0.85f}, r * 0.1f, Around(gc, r * 0.17f, 2));
  // A thin bright edge along the top of the rim for the candy shell.
  const float edgeR = r - std::max(1.0f, r * 0.035f), edgeW = std::max(0.6f, r * 0.02f);
  // The light has no strength up to 0.2 r above the centre and its full 0.35 from 0.9 r upwards.
  // Nothing would show in the lower half, so the box ends at the centre's row.
  Fill(cv, [&](Vec2 p) { return SdRing(p, c, edgeR, edgeW); },
       [&](Vec2 p) { return Color{1, 1, 1, 0.35f * Smooth(-0.2f, -0.9f, (p.y - c.y) / r)}; },
       Box{box.x0, box.y0, box.x1, static_cast<int>(c.y)});
}

// A white glyph plus its faint shadow, drawn from a distance function in unit coordinates.
// The distance is worked out once per pixel and used for both the glyph and its shadow.
template <class GlyphFn>
Image Glyph(int size, const GlyphFn& glyph) {
  // The glyph function works in a unit square. Points are divided by s on the way in and distances
  // multiplied by s on the way out, so that everything after the call is in pixels.
  const float s = static_cast<float>(size);
  const int drop = std::max(1, static_cast<int>(std::lround(s * 0.025f)));
  // Beyond `far` neither the glyph nor its blurred shadow can colour a pixel, which makes it the
  // right starting value for tiles that are skipped.
  const float blur = s * 0.045f, far = blur + 2.0f;
  std::vector<float> dist(static_cast<size_t>(size) * size, far);
  Canvas cv(size, size);
  // Glyph pixels are costly, so they count extra when deciding whether to share the work.
  ParallelFor(0, (size + kTile - 1) / kTile, static_cast<long long>(size) * size * 6, [&](int ra, int rb) {
    for (int r = ra; r < rb; ++r)
      for (int x0 = 0; x0 < size; x0 += kTile) {
        const Box t{x0, r * kTile, std::min(x0 + kTile, size), std::min(r * kTile + kTile, size)};
        // A true distance changes by at most one pixel per pixel moved, so a tile whose centre is
        // further away than far plus its own reach holds nothing to draw. This needs glyph
        // functions that do not overstate the distance, or parts of an icon would vanish in whole
        // tiles.
        const float margin = TileReach(t) + 1.0f;
        const float dc = glyph(TileCentre(t) / s) * s;
        if (dc > far + margin) continue;  // leaves `far`: no glyph, no shadow
        // Each tile writes only its own elements of dist, so the threads need no lock. Colouring
        // waits until all tiles are done, because a shadow reads rows that may belong to another
        // tile.
        for (int y = t.y0; y < t.y1; ++y)
          for (int x = t.x0; x < t.x1; ++x) dist[static_cast<size_t>(y) * size + x] = glyph(Vec2(x + 0.5f, y + 0.5f) / s) * s;
      }
  });
  const Color shadow{0.02f, 0.02f, 0.1f, 0.3f};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float d = dist[static_cast<size_t>(y) * size + x];
      // The shadow reuses the distance found `drop` rows higher: at size 200 drop is 5, so row 50
      // looks at row 45, and rows 0 to 4 have no shadow. The added s * 0.01 makes the shadow
      // slightly slimmer than the glyph.
      const float ds = y >= drop ? dist[static_cast<size_t>(y - drop) * size + x] + s * 0.01f : far;
      Color c = Fade(shadow, ds < far ? GlowFalloff(ds, blur) : 0.0f);
      c = OverColor(c, Fade(kWhite, Coverage(d)));
      if (c.a > 0.0f) cv.Over(x, y, c, 1.0f);
    }
  return cv.ToImage();
}

// The curve starts at a and ends at d; b and c only pull it towards them. It never leaves the box
// around the four points, which SdCurve relies on.
Vec2 Bezier(Vec2 a, Vec2 b, Vec2 c, Vec2 d, float t) {
  const float u = 1 - t;
  return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

// Distance to a cubic curve stroked with half width hw (sampled as a chain of capsules).
float SdCurve(Vec2 p, Vec2 a, Vec2 b, Vec2 c, Vec2 d, float hw) {
  // The curve lies inside its control points' box: far from the box, that distance will do.
  const Vec2 lo = glm::min(glm::min(a, b), glm::min(c, d)), hi = glm::max(glm::max(a, b), glm::max(c, d));
  // Distance to the box less the stroke's half width. It can be smaller than the distance to the
  // stroke but not larger, so Glyph's tile test still holds when it is returned early.
  const float boxD = glm::length(glm::max(glm::max(lo - p, p - hi), Vec2(0.0f))) - hw;
  if (boxD > 0.02f) return boxD;
  float best = 1e9f;
  Vec2 prev = a;
  // Ten straight pieces stand in for the curve. Their round ends overlap at the joints, so the
  // stroke shows no gaps where the direction changes.
  constexpr int kSteps = 10;
  for (int i = 1; i <= kSteps; ++i) {
    const Vec2 cur = Bezier(a, b, c, d, static_cast<float>(i) / kSteps);
    best = std::min(best, SdCapsule(p, prev, cur, hw));
    prev = cur;
  }
  return best;
}

// Triangle arrow head with its tip at `tip` pointing along `dir`.
std::vector<Vec2> HeadPolygon(Vec2 tip, Vec2 dir, float length, float halfWidth) {
  // The direction may have any length except zero, which cannot be normalised. The returned
  // corners are the tip and then the two ends of the base.
  dir = glm::normalize(dir);
  const Vec2 n(-dir.y, dir.x);
  const Vec2 base = tip - dir * length;
  return {tip, base + n * halfWidth, base - n * halfWidth};
}

// The point lists are static because this runs for many pixels. Glyph may call it from several
// threads at once, and C++ guarantees that a local static is built only once even then.
float SdSpeaker(Vec2 q) {
  static const std::vector<Vec2> cone = {{0.13f, 0.38f}, {0.3f, 0.38f}, {0.5f, 0.2f}, {0.5f, 0.8f}, {0.3f, 0.62f}, {0.13f, 0.62f}};
  static const std::vector<Vec2> coneIn = InsetConvex(cone, 0.03f);
  return SdRoundPolygon(q, coneIn, 0.03f);
}

// Distance to an icon in a unit square, negative where it is white. Each icon combines simple
// shapes: Union joins them and Cut removes one from another. Static shapes inside are built once
// and kept, so they may depend only on constants, never on q.
float SdIcon(Icon icon, Vec2 q) {
  const Vec2 c(0.5f);
  switch (icon) {
    case Icon::Settings: {
      const Vec2 d = q - c;
      const float a = std::atan2(d.y, d.x);
      const float sector = 2 * kPi / 8;
      // Folds eight teeth into one: the angle is rounded to the nearest multiple of 45 degrees and
      // the point is turned back by that much. A point at 50 degrees is tested as if it stood at
      // 5, against the single tooth on the right.
      const float ar = std::round(a / sector) * sector;
      const float cs = std::cos(-ar), sn = std::sin(-ar);
      const Vec2 local(cs * d.x - sn * d.y, sn * d.x + cs * d.y);
      const float tooth = SdRoundRect(local, Vec2(0.31f, 0), Vec2(0.09f, 0.068f), 0.025f);
      const float body = SdCircle(q, c, 0.27f);
      return Cut(Union(body, tooth), SdCircle(q, c, 0.105f));
    }
    case Icon::Shuffle: {
      const float hw = 0.052f;
      const float a = SdCurve(q, {0.14f, 0.32f}, {0.42f, 0.32f}, {0.44f, 0.68f}, {0.7f, 0.68f}, hw);
      const float b = SdCurve(q, {0.14f, 0.68f}, {0.42f, 0.68f}, {0.44f, 0.32f}, {0.7f, 0.32f}, hw);
      static const auto h1 = InsetConvex(HeadPolygon({0.88f, 0.32f}, {1, 0}, 0.2f, 0.13f), 0.02f);
      static const auto h2 = InsetConvex(HeadPolygon({0.88f, 0.68f}, {1, 0}, 0.2f, 0.13f), 0.02f);
      const float heads = Union(SdRoundPolygon(q, h1, 0.02f), SdRoundPolygon(q, h2, 0.02f));
      // The upper stroke passes over the lower one with a small gap.
      const float under = Cut(b, a - 0.045f);
      return Union(Union(a, under), heads);
    }
    case Icon::Home: {
      static const std::vector<Vec2> roof = InsetConvex(std::vector<Vec2>{{0.5f, 0.12f}, {0.9f, 0.5f}, {0.1f, 0.5f}}, 0.035f);
      const float r = SdRoundPolygon(q, roof, 0.035f);
      const float body = SdRoundRect(q, {0.5f, 0.62f}, {0.25f, 0.22f}, 0.05f);
      const float door = SdRoundRect(q, {0.5f, 0.78f}, {0.075f, 0.16f}, 0.05f);
      return Cut(Union(r, body), door);
    }
    case Icon::Close:
      return Union(SdCapsule(q, {0.25f, 0.25f}, {0.75f, 0.75f}, 0.068f), SdCapsule(q, {0.75f, 0.25f}, {0.25f, 0.75f}, 0.068f));
    case Icon::Replay: {
      // A clockwise circle arrow: open at the upper right, the head at the top pointing right.
      const float a0 = -kPi / 2 + 0.75f, a1 = -kPi / 2 + 2 * kPi - 0.12f;
      // The arc starts 0.75 radians clockwise of the top and ends 0.12 before it, so the opening
      // is 0.87 radians, about 50 degrees. The arrow head covers part of that opening.
      const float arc = SdArc(q, c, 0.28f, a0, a1, 0.06f);
      static const auto head = [&] {
        const Vec2 e = c + 0.28f * Vec2(std::cos(a1), std::sin(a1));
        // This is the circle's tangent at a1 in the direction of growing angle, which is clockwise
        // on a screen with y downward. The head therefore follows the arc if a1 is changed.
        const Vec2 dir(-std::sin(a1), std::cos(a1));
        return InsetConvex(HeadPolygon(e + dir * 0.2f, dir, 0.22f, 0.15f), 0.02f);
      }();
      return Union(arc, SdRoundPolygon(q, head, 0.02f));
    }
    case Icon::SoundOn: {
      const Vec2 o(0.5f, 0.5f);
      // Both waves span 0.85 radians to each side of the rightward direction, just under 49
      // degrees, and share one centre so that they stay parallel.
      const float w1 = SdArc(q, o, 0.14f, -0.85f, 0.85f, 0.045f);
      const float w2 = SdArc(q, o, 0.28f, -0.85f, 0.85f, 0.045f);
      // Subtracting a negative offset moves the speaker 0.04 to the left, making room for what
      // stands on its right. SoundOff uses the same shift, so the speaker does not jump when the
      // two icons are swapped.
      return Union(SdSpeaker(q - Vec2(-0.04f, 0)), Union(w1, w2));
    }
    case Icon::SoundOff: {
      const float x = Union(SdCapsule(q, {0.64f, 0.38f}, {0.88f, 0.62f}, 0.05f), SdCapsule(q, {0.88f, 0.38f}, {0.64f, 0.62f}, 0.05f));
      return Union(SdSpeaker(q - Vec2(-0.04f, 0)), x);
    }
    case Icon::Exit: {
      // A door frame open on the right and an arrow leaving through it.
      const float frameOuter = SdRoundRect(q, {0.36f, 0.5f}, {0.22f, 0.34f}, 0.08f);
      // Two cuts shape the frame: the first hollows it out, the second takes away the middle of
      // its right side, where the arrow passes through.
      const float frame = Cut(Cut(frameOuter, SdRoundRect(q, {0.36f, 0.5f}, {0.12f, 0.24f}, 0.02f)),
                              SdRoundRect(q, {0.56f, 0.5f}, {0.1f, 0.15f}, 0.0f));
      const float shaft = SdCapsule(q, {0.42f, 0.5f}, {0.72f, 0.5f}, 0.055f);
      static const auto head = InsetConvex(HeadPolygon({0.92f, 0.5f}, {1, 0}, 0.22f, 0.16f), 0.02f);
      return Union(frame, Union(shaft, SdRoundPolygon(q, head, 0.02f)));
    }
    case Icon::Trophy: {
      // The second term is negative below y 0.17, so the intersection keeps only the lower part of
      // the ellipse and gives the cup a flat rim.
      const float bowl = Intersect(SdEllipse(q, {0.5f, 0.2f}, {0.23f, 0.38f}), -(q.y - 0.17f));
      const float handles = Union(SdArc(q, {0.29f, 0.31f}, 0.1f, kPi / 2, 3 * kPi / 2, 0.036f),
                                  SdArc(q, {0.71f, 0.31f}, 0.1f, -kPi / 2, kPi / 2, 0.036f));
      const float stem = SdRoundRect(q, {0.5f, 0.66f}, {0.05f, 0.1f}, 0.01f);
      const float base = SdRoundRect(q, {0.5f, 0.8f}, {0.19f, 0.06f}, 0.03f);
      return Union(Union(bowl, handles), Union(stem, base)) - 0.005f;
    }
    case Icon::Star: {
      static const std::vector<Vec2> star = StarPolygon({0.5f, 0.53f}, 0.42f, 0.2f, 5, -kPi / 2);
      return SdPolygon(q, star) - 0.02f;
    }
    case Icon::Gun: {
      const float ring = SdRing(q, c, 0.25f, 0.045f);
      // The large start value means no shape yet, so the first Union simply takes the first tick.
      float ticks = 1e9f;
      for (int i = 0; i < 4; ++i) {
        const float a = static_cast<float>(i) * kPi / 2;
        const Vec2 d(std::cos(a), std::sin(a));
        ticks = Union(ticks, SdCapsule(q, c + d * 0.14f, c + d * 0.42f, 0.04f));
      }
      return Union(Union(ring, ticks), SdCircle(q, c, 0.055f));
    }
    case Icon::Badge: {
      static const std::vector<Vec2> star = StarPolygon({0.5f, 0.39f}, 0.13f, 0.062f, 5, -kPi / 2);
      static const std::vector<Vec2> tailL = {{0.33f, 0.56f}, {0.48f, 0.62f}, {0.4f, 0.9f}, {0.33f, 0.8f}, {0.23f, 0.84f}};
      static const std::vector<Vec2> tailR = {{0.52f, 0.62f}, {0.67f, 0.56f}, {0.77f, 0.84f}, {0.67f, 0.8f}, {0.6f, 0.9f}};
      const float disc = SdCircle(q, {0.5f, 0.38f}, 0.26f);
      const float groove = SdRing(q, {0.5f, 0.38f}, 0.2f, 0.018f);
      const float medal = Cut(Cut(disc, groove), SdPolygon(q, star) - 0.01f);
      // The ribbons are cut with the disc grown by 0.03, which leaves a thin gap between them and
      // the medal instead of one white blob.
      const float tails = Cut(Union(SdPolygon(q, tailL), SdPolygon(q, tailR)), disc - 0.03f);
      return Union(medal, tails - 0.01f);
    }
    case Icon::Ranking: {
      // The three bars stand on one line: centre plus half height is 0.84 for each, as in 0.69 +
      // 0.15, 0.59 + 0.25 and 0.74 + 0.1. Changing a bar's height means moving its centre too.
      const float l = SdRoundRect(q, {0.25f, 0.69f}, {0.11f, 0.15f}, 0.03f);
      const float m = SdRoundRect(q, {0.5f, 0.59f}, {0.11f, 0.25f}, 0.03f);
      const float r = SdRoundRect(q, {0.75f, 0.74f}, {0.11f, 0.1f}, 0.03f);
      static const std::vector<Vec2> star = StarPolygon({0.5f, 0.19f}, 0.1f, 0.045f, 5, -kPi / 2);
      return Union(Union(l, m), Union(r, SdPolygon(q, star) - 0.01f));
    }
    case Icon::Share: {
      const Vec2 a(0.7f, 0.24f), b(0.3f, 0.5f), d(0.7f, 0.76f);
      const float dots = Union(Union(SdCircle(q, a, 0.11f), SdCircle(q, b, 0.11f)), SdCircle(q, d, 0.11f));
      return Union(dots, Union(SdCapsule(q, a, b, 0.036f), SdCapsule(q, b, d, 0.036f)));
    }
    case Icon::Check: {
      const Vec2 a(0.2f, 0.52f), b(0.41f, 0.73f), d(0.81f, 0.29f);
      return Union(SdCapsule(q, a, b, 0.075f), SdCapsule(q, b, d, 0.075f));
    }
  }
  // Reached only by a value without a case; such a distance lies outside any shape and draws
  // nothing.
  return 1e9f;
}

// Assumes that Check is the last icon and that the values run from 0 without holes. An icon added
// after Check would be refused here until the bound is moved.
bool KnownIcon(Icon icon) { return static_cast<int>(icon) >= 0 && static_cast<int>(icon) <= static_cast<int>(Icon::Check); }

// Shared bevelled button: a dark lip under a glossy face, with a soft shadow, in one pass.
template <class ShapeFn>
Image ButtonBase(int w, int h, Color fill, const ShapeFn& shape, float unit) {
  // The shape must be the same on its left and right, since only the left half is shaded and then
  // mirrored. It gives distances in pixels, and unit is the button's scale, from which lip, shadow
  // and edge widths are taken.
  Canvas cv(w, h);
  const float lip = unit * 0.045f;
  // Face and lip are one shape drawn twice, half a lip up and half a lip down. With unit 100 the
  // lip is 4.5, so the copies are 2.25 above and below the given position and a dark strip shows
  // under the face.
  const Vec2 up(0, -lip * 0.5f), down(0, lip * 0.5f), shadowAt(0, lip);
  const float fh = static_cast<float>(h);
  const std::vector<Stop> faceStops = {{0.0f, Lighten(fill, 0.22f)}, {0.1f, Lighten(fill, 0.22f)}, {0.54f, fill}, {0.9f, Scale(fill, 0.86f)}};
  const std::vector<Color> faceRows = Bake(faceStops, h);
  const Color lipCol = Scale(fill, 0.58f);
  const Color shadowCol{0, 0, 0.05f, 0.4f};
  const float edge = std::max(0.8f, unit * 0.012f);
  const float shadowR = unit * 0.05f;
  Shade(cv, [&](Vec2 p) {
    const float d = shape(p - up);
    const float v = p.y / fh;
    Color out{0, 0, 0, 0};
    if (d > -0.5f) {  // the shadow and the lip show only around the face
      out = Fade(shadowCol, GlowFalloff(shape(p - shadowAt), shadowR));
      const float dl = shape(p - down);
      if (dl < 0.5f) out = OverColor(out, Fade(lipCol, Coverage(dl)));
      // Past the face's soft edge only the shadow and the lip count. Between -0.5 and 0.5 the code
      // goes on, so that the face blends over them instead of over nothing.
      if (d >= 0.5f) return out;
    }
    Color face = Lookup(faceRows, v);
    // Light inner edge at the top of the face, fading down its sides.
    if (d > -edge * 3.0f - 1.0f && v < 0.6f)
      face = OverColor(face, Color{1, 1, 1, 0.5f * (1.0f - Smooth(0.15f, 0.6f, v)) * Coverage(std::abs(d + edge * 1.5f) - edge)});
    // Gloss over the upper half.
    if (v < 0.5f) {
      // The gloss is the face shrunk by 0.06 units and cut at half the height. Its strength falls
      // from 0.34 near the top to 0.04 at the cut, so the lower border is barely seen.
      const float g = Coverage(Intersect(d + unit * 0.06f, p.y - fh * 0.5f));
      if (g > 0.0f) face = OverColor(face, Color{1, 1, 1, (0.34f - 0.3f * Smooth(0.08f, 0.5f, v)) * g});
    }
    return OverColor(out, Fade(face, Coverage(d)));
  }, cv.LeftHalf());
  cv.MirrorX();
  return cv.ToImage();
}

}  // namespace

// The position in this table is the colour number that Symbol switches on, so the two belong
// together: red carries the heart, amber the star, green the triangle, sky blue the diamond,
// violet the rounded square and pink the ring. Reordering the table would pair colours with other
// symbols.
Color BubbleBaseColor(int color) {
  static constexpr std::array<Color, kBubbleColors> kColors = {
      Color::Rgb255(236, 50, 66),    // red
      Color::Rgb255(255, 182, 26),   // amber
      Color::Rgb255(52, 196, 82),    // green
      Color::Rgb255(36, 146, 250),   // sky blue
      Color::Rgb255(146, 78, 232),   // violet
      Color::Rgb255(255, 102, 190),  // pink
  };
  return kColors[static_cast<size_t>(CheckColor(color))];
}

Image Bubble(int color, int size) {
  color = CheckColor(color);
  size = CheckSize(size, "bubble");
  Canvas cv(size, size);
  const BubbleGeom g(size);
  DrawBubble(cv, color, g.c, g.r);
  return cv.ToImage();
}

// Uses the same geometry as Bubble, so a symbol of the same size lies exactly over the one on the
// bubble.
Image BubbleSymbol(int color, int size) {
  color = CheckColor(color);
  size = CheckSize(size, "bubble symbol");
  Canvas cv(size, size);
  const BubbleGeom g(size);
  Fill(cv, Symbol(color, g.c, g.r), Solid{kWhite});
  return cv.ToImage();
}

// Draws the burst as separate images, one per moment. All random choices, for breaks, droplets and
// glints, are made before the first frame; the frames only read them, so a droplet keeps its
// direction through the burst and the frames can be drawn in any order.
std::vector<Image> BubblePop(int color, int size, int frames) {
  color = CheckColor(color);
  size = CheckSize(size, "bubble pop");
  if (frames < 1) {
    LogLine("art: bubble pop needs at least one frame (asked " + std::to_string(frames) + "), using 1");
    frames = 1;
  }
  const BubbleGeom g(size);
  const Vec2 c = g.c;
  const float r = g.r;
  const Color base = BubbleBaseColor(color);
  const Color light = Lighten(base, 0.45f), deep = Scale(base, 0.62f);
  // The same scatter for every frame of a colour, different between colours.
  Noise noise(0x9e3779b9u + static_cast<std::uint32_t>(color) * 7919u);
  // Breaks in the ring: centre angle and half width in radians.
  constexpr int kBreaks = 3;
  std::array<Vec2, kBreaks> breaks{};
  {
    // One random turn for the whole ring; the three breaks then sit about a third of a circle
    // apart, each moved by up to 0.15 of that spacing, so they cannot run into each other's place.
    const float phase = noise.Range(0.0f, 2 * kPi);
    for (int i = 0; i < kBreaks; ++i)
      breaks[static_cast<size_t>(i)] = Vec2(phase + 2 * kPi * (static_cast<float>(i) + noise.Range(-0.15f, 0.15f)) / kBreaks, noise.Range(0.1f, 0.22f));
  }
  struct Drop {
    Vec2 dir;
    float reach, radius;
  };
  std::vector<Drop> drops;
  constexpr int kDrops = 12;
  for (int i = 0; i < kDrops; ++i) {
    // Each of the 12 droplets has its own sector of 30 degrees and stays between 10 and 90 percent
    // of it. Neighbours are thus at least 6 degrees apart and the burst has no empty side.
    const float a = 2 * kPi * (static_cast<float>(i) + noise.Range(0.1f, 0.9f)) / kDrops;
    drops.push_back(Drop{Vec2(std::cos(a), std::sin(a)), noise.Range(0.78f, 0.93f), noise.Range(0.06f, 0.13f)});
  }
  std::array<Vec2, 2> glints{};
  for (auto& gl : glints) {
    const float a = noise.Range(0.0f, 2 * kPi);
    gl = Vec2(std::cos(a), std::sin(a)) * noise.Range(0.25f, 0.55f);
  }

  // Frames are independent, so they are drawn side by side.
  std::vector<Image> out(static_cast<size_t>(frames));
  // May run on several threads at once: it has its own canvas, only reads what it shares with
  // other frames and writes only out[f], whose place exists already.
  auto drawFrame = [&](int f) {
    const float t = (static_cast<float>(f) + 0.5f) / static_cast<float>(frames);  // never 0: already broken
    // Movement starts fast and slows down, while fade holds on and drops late. Halfway through, at
    // t 0.5, ease is already 0.75 and fade is still 0.75.
    const float ease = 1.0f - (1.0f - t) * (1.0f - t);
    const float fade = 1.0f - t * t;
    Canvas cv(size, size);
    // The flash of the breaking shell, gone by the middle of the burst.
    const float flash = std::max(0.0f, 1.0f - t / 0.45f);
    if (flash > 0.0f)
      Glow(cv, [&](Vec2 p) { return SdCircle(p, c, r * 0.2f); }, Lighten(base, 0.7f).WithAlpha(0.8f * flash * flash),
           r * (0.45f + 0.35f * t), Around(c, r, 1));
    // The burst shell: a translucent splash of the colour, fading fast.
    const float splashR = r * (0.62f + 0.25f * ease);
    // The last argument fades the whole splash by the square of the time left, so at t 0.5 a
    // quarter of its strength remains, well ahead of the ring and the droplets.
    Fill(cv, [&](Vec2 p) { return SdCircle(p, c, splashR); },
         Radial{c, splashR, {{0.0f, Lighten(base, 0.5f).WithAlpha(0.0f)}, {0.7f, Lighten(base, 0.3f).WithAlpha(0.22f)}, {1.0f, light.WithAlpha(0.5f)}}},
         Around(c, splashR, 2), (1.0f - t) * (1.0f - t));
    // The rim torn open into an expanding ring with a few ragged breaks, thinning as it goes.
    const float ringR = r * (0.66f + 0.18f * ease);
    // The half width shrinks from near 0.15 r to 0.02 r; at t 0.5 it is 0.0525 r. The minimum of
    // 0.7 pixels keeps the ring from breaking up in small images.
    const float hw = std::max(0.7f, r * (0.13f * (1.0f - ease) + 0.02f));
    struct Break {
      Vec2 dir, end0, end1;
      float cosHalf;
    };
    std::array<Break, kBreaks> cuts{};
    for (size_t i = 0; i < cuts.size(); ++i) {
      // The breaks widen with the burst: a half width of 0.2 radians starts near 0.1 and ends near
      // 0.3.
      const float half = breaks[i].y * (0.5f + ease);
      auto at = [&](float ang) { return c + ringR * Vec2(std::cos(ang), std::sin(ang)); };
      // The end points and the cosine are stored per frame so that the test for each pixel needs
      // neither an angle nor trigonometry.
      cuts[i] = Break{Vec2(std::cos(breaks[i].x), std::sin(breaks[i].x)), at(breaks[i].x - half), at(breaks[i].x + half), std::cos(half)};
    }
    auto ring = [&](Vec2 p) {
      const Vec2 d = p - c;
      const float len = glm::length(d);
      const float radial = std::abs(len - ringR) - hw;
      if (radial > 1.0f) return radial;  // far from the ring; a lower bound is enough
      // A pixel lies within a break when the angle to the break's middle is less than its half
      // width; comparing the dot product with cosHalf * len tests that directly. There the
      // distance is measured to the nearer torn end, which gives the ends round caps.
      for (const Break& k : cuts)
        if (glm::dot(d, k.dir) > k.cosHalf * len) return std::min(glm::length(p - k.end0), glm::length(p - k.end1)) - hw;
      return radial;
    };
    Fill(cv, ring,
         [&](Vec2 p) {
           const float across = (glm::length(p - c) - ringR) / hw;  // -1 inner edge .. 1 outer edge
           return Mix(light, deep, Smooth(-0.9f, 0.9f, across)).WithAlpha(fade * (1.0f - 0.4f * t));
         },
         Around(c, ringR + hw, 2));
    // Droplets: small glossy beads thrown outward, shrinking as they go.
    for (const Drop& d : drops) {
      // Every droplet starts at about half the radius and flies to its own reach: with a reach of
      // 0.9 and ease 0.75 it stands at 0.8 r.
      const float reach = r * (0.5f + (d.reach - 0.5f) * ease);
      const float dr = std::max(0.6f, r * d.radius * (1.0f - 0.55f * t));
      const Vec2 dc = c + reach * d.dir;
      const Box b = Around(dc, dr, 2);
      // The bead gets its own sphere shade around its own centre, so the light falls on it as on a
      // whole bubble.
      const SphereShade bead(dc, dr, base);
      Fill(cv, [&](Vec2 p) { return SdCircle(p, dc, dr); }, [&](Vec2 p) { return bead(p).WithAlpha(fade); }, b);
      const Vec2 hl = dc + Vec2(-dr * 0.35f, -dr * 0.35f);
      Fill(cv, [&](Vec2 p) { return SdCircle(p, hl, dr * 0.32f); }, Solid{Color{1, 1, 1, 0.85f * fade}}, b);
    }
    // Twinkles in the middle of the burst.
    const float twinkle = std::max(0.0f, 1.0f - t / 0.5f);
    // The twinkles shrink and fade together and are gone at t 0.5, so later frames skip them.
    if (twinkle > 0.0f)
      for (const Vec2& gl : glints) {
        const Vec2 gc = c + gl * r * (0.8f + 0.5f * ease);
        const float len = r * 0.16f * twinkle;
        const auto star = StarPolygon(gc, len, len * 0.22f, 4, 0.0f);
        Glow(cv, [&](Vec2 p) { return SdPolygon(p, star); }, Color{1, 1, 1, 0.95f * twinkle}, std::max(1.0f, r * 0.06f),
             Around(gc, len, 4));
      }
    out[static_cast<size_t>(f)] = cv.ToImage();
  };
  ParallelFor(0, frames, static_cast<long long>(frames) * size * size, [&](int a, int b) {
    for (int f = a; f < b; ++f) drawFrame(f);
  });
  return out;
}

// Draws an upright arrow, head at the top and a trail of dots below. Positions are worked out from
// the width, the glow and the height left over, so any proportion gives a picture, only with fewer
// or more dots.
Image Arrow(int width, int height) {
  width = CheckSize(width, "arrow width");
  height = CheckSize(height, "arrow height");
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float cx = w * 0.5f;
  const float glow = w * 0.12f;
  // Head: a rounded triangle at the top.
  const float headLen = std::min(w * 0.66f, h * 0.4f);
  const float headHalf = w * 0.5f - glow * 0.9f;
  const float tipY = glow * 0.8f;
  const std::vector<Vec2> headRaw = {{cx, tipY}, {cx + headHalf, tipY + headLen}, {cx, tipY + headLen * 0.78f}, {cx - headHalf, tipY + headLen}};
  const float round = w * 0.035f;
  // The head is a chevron with a shallow notch; made of two convex halves so it rounds cleanly.
  const auto right = InsetConvex(std::vector<Vec2>{headRaw[0], headRaw[1], headRaw[2]}, round);
  const auto left = InsetConvex(std::vector<Vec2>{headRaw[0], headRaw[2], headRaw[3]}, round);
  // Both halves were shrunk by `round`, and taking it off the joined distance restores their size
  // with rounded corners. The halves grow back over the centre line, so no seam is left between
  // them.
  auto head = [&](Vec2 p) { return Union(SdPolygon(p, right), SdPolygon(p, left)) - round; };
  // Trail: dots growing and brightening toward the head.
  struct Dot {
    Vec2 c;
    float r, a;
  };
  std::vector<Dot> dots;
  const float top = tipY + headLen + w * 0.12f;
  const float bottom = h - glow * 0.5f;
  const float spacing = w * 0.3f;
  // The cast drops the fraction, and the minimum of 1 also covers a picture too short for any
  // trail, where bottom - top may be negative.
  const int count = std::max(1, static_cast<int>((bottom - top) / spacing));
  for (int i = 0; i < count; ++i) {
    // A single dot counts as the top one; without this case the division would be by zero.
    const float k = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 1.0f;  // 0 bottom, 1 top
    const float rr = w * (0.05f + 0.055f * k);
    dots.push_back(Dot{Vec2(cx, bottom - rr - static_cast<float>(i) * (bottom - top) / static_cast<float>(count)), rr, 0.35f + 0.65f * k});
  }
  Canvas cv(width, height);
  const Color glowCol = kNeon.WithAlpha(0.5f);
  // All glows are drawn before any dot or the head is filled, otherwise the glow of one dot would
  // tint its neighbour.
  for (const Dot& d : dots)
    Glow(cv, [&](Vec2 p) { return SdCircle(p, d.c, d.r); }, glowCol.WithAlpha(0.5f * d.a), glow, Around(d.c, d.r, glow + 1), 0.0f);
  Glow(cv, head, glowCol, glow * 1.2f, cv.Full(), 0.0f);
  for (const Dot& d : dots) Fill(cv, [&](Vec2 p) { return SdCircle(p, d.c, d.r); }, Solid{Color{1, 1, 1, d.a}}, Around(d.c, d.r));
  const Linear headPaint{Vec2(0, tipY), Vec2(0, tipY + headLen), {{0.0f, kWhite}, {1.0f, Mix(kWhite, kNeon, 0.35f)}}};
  Fill(cv, head, headPaint, cv.Full());
  return cv.ToImage();
}

Image Launcher(int size) {
  size = CheckSize(size, "launcher");
  const float s = static_cast<float>(size);
  const Vec2 c(s * 0.5f);
  // The ring is given by its centre line and half width, as SdRing needs it: at size 200 it runs
  // from 65 to 85, so rMid is 75 and hw is 10.
  const float rIn = s * 0.325f, rOut = s * 0.425f, rMid = (rIn + rOut) * 0.5f, hw = (rOut - rIn) * 0.5f;
  Canvas cv(size, size);
  // Halo and the dark socket the bubble sits in.
  Glow(cv, [&](Vec2 p) { return SdCircle(p, c, rOut); }, kNeon.WithAlpha(0.35f), s * 0.07f, cv.Full(), 0.0f);
  // The socket reaches one pixel under the ring, so the soft edges of the two do not let the
  // background show through between them.
  Fill(cv, [&](Vec2 p) { return SdCircle(p, c, rIn + 1); },
       Radial{c, rIn, {{0.0f, Color::Rgb255(28, 34, 84, 0.5f)}, {0.85f, Color::Rgb255(10, 12, 34, 0.85f)}, {1.0f, Color::Rgb255(6, 8, 24, 0.95f)}}},
       cv.Full());
  // The ring: a metal band lit from the top.
  Fill(cv, [&](Vec2 p) { return SdRing(p, c, rMid, hw); },
       [&](Vec2 p) {
         const Vec2 d = p - c;
         const float across = (glm::length(d) - rMid) / hw;  // -1 inner .. 1 outer
         // Goes from 1 at the top of the ring to 0 at the bottom, with 0.5 at the sides. The
         // minimum only guards the division at the exact centre.
         const float lit = 0.5f - 0.5f * d.y / std::max(glm::length(d), 1e-3f);
         Color col = Mix(Color::Rgb255(34, 40, 104), Color::Rgb255(92, 112, 214), lit);
         col = Mix(col, Lighten(col, 0.35f), Smooth(0.2f, -0.6f, across) * 0.6f);  // bevel on the inner half
         return Mix(col, Scale(col, 0.6f), Smooth(0.5f, 1.0f, across));
       },
       cv.Full());
  const float line = std::max(0.7f, s * 0.008f);
  Fill(cv, [&](Vec2 p) { return SdRing(p, c, rOut - line, line); }, Solid{kNeon.WithAlpha(0.9f)}, cv.Full());
  Fill(cv, [&](Vec2 p) { return SdRing(p, c, rIn + line, line * 0.8f); }, Solid{Lighten(kNeon, 0.4f).WithAlpha(0.8f)}, cv.Full());
  // Six lights on the ring facing the board's six directions, with small notches between.
  for (int i = 0; i < 6; ++i) {
    // The first light points straight up and the others follow every 60 degrees; b below adds 30
    // degrees, which puts each notch midway between two lights.
    const float a = -kPi / 2 + kPi / 3 * static_cast<float>(i);
    const Vec2 dir(std::cos(a), std::sin(a));
    const Vec2 lc = c + dir * rMid;
    Glow(cv, [&](Vec2 p) { return SdCircle(p, lc, hw * 0.32f); }, kNeon.WithAlpha(0.8f), hw * 0.7f, Around(lc, hw * 1.2f, 2), 0.0f);
    Fill(cv, [&](Vec2 p) { return SdCircle(p, lc, hw * 0.32f); }, Solid{Lighten(kNeon, 0.7f)}, Around(lc, hw, 2));
    const float b = a + kPi / 6;
    const Vec2 nd(std::cos(b), std::sin(b));
    Fill(cv, [&](Vec2 p) { return SdCapsule(p, c + nd * (rMid - hw * 0.45f), c + nd * (rMid + hw * 0.45f), line * 0.9f); },
         Solid{Color::Rgb255(10, 14, 40, 0.7f)}, cv.Full());
  }
  return cv.ToImage();
}

// Draws only the rim, its inner glow and the corner studs; the middle stays transparent, so the
// picture can lie over the board. The left half is shaded and mirrored, and the studs are added
// afterwards on the whole canvas.
Image BoardFrame(int width, int height, float borderPx) {
  width = CheckSize(width, "board frame width");
  height = CheckSize(height, "board frame height");
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float maxBorder = std::min(w, h) * 0.08f;
  // Written as a negated range test because every comparison with NaN is false, so NaN ends up in
  // this branch as well.
  if (!(borderPx >= 1.0f && borderPx <= maxBorder)) {
    const float fallback = std::max(1.0f, std::min(w, h) * 0.02f);
    // With a shorter side of 500 the limit is 40 pixels: a border of 60 becomes 40, while 0 or a
    // negative one becomes 10.
    const float fixed = borderPx > maxBorder ? std::max(1.0f, maxBorder) : fallback;  // NaN takes the fallback too
    LogLine("art: board frame border " + std::to_string(borderPx) + " px does not fit, using " + std::to_string(fixed));
    borderPx = fixed;
  }
  const float b = borderPx;
  const Hexagon outer = Hexagon::PointyTop(Vec2(w * 0.5f, h * 0.5f), w * 0.5f, h * 0.5f);
  const float round = b * 0.6f;
  // Shrinking by `round` and growing the distance by it again rounds the corners and leaves the
  // straight sides where they were.
  const Hexagon rounded = outer.Inset(round);
  auto sd = [&](Vec2 p) { return rounded(p) - round; };  // negative inside the hexagon
  const Color core = Lighten(kNeon, 0.75f);
  Canvas cv(width, height);
  // The inner glow begins at depth b and fades over another 2.5 b, so nothing is left to draw
  // deeper than 3.5 b. The extra pixel covers the soft end.
  const float reach = b * 3.5f + 1.0f;
  Shade(cv, [&](Vec2 p) {
    const float d = sd(p);
    if (d < -reach) return Color{0, 0, 0, 0};  // the middle stays clear
    // Inner glow spilling onto the board.
    Color out = Fade(kNeon, 0.3f * GlowFalloff(-d - b, b * 2.5f) * (d < -b ? 1.0f : 0.0f));
    // The rim as a lit tube: deep blue at its edges, a bright core, a little brighter on top.
    const float band = std::abs(d + b * 0.5f);
    // The rim covers d from -b to 0, and band measures from its middle line. With b 10, a pixel at
    // d -10 has band 5 and lies exactly on the inner edge.
    const float cov = Coverage(band - b * 0.5f);
    if (cov > 0.0f) {
      const float across = band / (b * 0.5f);  // 0 at the core, 1 at the edges
      Color col = Mix(core, kNeon, Smooth(0.0f, 0.45f, across));
      col = Mix(col, kNeonDeep, Smooth(0.45f, 1.0f, across));
      col = Mix(col, Lighten(col, 0.3f), 1.0f - p.y / h);
      out = OverColor(out, Fade(col, cov));
    }
    return out;
  }, cv.LeftHalf());
  cv.MirrorX();
  // Bright studs on the six corners.
  const Hexagon mid = outer.Inset(b * 0.5f);
  // The corners are taken from the hexagon shrunk by half the border, so the studs sit on the
  // bright core of the tube and not on its outer edge.
  const std::array<Vec2, 6> corners = {mid.c + Vec2(0, -mid.halfH), mid.c + Vec2(mid.halfW, -mid.sideY), mid.c + Vec2(mid.halfW, mid.sideY),
                                       mid.c + Vec2(0, mid.halfH),  mid.c + Vec2(-mid.halfW, mid.sideY), mid.c + Vec2(-mid.halfW, -mid.sideY)};
  for (const Vec2& v : corners) {
    Glow(cv, [&](Vec2 p) { return SdCircle(p, v, b * 0.45f); }, Lighten(kNeon, 0.5f).WithAlpha(0.9f), b * 1.4f, Around(v, b * 2.2f), 0.0f);
    Fill(cv, [&](Vec2 p) { return SdCircle(p, v, b * 0.42f); }, Solid{kWhite}, Around(v, b));
  }
  return cv.ToImage();
}

// Paints the dark board area and one socket for each place a tile can have. The dark area is
// symmetric and is shaded as a quarter; the sockets are lit from above and are stamped once it is
// complete.
Image BoardBackground(int width, int height, int boardSize) {
  width = CheckSize(width, "board background width");
  height = CheckSize(height, "board background height");
  if (boardSize < 2 || boardSize > 20) {
    LogLine("art: board size " + std::to_string(boardSize) + " is out of range 2..20, using 7");
    boardSize = 7;
  }
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const Vec2 c(w * 0.5f, h * 0.5f);
  const Hexagon hex = Hexagon::PointyTop(c, w * 0.5f, h * 0.5f);
  const int n = boardSize;
  // Tiles sit q columns across and v half rows up (q + v even); the frame keeps 0.84 of a
  // column of padding around the outer ring.
  const float colPx = (w * 0.5f) / (static_cast<float>(n - 1) + 0.84f);
  // The padding of 0.84 column is 1.68 half rows. For size 7, half the width holds 6.84 columns
  // and half the height 13.68 half rows.
  const float rowPx = (h * 0.5f) / (2.0f * static_cast<float>(n - 1) + 1.68f);  // per half row
  Canvas cv(width, height);
  // The back: a navy radial gradient, darker towards the rim so the frame's glow reads.
  const float span = std::max(w, h) * 0.6f;
  const std::vector<Color> back = Bake(std::vector<Stop>{{0.0f, Color::Rgb255(30, 38, 96, 0.84f)},
                                                          {0.7f, Color::Rgb255(16, 20, 58, 0.86f)},
                                                          {1.0f, Color::Rgb255(8, 10, 32, 0.9f)}},
                                       256);
  // The darkening starts where this smaller hexagon ends and is strongest at the board's edge, as
  // rimW equals the inset.
  const Hexagon inner = hex.Inset(colPx * 0.6f);
  const float rimW = colPx * 0.6f;
  const Color rimShade = Color::Rgb255(4, 6, 20, 1.0f);
  Shade(cv, [&](Vec2 p) {
    const float hd = hex(p);
    if (hd >= 0.5f) return Color{0, 0, 0, 0};
    Color col = Lookup(back, glm::length(p - c) / span);
    const float id = inner(p);
    if (id > 0.0f) col = Mix(col, rimShade, 0.45f * Smooth(0.0f, rimW, id));
    return Fade(col, Coverage(hd));
  }, cv.TopLeftQuarter());
  // Both mirrors have to come before the sockets are stamped: mirroring afterwards would copy the
  // upper sockets' light to the underside of the lower ones.
  cv.MirrorX();
  cv.MirrorY();
  // Cell sockets: a faint flat-top hexagon per tile, lit at the top, hollow in the middle.
  // Every socket is the same picture, drawn once and stamped at each tile.
  const float cellR = colPx * (2.0f / 3.0f);
  // In a regular grid of flat-top hexagons with radius R, columns lie 1.5 R apart and half rows
  // sqrt(3) / 2 R, which makes this quotient 1. Other values stretch the sockets to fit a picture
  // with different proportions.
  const float squash = rowPx * std::numbers::sqrt3_v<float> / colPx;  // 1 for a regular board
  const float gap = std::max(1.0f, colPx * 0.05f);
  const float cellRound = cellR * 0.08f;
  const Color faceTop = Color::Rgb255(70, 86, 170, 0.22f), faceBottom = Color::Rgb255(40, 48, 120, 0.12f);
  const Color hollow = Color::Rgb255(4, 6, 22, 0.22f);
  // The image is sized for the longer direction, plus two pixels on each side so that soft edges
  // are not cut off.
  const int tile = static_cast<int>(std::ceil(cellR * 2.0f * std::max(1.0f, squash))) + 4;
  const Vec2 tc(static_cast<float>(tile) * 0.5f);
  // Turned a quarter: the hexagon's long axis runs across the screen.
  const Hexagon cellShape = Hexagon{tc, cellR * 0.866f * squash, cellR, cellR * 0.5f}.Inset(gap + cellRound);
  Canvas socket(tile, tile);
  // Shaded in full and not as a half, at the cost of one tile only. All layers are limited by the
  // last Coverage, so the hollow and the light line cannot spill out of the hexagon.
  Shade(socket, [&](Vec2 p) {
    const float d = cellShape.FlatTop(p) - cellRound;
    if (d > 0.5f) return Color{0, 0, 0, 0};
    const float t = (p.y - tc.y) / cellR;
    Color col = Mix(faceTop, faceBottom, t * 0.5f + 0.5f);
    col = OverColor(col, Fade(hollow, GlowFalloff(glm::length(p - tc) - cellR * 0.3f, cellR * 0.45f)));
    col = OverColor(col, Color{0.6f, 0.7f, 1.0f, 0.12f * Smooth(0.5f, -0.8f, t) * Coverage(std::abs(d + 1.0f) - 0.6f)});
    return Fade(col, Coverage(d));
  }, socket.Full());
  for (int q = -(n - 1); q <= n - 1; ++q)
    for (int v = -2 * (n - 1); v <= 2 * (n - 1); ++v) {
      // Neighbouring columns are offset by half a row, so a tile exists only where q + v is even;
      // the other pairs fall between tiles.
      if ((q + v) % 2 != 0) continue;
      const int aq = std::abs(q), av = std::abs(v);
      // Counts the steps from the centre tile and drops what lies beyond the outer ring. For size
      // 7 at most 6 steps are allowed: q 0, v 12 gives 6 and stays, q 6, v 8 gives 7 and goes.
      if (std::max(aq, (aq + av) / 2) > n - 1) continue;
      // v counts upward while pixel rows count downward, hence the minus.
      const Vec2 cc(c.x + static_cast<float>(q) * colPx, c.y - static_cast<float>(v) * rowPx);
      // Rounding to whole pixels lets the socket be copied without resampling, at the price of a
      // shift of up to half a pixel.
      cv.Composite(socket, static_cast<int>(std::lround(cc.x - tc.x)), static_cast<int>(std::lround(cc.y - tc.y)));
    }
  return cv.ToImage();
}

namespace {

// The sky's stars, fixed by seed: mostly faint specks, a few brighter ones with a glint.
struct SkyStar {
  Vec2 c;
  float bright, size;
  Color col;
  bool glint;
  // How far a glint's cross extends: arms of five sizes plus three pixels of glow. SkyBackground
  // uses the same numbers for the cross and its box, so a change there has to be made here too, or
  // Touches and SkyGlints would report wrong extents.
  float reach() const { return size * 5.0f + 3.0f; }
};

// Compares the square around the star with each rectangle. Merely touching an edge counts as an
// overlap, so the test errs on the side of removing a glint.
bool Touches(const SkyStar& s, const std::vector<Area>& areas) {
  const float r = s.reach();
  for (const Area& a : areas)
    if (s.c.x + r >= a.min.x && s.c.x - r <= a.max.x && s.c.y + r >= a.min.y && s.c.y - r <= a.max.y) return true;
  return false;
}

// Lists the stars for a given size. Every star takes its random numbers in the same order whatever
// keepClear holds, so the areas can only take glints away; they never move, recolour or remove a
// star.
std::vector<SkyStar> SkyStars(float w, float h, const std::vector<Area>& keepClear) {
  Noise noise(20251222u);
  // One star for every 700 pixels of area, and never fewer than 8: a sky of 700 by 1000 gets 1000
  // stars.
  const int count = std::max(8, static_cast<int>(w * h / 700.0f));
  // Star sizes follow the longer side, with 640 pixels as scale 1, so the sky looks alike at
  // different resolutions.
  const float unit = std::max(w, h) / 640.0f;
  std::vector<SkyStar> stars;
  stars.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    SkyStar s;
    s.c = Vec2(noise.Range(0, w), noise.Range(0, h));
    s.bright = noise.Range(0.0f, 1.0f);
    s.size = noise.Range(0.3f, 0.75f) * unit;
    const float tint = noise.Range(0.0f, 1.0f);
    s.col = Mix(Color::Rgb255(200, 220, 255), Color::Rgb255(255, 236, 210), tint);
    s.glint = s.bright > 0.93f;
    if (s.glint && Touches(s, keepClear)) s.glint = false;
    stars.push_back(s);
  }
  return stars;
}

}  // namespace

// Tells where the glints of a painted sky are. It works from the same star list as SkyBackground,
// so it must be given the same size and areas; with others the positions would not match the
// picture.
std::vector<Glint> SkyGlints(int width, int height, const std::vector<Area>& keepClear) {
  width = CheckSize(width, "sky width");
  height = CheckSize(height, "sky height");
  std::vector<Glint> out;
  for (const SkyStar& s : SkyStars(static_cast<float>(width), static_cast<float>(height), keepClear))
    if (s.glint) out.push_back({s.c, s.reach()});
  return out;
}

Image SkyBackground(int width, int height, const std::vector<Area>& keepClear) {
  width = CheckSize(width, "sky width");
  height = CheckSize(height, "sky height");
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  Canvas cv(width, height);
  const std::vector<Stop> sky = {{0.0f, Color::Rgb255(5, 7, 22)},
                                 {0.25f, Color::Rgb255(10, 14, 42)},
                                 {0.55f, Color::Rgb255(20, 24, 72)},
                                 {0.8f, Color::Rgb255(38, 30, 94)},
                                 {1.0f, Color::Rgb255(54, 34, 104)}};
  // Soft haze: a violet cloud low on the left, a teal one high on the right.
  struct Haze {
    Vec2 c, axis;  // axis: unit direction of the long side
    float len, wid, strength;
    Color col;
    // Splits the offset into a part along the axis and one across it, each measured in the cloud's
    // own length and width. The strength is full at the centre and a quarter one length away: 0.17
    // becomes 0.0425. It never quite reaches zero, so the haze has no visible border.
    float At(Vec2 p) const {
      const Vec2 d = p - c;
      const float a = glm::dot(d, axis) / len, b = (d.x * axis.y - d.y * axis.x) / wid;
      const float q = 1.0f + a * a + b * b;
      return strength / (q * q);
    }
  };
  const Haze violet{Vec2(w * 0.22f, h * 0.7f), glm::normalize(Vec2(1.0f, -0.3f)), w * 0.6f, h * 0.16f, 0.17f, Color::Rgb255(120, 60, 180)};
  const Haze teal{Vec2(w * 0.8f, h * 0.3f), glm::normalize(Vec2(1.0f, 0.42f)), w * 0.5f, h * 0.12f, 0.13f, Color::Rgb255(40, 140, 190)};
  // The sky's base colour depends only on the height, so one baked colour per row replaces a
  // gradient search for each pixel.
  const std::vector<Color> rows = Bake(sky, height);
  Shade(cv, [&](Vec2 p) {
    Color col = Lookup(rows, p.y / h);
    col = Mix(col, violet.col, violet.At(p));
    return Mix(col, teal.col, teal.At(p));
  }, cv.Full());
  for (const SkyStar& s : SkyStars(w, h, keepClear)) {
    const Vec2 sc = s.c;
    const float size = s.size;
    // Squaring keeps weak stars faint and lets few stand out: brightness 0 gives 0.25, 0.5 gives
    // 0.4 and 1 gives 0.85.
    const float a = 0.25f + 0.6f * s.bright * s.bright;
    Glow(cv, [&](Vec2 p) { return SdCircle(p, sc, size * 0.5f); }, s.col.WithAlpha(a), size * 1.6f, Around(sc, size * 2.5f), 1.0f);
    if (s.glint) {
      const float len = size * 5.0f;
      Glow(cv, [&](Vec2 p) {
        return Union(SdCapsule(p, sc - Vec2(len, 0), sc + Vec2(len, 0), 0.1f), SdCapsule(p, sc - Vec2(0, len), sc + Vec2(0, len), 0.1f));
      }, s.col.WithAlpha(0.45f), size * 1.2f, Around(sc, len + 3));
    }
  }
  return cv.ToImage();
}

// Draws a rounded window plate with shadow, border and sheen. The shape and all its light are
// symmetric about the vertical centre line, which the half shading and the mirror at the end
// depend on.
Image Panel(int width, int height, int radius) {
  width = CheckSize(width, "panel width");
  height = CheckSize(height, "panel height");
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float m = std::max(4.0f, std::min(w, h) * 0.035f);  // room for the shadow
  const Vec2 c(w * 0.5f, h * 0.5f - m * 0.3f);
  // With the centre raised by 0.3 m and the half height cut by 1.3 m, the body keeps m free above
  // and 1.6 m below, where the shadow falls: for m 10 that is 10 and 16 pixels.
  const Vec2 half(w * 0.5f - m, h * 0.5f - m * 1.3f);
  Canvas cv(width, height);
  // Too small for margins and a border, so the whole picture becomes one plain colour; the
  // constant distance of -1 counts every pixel as inside. This return also keeps the upper limit
  // of the clamp below positive.
  if (half.x <= 1 || half.y <= 1) {
    Fill(cv, [](Vec2) { return -1.0f; }, Solid{Color::Rgb255(40, 44, 110)});
    return cv.ToImage();
  }
  if (radius < 0) LogLine("art: panel radius " + std::to_string(radius) + " is negative, using 0");
  // A radius larger than the shorter half side is cut down to it, which gives fully round ends. A
  // negative one becomes 0.
  const float r = std::clamp(static_cast<float>(radius), 0.0f, std::min(half.x, half.y));
  auto body = [&](Vec2 p) { return SdRoundRect(p, c, half, r); };
  const float top = c.y - half.y, tall = 2.0f * half.y;
  const std::vector<Stop> faceStops = {{0.0f, Color::Rgb255(62, 68, 150)}, {0.45f, Color::Rgb255(44, 48, 116)}, {1.0f, Color::Rgb255(32, 34, 88)}};
  const std::vector<Color> faceRows = Bake(faceStops, std::max(2, static_cast<int>(tall)));
  const float line = std::max(1.0f, std::min(w, h) * 0.006f);
  const Vec2 shadowAt(0, m * 0.45f);
  const Color borderTop = Lighten(kLavender, 0.4f), borderBottom = kLavender.WithAlpha(0.7f);
  const Color shadowCol{0, 0, 0.04f, 0.5f};
  const Color glowTint = Color::Rgb255(140, 150, 255, 0.16f);
  Shade(cv, [&](Vec2 p) {
    const float d = body(p);
    Color out{0, 0, 0, 0};
    if (d > -0.5f) {  // the shadow shows only around the body
      out = Fade(shadowCol, GlowFalloff(body(p - shadowAt), m * 0.95f));
      if (d >= 0.5f) return out;
    }
    const float v = (p.y - top) / tall;
    Color face = Lookup(faceRows, v);
    // A soft sheen on the upper part, a light outer line and a faint inner one.
    if (v < 0.33f) face = OverColor(face, Color{1, 1, 1, 0.09f * (1.0f - v / 0.33f) * Coverage(d + m * 0.25f)});
    // A soft pool of light under the top edge, where a title sits.
    const Vec2 lp((p.x - c.x) / (half.x * 0.95f), (p.y - top) / (tall * 0.35f));
    // The pool is half an ellipse centred on the top edge: 1 there, and 0 at 0.95 of the half
    // width or 0.35 of the height. Squaring it makes its outer end soft.
    const float pool = 1.0f - std::min(glm::dot(lp, lp), 1.0f);
    if (pool > 0.0f) face = OverColor(face, Fade(glowTint, pool * pool));
    // The inner line ends 5.5 line widths inside the edge, so pixels deeper than this need no
    // border work.
    if (d > -line * 6.0f - 1.0f) {
      face = OverColor(face, Fade(Mix(borderTop, borderBottom, v), Coverage(std::abs(d + line) - line)));
      face = OverColor(face, Fade(kLavender, 0.18f * Coverage(std::abs(d + line * 5.0f) - line * 0.5f)));
    }
    return OverColor(out, Fade(face, Coverage(d)));
  }, cv.LeftHalf());
  cv.MirrorX();
  return cv.ToImage();
}

Image RoundButton(int size, Color fill) {
  size = CheckSize(size, "round button");
  const float s = static_cast<float>(size);
  const Vec2 c(s * 0.5f, s * 0.48f);
  // With the centre at 0.48 s the disc leaves 0.05 s above and 0.09 s below, the wider space being
  // for the lip and the shadow of ButtonBase.
  const float r = s * 0.43f;
  return ButtonBase(size, size, fill, [&](Vec2 p) { return SdCircle(p, c, r); }, s);
}

Image PillButton(int width, int height, Color fill) {
  width = CheckSize(width, "pill button width");
  height = CheckSize(height, "pill button height");
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float unit = std::min(w, h);
  const float m = unit * 0.07f;
  const Vec2 c(w * 0.5f, h * 0.48f);
  const Vec2 half(w * 0.5f - m, h * 0.5f - m * 1.3f);
  // Half the height as corner radius turns the short ends into half circles.
  return ButtonBase(width, height, fill, [&](Vec2 p) { return SdRoundRect(p, c, half, half.y); }, unit);
}

Image IconImage(Icon icon, int size) {
  size = CheckSize(size, "icon");
  // An unknown icon still yields an image of the requested size, so callers need no special case
  // for it.
  if (!KnownIcon(icon)) {
    LogLine("art: icon " + std::to_string(static_cast<int>(icon)) + " does not exist, drawing nothing");
    return Image(size, size);
  }
  return Glyph(size, [icon](Vec2 q) { return SdIcon(icon, q); });
}

namespace {
struct HeartGeom {
  Vec2 c;
  float h;
  // Shared by LifeAlive and LifeDead, so that a full and an empty heart of one size cover the same
  // place when one replaces the other.
  explicit HeartGeom(int size) : c(Vec2(static_cast<float>(size) * 0.5f, static_cast<float>(size) * 0.52f)), h(static_cast<float>(size) * 0.66f) {}
  float operator()(Vec2 p) const { return SdHeart(p, c, h); }
};
}  // namespace

Image LifeAlive(int size) {
  size = CheckSize(size, "life");
  const float s = static_cast<float>(size);
  const HeartGeom heart(size);
  Canvas cv(size, size);
  Glow(cv, heart, kHeartRed.WithAlpha(0.55f), s * 0.14f, cv.Full(), 0.0f);
  Fill(cv, heart, [&](Vec2 p) {
    // Shaded like a bubble: lit from the upper left, darker at the rim.
    const float d = std::clamp(-heart(p) / (s * 0.12f), 0.0f, 1.0f);
    // The edges of Smooth are given in reverse, so the light is full within 0.1 s of a point at
    // the upper left and gone at 0.9 s from it.
    const float lit = Smooth(s * 0.9f, s * 0.1f, glm::length(p - Vec2(s * 0.35f, s * 0.3f)));
    Color col = Mix(Scale(kHeartRed, 0.55f), kHeartRed, Smooth(0.0f, 0.6f, d));
    return Mix(col, Lighten(kHeartRed, 0.35f), lit * 0.7f);
  });
  const Vec2 hc(s * 0.37f, s * 0.36f);
  Fill(cv, [&](Vec2 p) { return SdEllipse(p, hc, Vec2(s * 0.09f, s * 0.055f), -0.7f); }, Solid{Color{1, 1, 1, 0.75f}}, cv.Full());
  Glow(cv, [&](Vec2 p) { return SdCircle(p, Vec2(s * 0.64f, s * 0.32f), s * 0.02f); }, Color{1, 1, 1, 0.7f}, s * 0.04f, cv.Full());
  return cv.ToImage();
}

Image LifeDead(int size) {
  size = CheckSize(size, "life");
  const float s = static_cast<float>(size);
  const HeartGeom heart(size);
  Canvas cv(size, size);
  const Color dim = Color::Rgb255(120, 128, 178);
  Fill(cv, heart, Solid{Color::Rgb255(20, 24, 60, 0.45f)});
  const float hw = std::max(0.8f, s * 0.035f);
  // Turns the heart into an outline from its edge to 2 hw inside it: at size 100 hw is 3.5 and the
  // line is 7 pixels wide. Lying inside, it does not make the empty heart larger than the full
  // one.
  Fill(cv, [&](Vec2 p) { return std::abs(heart(p) + hw) - hw; }, Solid{dim.WithAlpha(0.75f)});
  return cv.ToImage();
}

Image SoftGlow(int size, Color c) {
  size = CheckSize(size, "glow");
  const float s = static_cast<float>(size);
  const Vec2 centre(s * 0.5f);
  Canvas cv(size, size);
  Fill(cv, [&](Vec2 p) { return SdCircle(p, centre, s * 0.5f); }, [&](Vec2 p) {
    const float d = glm::length(p - centre) / (s * 0.5f);
    // The bell curve alone would still have about 0.018 of its strength at the rim and show as a
    // faint disc; the second factor brings it to exactly zero there.
    const float k = std::exp(-4.0f * d * d) * (1.0f - Smooth(0.6f, 1.0f, d));
    return c.WithAlpha(c.a * k);
  });
  return cv.ToImage();
}

Image WhitePixel() {
  Image img(4, 4);
  // Fills alpha as well as the colours, so the picture is fully opaque white.
  std::fill(img.rgba.begin(), img.rgba.end(), std::uint8_t{255});
  return img;
}

Image Gauge(int width, int height) {
  width = CheckSize(width, "gauge width");
  height = CheckSize(height, "gauge height");
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const Vec2 c(w * 0.5f, h * 0.5f);
  // Half a pixel is left free on each side for the soft edge of the track.
  const Vec2 half(w * 0.5f - 0.5f, h * 0.5f - 0.5f);
  auto track = [&](Vec2 p) { return SdRoundRect(p, c, half, half.y); };
  Canvas cv(width, height);
  Fill(cv, track, Linear{Vec2(0, 0), Vec2(0, h), {{0.0f, Color::Rgb255(8, 10, 30, 0.92f)}, {1.0f, Color::Rgb255(22, 26, 66, 0.88f)}}});
  const float line = std::max(1.0f, h * 0.06f);
  // The same outline method as in LifeDead: the border lies wholly inside the track and is twice
  // `line` wide.
  Fill(cv, [&](Vec2 p) { return std::abs(track(p) + line) - line; },
       Linear{Vec2(0, 0), Vec2(0, h), {{0.0f, kLavender.WithAlpha(0.6f)}, {1.0f, Lighten(kLavender, 0.4f)}}});
  return cv.ToImage();
}

Image GaugeFill(int width, int height) {
  return GaugeBar(width, height, [](float u) { return Mix(Color::Rgb255(255, 206, 84), Color::Rgb255(255, 92, 150), u); }, 0.25f,
                  0.8f, 0.5f);
}

// Runs the makers in parallel and returns their results in the order of the makers, not of
// completion. Since they may run at the same time, they must not change anything they share.
std::vector<std::vector<Image>> MakeSideBySide(const std::vector<std::function<std::vector<Image>()>>& makers,
                                               const std::vector<long long>& cost, int spare) {
  std::vector<size_t> order(makers.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Starting the costly ones first avoids a long job left running alone at the end: costs 1, 5, 3
  // give the order 1, 2, 0. Without exactly one cost per maker the given order is kept.
  if (cost.size() == makers.size())
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cost[a] > cost[b]; });
  // Sized before the work starts, so each job assigns only its own element and the vector never
  // moves under another thread.
  std::vector<std::vector<Image>> made(makers.size());
  raster::SideBySide(static_cast<int>(makers.size()), [&](int k) {
    const size_t i = order[static_cast<size_t>(k)];
    made[i] = makers[i]();
  }, spare);
  return made;
}

}  // namespace gb::art
