// The gauge's, the gun's and the weapons' pictures, drawn with the small rasteriser in the
// style of art.cpp: neon glows, glossy bodies lit from the upper left, white glyphs.
#include "art/art_weapons.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "art/art_kit.h"
#include "art/raster.h"

namespace gb::art {

using namespace gb::raster;

namespace {

// Angles are taken with y growing downward, so -kPi / 2 points to the top of a picture and growing
// angles turn clockwise.
constexpr float kPi = std::numbers::pi_v<float>;

float F(int v) { return static_cast<float>(v); }

// A white glyph with a faint drop shadow, from a distance function in pixels.
template <class Sd>
Image WhiteGlyph(int size, const Sd& sd) {
  // The size is used as it comes: the caller checks it first, since the shapes in `sd` are built
  // from the same size.
  const float s = F(size);
  Canvas cv(size, size);
  // The shadow falls straight down by 2.5 per cent of the side, but by no less than a pixel: up to
  // size 40 it stays at one pixel, so small glyphs keep a visible shadow.
  const Vec2 drop(0, std::max(1.0f, s * 0.025f));
  // Sampling `sd` at p - drop moves the shape down by `drop`. The shadow goes on first so that the
  // white glyph covers all of it but its lower fringe.
  Glow(cv, [&](Vec2 p) { return sd(p - drop); }, Color{0.02f, 0.02f, 0.1f, 0.3f}, s * 0.045f, cv.Full());
  Fill(cv, sd, Solid{kWhite});
  return cv.ToImage();
}

}  // namespace

// Only the colour along the bar is made here; GaugeBar gives the shape, the shading and the gloss,
// so the outline follows any change made there.
Image GaugeFillHot(int width, int height) {
  // `u` runs over the whole picture width, not over the inset bar, so the very ends of the
  // red-to-violet range fall in the transparent margin.
  return GaugeBar(width, height, [](float u) {
    const Color along = Mix(Color::Rgb255(255, 64, 88), Color::Rgb255(196, 72, 255), u);
    // Bright bands sliding along the bar: it looks charged.
    const float band = 0.5f + 0.5f * std::sin(u * 26.0f);
    // `band` stays within 0..1, so the colour is lightened by 0 to 0.18. The sine turns through 26
    // radians over the width, about four bright bands (26 / 2 pi = 4.1).
    return Lighten(along, 0.18f * band);
  }, 0.3f, 0.78f, 0.6f);
}

Image GaugeRing(int width, int height) {
  Canvas cv = CheckedCanvas(width, height, "gauge ring");
  const float w = F(cv.width()), h = F(cv.height());
  // The margin is also the reach of the glow below, so the glow has died away by the time it gets
  // to the picture's edge.
  const float pad = h * 0.22f;
  const Vec2 c(w * 0.5f, h * 0.5f);
  const Vec2 half(w * 0.5f - pad, h * 0.5f - pad);
  // The absolute value of the distance turns the filled shape into its outline, and the
  // subtraction gives that line half its thickness on either side. At height 100 that is 5 pixels
  // each way; below height 20 it stays at 1, so the line doesn't vanish.
  auto ring = [&](Vec2 p) { return std::abs(SdRoundRect(p, c, half, half.y)) - std::max(1.0f, h * 0.05f); };
  GlowFill(cv, ring, Color::Rgb255(255, 214, 120, 0.9f), pad, Solid{Color::Rgb255(255, 250, 230)}, cv.Full());
  return cv.ToImage();
}

// Levels 1 to 3 have their own glyph and every other value, 4 included, gets the last one. Each
// shape is a distance function in pixels handed to WhiteGlyph, which adds the shadow and the white
// fill.
Image GunIcon(int level, int size) {
  // The check must come before `s` and `c`, because the shapes and WhiteGlyph's canvas have to
  // agree on the size.
  size = CheckSize(size, "gun icon");
  const float s = F(size);
  const Vec2 c(s * 0.5f);
  switch (level) {
    case 1:  // a bullet, tip up
      return WhiteGlyph(size, [=](Vec2 p) {
        const float body = SdRoundRect(p, c + Vec2(0, s * 0.12f), Vec2(s * 0.13f, s * 0.2f), s * 0.03f);
        const float tip = SdEllipse(p, c + Vec2(0, -s * 0.08f), Vec2(s * 0.13f, s * 0.26f));
        const float cut = p.y - (c.y - s * 0.08f);
        const float nose = Intersect(tip, -cut);
        const float rim = SdRoundRect(p, c + Vec2(0, s * 0.34f), Vec2(s * 0.16f, s * 0.035f), s * 0.015f);
        return Union(Union(body, nose), rim);
      });
    case 2:  // a beam striking out of a lens, with a spark
      return WhiteGlyph(size, [=](Vec2 p) {
        // The beam runs from the lower left up to the right. The star sits a little beyond its
        // end, at 0.27 s from the centre on both axes; with its reach of 0.2 s it stops at 0.47 s,
        // inside the picture's half side of 0.5 s.
        const Vec2 a = c + Vec2(-s * 0.3f, s * 0.3f), b = c + Vec2(s * 0.22f, -s * 0.22f);
        const float beam = SdCapsule(p, a, b, s * 0.055f);
        const float lens = SdRing(p, a, s * 0.1f, s * 0.035f);
        const auto star = StarPolygon(b + Vec2(s * 0.05f, -s * 0.05f), s * 0.2f, s * 0.06f, 4, -kPi / 2);
        return Union(Union(beam, lens), SdPolygon(p, star));
      });
    case 3: {  // a lightning bolt in a ring
      // The corners go once round the outline, in fractions of the side from the centre. The shape
      // below holds its own copy of the list.
      const std::vector<Vec2> bolt = {c + Vec2(s * 0.06f, -s * 0.34f), c + Vec2(-s * 0.17f, s * 0.04f),
                                      c + Vec2(-s * 0.01f, s * 0.04f), c + Vec2(-s * 0.08f, s * 0.34f),
                                      c + Vec2(s * 0.17f, -s * 0.06f), c + Vec2(s * 0.01f, -s * 0.06f)};
      return WhiteGlyph(size, [=](Vec2 p) { return Union(SdPolygon(p, bolt), SdRing(p, c, s * 0.43f, s * 0.03f)); });
    }
    // This case also catches levels outside 1..4, so an unexpected level still gives a picture.
    default:  // the radiation sign
      return WhiteGlyph(size, [=](Vec2 p) {
        const Vec2 d = p - c;
        const float r = glm::length(d);
        float a = std::atan2(d.y, d.x) + kPi / 2;  // 0 at the top
        // fmod keeps the sign of its argument, so 2 pi is added first to make it positive. Taking
        // off pi / 3 puts 0 in the middle of a sector: 60 degrees from the top gives 0, the middle
        // of a blade, while the top itself gives -60 degrees, the middle of a gap. The blades thus
        // lie to the upper left, the upper right and straight down.
        a = std::fmod(a + 2 * kPi, 2 * kPi / 3) - kPi / 3;  // one blade every 120 degrees
        // The first two terms keep the band between 0.13 s and 0.42 s, clear of the core's 0.08 s.
        // The last compares the arc length from the blade's middle with a limit that grows with r
        // up to 0.2 s and then holds at 0.16 s, so a blade widens like a wedge first and keeps its
        // width after that.
        const float blade = Intersect(Intersect(r - s * 0.42f, s * 0.13f - r), std::abs(a) * r - s * 0.16f * std::min(1.0f, r / (s * 0.2f)));
        return Union(SdCircle(p, c, s * 0.08f), blade);
      });
  }
}

Image Gun(int width, int height) {
  Canvas cv = CheckedCanvas(width, height, "gun");
  const float w = F(cv.width()), h = F(cv.height());
  const Vec2 c(w * 0.5f, h * 0.5f);
  const Color metal = Color::Rgb255(196, 206, 255), dark = Color::Rgb255(70, 80, 160);
  // The barrel spans 0.03 h to 0.57 h and the body is centred at 0.68 h with a radius of 0.4 w, so
  // the two overlap as long as the width is more than about 0.28 of the height.
  auto barrel = [&](Vec2 p) { return SdRoundRect(p, Vec2(c.x, h * 0.3f), Vec2(w * 0.16f, h * 0.27f), w * 0.06f); };
  auto body = [&](Vec2 p) { return SdCircle(p, Vec2(c.x, h * 0.68f), w * 0.4f); };
  // One joined shape gives one glow round the whole gun, with no glowing line where barrel and
  // body meet.
  auto shape = [&](Vec2 p) { return Union(barrel(p), body(p)); };
  GlowFill(cv, shape, Color::Rgb255(255, 90, 140, 0.8f), w * 0.14f, [&](Vec2 p) {
    // The edges are given from high to low, so `lit` is 1 on the left and falls to 0 on the right:
    // the light comes from the left.
    const float lit = Smooth(c.x + w * 0.3f, c.x - w * 0.3f, p.x);
    return Mix(dark, Lighten(metal, 0.25f), lit);
  }, cv.Full(), 0.0f);
  // Cooling rings on the barrel and a hot muzzle.
  for (int i = 0; i < 3; ++i) {
    // The rings lie at 0.20, 0.31 and 0.42 of the height, all on the barrel. Their half width of
    // 0.2 w against the barrel's 0.16 w makes them stand out at both sides.
    const float y = h * (0.2f + 0.11f * F(i));
    Fill(cv, [&](Vec2 p) { return SdRoundRect(p, Vec2(c.x, y), Vec2(w * 0.2f, h * 0.018f), h * 0.01f); },
         Solid{Color::Rgb255(150, 170, 255, 0.9f)});
  }
  // The muzzle covers 0.02 h to 0.08 h and so hides the barrel's own end at 0.03 h; it has to be
  // filled after the barrel.
  Fill(cv, [&](Vec2 p) { return SdRoundRect(p, Vec2(c.x, h * 0.05f), Vec2(w * 0.19f, h * 0.03f), h * 0.02f); },
       Solid{Color::Rgb255(255, 120, 140)});
  // The core: a glowing red eye in the body.
  const Vec2 eye(c.x, h * 0.68f);
  // The eye and its glow reach 0.14 w + 0.12 w = 0.26 w, which leaves them inside the rim line
  // drawn next at 0.37 w.
  GlowFill(cv, [&](Vec2 p) { return SdCircle(p, eye, w * 0.14f); }, Color::Rgb255(255, 70, 110, 0.9f), w * 0.12f,
           Radial{eye, w * 0.14f, {{0.0f, Color::Rgb255(255, 240, 240)}, {0.5f, Color::Rgb255(255, 96, 130)}, {1.0f, Color::Rgb255(200, 30, 70)}}},
           cv.Full());
  Fill(cv, [&](Vec2 p) { return SdRing(p, Vec2(c.x, h * 0.68f), w * 0.37f, std::max(0.8f, w * 0.02f)); },
       Solid{Color::Rgb255(150, 170, 255, 0.8f)});
  return cv.ToImage();
}

Image AimGuide(int width, int height) {
  Canvas cv = CheckedCanvas(width, height, "aim");
  const float w = F(cv.width()), h = F(cv.height());
  // Dot and spacing both come from the width, so a taller picture gets more dots, not bigger ones.
  // Between two dots 1.1 w - 0.44 w = 0.66 w stays empty.
  const float dot = w * 0.22f, gap = w * 1.1f;
  // The dots are laid from the bottom up and stop before one would be cut by the top edge. At 10 x
  // 100 the centres run from 95.6 to 7.6 in steps of 11, nine dots. A picture no taller than three
  // dot radii gets none and stays transparent.
  for (float y = h - dot * 2; y > dot; y -= gap) {
    const float fade = 0.25f + 0.75f * (y / h);
    const Vec2 c(w * 0.5f, y);
    // A dot with its glow reaches 0.22 w + 0.3 w = 0.52 w, so the area of w around its centre
    // holds it whole, and the rest of the picture need not be worked through for each dot.
    GlowFill(cv, [&](Vec2 p) { return SdCircle(p, c, dot); }, Color::Rgb255(255, 60, 90, 0.7f * fade), w * 0.3f,
             Solid{Color::Rgb255(255, 200, 210, fade)}, Around(c, w, 1));
  }
  return cv.ToImage();
}

Image BeamStripe(int width, int height, Color glow) {
  Canvas cv = CheckedCanvas(width, height, "beam");
  const float h = F(cv.height());
  // The colours are baked into a table once, so that a pixel costs a lookup. The outer stops set
  // their own alpha, so the alpha of `glow` plays no part in them, and the last one keeps the
  // glow's colour at zero alpha so the edge fades without a dark tint.
  const auto ramp = Bake(std::vector<Stop>{{0.0f, kWhite},
                                           {0.18f, Lighten(glow, 0.75f)},
                                           {0.45f, glow.WithAlpha(0.85f)},
                                           {0.75f, glow.WithAlpha(0.3f)},
                                           {1.0f, glow.WithAlpha(0.0f)}},
                         256);
  // The lookup runs from 0 on the middle row to 1 at the top and bottom edges. As p.x isn't used,
  // every column is the same and the picture can be stretched along the beam.
  Shade(cv, [&](Vec2 p) { return Lookup(ramp, std::abs(p.y - h * 0.5f) / (h * 0.5f)); }, cv.Full());
  return cv.ToImage();
}

Image ChargeRing(int size, Color c) {
  Canvas cv = CheckedCanvas(size, "charge ring");
  const float s = F(cv.width());
  const Vec2 m(s * 0.5f);
  auto ring = [&](Vec2 p) { return SdRing(p, m, s * 0.34f, s * 0.025f); };
  // The order matters: halo first, then the tinted disc, and the bright line last, so that neither
  // of the others dulls it.
  Glow(cv, ring, c.WithAlpha(0.9f), s * 0.14f, cv.Full());
  // The disc ends at 0.32 s, just inside the line at 0.34 s. Its alpha dips to 0.15 at six tenths
  // of the radius and rises again toward the rim, which makes it look like a hollow shell.
  Fill(cv, [&](Vec2 p) { return SdCircle(p, m, s * 0.32f); },
       Radial{m, s * 0.32f, {{0.0f, c.WithAlpha(0.55f)}, {0.6f, c.WithAlpha(0.15f)}, {1.0f, c.WithAlpha(0.3f)}}});
  Fill(cv, ring, Solid{Lighten(c, 0.7f)});
  // Six short ticks round the ring, like the launcher's lights.
  for (int i = 0; i < 6; ++i) {
    // The first tick is at the top and the others follow every 60 degrees. With their round ends
    // they reach 0.45 s + 0.018 s, still inside the half side.
    const float a = -kPi / 2 + kPi / 3 * F(i);
    const Vec2 d(std::cos(a), std::sin(a));
    Fill(cv, [&](Vec2 p) { return SdCapsule(p, m + d * (s * 0.39f), m + d * (s * 0.45f), s * 0.018f); }, Solid{Lighten(c, 0.5f)});
  }
  return cv.ToImage();
}

Image Orb(int size, Color c) {
  Canvas cv = CheckedCanvas(size, "orb");
  const float s = F(cv.width());
  const Vec2 m(s * 0.5f);
  // The halo starts from a circle slightly smaller than the core, so the core covers the seam, and
  // it ends at 0.16 s + 0.32 s = 0.48 s, short of the picture's edge.
  Glow(cv, [&](Vec2 p) { return SdCircle(p, m, s * 0.16f); }, c.WithAlpha(0.85f), s * 0.32f, cv.Full());
  Fill(cv, [&](Vec2 p) { return SdCircle(p, m, s * 0.17f); },
       Radial{m, s * 0.17f, {{0.0f, kWhite}, {0.6f, Lighten(c, 0.7f)}, {1.0f, Lighten(c, 0.3f)}}});
  return cv.ToImage();
}

Image EnergyBeam(int width, int height) {
  Canvas cv = CheckedCanvas(width, height, "energy beam");
  const float w = F(cv.width()), h = F(cv.height());
  const auto ramp = Bake(std::vector<Stop>{{0.0f, kWhite},
                                           {0.16f, Color::Rgb255(210, 236, 255)},
                                           {0.36f, Color::Rgb255(110, 190, 255, 0.95f)},
                                           {0.62f, Color::Rgb255(120, 90, 255, 0.6f)},
                                           {0.85f, Color::Rgb255(150, 70, 255, 0.22f)},
                                           {1.0f, Color::Rgb255(150, 70, 255, 0.0f)}},
                         256);
  Shade(cv, [&](Vec2 p) {
    // The beam stands up, so its cross-section runs along x: 0 on the axis, 1 at the left and
    // right edges.
    const float across = std::abs(p.x - w * 0.5f) / (w * 0.5f);
    // Faint bright streaks running along the beam.
    const float streak = 0.06f * std::sin(p.y * 0.09f + across * 9.0f);
    // The alpha rises over the first 5 per cent of the height and falls over the last 15, so
    // neither end is cut off hard.
    const float along = Smooth(0.0f, 0.05f, p.y / h) * Smooth(1.0f, 0.85f, p.y / h);
    // The streak moves the lookup by up to 0.06 either way, which could leave the ramp on the axis
    // or at the edges; the clamp keeps it in 0..1.
    Color col = Lookup(ramp, std::clamp(across - streak, 0.0f, 1.0f));
    // The end fade multiplies the alpha from the ramp, so the soft sides are kept.
    col.a *= along;
    return col;
  }, cv.Full());
  return cv.ToImage();
}

Image RedAlarm(int width, int height) {
  Canvas cv = CheckedCanvas(width, height, "alarm");
  const float w = F(cv.width()), h = F(cv.height());
  Shade(cv, [&](Vec2 p) {
    // `u` is the place measured from the centre, -1 to 1 on each axis, so the vignette follows the
    // picture's proportions.
    const Vec2 u((p.x / w - 0.5f) * 2.0f, (p.y / h - 0.5f) * 2.0f);
    // The cubed larger coordinate makes a frame that hugs the sides, and the dot product adds a
    // round falloff. With the base of 0.28 below, the centre has alpha 0.28, a point halfway to
    // the right side 0.28 + 0.0875 + 0.0625 = 0.43, and the side itself 1.23, clamped to 1.
    const float edge = std::pow(std::max(std::abs(u.x), std::abs(u.y)), 3.0f) * 0.7f + glm::dot(u, u) * 0.25f;
    return Color::Rgb255(255, 24, 40, std::clamp(0.28f + edge, 0.0f, 1.0f));
  }, cv.Full());
  return cv.ToImage();
}

Image Darkness(int width, int height) {
  Canvas cv = CheckedCanvas(width, height, "darkness");
  const float w = F(cv.width()), h = F(cv.height());
  Shade(cv, [&](Vec2 p) {
    const Vec2 u((p.x / w - 0.5f) * 2.0f, (p.y / h - 0.5f) * 2.0f);
    // The alpha is 0.75 in the centre and reaches 1 at the middle of each side; toward the corners
    // the sum goes up to 1.25 and is clamped.
    return Color::Rgb255(2, 3, 16, std::clamp(0.75f + 0.25f * glm::dot(u, u), 0.0f, 1.0f));
  }, cv.Full());
  return cv.ToImage();
}

Image Missile(int width, int height) {
  Canvas cv = CheckedCanvas(width, height, "missile");
  const float w = F(cv.width()), h = F(cv.height());
  const float cx = w * 0.5f;
  // Tail fins at the top, a long body, the warhead nose at the bottom.
  const std::vector<Vec2> finL = {Vec2(cx - w * 0.18f, h * 0.12f), Vec2(cx - w * 0.46f, h * 0.02f), Vec2(cx - w * 0.46f, h * 0.2f),
                                  Vec2(cx - w * 0.18f, h * 0.34f)};
  // The mirror image of the left fin, with the corners listed the other way round so that both
  // outlines turn in the same sense.
  const std::vector<Vec2> finR = {Vec2(cx + w * 0.18f, h * 0.12f), Vec2(cx + w * 0.18f, h * 0.34f), Vec2(cx + w * 0.46f, h * 0.2f),
                                  Vec2(cx + w * 0.46f, h * 0.02f)};
  auto body = [&](Vec2 p) { return SdRoundRect(p, Vec2(cx, h * 0.45f), Vec2(w * 0.2f, h * 0.36f), w * 0.08f); };
  // Only the lower half of the ellipse is kept. It starts at 0.78 h, above the body's end at 0.81
  // h, and has the body's half width, so the two join without a gap or a step.
  auto nose = [&](Vec2 p) { return Intersect(SdEllipse(p, Vec2(cx, h * 0.78f), Vec2(w * 0.2f, h * 0.2f)), h * 0.78f - p.y); };
  auto fins = [&](Vec2 p) { return Union(SdPolygon(p, finL), SdPolygon(p, finR)); };
  Glow(cv, [&](Vec2 p) { return Union(Union(body(p), nose(p)), fins(p)); }, Color::Rgb255(255, 80, 60, 0.35f), w * 0.1f, cv.Full(), 0.0f);
  // The fins go before the body, which then covers their roots: these start at 0.18 w from the
  // axis, inside the body's half width of 0.2 w.
  Fill(cv, fins, [&](Vec2 p) { return Mix(Color::Rgb255(200, 40, 60), Color::Rgb255(120, 16, 40), p.x / w); });
  // Makes the shading shared by body and nose, so that the light runs on across the joint. The
  // inner function has to copy what it uses, because `base` is gone once this one returns.
  const auto shade = [&](Color base) {
    return [=](Vec2 p) {
      // -1 at the left side of the body, 0 on the axis, 1 at the right side; the colour is
      // lightest up to -0.7 and darkens from there.
      const float u = (p.x - cx) / (w * 0.2f);
      return Mix(Lighten(base, 0.45f), Scale(base, 0.45f), Smooth(-0.7f, 1.0f, u));
    };
  };
  Fill(cv, body, shade(Color::Rgb255(214, 220, 236)));
  Fill(cv, nose, shade(Color::Rgb255(236, 56, 72)));
  // Warning stripes and a small radiation dot on the body.
  for (int i = 0; i < 2; ++i) {
    const float y = h * (0.28f + 0.08f * F(i));
    // Intersecting with the body trims each stripe to the body's outline. The stripes are 0.04 h
    // tall, centred at 0.28 h and 0.36 h.
    Fill(cv, [&](Vec2 p) { return Intersect(body(p), std::abs(p.y - y) - h * 0.02f); }, Solid{Color::Rgb255(255, 196, 40)});
  }
  Fill(cv, [&](Vec2 p) { return SdCircle(p, Vec2(cx, h * 0.55f), w * 0.09f); }, Solid{Color::Rgb255(255, 196, 40)});
  Fill(cv, [&](Vec2 p) { return SdCircle(p, Vec2(cx, h * 0.55f), w * 0.035f); }, Solid{Color::Rgb255(30, 20, 20)});
  return cv.ToImage();
}

Image Flame(int width, int height) {
  Canvas cv = CheckedCanvas(width, height, "flame");
  const float w = F(cv.width()), h = F(cv.height());
  const auto ramp = Bake(std::vector<Stop>{{0.0f, kWhite},
                                           {0.25f, Color::Rgb255(255, 240, 150)},
                                           {0.55f, Color::Rgb255(255, 150, 40, 0.9f)},
                                           {0.85f, Color::Rgb255(255, 60, 30, 0.45f)},
                                           {1.0f, Color::Rgb255(255, 40, 30, 0.0f)}},
                         256);
  Shade(cv, [&](Vec2 p) {
    // A teardrop from the base (bottom) up to its tip.
    const float v = 1.0f - p.y / h;  // 0 at the base, 1 at the tip
    // The square root narrows the flame to nothing at the tip. The second factor draws the base
    // in: thanks to the 0.05 it isn't closed at v = 0, and it has no more effect from v = 0.07 up.
    const float halfW = w * 0.42f * std::sqrt(std::max(0.0f, 1.0f - v)) * Smooth(0.0f, 0.12f, v + 0.05f);
    // At the tip the half width is 0; the lower bound keeps the division finite.
    const float across = std::abs(p.x - w * 0.5f) / std::max(halfW, 1e-3f);
    if (across >= 1.0f) return Color{0, 0, 0, 0};
    // The colour cools both outward and upward. The middle of the base gives 0, white; the axis
    // near the tip gives 0.55, orange; the side at half height gives 0.6 + 0.275 = 0.875, a faint
    // red. Near the tip the sum can pass 1, hence the clamp.
    return Lookup(ramp, std::clamp(0.6f * across + 0.55f * v, 0.0f, 1.0f));
  }, cv.Full());
  return cv.ToImage();
}

Image TargetSpot(int size) {
  Canvas cv = CheckedCanvas(size, "target");
  const float s = F(cv.width());
  const Vec2 m(s * 0.5f);
  const Color red = Color::Rgb255(255, 40, 60);
  auto reticle = [&](Vec2 p) {
    float d = Union(SdRing(p, m, s * 0.3f, s * 0.018f), SdRing(p, m, s * 0.14f, s * 0.014f));
    for (int i = 0; i < 4; ++i) {
      const float a = kPi / 2 * F(i);
      const Vec2 dir(std::cos(a), std::sin(a));
      // The hairs run from 0.2 s to 0.44 s: they cross the outer ring at 0.3 s and stop short of
      // the inner one at 0.14 s, which leaves the middle open.
      d = Union(d, SdCapsule(p, m + dir * (s * 0.2f), m + dir * (s * 0.44f), s * 0.016f));
    }
    return d;
  };
  // The tint goes under the reticle, so the lines keep their full brightness.
  Fill(cv, [&](Vec2 p) { return SdCircle(p, m, s * 0.3f); }, Radial{m, s * 0.3f, {{0.0f, red.WithAlpha(0.45f)}, {1.0f, red.WithAlpha(0.08f)}}});
  GlowFill(cv, reticle, red.WithAlpha(0.8f), s * 0.06f, Solid{Color::Rgb255(255, 190, 190)}, cv.Full());
  return cv.ToImage();
}

Image Flare(int size) {
  Canvas cv = CheckedCanvas(size, "flare");
  const float s = F(cv.width());
  const Vec2 m(s * 0.5f);
  const auto rays = StarPolygon(m, s * 0.48f, s * 0.05f, 6, -kPi / 2);
  // The gradient ends at the same 0.48 s as the rays with zero alpha, so the rays fade out along
  // their length.
  GlowFill(cv, [&](Vec2 p) { return SdPolygon(p, rays); }, Color::Rgb255(255, 210, 130, 0.6f), s * 0.06f,
           Radial{m, s * 0.48f, {{0.0f, kWhite}, {0.4f, Color::Rgb255(255, 236, 180)}, {1.0f, Color::Rgb255(255, 170, 80, 0.0f)}}}, cv.Full());
  // A soft disc over the rays hides the place where they meet; it is transparent again at its own
  // rim.
  Fill(cv, [&](Vec2 p) { return SdCircle(p, m, s * 0.22f); }, Radial{m, s * 0.22f, {{0.0f, kWhite}, {0.5f, Color{1, 0.95f, 0.8f, 0.7f}}, {1.0f, Color{1, 0.8f, 0.5f, 0.0f}}}});
  return cv.ToImage();
}

Image Cross(int size) {
  Canvas cv = CheckedCanvas(size, "cross");
  const float s = F(cv.width());
  const Vec2 m(s * 0.5f);
  Shade(cv, [&](Vec2 p) {
    const Vec2 d = glm::abs(p - m) / (s * 0.5f);
    // Each arm falls off steeply across its axis and evenly along it, to nothing at the edge. A
    // tenth of the half side off the axis leaves exp(-4), about 2 per cent. Taking the larger arm,
    // not the sum, keeps the crossing from swelling.
    const float arm = std::max(std::exp(-d.x * 40.0f) * (1.0f - d.y), std::exp(-d.y * 40.0f) * (1.0f - d.x));
    const float core = std::exp(-glm::dot(d, d) * 30.0f);
    // The factor of 1.2 keeps an arm opaque over about the first sixth of its length; at the
    // centre the sum is 2.2, so the clamp is needed.
    return Color{1.0f, 0.96f, 0.88f, std::clamp(arm * 1.2f + core, 0.0f, 1.0f)};
  }, cv.Full());
  return cv.ToImage();
}

Image RainbowRing(int size) {
  Canvas cv = CheckedCanvas(size, "rainbow");
  const float s = F(cv.width());
  const Vec2 m(s * 0.5f);
  const Color bands[] = {Color::Rgb255(150, 80, 255), Color::Rgb255(70, 120, 255), Color::Rgb255(60, 220, 255), Color::Rgb255(80, 240, 120),
                         Color::Rgb255(255, 236, 80), Color::Rgb255(255, 150, 50), Color::Rgb255(255, 60, 80)};
  Shade(cv, [&](Vec2 p) {
    const float r = glm::length(p - m) / (s * 0.5f);  // 0 centre, 1 edge
    // 0 at 62 per cent of the half side, the violet inner rim, and 1 at 96 per cent, the red outer
    // rim.
    const float t = (r - 0.62f) / 0.34f;             // across the ring
    if (t <= -0.15f || t >= 1.15f) return Color{0, 0, 0, 0};
    // The upper limit of 0.999 keeps k below 7 and so the index within the seven bands. In the
    // soft margins, where t is below 0 or above 1, the nearest end colour carries on.
    const float k = std::clamp(t, 0.0f, 0.999f) * 7.0f;
    const int i = static_cast<int>(k);
    // Neighbouring bands are blended by the fraction of k: t = 0.5 gives k = 3.5, halfway between
    // green and yellow. The last band has no neighbour and is mixed with itself.
    const Color c = Mix(bands[i], bands[std::min(i + 1, 6)], k - F(i));
    // Both rims fade over 0.3 of t, half of it outside the ring proper; this is why the cut above
    // is at -0.15 and 1.15.
    const float a = Smooth(-0.15f, 0.15f, t) * Smooth(1.15f, 0.85f, t);
    return c.WithAlpha(a);
  }, cv.Full());
  return cv.ToImage();
}

Image Explosion(int size) {
  Canvas cv = CheckedCanvas(size, "explosion");
  const float s = F(cv.width());
  const Vec2 m(s * 0.5f);
  const auto ramp = Bake(std::vector<Stop>{{0.0f, kWhite},
                                           {0.25f, Color::Rgb255(255, 250, 210)},
                                           {0.5f, Color::Rgb255(255, 214, 90)},
                                           {0.72f, Color::Rgb255(255, 130, 40, 0.95f)},
                                           {0.88f, Color::Rgb255(230, 50, 40, 0.6f)},
                                           {1.0f, Color::Rgb255(160, 20, 40, 0.0f)}},
                         512);
  Shade(cv, [&](Vec2 p) {
    const Vec2 d = p - m;
    const float a = std::atan2(d.y, d.x);
    // A billowing edge: the radius wobbles with the angle.
    const float wobble = 1.0f + 0.025f * std::sin(a * 7.0f) + 0.015f * std::sin(a * 13.0f + 1.3f);
    const float r = glm::length(d) / (s * 0.5f * wobble);
    if (r >= 1.0f) return Color{0, 0, 0, 0};
    // A bright shock ring near the rim over the fireball.
    const float ring = std::exp(-std::pow((r - 0.8f) / 0.05f, 2.0f));
    // The shock ring is laid over the fireball with alpha 0.7 at r = 0.8, and 0.05 to either side
    // about a third of that is left, so it has vanished before the rim.
    return OverColor(Lookup(ramp, r), Color{1.0f, 0.97f, 0.85f, 0.7f * ring});
  }, cv.Full());
  return cv.ToImage();
}

}  // namespace gb::art
