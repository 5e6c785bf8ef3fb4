// The badges' medals and symbols, the question mark, the halos, the slot frame and the advert
// offer's pictures (badge_art.h), drawn with the rasteriser; sizes below 8 are drawn at 8.
#include "art/badge_art.h"

#include <algorithm>
#include <cmath>

#include "art/art.h"
#include "art/raster.h"

namespace gb::art {

using namespace raster;

namespace {

constexpr float kPi = 3.14159265f;

// Four badges in a row share a colour: 0 to 3, 4 to 7, 8 to 11, and the default from 12 up. Badge
// 5, for one, gives 5 / 4 = 1, the silvery one.
Color TierColour(int badge) {
  switch (badge / 4) {
    case 0: return Color::Rgb255(214, 138, 74);
    case 1: return Color::Rgb255(190, 204, 222);
    case 2: return Color::Rgb255(255, 198, 64);
    default: return Color::Rgb255(178, 126, 255);
  }
}

// The mission symbol in a unit square (0..1), as a distance in unit lengths.
float SdSymbol(int badge, Vec2 q) {
  // Some badges share a drawing and differ in a count or an added dot. A number without a case of
  // its own gets the plain star.
  switch (badge) {
    case 0:
    case 1:
    case 10:
    case 13:
    case 15: {  // bubbles: one, two or three
      // Badges 0, 1, 10, 13 and 15 show one to five bubbles, in that order.
      const int n = badge == 0 ? 1 : badge == 1 ? 2 : badge == 10 ? 3 : badge == 13 ? 4 : 5;
      // Far larger than any distance in the unit square, so the first union simply takes the first
      // shape.
      float d = 1e9f;
      for (int i = 0; i < n; ++i) {
        const float a = -kPi / 2 + 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
        // Several bubbles are spread evenly on a circle of 0.16 about the centre, the first at the
        // top; a single one sits in the centre and is drawn twice as large.
        const Vec2 c = n == 1 ? Vec2(0.5f, 0.5f) : Vec2(0.5f, 0.5f) + 0.16f * Vec2(std::cos(a), std::sin(a));
        const float r = n == 1 ? 0.2f : 0.1f;
        d = Union(d, SdRing(q, c, r, 0.035f));
      }
      return d;
    }
    case 2:
    case 9: {  // a bubble falling: arrow down
      const Vec2 tri[3] = {{0.32f, 0.52f}, {0.68f, 0.52f}, {0.5f, 0.74f}};
      // The shaft runs on to 0.56, past the head's upper side at 0.52, so the two join without a
      // gap.
      float d = Union(SdCapsule(q, {0.5f, 0.26f}, {0.5f, 0.56f}, 0.06f), SdPolygon(q, tri));
      if (badge == 9) d = Union(d, SdCircle(q, {0.72f, 0.3f}, 0.06f));
      return d;
    }
    case 3:
    case 12: {  // shuffle: two arcs with heads
      // The second arc is the first one turned by half a circle (0.3 + 3.14 = 3.44), and the
      // corners of `h2` are those of `h1` turned the same way. Move one of a pair and the other
      // has to follow.
      float d = Union(SdArc(q, {0.5f, 0.5f}, 0.2f, 0.3f, 2.6f, 0.04f), SdArc(q, {0.5f, 0.5f}, 0.2f, 3.44f, 5.74f, 0.04f));
      const Vec2 h1[3] = {{0.7f, 0.3f}, {0.78f, 0.48f}, {0.6f, 0.45f}};
      const Vec2 h2[3] = {{0.3f, 0.7f}, {0.22f, 0.52f}, {0.4f, 0.55f}};
      d = Union(d, Union(SdPolygon(q, h1), SdPolygon(q, h2)));
      if (badge == 12) d = Union(d, SdCircle(q, {0.5f, 0.5f}, 0.05f));
      return d;
    }
    case 4: return Union(SdCapsule(q, {0.5f, 0.3f}, {0.5f, 0.66f}, 0.09f), SdCircle(q, {0.5f, 0.3f}, 0.09f));  // a bullet
    case 5:  // a laser beam
      return Union(SdCapsule(q, {0.26f, 0.74f}, {0.74f, 0.26f}, 0.035f), SdCircle(q, {0.26f, 0.74f}, 0.09f));
    case 6: {  // an energy burst: ring and rays
      float d = SdRing(q, {0.5f, 0.5f}, 0.12f, 0.035f);
      for (int i = 0; i < 8; ++i) {
        const float a = kPi / 4 * static_cast<float>(i);
        const Vec2 dir(std::cos(a), std::sin(a));
        // The rays start at 0.2, clear of the ring at 0.12, so the burst reads as a core with
        // separate strokes.
        d = Union(d, SdCapsule(q, Vec2(0.5f, 0.5f) + dir * 0.2f, Vec2(0.5f, 0.5f) + dir * 0.28f, 0.025f));
      }
      return d;
    }
    case 7: {  // the nuclear blast: three blades round a core
      float d = SdCircle(q, {0.5f, 0.5f}, 0.055f);
      for (int i = 0; i < 3; ++i) {
        const float a = -kPi / 2 + 2 * kPi / 3 * static_cast<float>(i);
        // A blade is the part of a broad ring that lies within a circle set 0.2 out from the
        // centre, which gives it curved sides. The first points up, the others follow at 120
        // degrees.
        const float blade = Intersect(SdRing(q, {0.5f, 0.5f}, 0.175f, 0.085f),
                                      SdCircle(q, Vec2(0.5f, 0.5f) + 0.2f * Vec2(std::cos(a), std::sin(a)), 0.13f));
        d = Union(d, blade);
      }
      return d;
    }
    case 8:
    case 11:
    case 14: {  // a score: one, two or three stars
      const int n = badge == 8 ? 1 : badge == 11 ? 2 : 3;
      float d = 1e9f;
      for (int i = 0; i < n; ++i) {
        // The row is centred on 0.5 with a step of 0.22: two stars stand at 0.39 and 0.61, three
        // at 0.28, 0.5 and 0.72.
        const float x = 0.5f + (static_cast<float>(i) - (static_cast<float>(n) - 1) * 0.5f) * 0.22f;
        const float r = n == 1 ? 0.24f : 0.13f;
        const auto star = StarPolygon({x, 0.5f}, r, r * 0.45f, 5, -kPi / 2);
        d = Union(d, SdPolygon(q, star));
      }
      return d;
    }
    default: {
      const auto star = StarPolygon({0.5f, 0.5f}, 0.22f, 0.1f, 5, -kPi / 2);
      return SdPolygon(q, star);
    }
  }
}

}  // namespace

Image BadgeMedal(int badge, int size) {
  size = std::max(size, 8);
  const float s = static_cast<float>(size);
  const Vec2 c(s * 0.5f, s * 0.5f);
  // A badge outside 0..15 is coloured like badge 0, while its symbol below becomes -1 and so the
  // default star.
  const Color tier = TierColour(badge >= 0 && badge < 16 ? badge : 0);
  Canvas cv(size, size);
  // Sixteen points with little difference between the outer and inner radius give a scalloped
  // edge. The outline is built once and the distance function refers to it.
  const auto rosette = StarPolygon(c, s * 0.46f, s * 0.41f, 16, -kPi / 2);
  auto sdRosette = [&rosette](Vec2 p) { return SdPolygon(p, rosette); };
  GlowFill(cv, sdRosette, tier.WithAlpha(0.5f), s * 0.04f, Linear{{0, 0}, {0, s}, {{0, Lighten(tier, 0.35f)}, {1, Scale(tier, 0.55f)}}},
           cv.Full(), 0.0f);
  auto sdDisc = [&](Vec2 p) { return SdCircle(p, c, s * 0.33f); };
  // The gradient's centre is shifted up and to the left, so the disc looks lit from there.
  Fill(cv, sdDisc, Radial{c - Vec2(s * 0.08f, s * 0.1f), s * 0.42f, {{0, Lighten(tier, 0.25f)}, {1, Scale(tier, 0.35f)}}});
  Fill(cv, [&](Vec2 p) { return SdRing(p, c, s * 0.33f, s * 0.012f); }, Solid{Lighten(tier, 0.6f)});
  const int sym = badge >= 0 && badge < 16 ? badge : -1;
  // SdSymbol works in the unit square: the point is divided by s on the way in and the distance
  // multiplied by s on the way out, so that Fill gets pixels at every size.
  auto sdSym = [&](Vec2 p) { return SdSymbol(sym, Vec2(p.x / s, p.y / s)) * s; };
  // Sampling a little lower puts this dark copy 0.012 s higher than the white symbol. Painted
  // first, it shows only as a thin edge above the strokes.
  Fill(cv, [&](Vec2 p) { return sdSym(p - Vec2(0, -s * 0.012f)); }, Solid{Color{0, 0, 0, 0.35f}});
  Fill(cv, sdSym, Solid{kWhite});
  return cv.ToImage();
}

Image QuestionMark(int size) {
  size = std::max(size, 8);
  const float s = static_cast<float>(size);
  const Vec2 c(s * 0.5f, s * 0.5f);
  Canvas cv(size, size);
  Fill(cv, [&](Vec2 p) { return SdCircle(p, c, s * 0.44f); }, Solid{Color::Rgb255(40, 44, 82)});
  Fill(cv, [&](Vec2 p) { return SdRing(p, c, s * 0.44f, s * 0.02f); }, Solid{Color::Rgb255(150, 156, 210)});
  auto mark = [&](Vec2 p) {
    const Vec2 q(p.x / s, p.y / s);
    // The hook starts at the left, goes over the top and ends at 81 degrees, near (0.52, 0.51),
    // which is where the stem begins. Changing the radius or the end angle means moving the stem
    // as well.
    float d = SdArc(q, {0.5f, 0.38f}, 0.13f, -kPi * 1.05f, kPi * 0.45f, 0.045f);
    d = Union(d, SdCapsule(q, {0.52f, 0.5f}, {0.5f, 0.6f}, 0.045f));
    // The dot's top is at 0.685 and the stem's round end at 0.645, which leaves a gap of 0.04 of
    // the side.
    d = Union(d, SdCircle(q, {0.5f, 0.74f}, 0.055f));
    return d * s;
  };
  Fill(cv, mark, Solid{kWhite});
  return cv.ToImage();
}

Image Halo(int size, int rays, Color col) {
  size = std::max(size, 8);
  const float s = static_cast<float>(size);
  const Vec2 c(s * 0.5f, s * 0.5f);
  Canvas cv(size, size);
  Shade(cv, [&](Vec2 p) {
    const Vec2 d = p - c;
    const float r = glm::length(d) / (s * 0.5f);
    if (r >= 1.0f) return Color{0, 0, 0, 0};
    const float a = std::atan2(d.y, d.x);
    // The cosine has one crest per ray, and with a whole number of rays it closes without a seam.
    // The cube narrows the crests. With `rays` at 0 it is 1 everywhere and the halo is an even
    // ring of light.
    const float ray = std::pow(0.5f + 0.5f * std::cos(a * static_cast<float>(rays)), 3.0f);
    // The first factor fades the light out toward the rim and the second opens a hole in the
    // middle, so what lies in front stays clear of the glow.
    const float fade = Smooth(1.0f, 0.25f, r) * Smooth(0.0f, 0.18f, r);
    // A quarter of the strength remains between the rays, and the alpha of `col` scales the whole.
    return col.WithAlpha(col.a * fade * (0.25f + 0.75f * ray));
  }, cv.Full());
  return cv.ToImage();
}

Image SlotFrame(int size) {
  size = std::max(size, 8);
  const float s = static_cast<float>(size);
  Canvas cv(size, size);
  // A filled shape, not an outline: a plain white rounded square with a margin of 0.03 s on each
  // side.
  Fill(cv, [&](Vec2 p) { return SdRoundRect(p, {s * 0.5f, s * 0.5f}, {s * 0.47f, s * 0.47f}, s * 0.18f); }, Solid{kWhite});
  return cv.ToImage();
}

Image OfferVideo(int size) {
  size = std::max(size, 8);
  const float s = static_cast<float>(size);
  Canvas cv(size, size);
  auto screen = [&](Vec2 p) { return SdRoundRect(p, {s * 0.5f, s * 0.5f}, {s * 0.44f, s * 0.32f}, s * 0.1f); };
  // The gradient runs from 0.18 s to 0.82 s, the top and bottom of the screen shape (0.5 s plus
  // and minus 0.32 s).
  GlowFill(cv, screen, Color::Rgb255(255, 90, 90, 0.6f), s * 0.05f,
           Linear{{0, s * 0.18f}, {0, s * 0.82f}, {{0, Color::Rgb255(255, 104, 96)}, {1, Color::Rgb255(196, 40, 60)}}}, cv.Full(), 0.0f);
  // The corners average to the picture's centre (0.42 + 0.66 + 0.42 = 1.5, a third of it 0.5), so
  // the triangle looks centred although its box sits to the right.
  const Vec2 tri[3] = {{s * 0.42f, s * 0.34f}, {s * 0.66f, s * 0.5f}, {s * 0.42f, s * 0.66f}};
  Fill(cv, [&](Vec2 p) { return SdPolygon(p, tri); }, Solid{kWhite});
  return cv.ToImage();
}

Image OfferBubbles(int size) {
  size = std::max(size, 8);
  const float s = static_cast<float>(size);
  const Vec2 c(s * 0.5f, s * 0.5f);
  Canvas cv(size, size);
  auto disc = [&](Vec2 p) { return SdCircle(p, c, s * 0.44f); };
  Fill(cv, disc, Radial{c - Vec2(s * 0.1f, s * 0.12f), s * 0.55f, {{0, Color::Rgb255(255, 226, 120)}, {1, Color::Rgb255(222, 150, 30)}}});
  for (int i = 0; i < 3; ++i) {
    const float a = -kPi / 2 + 2 * kPi / 3 * static_cast<float>(i);
    // The centres are 0.17 s from the middle and so about 0.29 s from each other; with radii of
    // 0.13 s the bubbles stay just apart.
    const Vec2 bc = c + s * 0.17f * Vec2(std::cos(a), std::sin(a));
    // The step of 2 takes colours 0, 2 and 4, not three neighbours in the list.
    const Color col = BubbleBaseColor(i * 2);
    Fill(cv, [&](Vec2 p) { return SdCircle(p, bc, s * 0.13f); }, Radial{bc - Vec2(s * 0.04f, s * 0.04f), s * 0.16f, {{0, Lighten(col, 0.5f)}, {1, col}}});
  }
  // The rim comes last, over the edge of the disc.
  Fill(cv, [&](Vec2 p) { return SdRing(p, c, s * 0.44f, s * 0.02f); }, Solid{Color::Rgb255(255, 244, 200)});
  return cv.ToImage();
}

}  // namespace gb::art
