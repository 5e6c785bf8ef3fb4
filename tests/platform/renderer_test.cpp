// Tests of the headless window, the GL renderer (read back pixel by pixel, alone and under the
// real scene), the letterbox view, PNG files and the null renderer. Run with SDL_VIDEODRIVER=offscreen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/log.h"
#include "platform/png.h"
#include "platform/renderer.h"
#include "support/game_world.h"
#include "platform/startup_timing.h"
#include "platform/window.h"
#include "support/log_capture.h"

namespace gb {
namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBarGrey = Color::Rgb255(40, 40, 40);

using Rgb = std::array<int, 3>;

Rgb PixelAt(const Image& img, int x, int y) {
  const std::uint8_t* p = img.At(x, y);
  return {p[0], p[1], p[2]};
}

bool Near(const Rgb& a, const Rgb& b, int tol = 3) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tol) return false;
  return true;
}

Rgb ToRgb(Color c) {
  return {static_cast<int>(c.r * 255 + 0.5f), static_cast<int>(c.g * 255 + 0.5f), static_cast<int>(c.b * 255 + 0.5f)};
}

std::string Describe(const Rgb& c) {
  return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")";
}

#define EXPECT_PIXEL(img, x, y, expected)                                                            \
  EXPECT_PRED2([](const Rgb& a, const Rgb& b) { return Near(a, b); }, PixelAt(img, x, y), expected) \
      << "at (" << (x) << ", " << (y) << ") got " << Describe(PixelAt(img, x, y))

Image Solid(int w, int h, std::array<std::uint8_t, 4> rgba) {
  Image img(w, h);
  for (int i = 0; i < w * h; ++i)
    for (int c = 0; c < 4; ++c) img.rgba[static_cast<size_t>(i) * 4 + c] = rgba[c];
  return img;
}

SpriteDraw Quad(TextureId tex, float x, float y, float w, float h, Color tint = kWhite) {
  SpriteDraw d;
  d.texture = tex;
  d.corners[0] = {x, y};
  d.corners[1] = {x + w, y};
  d.corners[2] = {x + w, y + h};
  d.corners[3] = {x, y + h};
  d.tint = tint;
  return d;
}

// One headless 720x1280 window shared by the drawing tests.
class RenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WindowOptions o;
    o.headless = true;
    o.fontPath = kFont;
    std::string error;
    window_ = Window::Create(o, &error).release();
    ASSERT_NE(window_, nullptr) << error;
  }
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(window_, nullptr);
    white_ = r().CreateTexture(Solid(4, 4, {255, 255, 255, 255}));
    ASSERT_TRUE(white_.valid());
  }
  void TearDown() override {
    r().DestroyTexture(white_);
    r().SetPartialRedraw(true);  // the defaults, for the next test
    r().SetDriverCopy(true);
  }

  static Renderer& r() { return window_->renderer(); }

  // Draws one frame over a blue view and returns what was drawn.
  template <typename F>
  Image Frame(F draw, Color clear = kBlue) {
    r().BeginFrame(window_->drawableWidth(), window_->drawableHeight(), window_->view(), clear, kBarGrey);
    draw(r());
    r().EndFrame();
    Image out;
    EXPECT_TRUE(r().ReadPixels(out));
    return out;
  }

  static Window* window_;
  TextureId white_;
};
Window* RenderTest::window_ = nullptr;

// How two frames of the same size differ: the bytes that differ, and by how much at most.
struct ByteDiff { size_t differ = 0; int worst = 0; };
ByteDiff Compare(const Image& a, const Image& b) {
  ByteDiff d;
  for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i) {
    const int step = std::abs(a.rgba[i] - b.rgba[i]);
    d.worst = std::max(d.worst, step);
    d.differ += step != 0;
  }
  return d;
}

TEST_F(RenderTest, HeadlessWindowHasTheRequestedDrawableAndAFullView) {
  EXPECT_EQ(window_->drawableWidth(), 720);
  EXPECT_EQ(window_->drawableHeight(), 1280);
  EXPECT_EQ(window_->view(), (ViewRect{0, 0, 720, 1280}));
  EXPECT_FALSE(window_->minimized());
  EXPECT_FALSE(window_->SetFullscreen(true));
  EXPECT_TRUE(Window::HasBackKey());
}

TEST_F(RenderTest, RedSpriteOverTheLeftHalfLeavesTheClearColourElsewhere) {
  const Image img = Frame([&](Renderer& rr) { rr.DrawSprite(Quad(white_, 0, 0, 360, 1280, kRed)); });
  ASSERT_EQ(img.width, 720);
  ASSERT_EQ(img.height, 1280);
  for (int y : {0, 640, 1279}) {
    EXPECT_PIXEL(img, 0, y, ToRgb(kRed));
    EXPECT_PIXEL(img, 359, y, ToRgb(kRed));
    EXPECT_PIXEL(img, 360, y, ToRgb(kBlue));
    EXPECT_PIXEL(img, 719, y, ToRgb(kBlue));
  }
  EXPECT_EQ(img.At(10, 10)[3], 255) << "screenshots are opaque";
  EXPECT_EQ(r().drawCalls(), 1);
}

TEST_F(RenderTest, ImageRowsAndUvsKeepTheirOrientation) {
  // A 2x2 picture: red top-left, green top-right, blue bottom-left, white bottom-right.
  Image quad(2, 2);
  const std::array<std::array<std::uint8_t, 4>, 4> px = {{{255, 0, 0, 255}, {0, 255, 0, 255},
                                                          {0, 0, 255, 255}, {255, 255, 255, 255}}};
  for (int i = 0; i < 4; ++i) std::copy(px[i].begin(), px[i].end(), quad.rgba.begin() + i * 4);
  const TextureId tex = r().CreateTexture(quad, /*smooth=*/false);
  ASSERT_TRUE(tex.valid());

  const Image whole = Frame([&](Renderer& rr) { rr.DrawSprite(Quad(tex, 0, 0, 400, 400)); });
  EXPECT_PIXEL(whole, 100, 100, (Rgb{255, 0, 0}));
  EXPECT_PIXEL(whole, 300, 100, (Rgb{0, 255, 0}));
  EXPECT_PIXEL(whole, 100, 300, (Rgb{0, 0, 255}));
  EXPECT_PIXEL(whole, 300, 300, (Rgb{255, 255, 255}));

  // The right column of the picture only.
  SpriteDraw right = Quad(tex, 0, 0, 400, 400);
  right.uvMin = {0.5f, 0};
  right.uvMax = {1, 1};
  const Image half = Frame([&](Renderer& rr) { rr.DrawSprite(right); });
  EXPECT_PIXEL(half, 100, 100, (Rgb{0, 255, 0}));
  EXPECT_PIXEL(half, 300, 300, (Rgb{255, 255, 255}));
  r().DestroyTexture(tex);
}

TEST_F(RenderTest, TintAndAlphaBlendOverWhatIsBelow) {
  const Image img = Frame(
      [&](Renderer& rr) {
        rr.DrawSprite(Quad(white_, 0, 0, 100, 100, kRed.WithAlpha(0.5f)));       // over blue
        rr.DrawSprite(Quad(white_, 200, 0, 100, 100, Color{0, 1, 0, 0}));        // invisible
      },
      kBlue);
  EXPECT_PIXEL(img, 50, 50, (Rgb{128, 0, 128}));
  EXPECT_PIXEL(img, 250, 50, ToRgb(kBlue));

  // A half-transparent texel is blended the same way as a half-transparent tint.
  const TextureId glass = r().CreateTexture(Solid(8, 8, {255, 255, 255, 128}));
  const Image g = Frame([&](Renderer& rr) { rr.DrawSprite(Quad(glass, 0, 0, 100, 100)); }, kBlack);
  EXPECT_PIXEL(g, 50, 50, (Rgb{128, 128, 128}));
  r().DestroyTexture(glass);
}

