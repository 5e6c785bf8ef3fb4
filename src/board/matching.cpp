// Matching and popping: the same-coloured group of a snapped shot is collected depth-first
// (pre-order, neighbours in the board's check order); three or more pop one every 0.08 s,
// then the drop-off test runs and the next shot may be fired.
//
// A group of n, counted from the end of the shot's squash:
//   0.00 s  first pop starts (tile freed, sound, counted)
//   0.08 s  second pop ...                       (n-1) * 0.08 s  last pop starts
//   n * 0.08 s  matchedBubbles emptied, drop-off test, isShootable set
#include <algorithm>

#include "board/board_rules.h"
#include "board/bubble.h"
#include "game/game_manager.h"

namespace gb {

namespace {
bool Contains(const std::vector<Tile*>& list, const Tile* t) { return std::find(list.begin(), list.end(), t) != list.end(); }
}  // namespace

void GameManager::CheckBubbleMatch(int x, int y) {
  Tile& here = TileAt(x, y);
  Bubble* b = here.bubble;
  if (!Contains(matchedBubbles, &here)) matchedBubbles.push_back(&here);
  if (!b) return;
  for (board::TileIndex n : board::Neighbours(boardSize, board::TileIndex{x, y})) {
    Tile& t = TileAt(n.x, n.y);
    if (t.bubble && t.bubble->bubbleColor == b->bubbleColor) AddMatchedBubble(n.x, n.y);
  }
  if (b != shootedBubble) return;  // only the outermost call decides the shot
  if (matchedBubbles.size() >= 3) {
    UpdateLife(true);
    StartGameRoutine(ClearBubblePop());
  } else {
    UpdateLife(false);
  }
}

void GameManager::AddMatchedBubble(int x, int y) {
  Tile& t = TileAt(x, y);
  if (Contains(matchedBubbles, &t)) return;
  matchedBubbles.push_back(&t);
  CheckBubbleMatch(x, y);
}

Routine GameManager::ClearBubblePop() {
  Vibrate(kVibratePop);
  for (size_t i = 0; i < matchedBubbles.size(); ++i) {
    // A listed tile may have lost its bubble meanwhile (the gun's bullet); it is skipped.
    if (Bubble* b = matchedBubbles[i]->bubble) b->ClearBubblePop();
    co_await popTime;
  }
  matchedBubbles.clear();
  ClearAirBubble();
  isShootable = true;
}

void GameManager::PlayPopSound() {
  if (!isNuclear) PlaySound(popSound);
}

void Bubble::ClearBubblePop() {
  if (!object().activeInHierarchy()) return;
  if (tile) {
    scene().StartRoutine(object(), Pop());
  } else {
    ReturnToPool();
  }
}

// The pop: the tile is free from the first moment; the frames play two waits each and the
// last one four; the point is scored when the animation ends.
Routine Bubble::Pop() {
  GameManager* gm = GameManager::Instance();
  if (tile && tile->bubble == this) tile->bubble = nullptr;
  gm->isWeapon = false;
  gm->PlayPopSound();
  gm->totalPoppedBubbles += 1;
  isPopping = true;
  object().SetContactEnabled(false);
  for (const Sprite* frame : popAnim) {
    ShowSprite(frame);
    co_await popAnimTime;
    co_await popAnimTime;
  }
  if (!popAnim.empty()) {
    co_await popAnimTime;
    co_await popAnimTime;
  }
  isPopping = false;
  gm->UpdateMissionProgress(kindOfMission::BUBBLE_POP);
  gm->RaiseScore();
  ReturnToPool();
}

}  // namespace gb
