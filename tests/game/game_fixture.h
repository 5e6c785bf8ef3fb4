// A whole game on a headless scene: the real settings and scene, a null renderer, a memory
// save store and a recording sound player, stepped 1/60 s at a time.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/board_rules.h"
#include "board/bubble.h"
#include "core/object_pool.h"
#include "game/game_manager.h"
#include "platform/audio.h"
#include "platform/renderer.h"
#include "platform/save_store.h"
#include "platform/scene.h"
#include "scene/game_scene.h"

namespace gb::testing {

class GameFixture : public ::testing::Test {
 protected:
  explicit GameFixture(std::uint32_t seed = 7) : scene(seed) {}

  void SetUp() override {
    scene.SetAudio(&audio);
    scene.SetStore(store.get());
    scene.SetScreenSize(720, 1280);
    std::string err;
    game = GameScene::Build(scene, *renderer, std::string(GB_ASSET_DIR) + "/settings.json", &err);
    ASSERT_TRUE(game) << err;
    gm = &game->manager();
    Step();  // the first frame
  }
  void TearDown() override {
    game.reset();
  }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      scene.RunFrame(1.0f / 60.0f, pending);
      pending.clear();
      scene.EndFrame();
    }
  }
  void StepSeconds(float s) { Step(static_cast<int>(s * 60.0f + 0.5f)); }
  // Runs until `done` holds or the frame budget is spent; true when it held.
  template <class F>
  bool StepUntil(F done, int maxFrames = 6000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  // A tap at design pixels from the top-left, processed on the next frame.
  void Tap(float x, float y) {
    const Vec2 p = scene.DesignToScreen(Vec2(x, y));
    pending.push_back({InputEvent::Kind::PointerDown, p});
    pending.push_back({InputEvent::Kind::PointerUp, p});
  }
  void TapBoard() { Tap(360, 760); }
  void Back() { pending.push_back({InputEvent::Kind::BackKey, {}}); }
  // Presses the shown button with that handler; fails the test when none is shown.
  void Press(const std::string& handler) {
    auto shown = scene.ShownButtons(handler);
    ASSERT_FALSE(shown.empty()) << "no shown button " << handler;
    const Vec2 p = scene.OverlayToScreen(shown.back()->WorldPosition());
    pending.push_back({InputEvent::Kind::PointerDown, p});
    pending.push_back({InputEvent::Kind::PointerUp, p});
    Step();
  }

  // Starts a game and waits for the opening growths to finish.
  void StartGame() {
    TapBoard();
    Step();
    ASSERT_TRUE(gm->playStatus);
    ASSERT_TRUE(StepUntil([&] { return !gm->startingAddBubble && !gm->isAddBubbles && gm->inputAllowed; }));
  }

  int BubblesOnBoard() const {
    int n = 0;
    for (const auto& row : gm->board)
      for (const Tile& t : row) n += t.bubble != nullptr;
    return n;
  }
  board::Occupancy Occupancy() const {
    board::Occupancy o(gm->boardSize);
    for (const auto& row : gm->board)
      for (const Tile& t : row)
        if (t.bubble) o.at(board::TileIndex{t.x, t.y}) = t.bubble->bubbleColor;
    return o;
  }
  // Empties the board at once (the copies go back to the pool).
  void ClearBoard() {
    for (auto& row : gm->board)
      for (Tile& t : row)
        if (t.bubble) t.bubble->ClearBubbleAdd();
  }
  // Lays a resting bubble of a colour on a tile, as a growth would.
  Bubble* Place(int x, int y, int colour) {
    SceneObject* copy = ObjectPool::Instance()->PopFromPool(colour, gm->objectPool);
    Tile& t = gm->TileAt(x, y);
    copy->SetWorldPosition(t.pos);
    copy->SetActive(true);
    Bubble* b = copy->GetComponent<Bubble>();
    t.bubble = b;
    b->isFixed = true;
    b->tile = &t;
    copy->SetContactEnabled(true);
    return b;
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

  Scene scene;
  std::unique_ptr<Renderer> renderer = MakeNullRenderer();
  std::unique_ptr<SaveStore> store = MakeMemorySaveStore();
  RecordingAudio audio;
  std::unique_ptr<GameScene> game;
  GameManager* gm = nullptr;
  std::vector<InputEvent> pending;
};

}  // namespace gb::testing