TEST_F(RenderTest, GrayscaleMixesTowardsLuminance) {
  // Orange: luminance 0.299 * 1 + 0.587 * 0.5 = 0.5925.
  const Color orange{1, 0.5f, 0, 1};
  struct Case { float gray; Rgb expected; };
  const Case cases[] = {
      {0.0f, {255, 128, 0}},
      {0.5f, {203, 139, 76}},
      {1.0f, {151, 151, 151}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("grayscale " + std::to_string(c.gray));
    SpriteDraw d = Quad(white_, 0, 0, 200, 200, orange);
    d.grayscale = c.gray;
    const Image img = Frame([&](Renderer& rr) { rr.DrawSprite(d); });
    EXPECT_PIXEL(img, 100, 100, c.expected);
  }
}

// A picture of one colour is drawn as its colour alone, without its texture; it must look
// exactly as a textured picture of that colour does, whatever the tint, alpha and grey.
TEST_F(RenderTest, APictureOfOneColourDrawsAsTheSameColourTextured) {
  const std::array<std::uint8_t, 4> teal{40, 200, 160, 180};
  const TextureId flat = r().CreateTexture(Solid(64, 64, teal));
  Image marked = Solid(64, 64, teal);  // one corner texel apart, far from what is compared
  for (int c = 0; c < 4; ++c) marked.rgba[static_cast<size_t>(c)] = 255;
  const TextureId textured = r().CreateTexture(marked);
  struct Case { Color tint; float gray; };
  const Case cases[] = {{kWhite, 0}, {Color{1, 0.5f, 0.25f, 0.6f}, 0}, {kWhite, 0.8f}, {Color{0.2f, 1, 1, 0.9f}, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("tint " + Describe(ToRgb(c.tint)) + " alpha " + std::to_string(c.tint.a) + " grey " +
                 std::to_string(c.gray));
    SpriteDraw a = Quad(flat, 0, 0, 200, 200, c.tint), b = Quad(textured, 200, 0, 200, 200, c.tint);
    a.grayscale = b.grayscale = c.gray;
    const Image img = Frame([&](Renderer& rr) {
      rr.DrawSprite(a);
      rr.DrawSprite(b);
    });
    EXPECT_PIXEL(img, 100, 100, PixelAt(img, 300, 100));
  }
  r().DestroyTexture(flat);
  r().DestroyTexture(textured);
}

TEST_F(RenderTest, FillShowsOnlyTheFilledPartOfTheSprite) {
  // A 400x400 sprite at (100, 100); centre (300, 300). Sample points by region.
  const Vec2 left{150, 300}, right{450, 300}, top{300, 150}, bottom{300, 450};
  const Vec2 topRight{400, 200}, bottomRight{400, 400}, bottomLeft{200, 400}, topLeft{200, 200};
  const Vec2 justRightOfTop{310, 120}, justLeftOfTop{290, 120};
  struct Case {
    FillMethod fill;
    float amount;
    std::vector<Vec2> shown, hidden;
  };
  const Case cases[] = {
      {FillMethod::None, 0.0f, {left, right, topRight, bottomLeft}, {}},
      {FillMethod::Horizontal, 0.5f, {left, {295, 300}}, {right, {305, 300}}},
      {FillMethod::Horizontal, 0.0f, {}, {left, right, {101, 300}}},
      {FillMethod::Horizontal, 1.0f, {left, right, {499, 300}}, {}},
      {FillMethod::Vertical, 0.5f, {bottom, {300, 305}}, {top, {300, 295}}},
      {FillMethod::Radial360, 0.25f, {topRight, justRightOfTop, {450, 295}}, {topLeft, bottomRight, bottomLeft, justLeftOfTop, {450, 305}}},
      {FillMethod::Radial360, 0.75f, {topRight, bottomRight, bottomLeft, {150, 305}}, {topLeft, justLeftOfTop, {150, 295}}},
      {FillMethod::Radial360, 0.0f, {}, {topRight, justRightOfTop, topLeft}},
      {FillMethod::Radial360, 1.0f, {topRight, bottomRight, bottomLeft, topLeft, justLeftOfTop}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("fill " + std::to_string(static_cast<int>(c.fill)) + " amount " + std::to_string(c.amount));
    SpriteDraw d = Quad(white_, 100, 100, 400, 400, kRed);
    d.fill = c.fill;
    d.fillAmount = c.amount;
    const Image img = Frame([&](Renderer& rr) { rr.DrawSprite(d); });
    for (Vec2 p : c.shown) EXPECT_PIXEL(img, static_cast<int>(p.x), static_cast<int>(p.y), ToRgb(kRed));
    for (Vec2 p : c.hidden) EXPECT_PIXEL(img, static_cast<int>(p.x), static_cast<int>(p.y), ToRgb(kBlue));
  }
}

TEST_F(RenderTest, FillFollowsARotatedSprite) {
  // The sprite turned a quarter clockwise: its left edge is now at the top.
  SpriteDraw d = Quad(white_, 100, 100, 400, 400, kRed);
  const Vec2 c[4] = {d.corners[0], d.corners[1], d.corners[2], d.corners[3]};
  d.corners[0] = c[1];
  d.corners[1] = c[2];
  d.corners[2] = c[3];
  d.corners[3] = c[0];
  d.fill = FillMethod::Horizontal;
  d.fillAmount = 0.5f;
  const Image img = Frame([&](Renderer& rr) { rr.DrawSprite(d); });
  EXPECT_PIXEL(img, 300, 150, ToRgb(kRed));
  EXPECT_PIXEL(img, 300, 450, ToRgb(kBlue));
}

TEST_F(RenderTest, SpritesKeepCallOrderAcrossTexturesAndLargeBatches) {
  const TextureId other = r().CreateTexture(Solid(2, 2, {255, 255, 255, 255}));
  const Image img = Frame([&](Renderer& rr) {
    // Thousands of small quads of one texture, more than one draw call holds.
    for (int i = 0; i < 5000; ++i) rr.DrawSprite(Quad(white_, static_cast<float>(i % 700), 600, 4, 4, kRed));
    rr.DrawSprite(Quad(white_, 0, 0, 200, 200, kRed));
    rr.DrawSprite(Quad(other, 50, 50, 100, 100, Color{0, 1, 0, 1}));  // over the red
    rr.DrawSprite(Quad(white_, 75, 75, 50, 50, kBlack));              // over the green
  });
  EXPECT_PIXEL(img, 10, 10, ToRgb(kRed));
  EXPECT_PIXEL(img, 60, 60, (Rgb{0, 255, 0}));
  EXPECT_PIXEL(img, 100, 100, (Rgb{0, 0, 0}));
  EXPECT_PIXEL(img, 701, 602, ToRgb(kRed)) << "the last of the many quads was drawn";
  EXPECT_EQ(r().drawCalls(), 5003);
  r().DestroyTexture(other);
}

TEST_F(RenderTest, BadTexturesAndSpritesAreSkippedWithAMessage) {
  LogCapture log;
  Image broken(4, 4);
  broken.rgba.resize(3);
  EXPECT_FALSE(r().CreateTexture(broken).valid());
  EXPECT_FALSE(r().CreateTexture(Image()).valid());
  EXPECT_GE(log.Count("cannot make a texture"), 2);

  const TextureId gone = r().CreateTexture(Solid(2, 2, {255, 255, 255, 255}));
  r().DestroyTexture(gone);
  r().DestroyTexture(gone);  // twice is harmless
  SpriteDraw nan = Quad(white_, 0, 0, 100, 100, kRed);
  nan.corners[2].x = std::nanf("");
  const Image img = Frame([&](Renderer& rr) {
    rr.DrawSprite(Quad(gone, 0, 0, 100, 100, kRed));
    rr.DrawSprite(nan);
    rr.DrawSprite(Quad(TextureId{}, 200, 0, 100, 100, kRed));  // no texture: a plain quad
  });
  EXPECT_PIXEL(img, 50, 50, ToRgb(kBlue));
  EXPECT_PIXEL(img, 250, 50, ToRgb(kRed));
  EXPECT_EQ(log.Count("does not exist"), 1);
  EXPECT_EQ(log.Count("not numbers"), 1);
}

TEST_F(RenderTest, ProgramChangesKeepCallOrder) {
  // Plain, filled and greyed quads stacked over one another: each program's batch must be
  // drawn where its quads were called.
  const Image img = Frame([&](Renderer& rr) {
    rr.DrawSprite(Quad(white_, 0, 0, 300, 300, kRed));
    SpriteDraw filled = Quad(white_, 0, 0, 200, 200, Color{0, 1, 0, 1});
    filled.fill = FillMethod::Horizontal;
    filled.fillAmount = 0.5f;  // the left 100 pixels
    rr.DrawSprite(filled);
    SpriteDraw grey = Quad(white_, 50, 50, 100, 100, Color{1, 0.5f, 0, 1});
    grey.grayscale = 1;
    rr.DrawSprite(grey);
    rr.DrawSprite(Quad(white_, 60, 60, 20, 20, kBlack));
  });
  EXPECT_PIXEL(img, 20, 20, (Rgb{0, 255, 0}));
  EXPECT_PIXEL(img, 150, 20, ToRgb(kRed));
  EXPECT_PIXEL(img, 120, 120, (Rgb{151, 151, 151}));
  EXPECT_PIXEL(img, 70, 70, (Rgb{0, 0, 0}));
  EXPECT_PIXEL(img, 250, 250, ToRgb(kRed));
}

// Pictures go up to the GPU when first drawn or, after the first frame, a few after each
// frame: whichever way a picture got there, and whenever it was made, it shows as itself;
// one destroyed before it ever went up is gone like any other.
TEST_F(RenderTest, PicturesMadeLongBeforeTheyAreDrawnShowAsThemselves) {
  std::vector<TextureId> pics;
  std::vector<Rgb> colours;
  auto make = [&](int i) {
    const std::uint8_t c = static_cast<std::uint8_t>(i * 12);
    colours.push_back({255 - c, c, (i % 3) * 120});
    pics.push_back(r().CreateTexture(Solid(20 + i, 400 - i * 10, {static_cast<std::uint8_t>(255 - c), c,
                                                                  static_cast<std::uint8_t>((i % 3) * 120), 255})));
    ASSERT_TRUE(pics.back().valid());
  };
  for (int i = 0; i < 12; ++i) make(i);
  r().DestroyTexture(pics[3]);  // never drawn, never uploaded
  for (int f = 0; f < 4; ++f) Frame([&](Renderer& rr) { rr.DrawSprite(Quad(pics[0], 0, 0, 10, 10)); });
  for (int i = 12; i < 16; ++i) make(i);  // made after the frames, drawn at once
  LogCapture log;
  const Image img = Frame([&](Renderer& rr) {
    for (int i = 0; i < 16; ++i)
      rr.DrawSprite(Quad(pics[static_cast<size_t>(i)], static_cast<float>(i % 4) * 170, static_cast<float>(i / 4) * 300,
                         160, 290));
  });
  EXPECT_EQ(log.Count("does not exist"), 1);
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    const int x = (i % 4) * 170, y = (i / 4) * 300;
    const Rgb want = i == 3 ? ToRgb(kBlue) : colours[static_cast<size_t>(i)];
    for (auto [dx, dy] : {std::pair{0, 0}, {159, 0}, {0, 289}, {159, 289}, {80, 145}}) EXPECT_PIXEL(img, x + dx, y + dy, want);
  }
  for (TextureId t : pics) r().DestroyTexture(t);
}

TEST_F(RenderTest, SmallPicturesShareAFewBatchesAndKeepTheirEdges) {
  // Forty pictures of different colours, made one after another as the game makes its art,
  // each drawn large: no colour may bleed in from a neighbour in the atlas.
  std::vector<TextureId> pics;
  std::vector<Rgb> colours;
  for (int i = 0; i < 40; ++i) {
    const std::uint8_t c = static_cast<std::uint8_t>(i * 6);
    colours.push_back({c, 255 - c, (i % 2) * 255});
    pics.push_back(r().CreateTexture(Solid(24 + i, 30, {c, static_cast<std::uint8_t>(255 - c),
                                                        static_cast<std::uint8_t>((i % 2) * 255), 255})));
    ASSERT_TRUE(pics.back().valid());
  }
  const Image img = Frame([&](Renderer& rr) {
    for (int i = 0; i < 40; ++i)
      rr.DrawSprite(Quad(pics[static_cast<size_t>(i)], static_cast<float>(i % 5) * 140, static_cast<float>(i / 5) * 150,
                         130, 140));
  });
  EXPECT_LE(r().frameStats().batches, 3);
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    const int x = (i % 5) * 140, y = (i / 5) * 150;
    for (auto [dx, dy] : {std::pair{0, 0}, {129, 0}, {0, 139}, {129, 139}, {65, 70}})
      EXPECT_PIXEL(img, x + dx, y + dy, colours[static_cast<size_t>(i)]);
  }
  for (TextureId t : pics) r().DestroyTexture(t);
}

TEST_F(RenderTest, NothingUnderAnOpaqueCoverIsDrawn) {
  struct Case {
    const char* what;
    Color coverTint;
    float coverSize;  // the cover's side, centred on the view
    int hidden;
  };
  const Case cases[] = {
      {"opaque over the view", kBlack, 3000, 2},
      {"translucent", kBlack.WithAlpha(0.5f), 3000, 0},
      {"smaller than the view", kBlack, 700, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Image img = Frame([&](Renderer& rr) {
      rr.DrawSprite(Quad(white_, 0, 0, 720, 1280, kRed));
      rr.DrawSprite(Quad(white_, 0, 0, 100, 100, Color{0, 1, 0, 1}));
      rr.DrawSprite(Quad(white_, 360 - c.coverSize / 2, 640 - c.coverSize / 2, c.coverSize, c.coverSize, c.coverTint));
      rr.DrawSprite(Quad(white_, 600, 1100, 50, 50, kWhite));  // on top of the cover
    });
    EXPECT_EQ(r().frameStats().hidden, c.hidden);
    EXPECT_PIXEL(img, 620, 1120, (Rgb{255, 255, 255}));
    if (c.hidden) {
      EXPECT_PIXEL(img, 50, 50, (Rgb{0, 0, 0}));
    } else if (c.coverTint.a < 1) {
      EXPECT_PIXEL(img, 50, 50, (Rgb{0, 128, 0}));
    } else {
      EXPECT_PIXEL(img, 5, 5, (Rgb{0, 255, 0}));
    }
  }
}

// Where the whole view is drawn each frame (no off-screen picture to keep it), a run that stands
// still is kept as one picture instead.
TEST_F(RenderTest, AStableLeadingRunIsKeptAndDrawnAsOnePicture) {
  r().SetPartialRedraw(false);
  const TextureId sky = r().CreateTexture(Solid(600, 600, {20, 40, 200, 255}));
  auto frame = [&](Color moving, Color back = Color{0, 0.5f, 0, 0.5f}) {
    return Frame([&](Renderer& rr) {
      rr.DrawSprite(Quad(sky, -100, -100, 1000, 1500));                 // the sky, larger than the view
      rr.DrawSprite(Quad(white_, 100, 300, 520, 600, back));            // a translucent back
      rr.DrawSprite(Quad(white_, 300, 500, 100, 100, moving));          // changes every frame
    });
  };
  struct Step { const char* what; Color moving, back; int kept, drawn; Rgb atBack, atMoving; };
  const Color red = kRed, green{0, 1, 0, 1}, halfRed = kRed.WithAlpha(0.5f);
  const Rgb backPx{10, 84, 100};
  // The run is kept once it has stood still for a quarter of a second (15 frames).
  std::vector<Step> steps = {{"first frame: nothing to compare with", red, {0, 0.5f, 0, 0.5f}, 0, 0, backPx, {255, 0, 0}}};
  for (int i = 1; i < 15; ++i)
    steps.push_back({"the run stands still, not yet long enough", i % 2 ? green : red, {0, 0.5f, 0, 0.5f}, 0, 0, backPx,
                     i % 2 ? Rgb{0, 255, 0} : Rgb{255, 0, 0}});
  steps.push_back({"still for a quarter of a second: the run is kept", green, {0, 0.5f, 0, 0.5f}, 1, 0, backPx, {0, 255, 0}});
  steps.push_back({"the next frame: the kept picture stands in", halfRed, {0, 0.5f, 0, 0.5f}, 0, 1, backPx, {133, 42, 50}});
  steps.push_back({"the run changes: drawn again", red, {0.5f, 0, 0, 0.5f}, 0, 0, {74, 20, 100}, {255, 0, 0}});
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const Image img = frame(s.moving, s.back);
    EXPECT_EQ(r().frameStats().compositeKept, s.kept);
    EXPECT_EQ(r().frameStats().compositeDrawn, s.drawn);
    EXPECT_PIXEL(img, 5, 5, (Rgb{20, 40, 200}));
    EXPECT_PIXEL(img, 150, 350, s.atBack);
    EXPECT_PIXEL(img, 350, 550, s.atMoving);
  }
  // A destroyed picture of the run is never drawn from the kept copy.
  for (int i = 0; i < 17; ++i) frame(i % 2 ? red : green);
  ASSERT_EQ(r().frameStats().compositeDrawn, 1);
  r().DestroyTexture(sky);
  const Image after = frame(red);
  EXPECT_EQ(r().frameStats().compositeDrawn, 0);
  EXPECT_PIXEL(after, 5, 5, ToRgb(kBlue));
}

// A label that blinks every few frames inside the kept run is left out of it after its first
// change, so its later changes never make the whole view be drawn again.
TEST_F(RenderTest, AnElementThatChangesEveryFewFramesIsLeftOutOfTheKeptPicture) {
  r().SetPartialRedraw(false);
  const TextureId sky = r().CreateTexture(Solid(600, 600, {20, 40, 200, 255}));
  int redrawn = 0;
  for (int f = 0; f < 64; ++f) {
    const bool lit = (f / 4) % 2 == 0;
    const Image img = Frame([&](Renderer& rr) {
      rr.DrawSprite(Quad(sky, -100, -100, 1000, 1500));
      rr.DrawSprite(Quad(white_, 100, 300, 520, 600, Color{0, 0.5f, 0, 0.5f}));
      rr.DrawSprite(Quad(white_, 300, 200, 100, 50, lit ? kRed : kBlack));                   // blinks
      rr.DrawSprite(Quad(white_, 300 + static_cast<float>(f), 500, 100, 100, kWhite));        // moves
    });
    EXPECT_PIXEL(img, 350, 225, ToRgb(lit ? kRed : kBlack)) << "frame " << f;
    if (f >= 16 && r().frameStats().compositeDrawn == 0) ++redrawn;  // kept after 15 still frames
  }
  EXPECT_EQ(redrawn, 0) << "frames drawn without the kept picture once the sky and back stood still";
  r().DestroyTexture(sky);
}

// Only what changed is drawn again: a sprite moved, shown, hidden or recoloured damages its old
// and new bounds, and the frame is pixel for pixel the frame drawn whole into the off-screen
// picture (the same frame drawn once more after SetPartialRedraw, which makes the next frame be
// drawn whole). A change over most of the view is drawn whole, on the drawable or into the
// picture, whichever shades less.
TEST_F(RenderTest, OnlyWhatChangedIsDrawnAgainAndTheFrameIsAsIfDrawnWhole) {
  const TextureId sky = r().CreateTexture(Solid(600, 600, {20, 40, 200, 255}));
  struct Sprite { float x, y, w, h; Color c; bool shown; };
  struct Step { const char* what; std::vector<Sprite> sprites; float atMost, atLeast; };
  const Sprite back{100, 300, 520, 600, Color{0, 0.5f, 0, 0.5f}, true};
  const Sprite arrow{300, 500, 60, 100, kRed, true};
  const std::vector<Step> steps = {
      {"the first frame: drawn whole", {back, arrow}, 1.0f, 1.0f},
      {"nothing changed: nothing drawn", {back, arrow}, 0.0f, 0.0f},
      {"moved", {back, {310, 505, 60, 100, kRed, true}}, 0.02f, 0.005f},
      {"recoloured", {back, {310, 505, 60, 100, Color{0, 1, 0, 1}, true}}, 0.02f, 0.005f},
      {"hidden", {back, {310, 505, 60, 100, Color{0, 1, 0, 1}, false}}, 0.02f, 0.005f},
      {"shown elsewhere", {back, {20, 20, 40, 40, kWhite, true}}, 0.01f, 0.001f},
      {"a sprite under another changes", {{100, 300, 520, 600, Color{0.5f, 0, 0, 0.5f}, true}, {20, 20, 40, 40, kWhite, true}}, 1.0f, 0.3f},
      {"over the whole view: drawn whole", {back, {-10, -10, 740, 1300, Color{1, 1, 1, 0.2f}, true}}, 1.0f, 1.0f},
  };
  auto draw = [&](const std::vector<Sprite>& sprites) {
    return Frame([&](Renderer& rr) {
      rr.DrawSprite(Quad(sky, -100, -100, 1000, 1500));
      for (const Sprite& sp : sprites)
        if (sp.shown) rr.DrawSprite(Quad(white_, sp.x, sp.y, sp.w, sp.h, sp.c));
    });
  };
  r().SetPartialRedraw(true);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const Image changed = draw(s.sprites);
    const FrameStats st = r().frameStats();
    EXPECT_LE(st.redrawn, s.atMost);
    EXPECT_GE(st.redrawn, s.atLeast);
    r().SetPartialRedraw(true);  // the next frame is drawn whole
    const Image whole = draw(s.sprites);
    EXPECT_EQ(r().frameStats().redrawn, 1.0f);
    // Drawn whole on the drawable (most of the view changed) the driver may round a channel of
    // a translucent flat colour one step apart from the picture; drawn into the picture, the
    // frame is exactly the frame drawn whole there.
    const ByteDiff d = Compare(changed, whole);
    if (st.redrawn < 1.0f) {
      EXPECT_EQ(d.differ, 0u) << "bytes that differ from the frame drawn whole";
    } else {
      EXPECT_LE(d.worst, 1) << "the frame drawn whole on the drawable and in the picture";
    }
    draw(s.sprites);  // the next step compares with this frame
  }
  r().DestroyTexture(sky);
}

