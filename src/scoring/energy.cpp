// The energy burst, the level-3 weapon. Glowing particles stream into the launcher in pairs
// while a charge circle pulses; then a beam bursts out along the aiming direction, the screen
// darkens, the camera shakes and the play screen's controls dim; the beam swells and throbs,
// snaps wide, collapses and vanishes; the detached bubbles fall and the charge is spent. The
// arrow stands still throughout (the input gate is closed and `ready` is clear), so the beam
// keeps the direction the arrow had when the gun fired.
//
// The routine itself pops nothing: the beam and its glow carry contact circles (BeamContact,
// each circle with the LaserHit rule) that pop whatever they touch. The beam's circles sit
// along its centre line, closer together than their radius, and each radius is the picture's
// half width times the beam's x scale at that frame; the glow is one circle as wide as its
// picture times its scale. So a bubble pops exactly when the beam, as drawn, reaches it.
#include "scoring/weapons.h"

#include <algorithm>
#include <cmath>

#include "game/game_manager.h"
#include "engine/scene_tweens.h"

namespace gb {

void BeamContact::OnEnable() { Follow(); }
void BeamContact::Update() { Follow(); }

void BeamContact::Follow() {
  const Vec3 s = object().localScale();
  const float across = uniform ? std::max(std::abs(s.x), std::abs(s.y)) : std::abs(s.x);
  for (BeamCircle& c : circles) {
    if (!c.body || !c.body->body()) continue;
    // Too thin to touch anything: the circle is switched off rather than made tiny.
    const float r = c.radius * across;
    const bool on = r > 0.02f;
    c.body->SetContactEnabled(on);
    if (on && std::abs(c.body->body()->radius - r) > 0.002f) {
      scene().physics().SetRadius(c.body->body()->id, r);
      c.body->body()->radius = r;
    }
    // A circle touches resting bubbles only while it is a moving body: a speck of velocity
    // keeps it one, and being placed again each frame keeps it where the picture is.
    c.body->SetLocalPosition(Vec3(c.local, 0));
    c.body->SetVelocity(Vec2(0, 1e-3f));
  }
}

void GameManager::PlayEnergySound() { PlaySound(energySound); }

void GameManager::SetCameraPosCenter() {
  scene().camera().position = Vec3(0, 0, -10);
  scene().camera().shake = Vec3(0);
}

// The play screen's controls at `alpha` (the energy burst dims them to 0.2, the nuclear blast
// hides them at 0). The second text turns grey and the badge button white at that alpha.
void GameManager::DimGameUI(float alpha) {
  auto keep = [alpha](SceneObject* o) {
    if (o) o->SetColor(o->color().WithAlpha(alpha));
  };
  if (gameUIObjects.size() > 0) keep(gameUIObjects[0]);
  for (SceneObject* l : lives) keep(l);
  if (gameUIObjects.size() > 3) keep(gameUIObjects[3]);
  if (gameUIObjects.size() > 4) keep(gameUIObjects[4]);
  if (gameUIObjects.size() > 1 && gameUIObjects[1])
    gameUIObjects[1]->SetColor(Color{0.5f, 0.5f, 0.5f, alpha > 0 ? 0.1f : 0.0f});
  if (badgeButtonImage) badgeButtonImage->SetColor(kWhite.WithAlpha(alpha));
}

void GameManager::RestoreGameUI() {
  auto full = [](SceneObject* o) {
    if (o) o->SetColor(o->color().WithAlpha(1));
  };
  if (gameUIObjects.size() > 0) full(gameUIObjects[0]);
  for (SceneObject* l : lives) full(l);
  if (gameUIObjects.size() > 3) full(gameUIObjects[3]);
  if (gameUIObjects.size() > 4) full(gameUIObjects[4]);
  if (gameUIObjects.size() > 1 && gameUIObjects[1]) gameUIObjects[1]->SetColor(kWhite);
  if (badgeButtonImage) badgeButtonImage->SetColor(kWhite);
}

namespace {
// A particle of the charge: fades in, shrinks and flies from its place into the launcher.
void SpawnParticle(GameManager& gm, size_t e) {
  if (e >= gm.energyCircleAround.size() || e >= gm.energyCircleAroundPos.size()) return;
  SceneObject& p = *gm.energyCircleAround[e];
  p.SetActive(true);
  p.SetColor(kWhite.WithAlpha(0));
  ColorTo(p, kWhite, 0.3f);
  p.SetLocalScale(Vec3(1, 1, 1));
  ScaleTo(p, Vec3(0.2f, 0.2f, 1), 0.76f);
  p.SetWorldPosition(gm.energyCircleAroundPos[e]);
  if (gm.laser) MoveTo(p, gm.laser->WorldPosition(), 0.79f);
}

void CircleScale(GameManager& gm, float s) {
  if (gm.energyCircle) gm.energyCircle->SetLocalScale(Vec3(s, s, 1));
}
}  // namespace

// The energy routine, from the tap (0.04 s between circle steps):
//   0.00-1.28 s  charge: eight rounds of the circle pulsing 0.4 0.5 0.6 0.5; each round
//                brings one particle pair in (pairs 0-3, then 0-3 again)
//   1.28-1.92 s  the four pairs fade out, one pair per round
//   1.92 s       burst: glow, darkening, camera shake (3.3 s), controls dimmed, beam out
//   2.32-3.42 s  the beam throbs five times
//   3.42-4.57 s  snap wide, collapse through zero width and vanish
//   4.57-5.12 s  the darkening clears, everything is put away; drop-off test, charge spent
Routine GameManager::Energy() {
  const WaitTime step{0.04f};
  isGun = false;
  isWeapon = true;
  isEnergy = true;
  BeginWeapon();
  HideShuffleButton();
  HideGunButton();
  if (aim) aim->SetActive(false);
  if (frameCollider) frameCollider->SetActive(false);
  if (leftButtonEffect) ColorTo(*leftButtonEffect, kWhite.WithAlpha(0), 0.1f);
  PlayEnergySound();
  if (energyCircle) energyCircle->SetActive(true);
  int i = 0;
  CircleScale(*this, 0.4f);
  co_await step;
  while (true) {
    CircleScale(*this, 0.5f);
    co_await step;
    SpawnParticle(*this, static_cast<size_t>(2 * (i % 4)));
    CircleScale(*this, 0.6f);
    co_await step;
    CircleScale(*this, 0.5f);
    co_await step;
    SpawnParticle(*this, static_cast<size_t>(2 * (i % 4) + 1));
    i += 1;
    if (i > 7) {
      i = 0;
      break;
    }
    CircleScale(*this, 0.4f);
    co_await step;
  }
  while (true) {
    const size_t a = static_cast<size_t>(2 * (i % 4)), b = a + 1;
    for (size_t e : {a, b})
      if (e < energyCircleAround.size()) ColorTo(*energyCircleAround[e], kWhite.WithAlpha(0), 0.18f);
    CircleScale(*this, 0.4f);
    co_await step;
    for (float s : {0.5f, 0.6f, 0.5f}) {
      CircleScale(*this, s);
      co_await step;
    }
    for (size_t e : {a, b})
      if (e < energyCircleAround.size()) energyCircleAround[e]->SetActive(false);
    i += 1;
    if (i >= 4) break;
  }
  // Burst.
  Vibrate(kVibrateEnergy);
  if (energyCircle) energyCircle->SetActive(false);
  if (energySub) {
    energySub->SetLocalScale(Vec3(0, 0, 1));
    energySub->SetActive(true);
    ScaleTo(*energySub, Vec3(1.34f, 1.34f, 1.34f), 0.4f);
  }
  DimGameUI(0.2f);
  ShakeCamera(scene(), 3.3f, energyShakeStrength, 13, 90, true, TweenOpts{Ease::Linear, {}, [this] { SetCameraPosCenter(); }});
  // With fewer flashes the darkening comes in over a third of a second, not at once, and the
  // beam holds its width instead of throbbing (the times are the same).
  if (blackScreenEffect) {
    blackScreenEffect->SetActive(true);
    if (isReducedFlashing) {
      blackScreenEffect->SetColor(kWhite.WithAlpha(0));
      ColorTo(*blackScreenEffect, kWhite.WithAlpha(0.33f), 0.33f);
    } else {
      blackScreenEffect->SetColor(kWhite.WithAlpha(0.33f));
    }
  }
  auto beam = [this](float x, float seconds, Ease ease = Ease::OutQuad) {
    if (energy) ScaleTo(*energy, Vec3(x, 1, 1), seconds, TweenOpts{ease, {}, {}});
  };
  if (energy) {
    energy->SetLocalScale(Vec3(0.03f, 1, 1));
    energy->SetActive(true);
  }
  beam(1.4f, 0.4f);
  co_await Wait(0.4f);
  for (int k = 0; k < 5; ++k) {
    beam(1.5f, 0.15f);
    co_await Wait(0.11f);
    beam(isReducedFlashing ? 1.5f : 1.6f, 0.15f);
    co_await Wait(0.11f);
  }
  beam(2.3f, 0.2f, Ease::OutCubic);
  co_await Wait(0.2f);
  beam(-0.6f, 0.2f, Ease::InCubic);  // through zero width: the beam flips
  co_await Wait(0.2f);
  beam(0.8f, 0.2f, Ease::OutQuad);
  co_await Wait(0.2f);
  beam(0.1f, 0.1f, Ease::InQuad);
  co_await Wait(0.1f);
  beam(0.3f, 0.1f);
  co_await Wait(0.1f);
  beam(0.03f, 0.05f);
  co_await Wait(0.05f);
  co_await Wait(0.1f);
  beam(0.0f, 0.05f);
  co_await Wait(0.05f);
  co_await Wait(0.15f);
  if (blackScreenEffect) ColorTo(*blackScreenEffect, kWhite.WithAlpha(0), 0.5f);
  co_await Wait(0.3f);
  if (energySub) {
    energySub->SetLocalScale(Vec3(0, 0, 1));
    energySub->SetActive(false);
  }
  if (energy) energy->SetActive(false);
  if (blackScreenEffect) blackScreenEffect->SetActive(false);
  co_await Wait(0.05f);
  isEnergy = false;
  EndBeam();
  RestoreGameUI();
  UpdateMissionProgress(kindOfMission::SHOOT_3);
}

}  // namespace gb
