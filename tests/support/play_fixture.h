// Shots and board set-ups for the game tests: aiming and firing through the real frame loop,
// a shot snapping where it is put, a last-life miss, a large drop, a centre snap, and the
// checks of a fresh opening and a clean main screen.
#pragma once

#include <cmath>
#include <string>

#include "support/game_fixture.h"

namespace gb::testing {

struct PlayFixture : GameFixture {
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

}  // namespace gb::testing