// The off-screen picture goes onto the window by the driver's framebuffer copy where the
// context has one: every frame, in a view over the whole drawable and in one with bars around
// it, is byte for byte the frame whose picture was drawn onto the drawable instead.
TEST_F(RenderTest, TheFrameCopiedOntoTheDrawableByTheDriverIsTheFrameDrawnOntoIt) {
  const TextureId sky = r().CreateTexture(Solid(600, 600, {20, 40, 200, 255}));
  struct Case { const char* what; ViewRect view; };
  const std::vector<Case> cases = {
      {"the view is the whole drawable", {0, 0, 720, 1280}},
      {"bars around the view", {40, 90, 640, 1100}},
      {"bars at the top and bottom only", {0, 200, 720, 900}},
  };
  const std::vector<std::vector<float>> arrows = {{300, 500}, {300, 500}, {306, 496}, {20, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto draw = [&](std::vector<float> at, bool byDriver, FrameStats* st) {
      r().SetDriverCopy(byDriver);
      r().BeginFrame(720, 1280, c.view, kBlue, kBarGrey);
      r().DrawSprite(Quad(sky, -100, -100, 1000, 1500));
      r().DrawSprite(Quad(white_, 100, 300, 420, 500, Color{0, 0.5f, 0, 0.5f}));
      r().DrawSprite(Quad(white_, at[0], at[1], 60, 100, kRed));
      r().EndFrame();
      if (st) *st = r().frameStats();
      Image out;
      EXPECT_TRUE(r().ReadPixels(out));
      return out;
    };
    int copiedFrames = 0;
    for (size_t i = 0; i < arrows.size(); ++i) {
      SCOPED_TRACE(i);
      // The same frame twice over the same last frame: copied by the driver, then drawn.
      FrameStats st, drawnSt;
      const Image copied = draw(arrows[i], true, &st);
      draw(i > 0 ? arrows[i - 1] : arrows[i], true, nullptr);
      const Image drawn = draw(arrows[i], false, &drawnSt);
      EXPECT_EQ(drawnSt.copiedByDriver, 0);
      ASSERT_EQ(copied.width, c.view.w);
      ASSERT_EQ(copied.height, c.view.h);
      // Only a frame drawn into the picture is copied (one drawn whole on the drawable is not).
      if (st.redrawn < 1.0f) {
        EXPECT_EQ(st.copiedByDriver, 1);
      }
      copiedFrames += st.copiedByDriver;
      if (st.copiedByDriver == 1 && drawnSt.redrawn < 1.0f) {
        EXPECT_EQ(Compare(copied, drawn).differ, 0u) << "bytes that differ from the picture drawn onto the drawable";
      } else {
        EXPECT_LE(Compare(copied, drawn).worst, 1) << "a frame drawn whole on the drawable";
      }
    }
    EXPECT_GE(copiedFrames, 2) << "a GL ES 3 or GL 3 context has the framebuffer copy";
  }
  r().SetDriverCopy(true);
  r().DestroyTexture(sky);
}

// Under a dimmer over the whole view, the layers under it are kept as a picture of their own:
// where only what lies over the dimmer changes (the badge-won screen's turning halos), the
// damage is that picture's copy and the layers over it, and where the world under the dimmer
// changes too (the arrow turning), that picture is drawn again there first. Every frame is byte
// for byte the same frame drawn afresh (both pictures made again), and within a step of the
// frame drawn whole on the drawable (the driver's rounding of a translucent flat colour).
TEST_F(RenderTest, UnderADimmerOnlyWhatChangedIsDrawnAgainAndTheFrameIsAsIfDrawnWhole) {
  const TextureId sky = r().CreateTexture(Solid(600, 600, {20, 40, 200, 255}));
  struct Sprite { float x, y, w, h; Color c; };
  struct Step { const char* what; std::vector<Sprite> sprites; float atMost, atLeast; int underKept; };
  // The world: three translucent layers over most of the view and an arrow; then the dimmer.
  const std::vector<Sprite> world = {{0, 0, 720, 1200, Color{0, 0.5f, 0, 0.3f}},
                                     {20, 40, 700, 1240, Color{0.5f, 0, 0, 0.3f}},
                                     {0, 100, 720, 1100, Color{0, 0, 0.5f, 0.3f}}};
  const Sprite dimmer{-10, -10, 740, 1300, Color{0, 0, 0, 0.55f}};
  auto with = [&](Sprite arrow, std::vector<Sprite> over, bool dimmed = true, float dim = 0.55f) {
    std::vector<Sprite> all = world;
    all.push_back(arrow);
    if (dimmed) all.push_back({dimmer.x, dimmer.y, dimmer.w, dimmer.h, Color{0, 0, 0, dim}});
    all.insert(all.end(), over.begin(), over.end());
    return all;
  };
  const Sprite arrow{300, 500, 60, 100, kRed}, halo{200, 300, 320, 320, Color{1, 0.8f, 0.4f, 0.6f}},
      medal{290, 390, 140, 140, kWhite};
  auto halo2 = [&](float dx) { return Sprite{halo.x + dx, halo.y, halo.w, halo.h, halo.c}; };
  const Sprite arrow2{306, 496, 60, 100, kRed};
  const std::vector<Step> steps = {
      {"the award comes in: drawn whole", with(arrow, {halo, medal}), 1.0f, 1.0f, 0},
      {"nothing changed: nothing drawn", with(arrow, {halo, medal}), 0.0f, 0.0f, 1},
      {"the halo turns over the dimmer", with(arrow, {halo2(8), medal}), 0.15f, 0.1f, 1},
      {"the halo turns again", with(arrow, {halo2(16), medal}), 0.15f, 0.1f, 1},
      {"the arrow under the dimmer turns too", with(arrow2, {halo2(24), medal}), 0.16f, 0.1f, 1},
      {"only the arrow under the dimmer turns", with(arrow, {halo2(24), medal}), 0.02f, 0.005f, 1},
      {"the medal over the dimmer is recoloured", with(arrow, {halo2(24), {290, 390, 140, 140, kRed}}), 0.03f, 0.01f, 1},
      {"the award goes: the dimmer with it", with(arrow, {}, false), 1.0f, 0.3f, 0},
      {"the award comes back: drawn whole", with(arrow, {halo, medal}), 1.0f, 0.3f, 0},
      {"the halo turns once more", with(arrow, {halo2(8), medal}), 0.15f, 0.1f, 1},
  };
  auto draw = [&](const std::vector<Sprite>& sprites) {
    return Frame([&](Renderer& rr) {
      rr.DrawSprite(Quad(sky, -100, -100, 1000, 1500));
      for (const Sprite& sp : sprites) rr.DrawSprite(Quad(white_, sp.x, sp.y, sp.w, sp.h, sp.c));
    });
  };
  r().SetPartialRedraw(true);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const Image changed = draw(s.sprites);
    const FrameStats st = r().frameStats();
    EXPECT_LE(st.redrawn, s.atMost);
    EXPECT_GE(st.redrawn, s.atLeast);
    EXPECT_EQ(st.underKept, s.underKept);
    r().SetPartialRedraw(true);  // the next frame is drawn afresh
    const Image whole = draw(s.sprites);
    EXPECT_EQ(r().frameStats().redrawn, 1.0f);
    r().SetPartialRedraw(false);  // and this one whole on the drawable
    const Image drawable = draw(s.sprites);
    r().SetPartialRedraw(true);
    EXPECT_EQ(Compare(changed, whole).differ, 0u) << "bytes that differ from the frame drawn afresh";
    EXPECT_LE(Compare(changed, drawable).worst, 1) << "the frame drawn whole on the drawable";
    // The next step starts from this frame, reached as a player reaches it: from a frame where
    // only the last sprite (the medal over the dimmer) was elsewhere.
    std::vector<Sprite> nudged = s.sprites;
    nudged.back().x += 4;
    draw(nudged);
    draw(s.sprites);
  }
  r().DestroyTexture(sky);
}

