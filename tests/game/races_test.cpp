// Races between the player's input and the game's own timing, played through the real scene
// frame by frame: a dialog opened in the frame a last-life shot resolves or a game ends; the
// way home and game over with a shot in flight or a large drop still falling; a centre snap
// touching several bubbles at once; pops still running when the game ends; a shot with no
// free tile; the first shot of a game.
#include <cmath>
#include <ostream>
#include <string>

#include "support/play_fixture.h"

namespace gb::testing {
namespace {

struct Races : PlayFixture {
  // A game with only ring 1 on the board, all of colour 0, and colour 1 loaded: any shot
  // snaps onto the centre.
  void StartWithRingOneFull() {
    StartGame();
    ClearBoard();
    const int n = gm->boardSize;
    for (board::TileIndex t : board::Neighbours(n, board::TileIndex{n - 1, n - 1})) Place(t.x, t.y, 0);
    Load(1);
  }
};

enum class Way { Button, BackKey };
const char* Name(Way w) { return w == Way::Button ? "Button" : "BackKey"; }

// ---------------------------------------------------------------- a dialog never locks the game

struct DialogCase {
  int offset;  // frames after the shot
  Way way;
};
void PrintTo(const DialogCase& c, std::ostream* os) { *os << Name(c.way) << "AtFrame" << c.offset; }
std::string DialogCaseName(const ::testing::TestParamInfo<DialogCase>& i) {
  return std::string(Name(i.param.way)) + "AtFrame" + std::to_string(i.param.offset);
}
std::vector<DialogCase> DialogCases(int last) {
  std::vector<DialogCase> out;
  for (int k = 0; k <= last; ++k)
    for (Way w : {Way::Button, Way::BackKey}) out.push_back({k, w});
  return out;
}

// The settings (by button or back key) pressed at every frame after a last-life shot: through
// the flight, the squash, the frame the miss resolves and the growth it starts. Whenever the
// dialog opens, its close (the same way) brings play back, and play goes on.
struct DialogAfterLastLifeShot : Races, ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogAfterLastLifeShot, CloseAndBackAlwaysReturnToPlay) {
  const DialogCase c = GetParam();
  StartGame();
  const float aim = LastLifeMissSetUp();
  FireAt(aim);
  Step(c.offset);
  OpenSettings(c.way == Way::Button);
  if (gm->nowGameStatus == gameStatus::SETTINGS) {
    Step(60);  // time stands still behind the dialog
    ASSERT_TRUE(CloseDialog(c.way == Way::Button)) << "the dialog cannot be closed";
    EXPECT_EQ(gm->nowGameStatus, gameStatus::PLAY);
    EXPECT_FLOAT_EQ(scene.timeScale(), 1.0f);
  }
  // The miss resolves, the board grows, and the next shot can be fired.
  ASSERT_TRUE(StepUntil([&] { return gm->inputAllowed && gm->isShootable && !gm->isAddBubbles; }, 1200));
  EXPECT_EQ(gm->life, 5);
  EXPECT_EQ(gm->nowGameStatus, gameStatus::PLAY);
  OpenSettings(c.way == Way::Button);
  EXPECT_EQ(gm->nowGameStatus, gameStatus::SETTINGS);
  EXPECT_TRUE(CloseDialog(c.way == Way::Button));
  EXPECT_EQ(gm->nowGameStatus, gameStatus::PLAY);
}

INSTANTIATE_TEST_SUITE_P(Frames, DialogAfterLastLifeShot, ::testing::ValuesIn(DialogCases(16)), DialogCaseName);

// The same around a centre snap: the settings (or, on the game-over screen, whatever the back
// key opens) at every frame from the shot on. An open dialog always closes, and the game-over
// screen comes up and lets the player replay.
struct DialogAfterCentreSnap : Races, ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogAfterCentreSnap, CloseAndBackAlwaysReturn) {
  const DialogCase c = GetParam();
  StartWithRingOneFull();
  FireAt(15);
  Step(c.offset);
  OpenSettings(c.way == Way::Button);
  if (IsDialog(gm->nowGameStatus)) {
    Step(60);
    ASSERT_TRUE(CloseDialog(c.way == Way::Button)) << "the dialog cannot be closed";
  }
  ASSERT_TRUE(StepUntil([&] { return gm->nowGameStatus == gameStatus::GAME_OVER && gm->inputAllowed; }, 1200))
      << "the game is locked";
  EXPECT_FLOAT_EQ(scene.timeScale(), 1.0f);
  EXPECT_TRUE(gm->gameOverUI->activeInHierarchy());
  // Dialogs over the game-over screen still open and close.
  OpenSettings(c.way == Way::Button);
  EXPECT_TRUE(IsDialog(gm->nowGameStatus));
  EXPECT_TRUE(CloseDialog(c.way == Way::Button));
  EXPECT_EQ(gm->nowGameStatus, gameStatus::GAME_OVER);
  Press("ReplayButton");
  ASSERT_TRUE(StepUntil([&] { return gm->playStatus && !gm->gameOverStatus; }, 1200));
}

