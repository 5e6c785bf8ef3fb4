// The mixed sound of the game's loudest moments, as the device would play it: game over, a
// large drop and a long combo of pops start many clips close together. The mix, with its
// headroom and limiter, never goes past its ceiling and stays loud enough to hear; the test
// prints how loud the plain sum of the same plays gets.
#include <algorithm>
#include <cmath>
#include <string>

#include "support/play_fixture.h"

namespace gb::testing {
namespace {

enum class Moment { CentreSnapGameOver, GrowthGameOver, LargeDrop, LongCombo };
const char* Name(Moment m) {
  switch (m) {
    case Moment::CentreSnapGameOver: return "CentreSnapGameOver";
    case Moment::GrowthGameOver: return "GrowthGameOver";
    case Moment::LargeDrop: return "LargeDrop";
    case Moment::LongCombo: return "LongCombo";
  }
  return "?";
}
void PrintTo(Moment m, std::ostream* os) { *os << Name(m); }

struct LoudestMoments : PlayFixture, ::testing::WithParamInterface<Moment> {
  float Peak(const std::vector<float>& v) const {
    float p = 0;
    for (float x : v) p = std::max(p, std::abs(x));
    return p;
  }
  // Milliseconds during which the plain sum is past full scale.
  double OverFullScaleMs(const std::vector<float>& v) const {
    size_t n = 0;
    for (float x : v) n += std::abs(x) > 1.0f;
    return 1000.0 * static_cast<double>(n) / 44100.0;
  }
};

TEST_P(LoudestMoments, NeverClip) {
  StartGame();
  const int n = gm->boardSize;
  audio.StartMixing();
  switch (GetParam()) {
    case Moment::CentreSnapGameOver:
      // A full board: the last shot lands on the centre.
      for (const auto& row : gm->board)
        for (const Tile& t : row)
          if (!t.bubble && board::Ring(n, board::TileIndex{t.x, t.y}) > 0) Place(t.x, t.y, (t.x + 2 * t.y) % 4);
      FireAt(30);
      StepSeconds(3);
      break;
    case Moment::GrowthGameOver: {
      // The last life missed with ring 1 taken: the growth pushes a bubble onto the centre.
      const float aim = LastLifeMissSetUp();
      for (board::TileIndex t : board::Neighbours(n, board::TileIndex{n - 1, n - 1})) {
        const float d = std::remainder(DegreesTo(gm->TileAt(t.x, t.y)) - aim, 360.0f);
        if (std::abs(d) > 90) Place(t.x, t.y, 2);
      }
      FireAt(aim);
      ASSERT_TRUE(StepUntil([&] { return gm->nowGameStatus == gameStatus::GAME_OVER; }, 600));
      StepSeconds(3);
      break;
    }
    case Moment::LargeDrop:
      LargeDrop();
      ASSERT_TRUE(StepUntil([&] { return ActiveBubbles() <= 1; }, 2400));
      StepSeconds(1);
      break;
    case Moment::LongCombo:
      // Every ring from 1 outward of one colour: the shot pops them all, one every 0.08 s.
      ClearBoard();
      for (const auto& row : gm->board)
        for (const Tile& t : row)
          if (board::Ring(n, board::TileIndex{t.x, t.y}) >= 2) Place(t.x, t.y, 1);
      SnapShot(1, gm->TileAt(0, 0).pos + (gm->TileAt(1, 1).pos - gm->TileAt(0, 0).pos) * 0.5f);
      ASSERT_TRUE(StepUntil([&] { return gm->isShootable; }, 2400));
      StepSeconds(1);
      break;
  }
  const float rawPeak = Peak(audio.raw());
  const float mixPeak = Peak(audio.mixed());
  std::printf("%s: %zu plays, plain sum peaks at %.2f of full scale and is past it for %.0f ms; the mix peaks at %.2f\n",
              Name(GetParam()), audio.played().size(), rawPeak, OverFullScaleMs(audio.raw()), mixPeak);
  EXPECT_LE(mixPeak, Mixer::kCeiling);
  EXPECT_GT(mixPeak, 0.3f) << "the mix is too quiet to hear";
}

INSTANTIATE_TEST_SUITE_P(Moments, LoudestMoments,
                         ::testing::Values(Moment::CentreSnapGameOver, Moment::GrowthGameOver, Moment::LargeDrop,
                                           Moment::LongCombo),
                         [](const ::testing::TestParamInfo<Moment>& i) { return std::string(Name(i.param)); });

}  // namespace
}  // namespace gb::testing