// A camera shake: the world drawn where it rests and shown moved (EndWorld), the overlay where
// it is. Where the off-screen picture is kept, the frame is the resting world's picture moved by
// whole pixels, drawn again only where the world changed, with the strips the move leaves bare
// drawn from the world itself: pixel for pixel (give or take a rounding step) the frame drawn
// whole with the world moved by those whole pixels. Without the picture, the world's quads are
// moved by the shift as given, exactly.
TEST_F(RenderTest, AShakenWorldIsTheRestingWorldMovedAndTheOverlayStaysPut) {
  Image pattern;  // a sky that shows any move: stripes both ways
  pattern.width = pattern.height = 64;
  pattern.rgba.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* px = &pattern.rgba[static_cast<size_t>(y * 64 + x) * 4];
      px[0] = static_cast<std::uint8_t>(x * 4);
      px[1] = static_cast<std::uint8_t>(((x / 4 + y / 4) % 2) * 120 + 60);
      px[2] = static_cast<std::uint8_t>(y * 4);
      px[3] = 255;
    }
  const TextureId sky = r().CreateTexture(pattern);
  struct Step { const char* what; Vec2 shift; float arrowX; bool covered; float atMost, atLeast; };
  const std::vector<Step> steps = {
      {"at rest", {0, 0}, 300, true, 1.0f, 0.0f},
      {"shaken right and up", {3, -2}, 300, true, 1.0f, 0.0f},
      {"shaken the same, nothing else changed: a copy, the bare strips and the overlay", {3, -2}, 300, true, 0.03f, 0.005f},
      {"shaken by a fraction: whole pixels", {-5.4f, 1.6f}, 300, true, 0.03f, 0.005f},
      {"the arrow moves while shaken", {-5.4f, 1.6f}, 320, true, 0.05f, 0.01f},
      {"shaken by less than half a pixel", {0.3f, -0.2f}, 320, true, 0.03f, 0.0f},
      {"at rest again: drawn whole once", {0, 0}, 320, true, 1.0f, 1.0f},
      {"no sky under the world: the bare strips show the clear colour", {-7, 6}, 320, false, 1.0f, 0.0f},
      {"shaken further than the view", {900, -1500}, 320, false, 1.0f, 0.0f},
  };
  // The world where it rests (moved by `by` when the renderer is not told), then the overlay.
  auto draw = [&](const Step& s, Vec2 by, bool tell) {
    auto quad = [&](TextureId t, float x, float y, float w, float h, Color c = kWhite) {
      return Quad(t, x + by.x, y + by.y, w, h, c);
    };
    return Frame([&](Renderer& rr) {
      if (s.covered) rr.DrawSprite(quad(sky, -100, -100, 920, 1480));
      rr.DrawSprite(quad(white_, 100, 300, 520, 600, Color{0, 0.5f, 0, 0.5f}));
      rr.DrawSprite(quad(white_, s.arrowX, 500, 60, 100, kRed));
      rr.DrawSprite(quad(white_, 0, 0, 720, 40, (Color{0, 1, 0, 1})));  // along the top edge: the strip shows it
      if (tell) rr.EndWorld(s.shift);
      rr.DrawSprite(Quad(white_, 40, 1100, 200, 90, Color{1, 1, 1, 0.7f}));  // a button, never moved
    });
  };
  auto rounded = [](Vec2 v) { return Vec2(std::round(v.x), std::round(v.y)); };
  // An atlas page is cut down to what it holds 60 frames after its last new picture, and the
  // frame after that is drawn whole: that happens here, before the steps.
  for (int i = 0; i < 64; ++i) draw(steps[0], {0, 0}, true);
  // Copied onto the drawable by the driver (moved by its offset), and drawn onto it as a moved
  // picture (as in a browser).
  for (bool byDriver : {true, false}) {
    r().SetDriverCopy(byDriver);
    r().SetPartialRedraw(true);
    for (const Step& s : steps) {
      SCOPED_TRACE(std::string(s.what) + (byDriver ? ", copied by the driver" : ", drawn as a picture"));
      const Image shaken = draw(s, {0, 0}, true);
      const FrameStats st = r().frameStats();
      EXPECT_LE(st.redrawn, s.atMost);
      EXPECT_GE(st.redrawn, s.atLeast);
      r().SetPartialRedraw(false);
      const Image moved = draw(s, rounded(s.shift), false);
      const Image unkept = draw(s, {0, 0}, true);
      const Image exact = draw(s, s.shift, false);
      r().SetPartialRedraw(true);
      EXPECT_LE(Compare(shaken, moved).worst, 1) << "the frame drawn whole with the world moved by whole pixels";
      EXPECT_EQ(Compare(unkept, exact).differ, 0u) << "without the picture: the world moved by the shift as given";
      draw(s, {0, 0}, true);  // the next step starts from this frame
    }
  }
  r().DestroyTexture(sky);
}

