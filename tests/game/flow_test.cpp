// Start-up, the frame loop, firing, the opening growths, game over and replay, played on a
// headless scene.
#include "support/game_fixture.h"

namespace gb::testing {
namespace {

using Flow = GameFixture;

TEST_F(Flow, MainScreenHasALoadedBubbleAndATurningArrow) {
  EXPECT_EQ(gm->nowGameStatus, gameStatus::MAIN);
  EXPECT_TRUE(gm->isMain);
  EXPECT_TRUE(gm->ready);
  ASSERT_NE(gm->nowBubble, nullptr);
  EXPECT_TRUE(gm->nowBubble->activeInHierarchy());
  EXPECT_FALSE(gm->nowBubble->IsContactEnabled());
  EXPECT_LT(gm->nowBubble->GetComponent<Bubble>()->bubbleColor, 6);
  const float before = gm->arrow->LocalAngleZ();
  Step(30);
  EXPECT_NE(gm->arrow->LocalAngleZ(), before);
  EXPECT_EQ(BubblesOnBoard(), 0);
}

TEST_F(Flow, FirstTapStartsAGameWithoutFiringAndTheOpeningLaysFourRings) {
  SceneObject* loaded = gm->nowBubble;
  TapBoard();
  Step();
  EXPECT_TRUE(gm->playStatus);
  EXPECT_EQ(gm->nowGameStatus, gameStatus::PLAY);
  EXPECT_EQ(gm->nowBubble, loaded);  // still loaded: the first tap does not fire
  EXPECT_EQ(gm->nowBubble->Velocity(), Vec2(0, 0));
  ASSERT_TRUE(StepUntil([&] { return !gm->startingAddBubble && !gm->isAddBubbles && gm->inputAllowed; }));
  const int n = gm->boardSize;
  EXPECT_EQ(BubblesOnBoard(), 6 * ((n - 1) + (n - 2) + (n - 3) + (n - 4)));
  EXPECT_EQ(gm->startingAddBubbleNum, 4);
  for (const auto& row : gm->board)
    for (const Tile& t : row) {
      const int ring = board::Ring(n, board::TileIndex{t.x, t.y});
      if (ring < n - 4) {
        EXPECT_EQ(t.bubble, nullptr) << t.x << "," << t.y;
      }
      if (t.bubble) {
        EXPECT_GE(t.bubble->bubbleColor, 0);
        EXPECT_LE(t.bubble->bubbleColor, 3);
        EXPECT_FALSE(t.bubble->isAnimating);
      }
    }
  EXPECT_EQ(gm->nowBubble, loaded);
  ExpectPoolConsistent();
}

TEST_F(Flow, ShotsFlyAlongTheArrowAndEveryShotIsResolved) {
  StartGame();
  for (int shot = 0; shot < 12 && gm->playStatus; ++shot) {
    // The first badge comes within the first game; its screen is closed as a player would.
    ASSERT_TRUE(StepUntil([&] {
      if (gm->nowGetBadge && gm->inputAllowed) gm->CloseGetBadge();
      return (gm->isShootable && gm->inputAllowed && !gm->nowGetBadge) || !gm->playStatus;
    }));
    if (!gm->playStatus) break;
    SceneObject* fired = gm->nowBubble;
    const Vec3 aim = glm::normalize(gm->targetPoint->WorldPosition() - fired->WorldPosition());
    TapBoard();
    Step();
    EXPECT_FALSE(gm->isShootable);
    EXPECT_NE(gm->nowBubble, fired);  // the next one is loaded at once
    const Vec2 v = fired->Velocity();
    if (glm::length(v) > 0) {
      EXPECT_NEAR(glm::dot(glm::normalize(Vec3(v, 0)), aim), 1.0f, 0.02f);
      EXPECT_NEAR(glm::length(v), gm->fireSpeed, 0.01f);
    }
    // The shot comes to rest, and once it has been resolved nothing hangs loose.
    ASSERT_TRUE(StepUntil([&] { return gm->isShootable || !gm->playStatus; }, 1200));
    Step(60);
    if (gm->playStatus) {
      ExpectBoardConsistent();
      ExpectPoolConsistent();
    }
  }
}

TEST_F(Flow, TapsAreIgnoredOnButtonsWhileTheGateIsClosedAndAfterGameOver) {
  // A tap on a button of the overlay neither starts a game nor fires.
  auto shown = scene.ShownButtons("Settings");
  ASSERT_FALSE(shown.empty());
  gm->inputAllowed = false;  // the button does nothing then; the tap must not start a game
  const Vec2 p = scene.OverlayToScreen(shown.back()->WorldPosition());
  pending.push_back({InputEvent::Kind::PointerDown, p});
  pending.push_back({InputEvent::Kind::PointerUp, p});
  Step();
  EXPECT_FALSE(gm->playStatus);
  gm->inputAllowed = true;
  // With the gate closed a tap on the board does nothing, but the arrow still turns when ready.
  gm->inputAllowed = false;
  const float angle = gm->arrow->LocalAngleZ();
  TapBoard();
  Step(5);
  EXPECT_FALSE(gm->playStatus);
  EXPECT_NE(gm->arrow->LocalAngleZ(), angle);
  gm->inputAllowed = true;
  gm->gameOverStatus = true;
  TapBoard();
  Step();
  EXPECT_FALSE(gm->playStatus);
}

TEST_F(Flow, DifficultyStepFollowsTheScore) {
  struct Case {
    int score, point, range;
    int wantRange, wantPoint;
  };
  const Case cases[] = {
      {0, 100, 4, 4, 100},    {99, 100, 4, 4, 100},   {100, 100, 4, 5, 200},
      {150, 200, 5, 5, 200},  {200, 200, 5, 6, 200},  {50, 200, 5, 4, 100},
  };
  for (const Case& c : cases) {
    gm->nowScore = c.score;
    gm->difficultyRaisePoint = c.point;
    gm->bubbleNumRange = c.range;
    gm->SetDifficulty();
    EXPECT_EQ(gm->bubbleNumRange, c.wantRange) << c.score << " " << c.point;
    EXPECT_EQ(gm->difficultyRaisePoint, c.wantPoint) << c.score << " " << c.point;
  }
}

TEST_F(Flow, LoadedColoursStayInTheColoursInPlay) {
  gm->bubbleNumRange = 4;
  for (int i = 0; i < 200; ++i) {
    gm->nowBubble->GetComponent<Bubble>()->ClearBubbleNull();
    gm->PrimeBubble();
    ASSERT_LT(gm->nowBubbleNum, 4);
  }
  ExpectPoolConsistent();
}

TEST_F(Flow, ABubbleOnTheCentreEndsTheGameAndReplayStartsAnother) {
  StartGame();
  gm->nowScore = 3;  // passed the old best of 2 during this game
  gm->topScore = 3;
  gm->isNewTop = true;
  // Fire straight at the centre from where the launcher is: the bubble snaps onto it.
  SceneObject* shot = gm->nowBubble;
  shot->SetContactEnabled(true);
  shot->GetComponent<Bubble>()->Alignment();
  EXPECT_EQ(gm->nowGameStatus, gameStatus::GAME_OVER);
  EXPECT_TRUE(gm->gameOverStatus);
  EXPECT_FALSE(gm->playStatus);
  EXPECT_FALSE(gm->inputAllowed);
  EXPECT_EQ(BubblesOnBoard(), 0);  // every tile emptied at once
  EXPECT_EQ(store->GetInt("topScore").value_or(-1), 3);
  ASSERT_FALSE(audio.played().empty());
  EXPECT_EQ(audio.played().back().clip, "lastSound");
  // Time slows for a moment, then the screen comes in and the input opens again.
  StepSeconds(0.2f);
  EXPECT_LT(scene.timeScale(), 1.0f);
  ASSERT_TRUE(StepUntil([&] { return gm->inputAllowed; }, 1200));
  EXPECT_FLOAT_EQ(scene.timeScale(), 1.0f);
  EXPECT_NEAR(scene.grayscale(), 0.8f, 1e-3f);
  EXPECT_TRUE(gm->gameOverUI->activeInHierarchy());
  EXPECT_EQ(gm->gameOverScore->text()->text, "3");
  EXPECT_EQ(gm->topScoreTextGameOver->text()->text, "New Top 3");
  EXPECT_TRUE(gm->isTopScoreHighlighted);
  bool heardGameOver = false;
  for (const auto& p : audio.played()) heardGameOver |= p.clip == "gameOverSound";
  EXPECT_TRUE(heardGameOver);
  // Taps on the board are ignored on the game-over screen.
  TapBoard();
  Step();
  EXPECT_FALSE(gm->playStatus);

  Press("ReplayButton");
  ASSERT_TRUE(StepUntil([&] { return !gm->gameOverStatus; }, 1200));
  EXPECT_FALSE(gm->isTopScoreHighlighted);
  EXPECT_TRUE(gm->playStatus);
  EXPECT_EQ(gm->nowGameStatus, gameStatus::PLAY);
  EXPECT_FALSE(gm->gameOverUI->activeInHierarchy());
  ASSERT_NE(gm->nowBubble, nullptr);
  EXPECT_TRUE(gm->nowBubble->activeInHierarchy());
  EXPECT_EQ(gm->nowScore, 0);
  ASSERT_TRUE(StepUntil([&] { return !gm->startingAddBubble && !gm->isAddBubbles; }));
  Step(120);
  EXPECT_NEAR(scene.grayscale(), 0.0f, 1e-3f);
  ExpectPoolConsistent();
}

TEST_F(Flow, SecondControllerDestroysItself) {
  SceneObject& other = scene.Create("GameManager2");
  const auto id = other.id();
  other.AddComponent<GameManager>();
  EXPECT_FALSE(scene.Alive(id));
  EXPECT_EQ(GameManager::Instance(), gm);
}

}  // namespace
}  // namespace gb::testing

