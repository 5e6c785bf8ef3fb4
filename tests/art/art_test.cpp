// Tests of the generated art and the rasteriser under it: sizes, the bubbles' colours and
// symbols, shapes that must be where the scene expects them, fallbacks for bad input, and
// determinism.
#include "art/art.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/log.h"
#include "art/raster.h"
#include "support/log_capture.h"

namespace gb {
namespace {

int Alpha(const Image& im, int x, int y) { return im.At(x, y)[3]; }

// Mean straight colour of the pixels at least half covered, weighted by coverage.
Vec3 MeanColour(const Image& im) {
  Vec3 sum(0);
  float weight = 0;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      const std::uint8_t* p = im.At(x, y);
      if (p[3] < 128) continue;
      const float a = p[3] / 255.0f;
      sum += a * Vec3(p[0], p[1], p[2]) / 255.0f;
      weight += a;
    }
  return weight > 0 ? sum / weight : Vec3(0);
}

// Share of pixels where two coverage masks agree on "covered", over the pixels either covers.
float Overlap(const Image& a, const Image& b) {
  int both = 0, either = 0;
  for (size_t i = 3; i < a.rgba.size(); i += 4) {
    const bool ia = a.rgba[i] >= 128, ib = b.rgba[i] >= 128;
    both += ia && ib;
    either += ia || ib;
  }
  return either ? static_cast<float>(both) / either : 1.0f;
}

long long TotalAlpha(const Image& im) {
  long long sum = 0;
  for (size_t i = 3; i < im.rgba.size(); i += 4) sum += im.rgba[i];
  return sum;
}

// ---------------------------------------------------------------- sizes

TEST(ArtTest, EveryPictureHasTheAskedSize) {
  using art::Icon;
  struct Case {
    const char* name;
    std::function<Image()> make;
    int w, h;
  };
  const Color fill = Color::Rgb255(64, 120, 230);
  const std::vector<Case> cases = {
      {"bubble", [] { return art::Bubble(2, 128); }, 128, 128},
      {"odd bubble", [] { return art::Bubble(5, 37); }, 37, 37},
      {"tiny bubble", [] { return art::Bubble(0, 1); }, 1, 1},
      {"symbol", [] { return art::BubbleSymbol(3, 64); }, 64, 64},
      {"arrow", [] { return art::Arrow(64, 256); }, 64, 256},
      {"squat arrow", [] { return art::Arrow(40, 30); }, 40, 30},
      {"launcher", [] { return art::Launcher(160); }, 160, 160},
      {"frame", [] { return art::BoardFrame(512, 584, 10); }, 512, 584},
      {"board back", [] { return art::BoardBackground(512, 584); }, 512, 584},
      {"small board back", [] { return art::BoardBackground(33, 17, 12); }, 33, 17},
      {"sky", [] { return art::SkyBackground(360, 640); }, 360, 640},
      {"panel", [] { return art::Panel(560, 420, 48); }, 560, 420},
      {"panel smaller than its radius", [] { return art::Panel(20, 12, 48); }, 20, 12},
      {"round button", [&] { return art::RoundButton(128, fill); }, 128, 128},
      {"pill", [&] { return art::PillButton(320, 112, fill); }, 320, 112},
      {"icon", [] { return art::IconImage(Icon::Trophy, 96); }, 96, 96},
      {"life", [] { return art::LifeAlive(64); }, 64, 64},
      {"lost life", [] { return art::LifeDead(48); }, 48, 48},
      {"glow", [] { return art::SoftGlow(100, kWhite); }, 100, 100},
      {"white", [] { return art::WhitePixel(); }, 4, 4},
      {"gauge", [] { return art::Gauge(300, 40); }, 300, 40},
      {"gauge fill", [] { return art::GaugeFill(300, 40); }, 300, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image im = c.make();
    EXPECT_EQ(im.width, c.w);
    EXPECT_EQ(im.height, c.h);
    EXPECT_EQ(im.rgba.size(), static_cast<size_t>(c.w) * c.h * 4);
  }
  for (const Image& f : art::BubblePop(1, 90, 7)) {
    EXPECT_EQ(f.width, 90);
    EXPECT_EQ(f.height, 90);
  }
}

TEST(ArtTest, BadArgumentsFallBackAndSaySo) {
  LogCapture log;
  // An unknown colour draws colour 0.
  EXPECT_EQ(art::Bubble(9, 48).rgba, art::Bubble(0, 48).rgba);
  EXPECT_EQ(art::BubbleBaseColor(-1), art::BubbleBaseColor(0));
  // Sizes below one become one pixel.
  const Image zero = art::Bubble(1, 0);
  EXPECT_EQ(zero.width, 1);
  EXPECT_EQ(zero.height, 1);
  EXPECT_EQ(art::Panel(-5, 10, 4).width, 1);
  EXPECT_EQ(art::BubblePop(2, 32, 0).size(), 1u);
  // A border that is not a number, or cannot fit, is replaced and the rim still draws.
  for (float border : {std::nanf(""), -4.0f, 1000.0f}) {
    const Image frame = art::BoardFrame(100, 116, border);
    EXPECT_GT(Alpha(frame, 0, 58), 100) << border;
    EXPECT_EQ(Alpha(frame, 50, 58), 0) << border;
  }
  // An icon that does not exist draws nothing.
  const Image none = art::IconImage(static_cast<art::Icon>(99), 32);
  EXPECT_EQ(none.width, 32);
  EXPECT_EQ(TotalAlpha(none), 0);
  EXPECT_GE(log.lines().size(), 9u);
  for (const std::string& l : log.lines()) EXPECT_EQ(l.rfind("art: ", 0), 0u) << l;
}

// ---------------------------------------------------------------- bubbles

TEST(ArtTest, BubblesAreOpaqueInTheMiddleAndClearInTheCorners) {
  for (int size : {128, 58, 20}) {
    for (int c = 0; c < art::kBubbleColors; ++c) {
      SCOPED_TRACE("size " + std::to_string(size) + " colour " + std::to_string(c));
      const Image b = art::Bubble(c, size);
      const int m = size / 2, e = size - 1;
      EXPECT_EQ(Alpha(b, m, m), 255);
      EXPECT_EQ(Alpha(b, m, size / 6), 255);  // still inside near the top
      for (auto [x, y] : {std::pair{0, 0}, {e, 0}, {0, e}, {e, e}}) EXPECT_EQ(Alpha(b, x, y), 0);
    }
  }
}

TEST(ArtTest, BubbleColoursAreClearlyApart) {
  std::vector<Vec3> means;
  for (int c = 0; c < art::kBubbleColors; ++c) means.push_back(MeanColour(art::Bubble(c, 64)));
  for (int a = 0; a < art::kBubbleColors; ++a)
    for (int b = a + 1; b < art::kBubbleColors; ++b) {
      SCOPED_TRACE(std::to_string(a) + " vs " + std::to_string(b));
      EXPECT_GT(glm::distance(means[a], means[b]), 0.2f);
      const Color ca = art::BubbleBaseColor(a), cb = art::BubbleBaseColor(b);
      EXPECT_GT(glm::distance(Vec3(ca.r, ca.g, ca.b), Vec3(cb.r, cb.g, cb.b)), 0.25f);
    }
}

TEST(ArtTest, EachColourHasItsOwnSymbolAndTheBubbleShowsIt) {
  constexpr int kSize = 96;
  std::vector<Image> symbols;
  for (int c = 0; c < art::kBubbleColors; ++c) symbols.push_back(art::BubbleSymbol(c, kSize));
  for (int c = 0; c < art::kBubbleColors; ++c) {
    SCOPED_TRACE("colour " + std::to_string(c));
    // A real mark: not a speck, not the whole bubble.
    const double share = TotalAlpha(symbols[c]) / (255.0 * kSize * kSize);
    EXPECT_GT(share, 0.04);
    EXPECT_LT(share, 0.3);
    for (int d = c + 1; d < art::kBubbleColors; ++d) EXPECT_LT(Overlap(symbols[c], symbols[d]), 0.8f) << "vs " << d;
    // Where the symbol is solid, the bubble is near white; the bubble's own colour elsewhere.
    const Image bubble = art::Bubble(c, kSize);
    int white = 0, solid = 0;
    for (int i = 0; i < kSize * kSize; ++i) {
      if (symbols[c].rgba[i * 4 + 3] < 250) continue;
      ++solid;
      const std::uint8_t* p = &bubble.rgba[i * 4];
      white += std::min({p[0], p[1], p[2]}) > 200;
    }
    EXPECT_GT(white, solid * 9 / 10);
  }
}

TEST(ArtTest, PopFramesStartBrokenAndFadeOut) {
  for (int c = 0; c < art::kBubbleColors; ++c) {
    SCOPED_TRACE("colour " + std::to_string(c));
    const Image whole = art::Bubble(c, 128);
    const auto frames = art::BubblePop(c, 128, 5);
    ASSERT_EQ(frames.size(), 5u);
    // Already broken: the middle is no longer solid and far less is covered.
    EXPECT_LT(Alpha(frames[0], 64, 64), 200);
    EXPECT_LT(TotalAlpha(frames[0]), TotalAlpha(whole) * 3 / 4);
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_LT(TotalAlpha(frames[i]), TotalAlpha(frames[i - 1])) << "frame " << i;
    EXPECT_LT(TotalAlpha(frames.back()), TotalAlpha(frames[0]) / 4);
    // Nothing leaks to the image's corners.
    for (const Image& f : frames) EXPECT_EQ(Alpha(f, 0, 0) + Alpha(f, 127, 127), 0);
  }
}

// ---------------------------------------------------------------- board and pieces

TEST(ArtTest, BoardFrameTouchesTheEdgesAtItsCornersAndSidesAndIsClearInside) {
  const int w = 512, h = 584;
  const Image f = art::BoardFrame(w, h, 10);
  EXPECT_GT(Alpha(f, w / 2, 2), 150);      // top vertex
  EXPECT_GT(Alpha(f, w / 2, h - 3), 150);  // bottom vertex
  EXPECT_GT(Alpha(f, 1, h / 2), 150);      // left flat side
  EXPECT_GT(Alpha(f, w - 2, h / 2), 150);  // right flat side
  EXPECT_EQ(Alpha(f, w / 2, h / 2), 0);    // the board shows through
  EXPECT_EQ(Alpha(f, 0, 0), 0);            // outside the hexagon
  EXPECT_EQ(Alpha(f, w - 1, h - 1), 0);
  // Left and right halves mirror each other.
  for (int y = 0; y < h; y += 37)
    for (int x = 0; x < w / 2; x += 13) ASSERT_EQ(Alpha(f, x, y), Alpha(f, w - 1 - x, y)) << x << "," << y;
}

TEST(ArtTest, BoardBackgroundFillsTheHexagonOnly) {
  const int w = 512, h = 584;
  const Image b = art::BoardBackground(w, h);
  EXPECT_GT(Alpha(b, w / 2, h / 2), 150);
  EXPECT_GT(Alpha(b, 3, h / 2), 150);
  EXPECT_GT(Alpha(b, w / 2, 4), 100);
  for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {20, 20}}) EXPECT_EQ(Alpha(b, x, y), 0);
}