// A dimmer fading in or out (a screen's fade, the award's white flash) stays over the picture of
// the layers under it: from its second frame, each frame is that picture's copy with the dimmer
// and what lies over it, the layers under it drawn again only where they changed; once it stands
// still it goes into the picture again (the frames where it stops or starts fading are drawn
// whole). Every frame is the frame drawn whole, give or take a rounding step of the driver's.
TEST_F(RenderTest, ADimmerFadingIsDrawnOverThePictureOfTheLayersUnderIt) {
  const TextureId sky = r().CreateTexture(Solid(600, 600, {20, 40, 200, 255}));
  struct Sprite { float x, y, w, h; Color c; };
  struct Step { const char* what; float dim; float arrowX; bool over; int underKept; };
  const std::vector<Step> steps = {
      {"no dimmer", 0.0f, 300, false, 0},
      {"it comes in", 0.05f, 300, false, 1},
      {"it fades in", 0.15f, 300, false, 1},
      {"on, the arrow under it turning", 0.25f, 306, false, 1},
      {"on, something over it", 0.35f, 306, true, 1},
      {"it stands: into the picture, drawn whole once", 0.35f, 312, true, 0},
      {"it stands, only what is over it changes", 0.35f, 312, true, 1},
      {"it fades out: out of the picture, drawn whole once", 0.3f, 312, true, 0},
      {"out", 0.2f, 312, false, 1},
  };
  auto draw = [&](const Step& s, int nudge) {
    return Frame([&](Renderer& rr) {
      rr.DrawSprite(Quad(sky, -100, -100, 1000, 1500));
      rr.DrawSprite(Quad(white_, 0, 0, 720, 1200, Color{0, 0.5f, 0, 0.3f}));
      rr.DrawSprite(Quad(white_, 20, 40, 700, 1240, Color{0.5f, 0, 0, 0.3f}));
      rr.DrawSprite(Quad(white_, 0, 100, 720, 1100, Color{0, 0, 0.5f, 0.3f}));
      rr.DrawSprite(Quad(white_, s.arrowX, 500, 60, 100, kRed));
      if (s.dim > 0) rr.DrawSprite(Quad(white_, -10, -10, 740, 1300, Color{0, 0, 0, s.dim}));
      if (s.over) rr.DrawSprite(Quad(white_, 200.0f + static_cast<float>(nudge), 300, 320, 320, Color{1, 0.8f, 0.4f, 0.6f}));
    });
  };
  std::vector<Image> kept, whole;
  r().SetPartialRedraw(true);
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].what);
    kept.push_back(draw(steps[i], static_cast<int>(i)));
    EXPECT_EQ(r().frameStats().underKept, steps[i].underKept);
  }
  r().SetPartialRedraw(false);
  for (size_t i = 0; i < steps.size(); ++i) whole.push_back(draw(steps[i], static_cast<int>(i)));
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].what);
    EXPECT_LE(Compare(kept[i], whole[i]).worst, 1) << "the frame drawn whole";
  }
  r().DestroyTexture(sky);
}

// Ink: pixels that are clearly not the blue background.
struct InkBox { int count = 0, minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1; };
InkBox FindInk(const Image& img) {
  InkBox box;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const Rgb p = PixelAt(img, x, y);
      if (p[0] > 60 || p[1] > 60 || p[2] < 200) {
        ++box.count;
        box.minX = std::min(box.minX, x);
        box.minY = std::min(box.minY, y);
        box.maxX = std::max(box.maxX, x);
        box.maxY = std::max(box.maxY, y);
      }
    }
  return box;
}

TEST_F(RenderTest, TextInksInsideItsBoxAtTheAnchor) {
  const std::string text = "Score 1234";
  const float height = 48;
  const Vec2 size = r().TextSize(text, height);
  ASSERT_GT(size.x, 100);
  ASSERT_GE(size.y, height);
  ASSERT_LT(size.y, 2 * height);

  struct Case { float alignX, alignY; };
  const Case cases[] = {{0, 0}, {0.5f, 0.5f}, {1, 1}, {0, 1}};
  const Vec2 anchor{360, 640};
  for (const Case& c : cases) {
    SCOPED_TRACE("align " + std::to_string(c.alignX) + ", " + std::to_string(c.alignY));
    TextDraw t;
    t.text = text;
    t.pixelHeight = height;
    t.pos = anchor;
    t.alignX = c.alignX;
    t.alignY = c.alignY;
    t.color = Color{1, 1, 0, 1};
    const Image img = Frame([&](Renderer& rr) { rr.DrawText(t); });
    const InkBox ink = FindInk(img);
    ASSERT_GT(ink.count, 200) << "the text left hardly any pixels";
    const float left = anchor.x - c.alignX * size.x, top = anchor.y - c.alignY * size.y;
    EXPECT_GE(ink.minX, left - 1);
    EXPECT_GE(ink.minY, top - 1);
    EXPECT_LE(ink.maxX, left + size.x + 1);
    EXPECT_LE(ink.maxY, top + size.y + 1);
    // The glyphs span most of the box's width: the box is not wildly larger than the text.
    EXPECT_GT(ink.maxX - ink.minX, size.x * 0.8f);
  }
}

TEST_F(RenderTest, TextTakesItsColourAndGrayscale) {
  TextDraw t;
  t.text = "MMMM";
  t.pixelHeight = 80;
  t.pos = {360, 640};
  t.color = Color{1, 0, 0, 1};
  const Image red = Frame([&](Renderer& rr) { rr.DrawText(t); }, kBlack);
  t.grayscale = 1;
  const Image grey = Frame([&](Renderer& rr) { rr.DrawText(t); }, kBlack);
  // The brightest pixel of each frame shows the colour of the glyphs' solid parts.
  auto brightest = [](const Image& img) {
    Rgb best{0, 0, 0};
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        const Rgb p = PixelAt(img, x, y);
        if (p[0] + p[1] + p[2] > best[0] + best[1] + best[2]) best = p;
      }
    return best;
  };
  EXPECT_PRED2([](const Rgb& a, const Rgb& b) { return Near(a, b); }, brightest(red), (Rgb{255, 0, 0}));
  EXPECT_PRED2([](const Rgb& a, const Rgb& b) { return Near(a, b); }, brightest(grey), (Rgb{76, 76, 76}));
}

TEST_F(RenderTest, TextOfManyLinesIsTallerAndStillInsideItsBox) {
  const Vec2 one = r().TextSize("Level", 40), two = r().TextSize("Level\nComplete", 40);
  EXPECT_GT(two.y, one.y * 1.8f);
  EXPECT_GT(two.x, one.x);
  TextDraw t;
  t.text = "Level\nComplete";
  t.pixelHeight = 40;
  t.pos = {360, 640};
  const Image img = Frame([&](Renderer& rr) { rr.DrawText(t); });
  const InkBox ink = FindInk(img);
  EXPECT_GT(ink.maxY - ink.minY, one.y);
  EXPECT_GE(ink.minY, 640 - two.y / 2 - 1);
  EXPECT_LE(ink.maxY, 640 + two.y / 2 + 1);
}

TEST_F(RenderTest, TextCacheChurnStillDrawsEveryString) {
  TextDraw t;
  t.pixelHeight = 20;
  t.pos = {360, 640};
  // More distinct strings than the cache keeps, within one frame and across frames.
  Frame([&](Renderer& rr) {
    for (int i = 0; i < 300; ++i) {
      t.text = std::to_string(i);
      rr.DrawText(t);
    }
  });
  t.text = "0";
  const Image img = Frame([&](Renderer& rr) { rr.DrawText(t); });
  EXPECT_GT(FindInk(img).count, 10);
}

