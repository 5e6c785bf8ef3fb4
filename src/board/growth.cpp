// Board growth: every side of every ring is pushed one ring toward the centre (innermost ring
// first, sides 1 to 6 clockwise from the upper left), then a new bubble is laid on every free
// edge tile, 0.01 s apart. A bubble pushed onto the centre ends the game once the new ring is
// laid. A new game opens with four growths in a row.
#include "board/board_rules.h"
#include "board/bubble.h"
#include "game/game_manager.h"

namespace gb {

namespace {
// One push of a side: move the bubble inward when the target is free, else remove it.
void ApplySide(GameManager& gm, int side, int k) {
  for (const board::Push& p : board::PushLine(side, gm.boardSize, k)) {
    Tile& s = gm.TileAt(p.source.x, p.source.y);
    Tile& t = gm.TileAt(p.target.x, p.target.y);
    if (s.bubble && !t.bubble) {
      Bubble* b = s.bubble;
      t.bubble = b;
      s.bubble = nullptr;
      b->MoveToPushedPos(t.pos);
      b->tile = &t;
    } else if (s.bubble && t.bubble) {
      s.bubble->ClearBubbleAdd();
    }
  }
}
}  // namespace

void GameManager::PushLine1(int rowCount) { ApplySide(*this, 1, rowCount); }
void GameManager::PushLine2(int rowCount) { ApplySide(*this, 2, rowCount); }
void GameManager::PushLine3(int rowCount) { ApplySide(*this, 3, rowCount); }
void GameManager::PushLine4(int rowCount) { ApplySide(*this, 4, rowCount); }
void GameManager::PushLine5(int rowCount) { ApplySide(*this, 5, rowCount); }
void GameManager::PushLine6(int rowCount) { ApplySide(*this, 6, rowCount); }

void GameManager::AddBubbles() {
  isAddBubbles = true;
  for (int k = 1; k <= boardSize - 1; ++k) {
    PushLine1(k);
    PushLine2(k);
    PushLine3(k);
    PushLine4(k);
    PushLine5(k);
    PushLine6(k);
  }
  StartGameRoutine(AddEdgeBubbles());
}

// Lays the new outer ring with the input held, then ends the growth: ANIMATE_DONE, the
// game-over test, the next growth of the opening chain, and a save of the game with the
// opening's counters (they are saved only with the game they belong to).
Routine GameManager::AddEdgeBubbles() {
  PlayAddLineSound();
  HoldToken hold = TakeHold(Hold::GROWTH);
  for (auto& row : board) {
    for (Tile& t : row) {
      if (!IsEdgeTile(t) || t.bubble) continue;
      const int colour = PickRandomBubble();
      SceneObject* copy = ObjectPool::Instance()->PopFromPool(colour, objectPool);
      if (!copy) continue;
      copy->SetWorldPosition(t.pos);
      copy->SetActive(true);
      Bubble* b = copy->GetComponent<Bubble>();
      t.bubble = b;
      b->isFixed = true;
      copy->SetContactEnabled(true);
      b->tile = &t;
      b->WiggleBubble();
      b->isAnimating = true;
      co_await addTime;
    }
  }
  ReleaseHold(hold);
  isAddBubbles = false;
  PostNotification(EVENT_TYPE::ANIMATE_DONE, this, nullptr);
  const int c = boardSize - 1;
  if (TileAt(c, c).bubble) {
    GameOver();  // which ends this growth too: nothing below runs for a game that is over
    co_return;
  }
  if (startingAddBubble) {
    startingAddBubbleNum += 1;
    if (startingAddBubbleNum > 3) {
      startingAddBubble = false;
    } else {
      AddBubbles();
    }
  }
  SaveStatus();
}

void GameManager::PlayAddLineSound() { PlaySound(addLineSound, 0.9f); }

}  // namespace gb