TEST(ArtTest, ArrowPointsUpFromTheBottomCentre) {
  const Image a = art::Arrow(64, 256);
  // The head is wide near the top; the trail is a thin line of dots down the middle.
  auto rowWidth = [&](int y) {
    int n = 0;
    for (int x = 0; x < a.width; ++x) n += Alpha(a, x, y) > 200;
    return n;
  };
  int widest = 0, widestRow = 0;
  for (int y = 0; y < a.height; ++y)
    if (rowWidth(y) > widest) widest = rowWidth(y), widestRow = y;
  EXPECT_LT(widestRow, a.height / 4);
  EXPECT_GT(widest, a.width / 2);
  int offCentre = 0;
  for (int y = a.height / 3; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (Alpha(a, x, y) > 200) offCentre = std::max(offCentre, std::abs(2 * x + 1 - a.width) / 2);
  EXPECT_LT(offCentre, a.width / 6);
  EXPECT_GT(Alpha(a, a.width / 2, a.height - 8), 0);  // the trail reaches the bottom
}

TEST(ArtTest, LostLifeIsTheSameHeartHollowedOut) {
  const Image alive = art::LifeAlive(64), dead = art::LifeDead(64);
  EXPECT_EQ(Alpha(alive, 32, 34), 255);
  EXPECT_LT(Alpha(dead, 32, 34), 160);
  // The outline of the lost life lies on the full heart's edge.
  int outline = 0, onHeart = 0;
  for (int i = 0; i < 64 * 64; ++i) {
    if (dead.rgba[i * 4 + 3] < 180) continue;
    ++outline;
    onHeart += alive.rgba[i * 4 + 3] > 128;
  }
  EXPECT_GT(outline, 50);
  EXPECT_GT(onHeart, outline * 9 / 10);
}

TEST(ArtTest, IconsAreDistinctWhiteGlyphs) {
  constexpr int kIcons = static_cast<int>(art::Icon::Check) + 1;
  std::vector<Image> icons;
  for (int i = 0; i < kIcons; ++i) icons.push_back(art::IconImage(static_cast<art::Icon>(i), 64));
  for (int i = 0; i < kIcons; ++i) {
    SCOPED_TRACE("icon " + std::to_string(i));
    const double share = TotalAlpha(icons[i]) / (255.0 * 64 * 64);
    EXPECT_GT(share, 0.08);
    EXPECT_LT(share, 0.6);
    EXPECT_GT(MeanColour(icons[i]).x, 0.95f);  // white where it is solid, so a tint colours it
    for (int j = i + 1; j < kIcons; ++j) EXPECT_LT(Overlap(icons[i], icons[j]), 0.75f) << "vs " << j;
  }
}

TEST(ArtTest, SoftGlowFadesFromTheMiddleToNothing) {
  const Image g = art::SoftGlow(128, Color{1.0f, 0.5f, 0.2f, 0.8f});
  EXPECT_NEAR(Alpha(g, 64, 64), 204, 3);
  for (int x = 64; x < 127; ++x) EXPECT_LE(Alpha(g, x + 1, 64), Alpha(g, x, 64)) << x;
  EXPECT_EQ(Alpha(g, 127, 64), 0);
  EXPECT_EQ(Alpha(g, 0, 0), 0);
  EXPECT_EQ(art::WhitePixel().rgba, std::vector<std::uint8_t>(64, 255));
}

TEST(ArtTest, SamePicturesEveryTime) {
  EXPECT_EQ(art::Bubble(4, 100).rgba, art::Bubble(4, 100).rgba);
  const auto a = art::BubblePop(3, 100), b = art::BubblePop(3, 100);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].rgba, b[i].rgba);
  EXPECT_EQ(art::SkyBackground(360, 640).rgba, art::SkyBackground(360, 640).rgba);
  EXPECT_EQ(art::BoardBackground(512, 584).rgba, art::BoardBackground(512, 584).rgba);
  EXPECT_EQ(art::Panel(560, 640, 48).rgba, art::Panel(560, 640, 48).rgba);
  EXPECT_EQ(art::IconImage(art::Icon::Shuffle, 96).rgba, art::IconImage(art::Icon::Shuffle, 96).rgba);
  // Different colours scatter their droplets differently.
  EXPECT_NE(art::BubblePop(0, 100)[2].rgba, art::BubblePop(1, 100)[2].rgba);
}