TEST_F(RenderTest, EmptyOrNonsenseTextDrawsNothing) {
  EXPECT_EQ(r().TextSize("", 30), Vec2(0, 0));
  EXPECT_EQ(r().TextSize("abc", 0), Vec2(0, 0));
  EXPECT_EQ(r().TextSize("abc", std::nanf("")), Vec2(0, 0));
  const Image img = Frame([&](Renderer& rr) {
    TextDraw t;
    t.pos = {100, 100};
    rr.DrawText(t);  // empty
    t.text = "x";
    t.pixelHeight = -5;
    rr.DrawText(t);
  });
  EXPECT_EQ(FindInk(img).count, 0);
}

// A headless window and renderer of a test's own (not the shared one), at the design's size.
std::unique_ptr<Window> FreshHeadlessWindow(std::string* error) {
  WindowOptions o;
  o.headless = true;
  o.fontPath = kFont;
  return Window::Create(o, error);
}

// Opening the video passes over the locale's table of compose sequences (the game reads no typed
// text) and leaves the environment as it found it, for the programs the game opens: a table the
// user named is read as named and kept.
TEST(RenderStartup, OpeningTheVideoLeavesTheComposeTableAsItWas) {
  const char* const before = std::getenv("XCOMPOSEFILE");
  const std::string kept = before ? before : "";
  for (const char* set : {static_cast<const char*>(nullptr), "my-compose-table"}) {
    SCOPED_TRACE(set ? set : "none named");
    if (set) setenv("XCOMPOSEFILE", set, 1);
    else unsetenv("XCOMPOSEFILE");
    std::string error;
    auto w = FreshHeadlessWindow(&error);
    ASSERT_NE(w, nullptr) << error;
    const char* after = std::getenv("XCOMPOSEFILE");
    if (set) {
      ASSERT_NE(after, nullptr);
      EXPECT_STREQ(after, set);
    } else {
      EXPECT_EQ(after, nullptr);
    }
  }
  if (before) setenv("XCOMPOSEFILE", kept.c_str(), 1);
  else unsetenv("XCOMPOSEFILE");
}

// The start-up report tells what the first frame's pictures cost to put on the GPU: only those
// that frame draws go up in it (the rest wait for later frames). A renderer of its own, so that
// its first frame is this test's.
TEST(RenderStartup, FirstFrameNotesThePicturesItPutOnTheGpu) {
  std::string error;
  auto w = FreshHeadlessWindow(&error);
  ASSERT_NE(w, nullptr) << error;
  Renderer& rr = w->renderer();
  const TextureId drawn = rr.CreateTexture(Solid(100, 50, {255, 0, 0, 255}));      // 20,000 bytes
  const TextureId large = rr.CreateTexture(Solid(500, 400, {0, 255, 0, 128}));     // 800,000 bytes
  const TextureId notDrawn = rr.CreateTexture(Solid(300, 300, {0, 0, 255, 255}));  // waits
  ASSERT_TRUE(drawn.valid() && large.valid() && notDrawn.valid());
  rr.BeginFrame(w->drawableWidth(), w->drawableHeight(), w->view(), kBlue, kBlack);
  rr.DrawSprite(Quad(drawn, 10, 10, 100, 50));
  rr.DrawSprite(Quad(large, 10, 100, 500, 400));
  rr.EndFrame();
  const std::string report = StartupReport();
  const size_t at = report.rfind("of it, drawing calls");
  ASSERT_NE(at, std::string::npos) << report;
  const std::string line = report.substr(at, report.find('\n', at) - at);
  EXPECT_NE(line.find("; 2 pictures put on the GPU (0.8 MB)"), std::string::npos) << line;
  EXPECT_GT(rr.textureMemory().waiting, 0u) << "the picture not drawn is still waiting";
  // A second frame notes nothing more.
  rr.BeginFrame(w->drawableWidth(), w->drawableHeight(), w->view(), kBlue, kBlack);
  rr.EndFrame();
  EXPECT_EQ(StartupReport(), report);
}

// An atlas page that has taken no new picture for a second is cut down to the rows it holds:
// the pages then take less memory, and every picture draws as before, scaled, turned and
// filtered. A renderer of its own, whose first page these pictures open.
TEST(RenderAtlas, PagesAreCutToWhatTheyHoldAndDrawTheSame) {
  std::string error;
  auto w = FreshHeadlessWindow(&error);
  ASSERT_NE(w, nullptr) << error;
  Renderer& rr = w->renderer();
  std::vector<TextureId> pics;
  for (int i = 0; i < 12; ++i) {
    Image img(20 + 3 * i, 16 + 2 * i);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        std::uint8_t* px = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
        px[0] = static_cast<std::uint8_t>(x * 255 / img.width);
        px[1] = static_cast<std::uint8_t>(y * 255 / img.height);
        px[2] = static_cast<std::uint8_t>(i * 20);
        px[3] = static_cast<std::uint8_t>(128 + (x + y) % 128);
      }
    pics.push_back(rr.CreateTexture(img));
    ASSERT_TRUE(pics.back().valid());
  }
  EXPECT_EQ(rr.textureMemory().pages, 0) << "nothing is placed before it is drawn";
  auto draw = [&] {
    rr.BeginFrame(w->drawableWidth(), w->drawableHeight(), w->view(), kBlue, kBlack);
    for (int i = 0; i < 12; ++i) {
      SpriteDraw d = Quad(pics[static_cast<size_t>(i)], static_cast<float>(i % 4) * 170 + 10,
                          static_cast<float>(i / 4) * 300 + 40, 150, 260);
      const Vec2 c = (d.corners[0] + d.corners[2]) * 0.5f;
      for (Vec2& p : d.corners) p = c + glm::mat2(0.96f, 0.28f, -0.28f, 0.96f) * (p - c);  // turned a little
      rr.DrawSprite(d);
    }
    rr.EndFrame();
    Image img;
    EXPECT_TRUE(rr.ReadPixels(img));
    return img;
  };
  rr.SetPartialRedraw(false);  // every frame drawn whole
  const Image whole = draw();  // drawn from the page made whole
  // A page that has taken no new picture for a second (60 frames) is cut.
  for (int i = 0; i < 90 && rr.textureMemory().atlasPages >= 1024u * 1024u * 4u / 2u; ++i)
    EXPECT_EQ(draw().rgba, whole.rgba);
  const TextureMemory m = rr.textureMemory();
  ASSERT_EQ(m.pages, 1);
  EXPECT_LT(m.atlasPages, 1024u * 1024u * 4u / 2u) << "a page of a few rows";
  EXPECT_GE(m.atlasPages, m.atlasFilled);
  const Image cut = draw();
  size_t differ = 0;
  int worst = 0;
  for (size_t i = 0; i < cut.rgba.size() && i < whole.rgba.size(); ++i) {
    const int d = std::abs(cut.rgba[i] - whole.rgba[i]);
    differ += d != 0;
    worst = std::max(worst, d);
  }
  // The same texel coordinates over another height: the rasteriser's rounding of a filtered
  // texel may move one step on the odd pixel, no more.
  EXPECT_LE(worst, 1);
  EXPECT_LE(differ, cut.rgba.size() / 10000) << "bytes one step apart";
  for (TextureId t : pics) rr.DestroyTexture(t);
}

// A tall narrow picture that finds no shelf takes a texture of its own rather than opening a
// shelf of its height across a page; one that finds a shelf, and a short one, go in the atlas.
TEST(RenderAtlas, ATallNarrowPictureTakesATextureOfItsOwn) {
  std::string error;
  auto w = FreshHeadlessWindow(&error);
  ASSERT_NE(w, nullptr) << error;
  Renderer& rr = w->renderer();
  const TextureId wide = rr.CreateTexture(Solid(200, 60, {255, 0, 0, 255}));
  const TextureId tall = rr.CreateTexture(Solid(64, 256, {0, 255, 0, 255}));
  const TextureId square = rr.CreateTexture(Solid(100, 100, {0, 0, 255, 255}));
  const TextureMemory before = rr.textureMemory();
  rr.BeginFrame(w->drawableWidth(), w->drawableHeight(), w->view(), kBlack, kBlack);
  rr.DrawSprite(Quad(wide, 0, 0, 200, 60));
  rr.DrawSprite(Quad(tall, 300, 0, 64, 256));
  rr.DrawSprite(Quad(square, 400, 0, 100, 100));
  rr.EndFrame();
  Image img;
  ASSERT_TRUE(rr.ReadPixels(img));
  const TextureMemory m = rr.textureMemory();
  EXPECT_EQ(m.ownTextures, before.ownTextures + 64u * 256u * 4u);
  EXPECT_EQ(m.pages, 1);
  EXPECT_PIXEL(img, 100, 30, ToRgb(kRed));
  EXPECT_PIXEL(img, 332, 128, (Rgb{0, 255, 0}));
  EXPECT_PIXEL(img, 450, 50, ToRgb(kBlue));
  for (TextureId t : {wide, tall, square}) rr.DestroyTexture(t);
}

// A smooth picture with clear space, as the game's art is: a transparent band at the top, then
// gradients whose alpha rises to the bottom; `seed` sets it apart from others of its size.
Image Gradient(int w, int h, int seed) {
  Image img(w, h);
  for (int y = h / 4; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* px = img.At(x, y);
      px[0] = static_cast<std::uint8_t>(x * 255 / w);
      px[1] = static_cast<std::uint8_t>((y * 255 / h + seed * 40) % 256);
      px[2] = static_cast<std::uint8_t>(((x + y) / 7 + seed * 90) % 256);
      px[3] = static_cast<std::uint8_t>(40 + (y - h / 4) * 215 / (h - h / 4));
    }
  return img;
}

// Draws a whole frame (partial redraw is off in these tests) over blue, `pics` each scaled and
// turned a little, and returns it.
Image DrawTurned(Window& w, const std::vector<TextureId>& pics) {
  Renderer& rr = w.renderer();
  rr.BeginFrame(w.drawableWidth(), w.drawableHeight(), w.view(), kBlue, kBlack);
  for (size_t i = 0; i < pics.size(); ++i) {
    SpriteDraw d = Quad(pics[i], 30.0f + 330.0f * static_cast<float>(i % 2), 60.0f + 500.0f * static_cast<float>(i / 2),
                        310, 470);
    const Vec2 c = (d.corners[0] + d.corners[2]) * 0.5f;
    for (Vec2& p : d.corners) p = c + glm::mat2(0.96f, 0.28f, -0.28f, 0.96f) * (p - c);
    rr.DrawSprite(d);
  }
  rr.EndFrame();
  Image img;
  EXPECT_TRUE(rr.ReadPixels(img));
  return img;
}

