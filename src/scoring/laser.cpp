// The laser, the level-2 weapon. After a short pulsing charge a beam shoots from the launcher
// along the arrow to the first body in its way; the impact object rides on the beam's end and
// pops every bubble it touches, so the beam burns through a line of bubbles. After 0.9 s the
// arrow whips round for 0.3 s, sweeping the beam across the board; then everything is put
// away, the detached bubbles fall and the charge is spent.
#include "scoring/weapons.h"

#include "board/bubble.h"
#include "game/game_manager.h"
#include "engine/scene_tweens.h"

namespace gb {

void Laser::Awake() {
  lineRenderer = object().line();
  if (!lineRenderer) lineRenderer = &object().AddLine();
}

// The beam step: a ray from the beam's origin along its up direction; the impact object goes
// where it first meets a body and the line joins them. A ray that meets nothing (the frame is
// switched off while the laser runs) ends at its far end, off the screen: the beam shoots out
// into the night rather than bending back to the world origin, which is not the launcher.
void Laser::Update() {
  const Vec3 from = object().WorldPosition();
  const Vec3 up = object().WorldRotation() * Vec3(0, 1, 0);
  const Vec2 a(from.x, from.y);
  const Vec2 b = a + Vec2(up.x, up.y) * rayLength;
  Vec2 hitPoint = b;
  if (auto hit = scene().RayCast(a, b, {laserHit, &object()})) hitPoint = hit->point;
  if (laserHit) laserHit->SetWorldPosition(Vec3(hitPoint, 0));
  if (lineRenderer) {
    // The line's points are in the beam's own space.
    const Quat inv = glm::inverse(object().WorldRotation());
    const Vec3 end = inv * (Vec3(hitPoint, 0) - from);
    lineRenderer->points = {Vec3(0, 0, 0), end};
  }
}

void LaserHit::OnContact(SceneObject& other) {
  if (other.tag() != "Bubble") return;
  if (Bubble* b = other.GetComponent<Bubble>()) b->ClearBubblePop();
}

// The laser routine, from the tap:
//   0.00-0.50 s  charge: the circle pulses 0.5 0.6 0.7 0.6 0.5 0.6 0.7 0.6 0.5 0.6, 0.05 s each
//   0.50 s       the impact object leaves the launcher toward the target point
//   +1 frame     the beam shows and follows the ray every frame
//   +0.90 s      the arrow turns 1000 degrees a second faster: the sweep
//   +0.30 s      the sweep ends, the impact object stops and hides
//   +0.05 s      drop-off test, the launcher comes back, the charge is spent
Routine GameManager::Laser() {
  isGun = false;
  isLaser = true;
  isWeapon = true;
  BeginWeapon();
  HideShuffleButton();
  HideGunButton();
  if (aim) aim->SetActive(false);
  if (frameCollider) frameCollider->SetActive(false);
  if (leftButtonEffect) ColorTo(*leftButtonEffect, kWhite.WithAlpha(0), 0.1f);
  if (laserCircle) {
    laserCircle->SetActive(true);
    laserCircle->SetLocalScale(Vec3(0.5f, 0.5f, 1));
  }
  co_await Wait(0.05f);
  for (float s : {0.6f, 0.7f, 0.6f, 0.5f, 0.6f, 0.7f, 0.6f, 0.5f, 0.6f}) {
    if (laserCircle) laserCircle->SetLocalScale(Vec3(s, s, 1));
    co_await Wait(0.05f);
  }
  if (laserCircle) laserCircle->SetActive(false);
  if (laserHit) {
    laserHit->SetLocalPosition(Vec3(0, 0, 0));
    if (arrow) laserHit->SetWorldRotation(arrow->WorldRotation());
    laserHit->SetActive(true);
    laserHit->SetContinuous(true);
    Vec3 d = targetPoint ? targetPoint->WorldPosition() - laserHit->WorldPosition() : Vec3(0, 0, 0);
    d.z = 0;
    const float len = glm::length(d);
    d = len > 0.00001f ? d / len : Vec3(0, 0, 0);
    laserHit->SetVelocity(Vec2(d.x, d.y) * (1.5f * fireSpeed));
  }
  co_await NextFrame();
  if (laser) {
    laser->SetActive(true);
    if (laserScript && laserScript->lineRenderer) laserScript->lineRenderer->points = {Vec3(0, 0, 0), Vec3(0, 0, 0)};
  }
  co_await Wait(0.9f);
  ready = true;
  spinningSpeed += kLaserSweepSpeed;
  laserSweeping = true;
  co_await Wait(0.3f);
  ready = false;
  spinningSpeed -= kLaserSweepSpeed;
  laserSweeping = false;
  if (laserHit) {
    laserHit->SetVelocity(Vec2(0, 0));
    laserHit->SetContinuous(false);
    laserHit->SetActive(false);
  }
  co_await Wait(0.05f);
  isLaser = false;
  EndBeam();
  if (laser) {
    if (laserScript && laserScript->lineRenderer) laserScript->lineRenderer->points = {Vec3(0, 0, 0), Vec3(0, 0, 0)};
    laser->SetActive(false);
  }
  UpdateMissionProgress(kindOfMission::SHOOT_2);
}

}  // namespace gb