// Made side by side on workers, each picture is the one its maker makes alone, in the makers'
// order, whichever starts first.
TEST(ArtTest, PicturesMadeSideBySideAreTheSameAsMadeOneAfterAnother) {
  using Maker = std::function<std::vector<Image>()>;
  auto one = [](std::function<Image()> f) -> Maker { return [f] { return std::vector<Image>{f()}; }; };
  const std::vector<Maker> makers = {
      one([] { return art::Panel(560, 640, 48); }),  // big enough to share its rows when made alone
      [] { return art::BubblePop(2, 100); },
      one([] { return art::Bubble(5, 100); }),
      one([] { return art::IconImage(art::Icon::Share, 96); }),
      one([] { return art::WhitePixel(); }),
      one([] { return art::BoardBackground(512, 584, 6); }),
  };
  std::vector<std::vector<Image>> alone;
  for (const Maker& m : makers) alone.push_back(m());
  const struct {
    const char* what;
    std::vector<long long> cost;
  } cases[] = {
      {"in order", {}},
      {"largest first", {358400, 50000, 10000, 9216, 16, 299008}},
      {"the last first", {1, 2, 3, 4, 5, 6}},
      {"all alike", {7, 7, 7, 7, 7, 7}},
      {"costs not one a maker: in order", {5, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto made = art::MakeSideBySide(makers, c.cost);
    ASSERT_EQ(made.size(), alone.size());
    for (size_t i = 0; i < made.size(); ++i) {
      ASSERT_EQ(made[i].size(), alone[i].size()) << "maker " << i;
      for (size_t k = 0; k < made[i].size(); ++k) {
        EXPECT_EQ(made[i][k].width, alone[i][k].width) << "maker " << i;
        EXPECT_EQ(made[i][k].rgba, alone[i][k].rgba) << "maker " << i << ", picture " << k;
      }
    }
  }
  EXPECT_TRUE(art::MakeSideBySide({}).empty());
}

// ---------------------------------------------------------------- rasteriser

// Every job runs once, whatever the count against the threads; a row split inside a job runs
// there, each slice once.
TEST(RasterTest, SideBySideRunsEveryJobOnce) {
  for (int count : {0, 1, 3, 8, 9, 200}) {
    SCOPED_TRACE("jobs " + std::to_string(count));
    std::vector<int> runs(static_cast<size_t>(count), 0);
    std::vector<std::vector<int>> rows(static_cast<size_t>(count));
    raster::SideBySide(count, [&](int i) {
      ++runs[static_cast<size_t>(i)];
      std::vector<int>& mine = rows[static_cast<size_t>(i)];
      mine.assign(64, 0);
      raster::ParallelFor(0, 64, 1 << 20, [&](int a, int b) {
        for (int y = a; y < b; ++y) ++mine[static_cast<size_t>(y)];
      });
    });
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(runs[static_cast<size_t>(i)], 1) << "job " << i;
      EXPECT_EQ(rows[static_cast<size_t>(i)], std::vector<int>(64, 1)) << "job " << i;
    }
  }
}

TEST(RasterTest, HexagonDistanceMatchesThePolygon) {
  using namespace raster;
  struct Case {
    Hexagon hex;
    float inset;
  };
  const std::vector<Case> cases = {
      {Hexagon::PointyTop(Vec2(50, 60), 40, 46), 0},
      {Hexagon::PointyTop(Vec2(50, 60), 40, 46), 6},
      {Hexagon::PointyTop(Vec2(0, 0), 30, 60), -3},  // stretched, grown
  };
  Noise noise(7);
  for (const Case& c : cases) {
    const Hexagon h = c.hex.Inset(c.inset);
    const std::vector<Vec2> base = {c.hex.c + Vec2(0, -c.hex.halfH),          c.hex.c + Vec2(c.hex.halfW, -c.hex.sideY),
                                    c.hex.c + Vec2(c.hex.halfW, c.hex.sideY), c.hex.c + Vec2(0, c.hex.halfH),
                                    c.hex.c + Vec2(-c.hex.halfW, c.hex.sideY), c.hex.c + Vec2(-c.hex.halfW, -c.hex.sideY)};
    const std::vector<Vec2> poly = InsetConvex(base, c.inset);
    for (int i = 0; i < 200; ++i) {
      const Vec2 p = c.hex.c + Vec2(noise.Range(-80, 80), noise.Range(-90, 90));
      ASSERT_NEAR(h(p), SdPolygon(p, poly), 1e-3f) << p.x << "," << p.y;
    }
  }
}

TEST(RasterTest, FilledCircleCoversItsArea) {
  using namespace raster;
  // Tile skipping and the soft edge together must still give the right amount of paint,
  // at every size and including a circle larger than one worker's slice of rows.
  for (float r : {2.5f, 10.0f, 61.3f, 200.0f}) {
    const int size = static_cast<int>(std::ceil(r * 2)) + 8;
    Canvas cv(size, size);
    const Vec2 c(size * 0.5f + 0.3f, size * 0.5f - 0.2f);
    Fill(cv, [&](Vec2 p) { return SdCircle(p, c, r); }, Solid{kWhite});
    const double area = TotalAlpha(cv.ToImage()) / 255.0;
    EXPECT_NEAR(area, 3.14159265 * r * r, 0.01 * 3.14159265 * r * r + 2.0) << "r " << r;
  }
}

TEST(RasterTest, CompositingIsSourceOver) {
  using namespace raster;
  Canvas cv(1, 1);
  cv.Over(0, 0, Color{1, 0, 0, 1}, 1.0f);
  cv.Over(0, 0, Color{0, 0, 1, 0.5f}, 1.0f);
  const Image im = cv.ToImage();
  EXPECT_EQ(im.rgba, (std::vector<std::uint8_t>{128, 0, 128, 255}));
  const Color mixed = OverColor(Color{1, 0, 0, 0.5f}, Color{0, 0, 1, 0.5f});
  EXPECT_NEAR(mixed.a, 0.75f, 1e-6f);
  EXPECT_NEAR(mixed.r, 1.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(mixed.b, 2.0f / 3.0f, 1e-6f);
}

}  // namespace
}  // namespace gb