// An empty frame: what a screen that shows none of the pictures costs them.
void EmptyFrame(Window& w) {
  w.renderer().BeginFrame(w.drawableWidth(), w.drawableHeight(), w.view(), kBlue, kBlack);
  w.renderer().EndFrame();
}

// A picture no frame draws takes no texture: it waits on the CPU, packed after the frames (a
// gradient with clear space to less than a fifth of its texels), and goes up, inflated, in the
// frame that first draws it.
TEST(RenderStreaming, APictureNeverDrawnIsNeverUploadedAndWaitsPacked) {
  std::string error;
  auto w = FreshHeadlessWindow(&error);
  ASSERT_NE(w, nullptr) << error;
  Renderer& rr = w->renderer();
  rr.SetPartialRedraw(false);
  const TextureId shown = rr.CreateTexture(Gradient(60, 40, 0));
  DrawTurned(*w, {shown});
  const TextureMemory first = rr.textureMemory();
  const TextureId large = rr.CreateTexture(Gradient(720, 900, 1)), small = rr.CreateTexture(Gradient(90, 70, 2));
  ASSERT_TRUE(large.valid() && small.valid());
  const size_t texels = (720u * 900u + 90u * 70u) * 4u;
  for (int f = 0; f < 1000 && rr.textureMemory().waitingPackedPictures < 2; ++f) DrawTurned(*w, {shown});
  const TextureMemory m = rr.textureMemory();
  EXPECT_EQ(m.waitingPictures, 2);
  EXPECT_EQ(m.waitingPackedPictures, 2);
  EXPECT_EQ(m.waiting, m.waitingPacked) << "their texels are let go once packed";
  EXPECT_LT(m.waitingPacked * 5, texels);
  EXPECT_EQ(m.pages, first.pages) << "no page for a picture not drawn";
  EXPECT_EQ(m.ownTextures, first.ownTextures) << "no texture for a picture not drawn";
  DrawTurned(*w, {large, small});
  EXPECT_EQ(rr.frameStats().firstDrawn, 2);
  EXPECT_EQ(rr.frameStats().firstDrawnUnpacked, 2);
  EXPECT_EQ(rr.textureMemory().waitingPictures, 0);
  EXPECT_EQ(rr.textureMemory().ownTextures, first.ownTextures + 720u * 900u * 4u);
  DrawTurned(*w, {large, small});
  EXPECT_EQ(rr.frameStats().firstDrawn, 0) << "up once, kept up";
  for (TextureId t : {shown, large, small}) rr.DestroyTexture(t);
}

// However many frames pass before a picture is first drawn - none, fewer than start its packing,
// some of its bands packed, the frame its packing ends and those around it, long after - it
// draws byte for byte as one drawn at once: a large one (a texture of its own) and a small one
// (in the atlas), scaled, turned and filtered. Each in a renderer of its own, so that the
// pictures land in the same places.
TEST(RenderStreaming, DrawnAfterAnyNumberOfFramesIsTheSameAsDrawnAtOnce) {
  struct Run {
    Image img;
    int packedAt = -1;  // the frames after which both were packed whole (-1: not within the run)
  };
  auto run = [](int frames) {
    Run r;
    std::string error;
    auto w = FreshHeadlessWindow(&error);
    EXPECT_NE(w, nullptr) << error;
    if (!w) return r;
    Renderer& rr = w->renderer();
    rr.SetPartialRedraw(false);
    const std::vector<TextureId> pics = {rr.CreateTexture(Gradient(700, 1000, 3)), rr.CreateTexture(Gradient(200, 150, 4))};
    for (int f = 0; f < frames; ++f) {
      EmptyFrame(*w);
      if (r.packedAt < 0 && rr.textureMemory().waitingPackedPictures == 2) r.packedAt = f + 1;
    }
    r.img = DrawTurned(*w, pics);
    EXPECT_EQ(rr.frameStats().firstDrawn, 2);
    for (TextureId t : pics) rr.DestroyTexture(t);
    return r;
  };
  const Run atOnce = run(0);
  ASSERT_FALSE(atOnce.img.rgba.empty());
  const Run probe = run(400);
  ASSERT_GT(probe.packedAt, 2) << "a large picture takes a few frames to pack";
  for (int frames : {1, 2, 3, probe.packedAt - 1, probe.packedAt, probe.packedAt + 1, 400}) {
    SCOPED_TRACE("first drawn after " + std::to_string(frames) + " frames");
    const Run later = frames == 400 ? probe : run(frames);
    EXPECT_TRUE(later.img.rgba == atOnce.img.rgba) << Compare(later.img, atOnce.img).differ << " bytes differ";
  }
}

// A picture destroyed while it waits - before its packing starts, part way through it, packed
// whole - is gone: nothing of it is kept, the frames after go on packing the others, and a
// sprite that still names it is skipped with a message.
TEST(RenderStreaming, APictureDestroyedWhileItWaitsIsGone) {
  enum class When { BeforePacking, PartWay, Packed };
  for (When when : {When::BeforePacking, When::PartWay, When::Packed}) {
    SCOPED_TRACE("destroyed " + std::to_string(static_cast<int>(when)));
    std::string error;
    auto w = FreshHeadlessWindow(&error);
    ASSERT_NE(w, nullptr) << error;
    Renderer& rr = w->renderer();
    rr.SetPartialRedraw(false);
    const TextureId gone = rr.CreateTexture(Gradient(720, 1280, 5)), kept = rr.CreateTexture(Gradient(400, 300, 6));
    const size_t raw = 720u * 1280u * 4u;
    EmptyFrame(*w);
    if (when != When::BeforePacking) {
      // Part way: some bands packed, its texels still held; packed: both packed whole.
      auto reached = [&] {
        const TextureMemory m = rr.textureMemory();
        return when == When::PartWay ? m.waiting > raw + 400u * 300u * 4u : m.waitingPackedPictures == 2;
      };
      for (int f = 0; f < 1000 && !reached(); ++f) EmptyFrame(*w);
      ASSERT_TRUE(reached());
      if (when == When::PartWay) {
        EXPECT_EQ(rr.textureMemory().waitingPackedPictures, 0);
      }
    }
    rr.DestroyTexture(gone);
    EXPECT_EQ(rr.textureMemory().waitingPictures, 1);
    for (int f = 0; f < 1000 && rr.textureMemory().waitingPackedPictures < 1; ++f) EmptyFrame(*w);
    EXPECT_EQ(rr.textureMemory().waitingPackedPictures, 1) << "the other one is packed";
    EXPECT_LT(rr.textureMemory().waiting, 400u * 300u * 4u);
    LogCapture log;
    const Image img = DrawTurned(*w, {gone, kept});
    EXPECT_EQ(log.Count("does not exist"), 1);
    EXPECT_EQ(rr.frameStats().firstDrawn, 1);
    EXPECT_EQ(rr.textureMemory().waitingPictures, 0);
    EXPECT_EQ(rr.textureMemory().waiting, 0u);
    EXPECT_PIXEL(img, 185, 295, ToRgb(kBlue)) << "nothing where the destroyed one would be";
    rr.DestroyTexture(kept);
  }
}

// Hands every call on to a window's renderer, so that a game world (which owns its renderer)
// draws into that window.
class ForwardingRenderer : public Renderer {
 public:
  explicit ForwardingRenderer(Renderer& to) : r_(to) {}
  TextureId CreateTexture(const Image& image, bool smooth) override { return r_.CreateTexture(image, smooth); }
  TextureId CreateTexture(Image&& image, bool smooth) override { return r_.CreateTexture(std::move(image), smooth); }
  void DestroyTexture(TextureId id) override { r_.DestroyTexture(id); }
  Vec2 TextSize(const std::string& text, float pixelHeight) override { return r_.TextSize(text, pixelHeight); }
  void BeginFrame(int drawW, int drawH, ViewRect view, Color clear, Color bars) override {
    r_.BeginFrame(drawW, drawH, view, clear, bars);
  }
  void DrawSprite(const SpriteDraw& d) override { r_.DrawSprite(d); }
  void DrawText(const TextDraw& t) override { r_.DrawText(t); }
  void EndWorld(Vec2 shift) override { r_.EndWorld(shift); }
  void EndFrame() override { r_.EndFrame(); }
  bool ReadPixels(Image& out) override { return r_.ReadPixels(out); }
  int drawCalls() const override { return r_.drawCalls(); }
  FrameStats frameStats() const override { return r_.frameStats(); }
  TextureMemory textureMemory() const override { return r_.textureMemory(); }

 private:
  Renderer& r_;
};

// Through the real scene, drawn every frame with its start-up work after each frame as the
// application runs it: the settings dialog opened at frame k - its pictures not packed yet, part
// packed, packed whole, or long since - is byte for byte, 20 frames on, the frame of a renderer
// whose waiting pictures are never packed (GB_PACK_WAITING=0).
TEST(RenderStreaming, AScreenShownInAnyFrameDrawsAsWithPicturesNeverPacked) {
  auto shoot = [](int k, bool pack, int* unpacked) {
    Image img;
    if (!pack) setenv("GB_PACK_WAITING", "0", 1);
    std::string error;
    auto w = FreshHeadlessWindow(&error);
    unsetenv("GB_PACK_WAITING");
    EXPECT_NE(w, nullptr) << error;
    if (!w) return img;
    testing::GameWorld world(5);
    world.renderer = std::make_unique<ForwardingRenderer>(w->renderer());
    EXPECT_TRUE(world.Build(&error)) << error;
    if (!world.game) return img;
    *unpacked = 0;
    const ViewRect view = w->view();
    for (int f = 1; f <= k + 20; ++f) {
      if (f == k) {
        auto shown = world.scene.ShownButtons("Settings");
        EXPECT_FALSE(shown.empty());
        if (!shown.empty()) world.Click(*shown.back());
      }
      world.scene.StepScene(1.0f / 60.0f, world.pending);
      world.pending.clear();
      world.scene.Draw(w->renderer(), view, w->drawableWidth(), w->drawableHeight());
      *unpacked += w->renderer().frameStats().firstDrawnUnpacked;
      if (f == k + 20) {
        EXPECT_TRUE(w->renderer().ReadPixels(img));
      }
      world.scene.EndFrame();
      world.game->RunStartupWork(4.0);
    }
    world.game.reset();
    return img;
  };
  int total = 0;
  for (int k : {1, 2, 3, 6, 150}) {
    SCOPED_TRACE("the dialog opened at frame " + std::to_string(k));
    int packedUnpacked = 0, plainUnpacked = 0;
    const Image packed = shoot(k, true, &packedUnpacked), plain = shoot(k, false, &plainUnpacked);
    ASSERT_FALSE(packed.rgba.empty());
    EXPECT_EQ(plainUnpacked, 0);
    total += packedUnpacked;
    EXPECT_TRUE(packed.rgba == plain.rgba) << Compare(packed, plain).differ << " bytes differ";
  }
  EXPECT_GT(total, 0) << "some of the dialog's pictures were drawn from their packed form";
}

