// Gun levels and weapon choice, and the bullet chance. Combos charge the gun through four
// levels; the first level brings the gun button in, and each further one upgrades the same
// charge. The gun button switches the launcher into gun mode (the loaded bubble is put away,
// the gun and its aiming guide show) and back; a tap on the play field in gun mode fires:
//   level 1  a bullet that pops the first bubble it touches (the charge is spent at once)
//   level 2  the laser sweep        (laser.cpp)
//   level 3  the energy burst       (energy.cpp)
//   level 4  the nuclear blast      (nuclear.cpp)
// The three big weapons spend the charge when they end. The loaded bubble's colour stays in
// nowBubbleNum while gun mode is on, so leaving gun mode brings back the same colour.
#include <algorithm>
#include <string>

#include "board/bubble.h"

#include "core/object_pool.h"
#include "game/game_manager.h"
#include "engine/scene_tweens.h"

namespace gb {

void GameManager::SetGunLevel(bool matched) {
  const int top = static_cast<int>(gunMaxExp.size());
  if (matched) {
    if (hits < 3) return;  // the first two popping shots of a combo count nothing
    if (gunLevel < top) {
      int& exp = gunExp[static_cast<size_t>(gunLevel)];
      exp += 1;
      ComboGauge(true);
      if (exp >= gunMaxExp[static_cast<size_t>(gunLevel)]) {
        exp = 0;
        gunLevel += 1;
        if (!bulletChance) {
          bulletChance = true;
          ShowGunButton();
        }
      }
    } else {
      ComboGauge(true);
    }
  } else {
    if (gunLevel < top) gunExp[static_cast<size_t>(gunLevel)] = 0;  // only this level's progress is lost
    ComboGauge(false);
  }
}

void GameManager::TapGunButton() {
  RecordInput(replay.recording.guns);
  if (!inputAllowed || !bulletChance || !isGunButtonAvailable) return;
  if (isWeapon || isLaser || isEnergy || isNuclear) return;
  PlayButtonSound();
  SetGun();
}

void GameManager::SetGun() {
  if (isGun) {
    isGun = false;
    LoadBubble(nowBubbleNum);
    if (arrowSprite) arrowSprite->SetActive(true);
    if (gun) gun->SetActive(false);
    if (aim) aim->SetActive(false);
    if (leftButtonEffect) ColorTo(*leftButtonEffect, kWhite.WithAlpha(0), 0.1f);
  } else {
    isGun = true;
    if (nowBubble && nowBubble->activeInHierarchy())
      if (Bubble* b = nowBubble->GetComponent<Bubble>()) b->ClearBubbleNull();
    if (arrowSprite) arrowSprite->SetActive(false);
    if (gun) {
      gun->SetLocalScale(Vec3(0, 0, 0));
      ScaleTo(*gun, Vec3(1, 1, 1), 0.14f);
      gun->SetActive(true);
    }
    if (aim) aim->SetActive(true);
    if (leftButtonEffect) {
      leftButtonEffect->SetColor(kWhite.WithAlpha(0));
      ColorTo(*leftButtonEffect, kWhite.WithAlpha(0.2f), 0.1f);
    }
  }
}

// A charge fired while a shot still flies would pop that shot off the board (bullet, laser,
// blast) or let it fly out through the switched-off frame (energy), and the launcher would
// never be free again; so the gun fires only once the last shot has been resolved. The bullet
// holds the launcher until it is gone (a bubble fired behind it would meet it in the air).
void GameManager::FireGun() {
  if (!bulletChance || !isGunButtonAvailable) return;
  if (!LauncherFree()) return;
  ComboGauge(false);
  switch (gunLevel) {
    case 1: {
      PlaySound(gunSound);
      Vibrate(kVibrateBullet);
      SceneObject* bullet = ObjectPool::Instance() ? ObjectPool::Instance()->PopFromPool(-1, objectPool) : nullptr;
      if (bullet) {
        ReleaseHold(launcherHold);
        launcherHold = TakeHold(Hold::LAUNCHER);
        bullet->SetLocalPosition(Vec3(0, 0, 0));
        if (arrow) bullet->SetWorldRotation(arrow->WorldRotation());
        bullet->SetActive(true);
        bullet->SetContactEnabled(true);
        bullet->SetContinuous(true);
        Vec3 d = targetPoint ? targetPoint->WorldPosition() - bullet->WorldPosition() : Vec3(0, 0, 0);
        d.z = 0;
        const float len = glm::length(d);
        d = len > 0.00001f ? d / len : Vec3(0, 0, 0);
        bullet->SetVelocity(Vec2(d.x * fireSpeed, d.y * fireSpeed));
      }
      UpdateBulletChance();
      UpdateMissionProgress(kindOfMission::SHOOT_1);
      break;
    }
    case 2:
      PlaySound(laserSound);
      Vibrate(kVibrateLaser);
      StartGameRoutine(Laser());
      break;
    case 3:
      StartGameRoutine(Energy());
      break;
    case 4:
      StartGameRoutine(Nuclear());
      break;
    default:
      break;
  }
}

// Defined for levels 1 and above. A charge fired while its level-up flight is still under way
// leaves level 0 behind before the flash refreshes the button; the button then shows the
// level-1 look rather than reading outside the icon list.
void GameManager::SetGunIconAndText() {
  const int level = std::max(1, gunLevel);
  if (gunIconImage && gunIconImage->image() && !gunIconSprite.empty())
    gunIconImage->image()->sprite = gunIconSprite[static_cast<size_t>(std::min<int>(level, static_cast<int>(gunIconSprite.size())) - 1)];
  if (gunLevelText && gunLevelText->text())
    gunLevelText->text()->text = level < static_cast<int>(gunIconSprite.size()) ? "Lv " + std::to_string(level) : "Max";
}

void GameManager::ShowGunButton() {
  SetGunIconAndText();
  if (gunButton) MoveLocalTo(*gunButton, gunButtonIniPos, 0.5f);
}

void GameManager::HideGunButton() {
  if (gunButton) MoveLocalTo(*gunButton, gunButtonHiddenPos, 0.3f);
}

void GameManager::PlayGetGunSound() { PlaySound(getGunSound); }

// The start of a laser, an energy burst or a nuclear blast: the weapon holds the input to
// its end.
void GameManager::BeginWeapon() {
  ReleaseHold(weaponHold);
  weaponHold = TakeHold(Hold::WEAPON);
}

// The weapons are routines of the game they were fired in: its end (game over, the way home)
// stops them and puts away what they showed, so nothing of them pops, dims or spins in the
// screens that follow or in the next game.
void GameManager::PutAwayWeapons() {
  for (SceneObject* o : {laser, laserHit, laserCircle, energy, energySub, energyCircle, blackScreenEffect, missile, flare,
                         crossEffect, rainbowEffect, explosionEffect, redSpot, redScreenEffect}) {
    if (!o) continue;
    scene().tweens().KillTarget(o->id());
    o->SetActive(false);
  }
  for (SceneObject* o : energyCircleAround) {
    scene().tweens().KillTarget(o->id());
    o->SetActive(false);
  }
  if (laserHit) {
    laserHit->SetVelocity(Vec2(0, 0));
    laserHit->SetContinuous(false);
  }
  if (laserSweeping) {
    spinningSpeed -= kLaserSweepSpeed;
    laserSweeping = false;
    ready = false;
  }
  if (frameCollider) frameCollider->SetActive(true);
  if (isLaser || isEnergy || isNuclear) RestoreGameUI();
  isLaser = false;
  isEnergy = false;
  isNuclear = false;
  isWeapon = false;
}

// The end of a beam, the laser's or the energy burst's: the bubble left in the air is
// cleared, the launcher shows its arrow again in place of the gun and its sight, the frame's
// walls come back, the shuffle button returns, the weapon's hold ends and the spent gun is
// reset.
void GameManager::EndBeam() {
  ClearAirBubble();
  if (arrowSprite) arrowSprite->SetActive(true);
  if (gun) gun->SetActive(false);
  if (aim) aim->SetActive(false);
  if (frameCollider) frameCollider->SetActive(true);
  ShowShuffleButton();
  ReleaseHold(weaponHold);
  isWeapon = false;
  isGun = true;
  UpdateBulletChance();
}

// Spends the charge: gun mode off (the remembered colour comes back), the button leaves, the
// gauge resets.

void GameManager::UpdateBulletChance() {
  bulletChance = false;
  HideGunButton();
  SetGun();
  gunLevel = 0;
  if (!gaugeEffect.empty() && gaugeEffect[0]->sprite() && !gaugeSprite.empty()) gaugeEffect[0]->sprite()->sprite = gaugeSprite[0];
  for (int& e : gunExp) e = 0;
  ComboGauge(false);
}

// The gun button's flash when the gauge's copy lands on it:
//   0.00 s  the button is unavailable; getGunSound; the highlight rises to 0.47 over 0.16 s
//   0.16 s  icon and level text refreshed; the highlight settles over 0.4 s
//   0.56 s  the button is available again
void GameManager::BulletChanceEffect() {
  isGunButtonAvailable = false;
  if (!leftButtonEffect) {
    SetGunIconAndText();
    isGunButtonAvailable = true;
    return;
  }
  if (!isGun) leftButtonEffect->SetColor(kWhite.WithAlpha(0));
  PlayGetGunSound();
  SceneObject* fx = leftButtonEffect;
  ColorTo(*fx, kWhite.WithAlpha(0.47f), 0.16f, TweenOpts{Ease::OutQuad, {}, [this, fx] {
    SetGunIconAndText();
    ColorTo(*fx, kWhite.WithAlpha(isGun ? 0.2f : 0.0f), 0.4f,
            TweenOpts{Ease::OutQuad, {}, [this] { isGunButtonAvailable = true; }});
  }});
}

}  // namespace gb