INSTANTIATE_TEST_SUITE_P(Frames, DialogAfterCentreSnap, ::testing::ValuesIn(DialogCases(6)), DialogCaseName);

// The badge screen leaves the game running under it, so a centre snap can end the game while
// it is open (the button pressed at each frame from the shot on): the game-over screen then
// stands alone, and the badge screen's close never brings back a game that has ended.
struct BadgesOverCentreSnap : Races, ::testing::WithParamInterface<int> {};

TEST_P(BadgesOverCentreSnap, TheGameOverScreenTakesOver) {
  StartWithRingOneFull();
  FireAt(15);
  Step(GetParam());
  if (!PressIfShown("TapRankingButton")) PressIfShown("TapBadgeButton");
  ASSERT_TRUE(StepUntil([&] { return gm->nowGameStatus == gameStatus::GAME_OVER && gm->inputAllowed; }, 1200))
      << "the game is locked";
  EXPECT_FALSE(gm->badgesUI->activeInHierarchy());
  EXPECT_FALSE(gm->gameUI->activeInHierarchy());
  EXPECT_TRUE(gm->gameOverUI->activeInHierarchy());
  EXPECT_TRUE(scene.ShownButtons("TapCloseBadgesButton").empty());
  Press("ReplayButton");
  ASSERT_TRUE(StepUntil([&] { return gm->playStatus && !gm->gameOverStatus; }, 1200));
  EXPECT_EQ(gm->nowGameStatus, gameStatus::PLAY);
}

INSTANTIATE_TEST_SUITE_P(Frames, BadgesOverCentreSnap, ::testing::Range(0, 8));

// ---------------------------------------------------------------- every routine ends with its game

enum class Running { ShotInFlightOnLastLife, LargeDropFalling };
enum class Ending { GoingHome, GameOverAndReplay };
struct EndCase {
  Running running;
  Ending ending;
  int offset;  // frames between the shot and the way home (shot cases)
};
std::string EndCaseName(const ::testing::TestParamInfo<EndCase>& i) {
  const EndCase& c = i.param;
  std::string s = c.running == Running::ShotInFlightOnLastLife ? "ShotInFlight" : "LargeDrop";
  s += c.ending == Ending::GoingHome ? "GoingHome" : "GameOverAndReplay";
  if (c.running == Running::ShotInFlightOnLastLife) s += "AtFrame" + std::to_string(c.offset);
  return s;
}
void PrintTo(const EndCase& c, std::ostream* os) { *os << EndCaseName(::testing::TestParamInfo<EndCase>(c, 0)); }
std::vector<EndCase> EndCases() {
  std::vector<EndCase> out;
  for (int k = 0; k <= 16; k += 2) out.push_back({Running::ShotInFlightOnLastLife, Ending::GoingHome, k});
  out.push_back({Running::ShotInFlightOnLastLife, Ending::GameOverAndReplay, 0});
  out.push_back({Running::LargeDropFalling, Ending::GoingHome, 0});
  out.push_back({Running::LargeDropFalling, Ending::GameOverAndReplay, 0});
  return out;
}

// Whatever the ended game had running, the next game opens with exactly the four rings, every
// tile's bubble active and on that tile, and the chances of a new game.
struct GameEnds : Races, ::testing::WithParamInterface<EndCase> {};

