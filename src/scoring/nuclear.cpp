// The nuclear blast, the level-4 weapon and the only one that clears the whole board. A red
// alarm pulses twice, a missile falls onto the launcher while a red target spot flickers and
// the play screen's controls vanish; when it lands a flare, a spinning cross, a rainbow ring
// and a growing explosion play, NUCLEAR_BOMB goes out to every bubble and every active bubble
// pops. Their points are banked while the blast runs (isNuclear) and paid out at the end as
// one bonus; no pop sound plays for them.
#include "scoring/weapons.h"

#include "game/game_manager.h"
#include "engine/scene_tweens.h"

namespace gb {

void GameManager::PlayNuclearSound() { PlaySound(nuclearSound); }

// The first routine, from the tap:
//   0.0-2.0 s   the red alarm: alpha 0 -> 0.5 -> 0.3 -> 0.5 -> 0
//   2.0 s       the missile starts its 2.52 s fall; the controls vanish; the target spot
//               flickers (0.9 / 0.75 every 0.05 s) for 2.5 s, the flame with it
//   4.52 s      the missile lands: NuclearGoingOn starts Nuclear2
Routine GameManager::Nuclear() {
  PlayNuclearSound();
  isGun = false;
  isNuclear = true;
  isWeapon = true;
  BeginWeapon();
  HideShuffleButton();
  HideGunButton();
  if (aim) aim->SetActive(false);
  if (leftButtonEffect) ColorTo(*leftButtonEffect, kWhite.WithAlpha(0), 0.1f);
  // With fewer flashes the alarm only tints the screen and the target spot stays lit; the
  // times are the same.
  const float alarmHigh = isReducedFlashing ? 0.15f : 0.5f, alarmLow = isReducedFlashing ? 0.1f : 0.3f;
  const float spotOn = isReducedFlashing ? 0.8f : 0.9f, spotOff = isReducedFlashing ? 0.8f : 0.75f;
  int i = 0;
  if (redScreenEffect) {
    redScreenEffect->SetActive(true);
    redScreenEffect->SetColor(kWhite.WithAlpha(0));
    ColorTo(*redScreenEffect, kWhite.WithAlpha(alarmHigh), 0.4f);
  }
  co_await Wait(0.4f);
  while (true) {
    if (redScreenEffect) ColorTo(*redScreenEffect, kWhite.WithAlpha(i == 1 ? 0.0f : alarmLow), i == 1 ? 0.6f : 0.4f);
    co_await Wait(0.6f);
    i += 1;
    if (i >= 2) break;
    if (redScreenEffect) ColorTo(*redScreenEffect, kWhite.WithAlpha(alarmHigh), 0.4f);
    co_await Wait(0.4f);
  }
  if (redScreenEffect) redScreenEffect->SetActive(false);
  if (gun) gun->SetActive(false);
  if (missile) {
    missile->SetActive(true);
    missile->SetLocalPosition(Vec3(0, 220, 0));
    MoveLocalYTo(*missile, 7.4f, 2.52f, TweenOpts{Ease::InSine, {}, [this] { NuclearGoingOn(); }});
  }
  DimGameUI(0.0f);
  if (redSpot) redSpot->SetActive(true);
  i = 0;
  if (redSpotSpriteRenderer) redSpotSpriteRenderer->color = kWhite.WithAlpha(spotOn);
  co_await Wait(0.05f);
  while (true) {
    if (redSpotSpriteRenderer) redSpotSpriteRenderer->color = kWhite.WithAlpha(spotOff);
    co_await Wait(0.05f);
    if (flame && i % 4 == 0) flame->SetLocalScale(Vec3(1, 1, 1));
    if (flame && i % 4 == 2) flame->SetLocalScale(Vec3(0.6f, 0.6f, 1));
    i += 1;
    if (i >= 25) {
      if (redSpot) redSpot->SetActive(false);
      co_return;
    }
    if (redSpotSpriteRenderer) redSpotSpriteRenderer->color = kWhite.WithAlpha(spotOn);
    co_await Wait(0.05f);
  }
}

void GameManager::NuclearGoingOn() { StartGameRoutine(Nuclear2()); }

// The second routine, from the landing:
//   0.0 s   flare, cross and rainbow ring open
//   0.3 s   the cross shrinks, the ring fades to 0.1
//   0.5 s   the explosion grows to 5 over 1.5 s
//   2.0 s   BOMB: every active bubble pops (silently, banked); the explosion fades over 4 s,
//           the controls fade back, the camera shakes for 3.9 s
//   5.8 s   the shuffle button comes back
//   6.0 s   payout of the banked points as one bonus; the launcher comes back; charge spent;
//           the weapon's hold on the input ends
Routine GameManager::Nuclear2() {
  if (flare) {
    flare->SetActive(true);
    flare->SetLocalScale(Vec3(0, 0, 0));
    ScaleTo(*flare, Vec3(1.3f, 1.3f, 1.3f), 1.0f);
    RotateTo(*flare, 300.0f, 1.0f, RotateMode::Shortest);
  }
  if (crossEffect) {
    crossEffect->SetActive(true);
    crossEffect->SetLocalScale(Vec3(0, 0, 0));
    ScaleTo(*crossEffect, Vec3(1.2f, 1.2f, 1.2f), 0.4f, TweenOpts{Ease::InQuad, {}, {}});
    RotateTo(*crossEffect, -800.0f, 2.8f, RotateMode::Shortest, TweenOpts{Ease::OutCubic, {}, {}});
  }
  if (rainbowEffect) {
    rainbowEffect->SetActive(true);
    rainbowEffect->SetLocalScale(Vec3(0.5f, 0.5f, 0));
    ScaleTo(*rainbowEffect, Vec3(0.9f, 0.9f, 0.9f), 0.6f);
    rainbowEffect->SetColor(kWhite.WithAlpha(0));
    ColorTo(*rainbowEffect, kWhite.WithAlpha(0.3f), 0.4f);
  }
  co_await Wait(0.3f);
  if (crossEffect) ScaleTo(*crossEffect, Vec3(0.1f, 0.1f, 0.1f), 0.3f, TweenOpts{Ease::InCubic, {}, {}});
  if (rainbowEffect) ColorTo(*rainbowEffect, kWhite.WithAlpha(0.1f), 0.3f);
  co_await Wait(0.2f);
  if (explosionEffect) {
    explosionEffect->SetActive(true);
    // The explosion fills the screen: with fewer flashes it is a veil, not a white-out.
    explosionEffect->SetColor(kWhite.WithAlpha(isReducedFlashing ? kSoftFlashAlpha : 1.0f));
    explosionEffect->SetLocalScale(Vec3(0, 0, 0));
    ScaleTo(*explosionEffect, Vec3(5, 5, 5), 1.5f);
  }
  co_await Wait(1.5f);
  for (SceneObject* o : {missile, crossEffect, flare, rainbowEffect})
    if (o) o->SetActive(false);
  PostNotification(EVENT_TYPE::NUCLEAR_BOMB, this, nullptr);
  Vibrate(kVibrateNuclear);
  if (explosionEffect) ColorTo(*explosionEffect, kWhite.WithAlpha(0), 4.0f);
  auto back = [](SceneObject* o, float seconds) {
    if (o) ColorTo(*o, o->color().WithAlpha(1), seconds);
  };
  if (gameUIObjects.size() > 0) back(gameUIObjects[0], 4.0f);
  for (SceneObject* l : lives) back(l, 4.0f);
  if (gameUIObjects.size() > 3) back(gameUIObjects[3], 4.0f);
  if (gameUIObjects.size() > 4) back(gameUIObjects[4], 4.0f);
  if (gameUIObjects.size() > 1 && gameUIObjects[1]) ColorTo(*gameUIObjects[1], kWhite, 5.0f, TweenOpts{Ease::InCubic, {}, {}});
  if (badgeButtonImage) ColorTo(*badgeButtonImage, kWhite, 4.0f);
  ShakeCamera(scene(), 3.9f, nuclearShakeStrength, 20, 90, true, TweenOpts{Ease::Linear, {}, [this] { SetCameraPosCenter(); }});
  co_await Wait(3.8f);
  ShowShuffleButton();
  co_await Wait(0.2f);
  if (crossEffect) crossEffect->SetLocalRotation(Quat(1, 0, 0, 0));
  RaisePlusScore();
  if (arrowSprite) arrowSprite->SetActive(true);
  if (frameCollider) frameCollider->SetActive(true);
  isWeapon = false;
  isGun = true;
  UpdateBulletChance();
  ReleaseHold(weaponHold);
  UpdateMissionProgress(kindOfMission::SHOOT_4);
}

}  // namespace gb
