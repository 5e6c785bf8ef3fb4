// The shuffle button's advert offer and cooldown label. With no shuffle chance left the
// button shows the offer pictures one after another (each turns into view about its upright
// axis, faces the player for 2 s and turns away); after a reward the label counts the
// cooldown down in minutes and seconds, once a second, and the offer comes back when it ends.
#include <cstdio>

#include "game/game_manager.h"
#include "platform/save_store.h"
#include "engine/scene_tweens.h"
#include "platform/services.h"

namespace gb {

namespace {

Quat AboutY(float degrees) { return glm::angleAxis(glm::radians(degrees), Vec3(0, 1, 0)); }

// Turns the picture about its upright axis from one angle to another.
void TurnY(SceneObject& o, float from, float to, float duration) {
  SceneObject* p = &o;
  FloatFromTo(o.scene(), o.id(), from, to, [p](float deg) { p->SetLocalRotation(AboutY(deg)); }, duration,
              TweenOpts{Ease::Linear, {}, {}});
}

std::string TwoDigits(long long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld", v);
  return buf;
}

}  // namespace

Routine GameManager::AdForShuffle() {
  scene().StartRoutine(object(), AdBlock());
  if (shuffleChanceText) shuffleChanceText->SetActive(false);
  if (cooldownText) cooldownText->SetActive(false);
  for (SceneObject* o : adForShuffle) {
    o->SetLocalRotation(AboutY(-90));
    o->SetActive(false);
  }
  if (adForShuffle.empty()) co_return;  // nothing to show: a scene without offer pictures
  while (shuffleChance == 0) {
    for (SceneObject* o : adForShuffle) {
      o->SetActive(true);
      TurnY(*o, -90, 0, 0.5f);
      co_await Wait(2.5f);
      TurnY(*o, 0, 90, 0.5f);
      co_await Wait(0.5f);
      o->SetLocalRotation(AboutY(-90));
      o->SetActive(false);
    }
  }
}

// The cooldown across restarts: the saved flag is never read back; it is recomputed from the
// saved start time ("isAdCooldown" is written false when it was never saved).
void GameManager::RestoreAdCooldown() {
  SaveStore* store = scene().store();
  if (!store) return;
  if (!store->Has("isAdCooldown")) {
    isAdCooldown = false;
    store->SetBool("isAdCooldown", false);
  }
  if (auto t = store->GetDateTime("adStartTime")) {
    adStartTime = *t;
    isAdCooldown = CooldownLeft() > 0;
  }
}

// Whole seconds of the cooldown left: cooldownTime less the time since the reward. A local
// clock behind the reward time (set back, another time zone) would leave the label standing
// at the full time for as long as the clock is behind; the reward time is taken as now
// instead (and saved), so the cooldown counts down its whole length from here.
long long GameManager::CooldownLeft() {
  Services* s = scene().services();
  const DateTime now = s && s->clock ? s->clock->Now() : SystemLocalNow();
  if (SecondsBetween(adStartTime, now) < 0) {
    adStartTime = now;
    if (SaveStore* store = scene().store()) store->SetDateTime("adStartTime", adStartTime);
  }
  return cooldownTime - SecondsBetween(adStartTime, now);
}

Routine GameManager::AdBlock() {
  adBlock = true;
  co_await Wait(3.0f);
  adBlock = false;
}

// Remaining time r = cooldownTime - whole seconds since the reward; 300 shows 05:00, 61 01:01.
// A clock set back restarts the count from its whole length (CooldownLeft).
Routine GameManager::AdCooldown() {
  if (shuffleChanceText) shuffleChanceText->SetActive(false);
  for (SceneObject* o : adForShuffle) o->SetActive(false);
  scene().StopRoutine(adForShuffleRoutine);
  if (cooldownText) cooldownText->SetActive(true);
  while (isAdCooldown) {
    const long long r = CooldownLeft();
    if (r > 0) {
      if (cooldownText && cooldownText->text()) cooldownText->text()->text = TwoDigits(r / 60) + ":" + TwoDigits(r % 60);
      co_await oneMinute;
    } else {
      isAdCooldown = false;
      adForShuffleRoutine = scene().StartRoutine(object(), AdForShuffle());
      co_return;
    }
  }
}

}  // namespace gb
