// Detached bubbles: after bubbles leave the board, every bubble that no longer hangs through
// a chain of bubbles (any colour) on a bubble of the outer ring falls. Falls start 0.16 s
// apart in row-major order; each fades and shrinks over 0.66 s, drops a little, flies into the
// shuffle button and becomes one shuffle chance.
#include <algorithm>

#include "board/board_rules.h"
#include "board/bubble.h"
#include "game/game_manager.h"
#include "engine/scene_tweens.h"

namespace gb {

namespace {
bool Contains(const std::vector<Tile*>& list, const Tile* t) { return std::find(list.begin(), list.end(), t) != list.end(); }
}  // namespace

void GameManager::ClearAirBubble() {
  attachedBubbles.clear();
  for (auto& row : board)
    for (Tile& t : row)
      if (IsEdgeTile(t) && t.bubble) AddAttachedBubble(t.x, t.y);
  nonAttachedBubbles.clear();
  for (auto& row : board) {
    for (Tile& t : row) {
      if (t.bubble && !Contains(attachedBubbles, &t)) {
        Bubble* b = t.bubble;
        nonAttachedBubbles.push_back(b);
        b->ClearBubbleAir();
      }
    }
  }
  StartGameRoutine(ClearBubbleAir(nonAttachedBubbles));
}

void GameManager::AddAttachedBubble(int x, int y) {
  Tile& t = TileAt(x, y);
  if (Contains(attachedBubbles, &t)) return;
  attachedBubbles.push_back(&t);
  CheckAttachedBubble(x, y);
}

void GameManager::CheckAttachedBubble(int x, int y) {
  for (board::TileIndex n : board::Neighbours(boardSize, board::TileIndex{x, y}))
    if (TileAt(n.x, n.y).bubble) AddAttachedBubble(n.x, n.y);
}

// Each run walks its own list, so a later drop-off neither cuts short nor repeats this one.
Routine GameManager::ClearBubbleAir(std::vector<Bubble*> list) {
  if (!list.empty()) Vibrate(kVibrateDrop);
  for (Bubble* b : list) {
    b->AirBubbleAnim1();
    co_await popTime;
    co_await popTime;
  }
}

void GameManager::PlayAirBubbleSound() { PlaySound(airBubbleSound); }

void Bubble::ClearBubbleAir() {
  if (tile && tile->bubble == this) tile->bubble = nullptr;
  object().SetContactEnabled(false);
}

void Bubble::AirBubbleAnim1() {
  if (!object().activeInHierarchy()) return;
  const Color c = object().color();
  ColorTo(object(), c.WithAlpha(0.56f), 0.66f, TweenOpts{Ease::InQuad, {}, {}});
  ScaleTo(object(), smallAirBubble, 0.66f, TweenOpts{Ease::InQuad, {}, {}});
  if (GameManager* gm = GameManager::Instance()) gm->PlayAirBubbleSound();
  AirBubbleAnim2();
}

void Bubble::AirBubbleAnim2() {
  GameManager* gm = GameManager::Instance();
  MoveBy(object(), gm->airBubbleDownDistance, 0.16f, TweenOpts{Ease::OutQuad, {}, [this] { AirBubbleAnim3(); }}, true);
}

// The flight ends at the point of the world under the shuffle button.
void Bubble::AirBubbleAnim3() {
  GameManager* gm = GameManager::Instance();
  Vec3 target = object().WorldPosition();
  if (gm->shuffleButton) {
    target = scene().ScreenToWorld(scene().OverlayToScreen(gm->shuffleButton->WorldPosition()));
    target.z = 0;
  }
  MoveTo(object(), target, 0.5f, TweenOpts{Ease::InCubic, {}, [this] { AirBubbleFinish(); }});
}

void Bubble::AirBubbleFinish() {
  GameManager* gm = GameManager::Instance();
  gm->PlayAddShuffleSound();
  gm->shuffleChance += 1;
  gm->UpdateShuffleChance();
  gm->AddShuffleChanceEffect();
  gm->UpdateMissionProgress(kindOfMission::IN_THE_AIR);
  ReturnToPool();
}

}  // namespace gb
