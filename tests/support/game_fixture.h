// The game test fixture: a GameWorld (the real scene, headless) built before each test,
// with assertions on top.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/game_world.h"

namespace gb::testing {

class GameFixture : public ::testing::Test, public GameWorld {
 protected:
  explicit GameFixture(std::uint32_t seed = 7) : GameWorld(seed) {}

  void SetUp() override {
    std::string err;
    ASSERT_TRUE(Build(&err)) << err;
  }
  void TearDown() override { game.reset(); }

  // Presses the shown button with that handler; fails the test when none is shown.
  void Press(const std::string& handler) { ASSERT_TRUE(PressIfShown(handler)) << "no shown button " << handler; }

  // Starts a game and waits for the opening growths to finish.
  void StartGame() {
    TapBoard();
    Step();
    ASSERT_TRUE(gm->playStatus);
    ASSERT_TRUE(StepUntil([&] { return !gm->startingAddBubble && !gm->isAddBubbles && gm->inputAllowed; }));
  }

  // Every copy of every pool kind is either idle or in use, never lost or duplicated.
  void ExpectPoolConsistent() {
    for (const PooledObject& e : ObjectPool::Instance()->objectPool) {
      int active = 0;
      for (SceneObject* o : scene.objects())
        if (o->name() == (e.poolItemNum >= 0 ? "Bubble" + std::to_string(e.poolItemNum) : std::string("Bullet")) &&
            o->activeInHierarchy())
          ++active;
      EXPECT_EQ(active + static_cast<int>(e.poolList.size()), e.made) << e.name;
    }
  }
  // Every bubble on the board hangs on the outer ring, and tiles and bubbles agree.
  void ExpectBoardConsistent() {
    const auto occ = Occupancy();
    EXPECT_TRUE(board::CollectDetached(occ).empty());
    for (auto& row : gm->board)
      for (Tile& t : row)
        if (t.bubble) {
          EXPECT_EQ(t.bubble->tile, &t);
          EXPECT_TRUE(t.bubble->object().activeInHierarchy());
        }
  }
};

}  // namespace gb::testing
