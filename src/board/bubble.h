// The component on every bubble copy: its colour and tile, its reaction to touching the
// board, and the animations every bubble shares (squash, grow-in, pushed slide, pop, fall,
// game-over jump). A bubble is on the board exactly when some tile's `bubble` is it, and then
// its `tile` is that tile.
//
// Life of a copy: idle in the pool -> loaded at the launcher (contact circle off) -> fired
// (contact circle on, continuous detection) -> touches the board or frame and snaps onto the
// nearest free tile -> popped, dropped, pushed off or cleared -> back in the pool, inactive.
#pragma once

#include <vector>

#include "core/notification_hub.h"
#include "engine/routine.h"
#include "engine/scene.h"

namespace gb {

struct Tile;

class Bubble : public Component, public IListener {
 public:
  explicit Bubble(int color) : bubbleColor(color) {}

  // creation, activation, contact, hub events
  void Awake() override;
  void OnEnable() override;
  void OnContact(SceneObject& other) override;
  void OnEvent(EVENT_TYPE eventType, Component* sender, void* param) override;

  // snapping and its squash (bubble.cpp)
  void Alignment();
  Routine CheckBubbleMatch(int x, int y);
  void WiggleBubble();
  Routine Wiggle();
  void MoveToPushedPos(Vec3 targetPos);
  void ClearBubbleNull();
  void ClearBubbleAdd();
  // popping (matching.cpp)
  void ClearBubblePop();
  Routine Pop();
  // falling (drop_off.cpp)
  void ClearBubbleAir();
  void AirBubbleAnim1();
  void AirBubbleAnim2();
  void AirBubbleAnim3();
  void AirBubbleFinish();
  // game over and going home (bubble.cpp)
  void GameOver();
  Routine GameOverAnim();
  void ClearBubbleQuitGame();

  // Returns the copy to the pool under its colour.
  void ReturnToPool();
  // Shows a sprite on the bubble's world sprite.
  void ShowSprite(const Sprite* s);

  int bubbleColor;
  bool isFixed = false;
  Tile* tile = nullptr;
  std::vector<const Sprite*> popAnim;
  const Sprite* defaultSprite = nullptr;
  SpriteRenderer* render = nullptr;
  bool isAnimating = false;
  bool isPopping = false;  // its pop has begun (off the board, counted) and not yet scored
  WaitTime popAnimTime{0.012f};
  Vec3 smallAirBubble{0.5f, 0.5f, 1};
};

}  // namespace gb
