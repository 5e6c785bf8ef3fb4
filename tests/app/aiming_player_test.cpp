// The aiming player that tools and the random-input harness play with: its forecast of where
// a shot rests must be where the real shot rests, and the shots it takes must pop.
#include "app/aiming_player.h"
#include "support/game_fixture.h"

namespace gb::testing {
namespace {

class AimingPlayerGame : public GameFixture, public ::testing::WithParamInterface<std::uint32_t> {
 public:
  AimingPlayerGame() : GameFixture(GetParam()) {}
};

// Plays the first shots of a game with the aiming player and checks its forecasts against the
// tiles the fired bubbles snapped onto, and that a forecast group of two or more pops.
TEST_P(AimingPlayerGame, ForecastIsWhereTheShotRests) {
  StartGame();
  AimingPlayer player;
  int checked = 0, matched = 0, popped = 0;
  // The game is over when gameOverStatus is set without a badge screen covering the board.
  auto over = [&] { return gm->gameOverStatus && !gm->nowGetBadge; };
  for (int frame = 0; frame < 60 * 90 && checked < 12 && !over(); ++frame) {
    if (gm->nowGetBadge) {  // the first badge comes within the first game; close it as a player would
      if (gm->inputAllowed) gm->CloseGetBadge();
      Step();
      continue;
    }
    const PlayerMove m = player.Next(*gm);
    if (m == PlayerMove::Shuffle) {
      Press("TapShuffleButton");
      continue;
    }
    if (m != PlayerMove::Fire) {
      Step();
      continue;
    }
    // The forecast for the direction the arrow will have when the tap is read.
    const Vec3 from = gm->nowBubble->WorldPosition();
    const int colour = gm->nowBubble->GetComponent<Bubble>()->bubbleColor;
    const float ahead = glm::radians(-gm->spinningSpeed / 60.0f);
    const Vec3 d = gm->targetPoint->WorldPosition() - from;
    const Vec2 dir(d.x * std::cos(ahead) - d.y * std::sin(ahead), d.x * std::sin(ahead) + d.y * std::cos(ahead));
    const ShotForecast f = ForecastShot(*gm, dir, colour);
    ASSERT_NE(f.snap, nullptr);
    TapBoard();
    Step();
    ASSERT_FALSE(gm->isShootable);
    gm->shootedBubble = nullptr;
    ASSERT_TRUE(StepUntil([&] { return gm->shootedBubble != nullptr || over(); }, 600));
    if (over()) break;
    Bubble* shot = gm->shootedBubble;
    // The physics' contact solving is only modelled: a shot that ends between two tiles may
    // take the other one.
    if (shot->tile == f.snap) ++matched;
    const int pointsBefore = gm->totalPoppedBubbles;
    ASSERT_TRUE(StepUntil([&] { return gm->isShootable || over(); }, 600));
    if (f.group >= 2 && shot->tile == f.snap) {
      EXPECT_GE(gm->totalPoppedBubbles - pointsBefore, 3) << "shot " << checked;
      ++popped;
    }
    ++checked;
  }
  EXPECT_GE(checked, 6);
  EXPECT_GE(matched * 10, checked * 8) << matched << " of " << checked << " forecasts matched";
  EXPECT_GE(popped, 3);
}

INSTANTIATE_TEST_SUITE_P(Seeds, AimingPlayerGame, ::testing::Values(1u, 4u, 6u, 8u, 11u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& i) { return "seed" + std::to_string(i.param); });

}  // namespace
}  // namespace gb::testing