TEST(RenderMissingFont, LogsOnceAndDrawsNoText) {
  LogCapture log;
  WindowOptions o;
  o.headless = true;
  o.headlessWidth = 200;
  o.headlessHeight = 200;
  o.designWidth = 200;
  o.designHeight = 200;
  o.fontPath = "/nonexistent/font.ttf";
  std::string error;
  auto w = Window::Create(o, &error);
  ASSERT_NE(w, nullptr) << error;
  Renderer& rr = w->renderer();
  EXPECT_EQ(rr.TextSize("abcd", 10), Vec2(24, 10)) << "falls back to the estimate";
  TextDraw t;
  t.text = "Hello";
  t.pixelHeight = 40;
  t.pos = {100, 100};
  for (int frame = 0; frame < 3; ++frame) {
    rr.BeginFrame(200, 200, w->view(), kBlue, kBlack);
    rr.DrawText(t);
    rr.EndFrame();
  }
  Image img;
  ASSERT_TRUE(rr.ReadPixels(img));
  EXPECT_EQ(FindInk(img).count, 0);
  EXPECT_EQ(log.Count("/nonexistent/font.ttf"), 1);
}

TEST(RenderLetterbox, FitViewKeepsTheDesignAspectCentred) {
  struct Case { int drawW, drawH, designW, designH; ViewRect expected; };
  const Case cases[] = {
      {720, 1280, 720, 1280, {0, 0, 720, 1280}},
      {1440, 2560, 720, 1280, {0, 0, 1440, 2560}},
      {1000, 1000, 720, 1280, {218, 0, 563, 1000}},   // pillarbox
      {720, 2000, 720, 1280, {0, 360, 720, 1280}},    // letterbox
      {1920, 1080, 720, 1280, {656, 0, 608, 1080}},   // a landscape desktop window
      {500, 300, 0, 1280, {0, 0, 500, 300}},          // no usable design size
      {0, 300, 720, 1280, {0, 0, 0, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.drawW) + "x" + std::to_string(c.drawH));
    const ViewRect v = FitView(c.drawW, c.drawH, c.designW, c.designH);
    EXPECT_EQ(v, c.expected) << v.x << "," << v.y << " " << v.w << "x" << v.h;
  }
}

// The window's view is its whole drawable, whatever its shape (the game shows more of the
// scene rather than bars); the renderer still draws bars around a smaller view it is given.
TEST(RenderLetterbox, SquareWindowDrawsBarsAroundACentredView) {
  WindowOptions o;
  o.headless = true;
  o.headlessWidth = 1000;
  o.headlessHeight = 1000;
  std::string error;
  auto w = Window::Create(o, &error);
  ASSERT_NE(w, nullptr) << error;
  EXPECT_EQ(w->view(), (ViewRect{0, 0, 1000, 1000}));
  const ViewRect v = FitView(w->drawableWidth(), w->drawableHeight(), 720, 1280);
  EXPECT_EQ(v.h, 1000);
  EXPECT_NEAR(static_cast<double>(v.w) / v.h, 720.0 / 1280.0, 0.002);
  EXPECT_NEAR(v.x + v.w / 2.0, 500, 1);
  EXPECT_EQ(v.y, 0);

  Renderer& rr = w->renderer();
  const TextureId white = rr.CreateTexture(Solid(2, 2, {255, 255, 255, 255}));
  rr.BeginFrame(w->drawableWidth(), w->drawableHeight(), v, kBlue, kBarGrey);
  rr.DrawSprite(Quad(white, 0, 0, 10, 10, kRed));          // the view's top-left corner
  rr.DrawSprite(Quad(white, -300, 500, 300, 10, kRed));    // left of the view: clipped away
  rr.EndFrame();
  Image img;
  ASSERT_TRUE(rr.ReadPixels(img));
  ASSERT_EQ(img.width, v.w);
  ASSERT_EQ(img.height, v.h);
  EXPECT_PIXEL(img, 5, 5, ToRgb(kRed));
  EXPECT_PIXEL(img, 20, 20, ToRgb(kBlue));
  EXPECT_PIXEL(img, 2, 505, ToRgb(kBlue));
}

TEST(RenderLetterbox, WindowPointsBecomeViewPixels) {
  struct Case { Vec2 point, windowSize, drawableSize; ViewRect view; Vec2 expected; };
  const Case cases[] = {
      {{100, 200}, {720, 1280}, {720, 1280}, {0, 0, 720, 1280}, {100, 200}},
      {{100, 200}, {720, 1280}, {1440, 2560}, {0, 0, 1440, 2560}, {200, 400}},    // high-DPI
      {{500, 300}, {1000, 1000}, {1000, 1000}, {218, 0, 563, 1000}, {282, 300}},  // pillarbox
      {{10, 10}, {1000, 1000}, {1000, 1000}, {218, 0, 563, 1000}, {-208, 10}},    // on a bar
  };
  for (const Case& c : cases) {
    const Vec2 p = WindowPointToView(c.point, c.windowSize, c.drawableSize, c.view);
    EXPECT_FLOAT_EQ(p.x, c.expected.x);
    EXPECT_FLOAT_EQ(p.y, c.expected.y);
  }
}

TEST(RenderScreenshot, ReadPixelsNeedsADrawnFrame) {
  WindowOptions o;
  o.headless = true;
  o.headlessWidth = 64;
  o.headlessHeight = 64;
  std::string error;
  auto w = Window::Create(o, &error);
  ASSERT_NE(w, nullptr) << error;
  Image img;
  EXPECT_FALSE(w->renderer().ReadPixels(img));
}

TEST(RenderPng, WriteThenReadGivesTheSamePixels) {
  Image img(5, 3);
  for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("gb_png_roundtrip_" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(WritePng(path, img));
  const std::optional<Image> back = ReadPng(path);
  std::filesystem::remove(path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 5);
  EXPECT_EQ(back->height, 3);
  EXPECT_EQ(back->rgba, img.rgba);
}

TEST(RenderPng, BadInputFailsWithAMessage) {
  LogCapture log;
  Image malformed(4, 4);
  malformed.rgba.resize(10);
  EXPECT_FALSE(WritePng("/tmp/gb_never_written.png", malformed));
  EXPECT_FALSE(WritePng("/nonexistent-dir/x.png", Image(2, 2)));
  EXPECT_FALSE(ReadPng("/nonexistent-dir/x.png").has_value());
  const std::string notPng = (std::filesystem::temp_directory_path() / "gb_not_a_png.png").string();
  if (FILE* f = std::fopen(notPng.c_str(), "wb")) {
    std::fputs("hello", f);
    std::fclose(f);
  }
  EXPECT_FALSE(ReadPng(notPng).has_value());
  std::filesystem::remove(notPng);
  EXPECT_EQ(log.lines().size(), 4u);
}

TEST(RenderNull, RecordsTheFrameAndEstimatesText) {
  auto base = MakeNullRenderer();
  auto& r = dynamic_cast<NullRenderer&>(*base);
  const TextureId a = r.CreateTexture(Solid(3, 2, {1, 2, 3, 4}));
  const TextureId b = r.CreateTexture(Solid(1, 1, {1, 2, 3, 4}));
  EXPECT_TRUE(a.valid());
  EXPECT_NE(a, b);
  EXPECT_EQ(r.TextureSize(a), Vec2(3, 2));
  EXPECT_FALSE(r.CreateTexture(Image()).valid());
  r.DestroyTexture(b);
  EXPECT_EQ(r.liveTextures(), 1);

  r.BeginFrame(100, 100, {0, 0, 100, 100}, kBlue, kBlack);
  r.DrawSprite(Quad(a, 1, 2, 3, 4));
  TextDraw t;
  t.text = "hi";
  r.DrawText(t);
  r.EndFrame();
  EXPECT_EQ(r.drawCalls(), 2);
  ASSERT_EQ(r.sprites().size(), 1u);
  EXPECT_EQ(r.sprites()[0].texture, a);
  ASSERT_EQ(r.texts().size(), 1u);
  EXPECT_EQ(r.texts()[0].text, "hi");
  r.BeginFrame(100, 100, {0, 0, 100, 100}, kBlue, kBlack);
  EXPECT_EQ(r.drawCalls(), 0) << "a new frame starts empty";

  struct Case { std::string text; float h; Vec2 expected; };
  const Case cases[] = {
      {"abcd", 10, {24, 10}},
      {"h\xc3\xa9llo", 10, {30, 10}},  // code points, not bytes
      {"ab\nabcd", 10, {24, 20}},
      {"", 10, {0, 0}},
      {"abc", 0, {0, 0}},
  };
  for (const Case& c : cases) {
    const Vec2 s = r.TextSize(c.text, c.h);
    EXPECT_FLOAT_EQ(s.x, c.expected.x) << c.text;
    EXPECT_FLOAT_EQ(s.y, c.expected.y) << c.text;
  }
  Image img;
  EXPECT_FALSE(r.ReadPixels(img));
}

}  // namespace
}  // namespace gb