namespace gb::testing {
namespace {

// Whatever the seed, the opening lays exactly four full rings of the first four colours and
// every shot that follows is resolved with nothing left hanging.
class AnySeed : public GameFixture, public ::testing::WithParamInterface<std::uint32_t> {
 protected:
  AnySeed() : GameFixture(GetParam()) {}
};

TEST_P(AnySeed, OpeningAndShotsKeepTheBoardWhole) {
  StartGame();
  const int n = gm->boardSize;
  EXPECT_EQ(BubblesOnBoard(), 6 * ((n - 1) + (n - 2) + (n - 3) + (n - 4)));
  for (const auto& row : gm->board)
    for (const Tile& t : row) {
      if (t.bubble) {
        EXPECT_LT(t.bubble->bubbleColor, 4);
      }
    }
  for (int shot = 0; shot < 6 && gm->playStatus; ++shot) {
    ASSERT_TRUE(StepUntil([&] { return (gm->isShootable && gm->inputAllowed) || !gm->playStatus; }));
    TapBoard();
    Step();
    ASSERT_TRUE(StepUntil([&] { return gm->isShootable || !gm->playStatus; }, 1200));
    Step(60);
    if (gm->playStatus) ExpectBoardConsistent();
    ExpectPoolConsistent();
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, AnySeed, ::testing::Values(1u, 2u, 42u, 2026u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& i) { return "seed" + std::to_string(i.param); });

}  // namespace
}  // namespace gb::testing
