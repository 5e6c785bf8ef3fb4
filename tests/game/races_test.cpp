// Races between the player's input and the game's own timing, played through the real scene
// frame by frame: a dialog opened in the frame a last-life shot resolves or a game ends; the
// way home and game over with a shot in flight or a large drop still falling; a centre snap
// touching several bubbles at once; pops still running when the game ends; a shot with no
// free tile; the first shot of a game.
#include <cmath>
#include <ostream>
#include <string>

#include "game_fixture.h"

namespace gb::testing {
namespace {

// ---------------------------------------------------------------- helpers

struct Races : GameFixture {
  // Turns the arrow so that a tap handled in the next frame fires toward `degrees`
  // (world, 0 = +x, counter-clockwise): the arrow turns once more before the tap is read.
  void AimAt(float degrees) {
    const Vec3 d = gm->targetPoint->WorldPosition() - gm->nowBubble->WorldPosition();
    const float now = glm::degrees(std::atan2(d.y, d.x));
    gm->arrow->RotateZ(degrees - now + gm->spinningSpeed / 60.0f);
  }
  float DegreesTo(const Tile& t) const {
    const Vec3 d = t.pos - gm->nowBubble->WorldPosition();
    return glm::degrees(std::atan2(d.y, d.x));
  }
  // Replaces the loaded bubble with one of a given colour.
  void Load(int colour) {
    gm->nowBubble->GetComponent<Bubble>()->ClearBubbleNull();
    gm->LoadBubble(colour);
  }
  // A tap fires the loaded bubble toward `degrees` in the frame it runs.
  void FireAt(float degrees) {
    AimAt(degrees);
    TapBoard();
    Step();
    ASSERT_FALSE(gm->isShootable) << "the tap did not fire";
  }
  // A shot of a colour stopped at a point, snapping there at once.
  Bubble* SnapShot(int colour, Vec3 at) {
    SceneObject* copy = ObjectPool::Instance()->PopFromPool(colour, gm->objectPool);
    copy->SetWorldPosition(at);
    copy->SetActive(true);
    copy->SetContactEnabled(true);
    Bubble* b = copy->GetComponent<Bubble>();
    gm->isShootable = false;
    b->Alignment();
    return b;
  }
  // The loaded bubble snaps where it stands, on the centre: the game ends.
  void SnapOnCentre() {
    gm->nowBubble->SetContactEnabled(true);
    gm->nowBubble->GetComponent<Bubble>()->Alignment();
    ASSERT_EQ(gm->nowGameStatus, gameStatus::GAME_OVER);
  }
  int Count(const std::string& clip) const {
    int n = 0;
    for (const auto& p : audio.played()) n += p.clip == clip;
    return n;
  }
  // Closes whatever dialog is up, by its close button or by the back key. False when the
  // dialog stays up.
  bool CloseDialog(bool byButton) {
    const gameStatus was = gm->nowGameStatus;
    if (byButton) {
      const char* close = was == gameStatus::SETTINGS    ? "CloseSettings"
                          : was == gameStatus::EXIT_APP  ? "TapCloseExitAppButton"
                          : was == gameStatus::QUIT_GAME ? "TapCloseQuitGameButton"
                                                         : "";
      if (!PressIfShown(close)) return false;
    } else {
      Back();
      Step();
    }
    return gm->nowGameStatus != was;
  }
  static bool IsDialog(gameStatus s) {
    return s == gameStatus::SETTINGS || s == gameStatus::EXIT_APP || s == gameStatus::QUIT_GAME;
  }
  // Opens the settings by their button (if shown) or the back key, in the next frame.
  void OpenSettings(bool byButton) {
    if (byButton) {
      if (!PressIfShown("Settings")) Step();
    } else {
      Back();
      Step();
    }
  }
  // Settings, home, confirm: the way home from a game in progress, one press a frame. While
  // the input gate is closed (a growth) the settings are pressed again each frame.
  void GoHomeFromPlay() {
    ASSERT_TRUE(StepUntil([&] { return PressIfShown("Settings") && gm->nowGameStatus == gameStatus::SETTINGS; }, 600));
    Press("TapHomeButton");
    Press("QuitGame");
  }
  // Every bubble on the board is active, rests on its tile and is that tile's bubble.
  void ExpectTilesTrue() {
    for (auto& row : gm->board)
      for (Tile& t : row)
        if (t.bubble) {
          EXPECT_EQ(t.bubble->tile, &t) << t.x << "," << t.y;
          EXPECT_TRUE(t.bubble->object().activeInHierarchy()) << t.x << "," << t.y;
          EXPECT_LT(glm::length(t.bubble->object().WorldPosition() - t.pos), 1e-3f) << t.x << "," << t.y;
        }
  }
  // The opening of the game just started: exactly the four outer rings, nothing else, with the
  // chances of a new game.
  void ExpectFreshOpening() {
    ASSERT_TRUE(StepUntil([&] { return !gm->startingAddBubble && !gm->isAddBubbles && gm->inputAllowed; }, 1200));
    Step(30);  // the last wiggles end
    const int n = gm->boardSize;
    EXPECT_EQ(BubblesOnBoard(), 6 * ((n - 1) + (n - 2) + (n - 3) + (n - 4)));
    for (const auto& row : gm->board)
      for (const Tile& t : row)
        if (board::Ring(n, board::TileIndex{t.x, t.y}) < n - 4) {
          EXPECT_EQ(t.bubble, nullptr) << "inside the opening: " << t.x << "," << t.y;
        }
    ExpectTilesTrue();
    // On the board, loaded, and nothing else in play.
    EXPECT_EQ(ActiveBubbles(), BubblesOnBoard() + 1);
    EXPECT_EQ(gm->shuffleChance, gm->initShuffleChance);
    EXPECT_EQ(gm->life, 5);
    ExpectPoolConsistent();
  }
  // Waits for the main screen after the way home, checks it is clean, and starts a game.
  void ExpectCleanMainScreenThenStart() {
    ASSERT_TRUE(StepUntil([&] { return !gm->goingHome && gm->inputAllowed; }, 1200));
    EXPECT_EQ(gm->nowGameStatus, gameStatus::MAIN);
    EXPECT_EQ(BubblesOnBoard(), 0);
    EXPECT_EQ(ActiveBubbles(), 1) << "bubbles left on the main screen";
    // Whatever the abandoned game had running stays ended.
    Step(30);
    EXPECT_EQ(BubblesOnBoard(), 0);
    EXPECT_EQ(ActiveBubbles(), 1) << "bubbles laid on the main screen";
    EXPECT_TRUE(gm->inputAllowed);
    TapBoard();
    Step();
    ASSERT_TRUE(gm->playStatus);
    ExpectFreshOpening();
  }
  // Waits for the game-over screen, replays, and checks the next opening.
  void ExpectReplayIsFresh() {
    ASSERT_TRUE(StepUntil([&] { return gm->inputAllowed; }, 1200));
    Press("ReplayButton");
    ASSERT_TRUE(StepUntil([&] { return gm->playStatus && !gm->gameOverStatus; }, 1200));
    ExpectFreshOpening();
  }
  // A clear board, the last life, and a lone bubble of colour 0 on a ring-3 tile that a
  // colour-1 shot will be fired at: the shot misses and the board grows.
  float LastLifeMissSetUp() {
    ClearBoard();
    gm->life = 1;
    const int n = gm->boardSize;
    const Tile* target = nullptr;
    for (const auto& row : gm->board)
      for (const Tile& t : row)
        if (!target && board::Ring(n, board::TileIndex{t.x, t.y}) == 3) target = &t;
    Place(target->x, target->y, 0);
    Load(1);
    return DegreesTo(*target);
  }
  // Two colour-0 bubbles on the outer ring, every ring from 2 inward to the edge's neighbour
  // full of colour 1, and a colour-0 shot snapping beside the two: three pop, and everything
  // else no longer hangs on the outer ring and falls, one every 0.16 s.
  void LargeDrop() {
    ClearBoard();
    const int n = gm->boardSize;
    for (const auto& row : gm->board)
      for (const Tile& t : row) {
        const int ring = board::Ring(n, board::TileIndex{t.x, t.y});
        if (ring >= 2 && ring <= n - 2) Place(t.x, t.y, 1);
      }
    Place(0, 0, 0);
    Place(0, 1, 0);
    SnapShot(0, gm->TileAt(0, 2).pos);
    ASSERT_TRUE(StepUntil([&] { return gm->isShootable; }, 600));  // the pops are done
    Step(10);                                                       // the fall is under way
    // The falling bubbles left their tiles at once; most of them have not started to fall.
    ASSERT_EQ(BubblesOnBoard(), 0);
    ASSERT_GT(ActiveBubbles(), 40) << "most of the drop is still to come";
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
  StartGame();
  ClearBoard();
  const int n = gm->boardSize;
  for (board::TileIndex t : board::Neighbours(n, board::TileIndex{n - 1, n - 1})) Place(t.x, t.y, 0);
  Load(1);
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
  StartGame();
  ClearBoard();
  const int n = gm->boardSize;
  for (board::TileIndex t : board::Neighbours(n, board::TileIndex{n - 1, n - 1})) Place(t.x, t.y, 0);
  Load(1);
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
