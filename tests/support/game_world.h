// A whole game on a headless scene: the real settings and scene, a null renderer, a memory
// save store and a recording sound player, stepped 1/60 s at a time. Used by the game tests
// (through GameFixture), the random-input harness and the tools that play games.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/aiming_player.h"
#include "board/board_rules.h"
#include "board/bubble.h"
#include "core/object_pool.h"
#include "game/game_manager.h"
#include "platform/audio.h"
#include "platform/renderer.h"
#include "platform/save_store.h"
#include "engine/scene.h"
#include "scene/game_scene.h"

namespace gb::testing {

class GameWorld {
 public:
  explicit GameWorld(std::uint32_t seed = 7) : scene(seed) {}
  GameWorld(const GameWorld&) = delete;
  GameWorld& operator=(const GameWorld&) = delete;
  virtual ~GameWorld() = default;

  // Builds the game (from the game's settings unless told another file) and runs its first
  // frame; false with *error when the scene cannot be built.
  bool Build(std::string* error, const std::string& settingsFile = std::string(GB_ASSET_DIR) + "/settings.json") {
    scene.SetAudio(&audio);
    scene.SetStore(store.get());
    scene.SetScreenSize(screenWidth, screenHeight);
    game = GameScene::Build(scene, *renderer, settingsFile, error);
    if (!game) return false;
    gm = &game->manager();
    Step();  // the first frame
    return true;
  }

  // Runs frames of 1/60 s; with the recorder mixing, the sound of each frame is mixed too.
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      scene.StepScene(1.0f / 60.0f, pending);
      pending.clear();
      scene.EndFrame();
      if (audio.mixing()) audio.Advance(1.0 / 60.0);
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
  void Pause() {
    pending.push_back({InputEvent::Kind::Background, {}});
    pending.push_back({InputEvent::Kind::Foreground, {}});
  }
  // A press and release on a button, processed on the next frame.
  void Click(const SceneObject& button) {
    const Vec2 p = scene.OverlayToScreen(button.WorldPosition());
    pending.push_back({InputEvent::Kind::PointerDown, p});
    pending.push_back({InputEvent::Kind::PointerUp, p});
  }
  // Presses the shown button with that handler and runs the frame; false when none is shown.
  bool PressIfShown(const std::string& handler) {
    auto shown = scene.ShownButtons(handler);
    if (shown.empty()) return false;
    Click(*shown.back());
    Step();
    return true;
  }

  // One frame of a stand-in player (app/aiming_player.h): its move as a tap on the board or on
  // the shuffle button, then the frame. A badge won in play covers the board until it is
  // closed; the player closes it as soon as it can (and makes no move in that frame).
  template <class Player>
  PlayerMove PlayerFrame(Player& player) {
    if (gm->nowGetBadge) {
      if (gm->inputAllowed) gm->CloseGetBadge();
      Step();
      return PlayerMove::Wait;
    }
    const PlayerMove m = player.Next(*gm);
    if (m == PlayerMove::Fire) {
      TapBoard();
    } else if (m == PlayerMove::Shuffle) {
      if (auto shown = scene.ShownButtons("TapShuffleButton"); !shown.empty()) Click(*shown.back());
    }
    Step();
    return m;
  }
  // True while a game is on: a badge won in play hides the board but the game goes on.
  bool GameOn() const { return !gm->gameOverStatus || (gm->nowGetBadge && gm->playStatus); }

  int BubblesOnBoard() const {
    int n = 0;
    for (const auto& row : gm->board)
      for (const Tile& t : row) n += t.bubble != nullptr;
    return n;
  }
  // Active bubble copies anywhere (on the board, loaded, flying, falling, popping).
  int ActiveBubbles() const { return static_cast<int>(scene.FindActiveWithTag("Bubble").size()); }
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

  // A shot of a colour stopped at a point, snapping there at once (as a flying shot would).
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

  Scene scene;
  std::unique_ptr<Renderer> renderer = MakeNullRenderer();
  int screenWidth = 720, screenHeight = 1280;  // the screen's pixels at Build (the design's by default)
  std::unique_ptr<SaveStore> store = MakeMemorySaveStore();
  RecordingAudio audio;
  std::unique_ptr<GameScene> game;
  GameManager* gm = nullptr;
  std::vector<InputEvent> pending;
};

}  // namespace gb::testing
