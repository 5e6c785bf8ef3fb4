// Aiming and firing: a bubble of a random colour is loaded at the launcher and a tap fires it
// along the turning arrow; the number of colours grows with the score. Also the two small
// components that take part in shots: the gun's Bullet and the board's Frame.
#include "board/bubble.h"
#include "game/game_manager.h"
#include "game/shot_parts.h"

namespace gb {

void GameManager::PrimeBubble() {
  const int colour = scene().random().Range(0, bubbleNumRange);
  bubbleNum = colour;
  LoadBubble(colour);
}

// A copy of a colour at the launcher: inactive contact circle, growing in.
void GameManager::LoadBubble(int colour) {
  SceneObject* copy = ObjectPool::Instance()->PopFromPool(colour, objectPool);
  if (!copy) return;
  copy->SetLocalPosition(Vec3(0, 0, 0));
  copy->SetActive(true);
  copy->SetContactEnabled(false);
  nowBubble = copy;
  Bubble* b = copy->GetComponent<Bubble>();
  nowBubbleNum = b->bubbleColor;
  scene().StartRoutine(*copy, b->Wiggle());
}

void GameManager::Fire() {
  if (!nowBubble) return;
  Vec3 d = targetPoint->WorldPosition() - nowBubble->WorldPosition();
  const float len = glm::length(d);
  d = len > 0.00001f ? d / len : Vec3(0, 0, 0);
  nowBubble->SetContactEnabled(true);
  nowBubble->SetContinuous(true);
  nowBubble->SetVelocity(Vec2(d.x * fireSpeed, d.y * fireSpeed));
  nowBubble->SetLocalScale(bubbleFiringSize);
  if (bubbleNumRange <= 5) SetDifficulty();
  PlaySound(shootSound, 0.5f);
}

// 4 colours until a shot is fired with 100 points or more, then 5 until one is fired with
// 200 or more, then 6 for the rest of the game.
void GameManager::SetDifficulty() {
  if (nowScore >= difficultyRaisePoint) {
    if (difficultyRaisePoint == 100) {
      bubbleNumRange = 5;
      difficultyRaisePoint = 200;
    } else {
      bubbleNumRange = 6;
    }
  } else if (nowScore < 100) {
    bubbleNumRange = 4;
    difficultyRaisePoint = 100;
  }
}

void Bullet::OnContact(SceneObject& other) {
  if (other.tag() == "Bubble") {
    if (Bubble* b = other.GetComponent<Bubble>()) b->ClearBubblePop();
    if (GameManager* gm = GameManager::Instance()) gm->ClearAirBubble();
    ClearBullet();
  } else if (other.tag() == "GameManager") {
    ClearBullet();
  }
}

// The bullet gone, the launcher is free again.
void Bullet::ClearBullet() {
  if (!object().activeInHierarchy()) return;
  if (GameManager* gm = GameManager::Instance()) gm->ReleaseHold(gm->launcherHold);
  if (ObjectPool* pool = ObjectPool::Instance()) pool->PushToPool(bulletPrefabNum, &object(), nullptr);
}

// Whatever flies out to the frame stops there.
void Frame::OnContact(SceneObject& other) { other.SetVelocity(Vec2(0, 0)); }

}  // namespace gb
