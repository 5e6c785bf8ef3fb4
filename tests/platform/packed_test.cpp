// Pictures packed band by band and inflated back: every shape of picture comes back byte for
// byte, smooth art packs small, and a packing that is damaged or unfinished gives nothing.
#include "platform/packed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gb {
namespace {

// Texels from a small formula: smooth (gradients over clear space) or noise.
Image Picture(int w, int h, bool noisy) {
  Image img(w, h);
  // A fixed seed gives the same texels on every run, so a failing shape fails again.
  std::uint32_t s = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img.At(x, y);
      for (int c = 0; c < 4; ++c) {
        s = s * 1664525u + 1013904223u;
        // Noise takes the top byte because the low bits of this generator repeat after short
        // cycles. The smooth formula wraps at 256: in a 300 by 400 picture, x 299, y 399, channel
        // 3 gives 1595 * 255 / 700 = 581, stored as 69.
        p[c] = noisy ? static_cast<std::uint8_t>(s >> 24)
                     : (y < h / 3 ? 0 : static_cast<std::uint8_t>((x * (c + 1) + y) * 255 / (w + h)));
      }
    }
  return img;
}

// Progress is kept in p between calls. The call that packs the last band returns false, so the
// count in bands includes it.
PackedPicture PackWhole(const Image& img, int* bands) {
  PackedPicture p;
  *bands = 0;
  bool more = true;
  while (more) {
    more = PackNextBand(img, p);
    ++*bands;
    // A packer that never reports its end fails the caller's checks instead of hanging the run.
    if (*bands > 100000) break;
  }
  return p;
}

TEST(PackedPicture, EveryShapeComesBackByteForByte) {
  struct Case {
    const char* what;
    int w, h;
    bool noisy;
    // A lower bound. The 20000-texel row is 80000 bytes, and three such rows must take at least
    // three bands, one row each.
    int minBands;
  } cases[] = {
      {"one texel", 1, 1, false, 1},
      {"a view's size, smooth", 720, 1280, false, 50},
      {"a view's size, noise", 720, 1280, true, 50},
      {"narrow and tall", 3, 5000, false, 1},
      {"a row larger than a band", 20000, 3, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Image img = Picture(c.w, c.h, c.noisy);
    int bands = 0;
    const PackedPicture p = PackWhole(img, &bands);
    ASSERT_TRUE(p.done());
    EXPECT_GE(bands, c.minBands);
    EXPECT_EQ(p.bands.size(), static_cast<size_t>(bands));
    Image back;
    ASSERT_TRUE(UnpackPicture(p, back));
    EXPECT_EQ(back.width, c.w);
    EXPECT_EQ(back.height, c.h);
    EXPECT_TRUE(back.rgba == img.rgba);
    // Leaves out the single texel, where the packing's fixed costs would outweigh the picture.
    if (!c.noisy && c.w * c.h > 10000) {
      EXPECT_LT(p.bytes() * 5, img.rgba.size()) << "smooth art packs to under a fifth";
    }
  }
}

TEST(PackedPicture, AnUnfinishedOrDamagedPackingGivesNothing) {
  const Image img = Picture(300, 400, false);
  PackedPicture part;
  ASSERT_TRUE(PackNextBand(img, part)) << "more than one band";
  // Starts with texels in it, so an empty result shows that the failed unpacking cleared it.
  Image out(2, 2);
  EXPECT_FALSE(UnpackPicture(part, out));
  EXPECT_TRUE(out.rgba.empty());
  int bands = 0;
  PackedPicture whole = PackWhole(img, &bands);
  ASSERT_GT(whole.bands.size(), 1u);
  PackedPicture cut = whole;
  // Bands before the last stay whole, so a failure late in the picture must still leave no texels
  // behind.
  cut.bands.back().deflated.resize(cut.bands.back().deflated.size() / 2);
  EXPECT_FALSE(UnpackPicture(cut, out));
  EXPECT_TRUE(out.rgba.empty());
  PackedPicture bent = whole;
  // The length stays the same, so the refusal has to come from the contents.
  for (std::uint8_t& b : bent.bands[0].deflated) b = static_cast<std::uint8_t>(b ^ 0x5a);
  EXPECT_FALSE(UnpackPicture(bent, out));
  PackedPicture wrongRows = whole;
  // The stream is intact but now holds one row fewer than the band claims.
  wrongRows.bands[0].rows += 1;
  EXPECT_FALSE(UnpackPicture(wrongRows, out));
  PackedPicture none;
  // An empty picture returns false just as a finished one does; done() tells the two apart.
  EXPECT_FALSE(PackNextBand(Image(), none));
  EXPECT_FALSE(none.done());
}

TEST(PackedPicture, DifferencesGoBackToTheTexelsAndLeaveAPartRowAlone) {
  std::vector<std::uint8_t> rgba = {10, 20, 30, 40, 11, 22, 33, 44, 255, 0, 1, 2,  // one row of three texels
                                    7, 8, 9};                                      // a part row
  const std::vector<std::uint8_t> before = rgba;
  DifferenceRows(rgba.data(), rgba.size(), 3);
  // Each channel is stored as its difference from the same channel one texel to the left: 11 - 10
  // here, 255 - 11 = 244 below.
  EXPECT_EQ(rgba[4], 1);
  EXPECT_EQ(rgba[8], static_cast<std::uint8_t>(255 - 11));
  EXPECT_EQ(std::vector<std::uint8_t>(rgba.end() - 3, rgba.end()), std::vector<std::uint8_t>({7, 8, 9}));
  UndifferenceRows(rgba.data(), rgba.size(), 3);
  EXPECT_EQ(rgba, before);
  // From 32767 to -32768 is a step of -65535, too large for 16 bits, so the round trip has to
  // survive overflow.
  std::vector<std::int16_t> s = {0, 32767, -32768, 5, -5};
  const std::vector<std::int16_t> samples = s;
  DifferenceSamples(s.data(), s.size());
  UndifferenceSamples(s.data(), s.size());
  EXPECT_EQ(s, samples);
}

}  // namespace
}  // namespace gb
