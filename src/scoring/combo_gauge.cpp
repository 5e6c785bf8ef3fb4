// The combo gauge and its rewards. From the third popping shot in a row every popping shot
// fills the gauge one step; a full gauge raises the gun a level: the gauge empties and a copy
// of it shrinks, spins and flies into the gun button, which flashes. At the top level the
// gauge stays full and every further popping shot plays the max-combo burst, five points.
// A miss fades the gauge out and empties it. The hits label replaces the lives for a moment
// after each popping shot of a combo.
#include <algorithm>
#include <functional>
#include <string>

#include "game/game_manager.h"
#include "engine/scene_tweens.h"

namespace gb {

namespace {
int TopLevel(const GameManager& gm) { return static_cast<int>(gm.gunMaxExp.size()); }
}  // namespace

// SetGunLevel has counted the shot in gunExp but raises the level only after this call, so a
// fill step is the one of the level being filled.
void GameManager::ComboGauge(bool matched) {
  if (!gauge) return;
  gauge->SetColor(kWhite);
  const int top = TopLevel(*this);
  if (matched && gunLevel < top) {
    const float now = gauge->image() ? gauge->image()->fillAmount : 0.0f;
    const int need = std::max(1, gunMaxExp[static_cast<size_t>(gunLevel)]);
    FillTo(*gauge, now + 1.0f / static_cast<float>(need), 0.4f, TweenOpts{Ease::OutQuad, {}, [this] { GetGunAnim(); }});
    PlayFillGaugeSound();
  } else if (matched && hits > 3) {
    scene().StartRoutine(object(), MaxComboEffect());
    PlayMaxComboSound();
  } else if (matched) {
    FillTo(*gauge, 1.0f, 0.4f, TweenOpts{Ease::OutQuad, {}, {}});
    PlayComboCompleteSound();
  } else {
    ColorTo(*gauge, kWhite.WithAlpha(0), 0.3f, TweenOpts{Ease::OutQuad, {}, [this] { DisappearGauge(); }});
  }
}

void GameManager::DisappearGauge() {
  if (!gauge || !gauge->image()) return;
  gauge->image()->fillAmount = 0;
  if (gunLevel < TopLevel(*this) - 1 && !gaugeSprite.empty()) gauge->image()->sprite = gaugeSprite[0];
}

void GameManager::GetGunAnim() {
  const int top = TopLevel(*this);
  if (gunLevel >= top) {
    if (!gaugeEffect.empty() && gaugeEffect[0]->sprite() && gaugeSprite.size() > 1) gaugeEffect[0]->sprite()->sprite = gaugeSprite[1];
    GaugeFilledOut();
    return;
  }
  if (gunLevel == 0 || gunExp[static_cast<size_t>(gunLevel)] != 0) return;
  if (gauge && gauge->image()) gauge->image()->fillAmount = 0;
  GaugeFilledOut();
  if (gunLevel + 1 == top && gauge && gauge->image() && gaugeSprite.size() > 1) gauge->image()->sprite = gaugeSprite[1];
}

// The level-up flight of the gauge's copy:
//   GaugeFilledOut       0.0 s   sound; grows to full size over 0.2 s, fades to half over 1.2 s
//   GaugeFilledOutAnim1  0.2 s   shrinks to 0.08, spins -320 degrees and falls into the gun button over 1 s
//   GaugeFilledOutAnim2  1.2 s   put back in place, hidden; the gun button flashes
void GameManager::GaugeFilledOut() {
  PlayComboCompleteSound();
  if (gaugeEffect.empty()) return;
  SceneObject& fx = *gaugeEffect[0];
  fx.SetActive(true);
  ColorTo(fx, kWhite.WithAlpha(0.5f), 1.2f);
  ScaleTo(fx, Vec3(1, 1, 1), 0.2f, TweenOpts{Ease::OutQuad, {}, [this] { GaugeFilledOutAnim1(); }});
}

void GameManager::GaugeFilledOutAnim1() {
  if (gaugeEffect.empty()) return;
  SceneObject& fx = *gaugeEffect[0];
  ScaleTo(fx, Vec3(0.08f, 0.08f, 1), 1.0f);
  RotateTo(fx, -320.0f, 1.0f, RotateMode::FullAngle, TweenOpts{Ease::InCubic, {}, {}});
  Vec3 target = fx.WorldPosition();
  if (gunButton) {
    target = scene().ScreenToWorld(scene().OverlayToScreen(gunButton->WorldPosition()));
    target.z = 0;
  }
  MoveTo(fx, target, 1.0f, TweenOpts{Ease::InSine, {}, [this] { GaugeFilledOutAnim2(); }});
}

void GameManager::GaugeFilledOutAnim2() {
  if (!gaugeEffect.empty()) {
    SceneObject& fx = *gaugeEffect[0];
    fx.SetActive(false);
    fx.SetLocalScale(Vec3(1, 1, 1));
    fx.SetLocalRotation(Quat(1, 0, 0, 0));
    fx.SetLocalPosition(Vec3(0, 0, 0));
    fx.SetColor(kWhite);
  }
  BulletChanceEffect();
}

// The max-combo burst: three rings around the gauge, 0.12 s apart; the second pays five
// points. A new burst stops the previous one's ring tweens first.
Routine GameManager::MaxComboEffect() {
  for (const char* id : {"MCES1", "MCEC1", "MCES3", "MCEC2", "MCEC3"}) scene().tweens().KillById(id);
  const WaitTime gap{0.12f};
  if (gaugeEffect.size() < 4) co_return;
  struct Ring {
    float startScale, startAlpha, targetScale;
    const char* scaleId;
    float fade;
    Ease fadeEase;
    const char* fadeId;
  };
  static constexpr Ring kRings[] = {{1.0f, 0.9f, 1.1f, "MCES1", 0.42f, Ease::InCubic, "MCEC1"},
                                    {1.1f, 0.6f, 1.2f, "MCES3", 0.4f, Ease::InCubic, "MCEC2"},
                                    {1.2f, 0.3f, 1.3f, "MCES3", 0.4f, Ease::InQuad, "MCEC3"}};
  for (int i = 0; i < 3; ++i) {
    const Ring& r = kRings[i];
    SceneObject* ring = gaugeEffect[static_cast<size_t>(i + 1)];
    ring->SetActive(true);
    ring->SetLocalScale(Vec3(r.startScale, r.startScale, 1));
    ring->SetColor(kWhite.WithAlpha(r.startAlpha));
    ScaleTo(*ring, Vec3(r.targetScale, r.targetScale, 1), 0.2f, TweenOpts{Ease::OutQuad, r.scaleId, {}});
    std::function<void()> done;
    if (i == 2) done = [this] { MaxComboEffectFinish(); };
    ColorTo(*ring, kWhite.WithAlpha(0), r.fade, TweenOpts{r.fadeEase, r.fadeId, done});
    if (i == 1) RaisePlusScore();
    if (i < 2) co_await gap;
  }
}

void GameManager::MaxComboEffectFinish() {
  for (size_t i = 1; i < gaugeEffect.size() && i < 4; ++i) gaugeEffect[i]->SetActive(false);
}

// The hits label after a popping shot (hits already counted):
//   ComboAnim1  grows to 1 + 0.1 x hits over 0.1 s
//   ComboAnim2  back to 1 over 0.1 s
//   ComboAnim3  ComboAnimFinish keeps the label up (and the lives hidden) for 0.7 s
void GameManager::ComboAnim1() {
  if (hits <= 2 || !hitsText) return;
  if (lifeObject) lifeObject->SetActive(false);
  hitsText->SetActive(true);
  if (hitsText->text()) hitsText->text()->text = std::to_string(hits) + " Hits";
  const float s = 1.0f + 0.1f * static_cast<float>(hits);
  ScaleTo(*hitsText, Vec3(s, s, 1), 0.1f, TweenOpts{Ease::InSine, {}, [this] { ComboAnim2(); }});
}

void GameManager::ComboAnim2() {
  if (hitsText) ScaleTo(*hitsText, Vec3(1, 1, 1), 0.1f, TweenOpts{Ease::InSine, {}, [this] { ComboAnim3(); }});
}

void GameManager::ComboAnim3() { scene().StartRoutine(object(), ComboAnimFinish()); }

// Each running finish re-asserts the label every frame, so a later popping shot keeps it up
// until 0.7 s after its own animation even if an earlier finish ends in between.
Routine GameManager::ComboAnimFinish() {
  float timer = 0;
  while (true) {
    if (hitsText) hitsText->SetActive(true);
    if (lifeObject) lifeObject->SetActive(false);
    timer += scene().deltaTime();
    if (timer >= 0.7f - 1e-4f) break;
    co_await NextFrame();
  }
  if (hitsText) hitsText->SetActive(false);
  if (lifeObject) lifeObject->SetActive(true);
}

void GameManager::ComboAnim4() {
  if (hitsText) hitsText->SetActive(false);
  if (lifeObject) lifeObject->SetActive(true);
}

void GameManager::PlayFillGaugeSound() { PlaySound(fillGaugeSound, 0.5f); }
void GameManager::PlayComboCompleteSound() { PlaySound(comboCompleteSound); }
void GameManager::PlayMaxComboSound() { PlaySound(maxComboSound); }

}  // namespace gb