TEST_P(GameEnds, EveryRoutineAndListOfTheGameEndsWithIt) {
  const EndCase c = GetParam();
  StartGame();
  if (c.running == Running::ShotInFlightOnLastLife) {
    const float aim = LastLifeMissSetUp();
    if (c.ending == Ending::GameOverAndReplay) {
      // A bubble on ring 1, away from the shot: the growth the miss starts pushes it onto the
      // centre and the game ends.
      const int n = gm->boardSize;
      for (board::TileIndex t : board::Neighbours(n, board::TileIndex{n - 1, n - 1})) {
        const float d = std::remainder(DegreesTo(gm->TileAt(t.x, t.y)) - aim, 360.0f);
        if (std::abs(d) > 90) {
          Place(t.x, t.y, 2);
          break;
        }
      }
    }
    FireAt(aim);
    Step(c.offset);
    if (c.ending == Ending::GoingHome) {
      GoHomeFromPlay();
      ExpectCleanMainScreenThenStart();
    } else {
      ASSERT_TRUE(StepUntil([&] { return gm->nowGameStatus == gameStatus::GAME_OVER; }, 600));
      ExpectReplayIsFresh();
    }
  } else {
    LargeDrop();
    if (c.ending == Ending::GoingHome) {
      GoHomeFromPlay();
      ExpectCleanMainScreenThenStart();
    } else {
      SnapOnCentre();
      ExpectReplayIsFresh();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, GameEnds, ::testing::ValuesIn(EndCases()), EndCaseName);

// ---------------------------------------------------------------- one centre snap, one game over

struct CentreSnapAngle : Races, ::testing::WithParamInterface<int> {};

// With ring 1 full, a shot touches two or three of its bubbles in its first step, whatever
// the angle; it snaps onto the centre once and the game ends once.
TEST_P(CentreSnapAngle, EndsTheGameOnce) {
  StartWithRingOneFull();
  audio.Clear();
  FireAt(static_cast<float>(GetParam()));
  Step(90);
  EXPECT_EQ(gm->nowGameStatus, gameStatus::GAME_OVER);
  EXPECT_EQ(Count("lastSound"), 1);
  EXPECT_EQ(Count("gameOverSound"), 1);
  ASSERT_TRUE(StepUntil([&] { return gm->inputAllowed; }, 1200));
  Step(120);
  EXPECT_EQ(ActiveBubbles(), 0) << "every bubble fell away once";
  ExpectPoolConsistent();
}

INSTANTIATE_TEST_SUITE_P(Degrees, CentreSnapAngle, ::testing::Values(0, 15, 30, 45, 90, 165, 200, 285),
                         [](const ::testing::TestParamInfo<int>& i) { return "At" + std::to_string(i.param) + "Degrees"; });

// ---------------------------------------------------------------- the score at game over

// A group pops one bubble every 0.08 s and each pop scores when its animation ends; a game
// that ends while the last pops still run scores them before the top score is kept, so the
// final score, the game-over screen and the stored top score agree.
TEST_F(Races, PopsRunningAtGameOverCountInTheScoreTheScreenAndTheStore) {
  StartGame();
  ClearBoard();
  Place(0, 0, 1);
  Place(0, 1, 1);
  Place(0, 2, 1);
  Place(0, 3, 1);
  const int poppedBefore = gm->totalPoppedBubbles;
  SnapShot(1, gm->TileAt(1, 1).pos);
  ASSERT_TRUE(StepUntil([&] { return gm->nowScore >= 2; }, 600));
  const int begun = gm->totalPoppedBubbles - poppedBefore;
  ASSERT_GT(begun, gm->nowScore) << "no pop is running";
  SnapOnCentre();
  ASSERT_TRUE(StepUntil([&] { return gm->inputAllowed; }, 1200));
  Step(120);
  // Every pop that began is a point, counted once, in all three places.
  EXPECT_EQ(gm->nowScore, begun);
  EXPECT_EQ(gm->gameOverScore->text()->text, std::to_string(gm->nowScore));
  EXPECT_EQ(store->GetInt("topScore").value_or(-1), gm->nowScore);
  EXPECT_EQ(gm->topScoreTextGameOver->text()->text, "New Top " + std::to_string(gm->nowScore));
}

// ---------------------------------------------------------------- a shot with nowhere to rest

TEST_F(Races, AShotWithNoFreeTileLeavesTheLauncherReadyToFire) {
  StartGame();
  // Every tile but the centre taken, and the centre too: the snap has nowhere to go.
  for (const auto& row : gm->board)
    for (const Tile& t : row)
      if (!t.bubble) Place(t.x, t.y, (t.x + 2 * t.y) % 4);
  SceneObject* shot = gm->nowBubble;
  shot->SetContactEnabled(true);
  gm->isShootable = false;
  shot->GetComponent<Bubble>()->Alignment();
  EXPECT_FALSE(shot->activeInHierarchy());
  EXPECT_TRUE(gm->isShootable);
  EXPECT_EQ(gm->nowGameStatus, gameStatus::PLAY);
  // The launcher fires again.
  gm->PrimeBubble();
  SceneObject* next = gm->nowBubble;
  TapBoard();
  Step();
  EXPECT_FALSE(gm->isShootable);
  EXPECT_NE(next->Velocity(), Vec2(0, 0));
}

}  // namespace
}  // namespace gb::testing

namespace gb::testing {
namespace {

// ---------------------------------------------------------------- the first shot can match

struct FirstShot : GameFixture, ::testing::WithParamInterface<std::uint32_t> {
  FirstShot() : GameFixture(GetParam()) {}
};

// The bubble loaded on the main screen is the first shot of the game, so it is one of the
// colours a new game deals; the tap that starts the game keeps it.
TEST_P(FirstShot, TheMainScreensBubbleIsAColourOfTheNewGame) {
  SceneObject* loaded = gm->nowBubble;
  const int colour = loaded->GetComponent<Bubble>()->bubbleColor;
  EXPECT_LT(colour, 4);
  TapBoard();
  Step();
  EXPECT_EQ(gm->nowBubble, loaded);
  EXPECT_EQ(gm->nowBubbleNum, colour);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FirstShot, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& i) { return "Seed" + std::to_string(i.param); });

}  // namespace
}  // namespace gb::testing
