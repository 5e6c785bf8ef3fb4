// The bubble component: creation and activation, the snap onto the nearest free tile, the
// squash before the match test, the grow-in, the pushed slide, the game-over jump and the
// two ways of going straight back to the pool.
#include "board/bubble.h"

#include "core/object_pool.h"
#include "game/game_manager.h"
#include "platform/log.h"
#include "engine/scene_tweens.h"

namespace gb {

// A copy registers with the hub once, when it is made, so that a copy laid in the same frame
// as the end of a growth still hears ANIMATE_DONE.
void Bubble::Awake() {
  isAnimating = false;
  if (GameManager* gm = GameManager::Instance()) {
    gm->AddListener(EVENT_TYPE::ANIMATE_DONE, this);
    gm->AddListener(EVENT_TYPE::NUCLEAR_BOMB, this);
  }
}

void Bubble::OnEnable() {
  render = object().sprite();
  object().SetContinuous(false);
  ShowSprite(defaultSprite);
  tile = nullptr;
  isFixed = false;
  isPopping = false;
  isAnimating = false;  // a copy taken from a growth that was cut short is no longer being laid
  if (render) render->color.a = 1.0f;
  object().SetLocalScale(Vec3(1, 1, 1));
}

void Bubble::ShowSprite(const Sprite* s) {
  if (render && s) render->sprite = s;
}

void Bubble::ReturnToPool() {
  if (ObjectPool* pool = ObjectPool::Instance()) pool->PushToPool(bubbleColor, &object(), nullptr);
}

// A bubble snaps only while a game is in progress: a shot still flying when the game is
// abandoned on the way home starts nothing more.
void Bubble::OnContact(SceneObject&) {
  if (isFixed) return;
  if (GameManager* gm = GameManager::Instance(); gm && !gm->playStatus) return;
  object().SetVelocity(Vec2(0, 0));
  object().SetContinuous(false);
  Alignment();
}

void Bubble::OnEvent(EVENT_TYPE eventType, Component*, void*) {
  switch (eventType) {
    case EVENT_TYPE::NUCLEAR_BOMB:
      if (object().activeInHierarchy()) ClearBubblePop();
      break;
    case EVENT_TYPE::ANIMATE_DONE:
      isAnimating = false;
      break;
  }
}

void Bubble::Alignment() {
  GameManager* gm = GameManager::Instance();
  if (!gm) return;
  isAnimating = false;
  float best = 10000.0f;
  Tile* chosen = nullptr;
  const Vec3 here = object().WorldPosition();
  for (auto& row : gm->board) {
    for (Tile& t : row) {
      const float d = glm::length(here - t.pos);
      if (d <= best && t.bubble == nullptr) {
        best = d;
        chosen = &t;
      }
    }
  }
  if (!chosen) {
    // No free tile within reach: the board is full. The bubble leaves play instead of
    // resting nowhere.
    LogLine("bubble found no free tile to snap onto; returned to the pool");
    ReturnToPool();
    gm->isShootable = true;  // the shot is over: the launcher fires again
    return;
  }
  object().SetWorldPosition(chosen->pos);
  object().SetLocalScale(Vec3(1, 1, 1));
  chosen->bubble = this;
  tile = chosen;
  if (gm->IsGameOver(chosen->x, chosen->y)) {
    gm->GameOver();
    return;
  }
  isFixed = true;
  gm->shootedBubble = this;
  scene().StartRoutine(object(), CheckBubbleMatch(chosen->x, chosen->y));
}

// The squash after a snap, then the match test:
//   frames 0-2 (3 waits of 0.012 s)  scale 1.2
//   next 3 waits                     scale 0.75
//   then                             scale 1, the controller collects the group
Routine Bubble::CheckBubbleMatch(int x, int y) {
  object().SetLocalScale(Vec3(1.2f, 1.2f, 1));
  co_await popAnimTime;
  co_await popAnimTime;
  co_await popAnimTime;
  object().SetLocalScale(Vec3(0.75f, 0.75f, 1));
  co_await popAnimTime;
  co_await popAnimTime;
  co_await popAnimTime;
  object().SetLocalScale(Vec3(1, 1, 1));
  if (GameManager* gm = GameManager::Instance(); gm && gm->playStatus) {
    gm->matchedBubbles.clear();
    gm->CheckBubbleMatch(x, y);
  }
}

void Bubble::WiggleBubble() { scene().StartRoutine(object(), Wiggle()); }

Routine Bubble::Wiggle() {
  auto s = [this](float v) { object().SetLocalScale(Vec3(v, v, 1)); };
  s(0.05f);
  co_await popAnimTime;
  s(0.2f);
  co_await popAnimTime;
  s(0.4f);
  co_await popAnimTime;
  s(0.6f);
  co_await popAnimTime;
  co_await popAnimTime;
  s(0.85f);
  co_await popAnimTime;
  co_await popAnimTime;
  s(1.1f);
  co_await popAnimTime;
  co_await popAnimTime;
  co_await popAnimTime;
  object().SetLocalScale(Vec3(1, 1, 1));
}

void Bubble::MoveToPushedPos(Vec3 targetPos) { MoveTo(object(), targetPos, 0.2f); }

void Bubble::ClearBubbleNull() { ReturnToPool(); }

void Bubble::ClearBubbleAdd() {
  if (tile && tile->bubble) tile->bubble = nullptr;
  ReturnToPool();
}

void Bubble::GameOver() {
  if (tile) {
    if (tile->bubble == this) tile->bubble = nullptr;
    tile = nullptr;
  }
  object().SetContactEnabled(false);
  // Whatever the bubble was doing (a squash, a pop, a fall, a push) gives way to the jump.
  scene().scheduler().StopOwner(object().id());
  scene().tweens().KillTarget(object().id());
  isPopping = false;
  scene().StartRoutine(object(), GameOverAnim());
}

// Jump, then fall off the bottom of the screen, then back to the pool.
Routine Bubble::GameOverAnim() {
  Random& rnd = scene().random();
  const float d = rnd.Range(0.2f, 0.4f);
  const float h = rnd.Range(3.0f, 5.0f);
  const float f = rnd.Range(0.7f, 1.3f);
  const float w = rnd.Range(-5.0f, 5.0f);
  MoveBy(object(), Vec3(w, h, 0), d, TweenOpts{Ease::OutQuart, {}, {}});
  co_await Wait(0.1f);
  MoveBy(object(), Vec3(0, -340, 0), f, TweenOpts{Ease::InSine, {}, {}});
  co_await Wait(1.0f);
  ReturnToPool();
}

void Bubble::ClearBubbleQuitGame() {
  if (tile) {
    if (tile->bubble == this) tile->bubble = nullptr;
    tile = nullptr;
  }
  object().SetContactEnabled(false);
  ReturnToPool();
}

}  // namespace gb

