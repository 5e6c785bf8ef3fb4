// Lives, the hits counter and shuffle chances, and the shuffle button that slides in and out
// with its highlight flash. A shot that pops nothing costs a life; the shot that takes the
// last one refills them to five in the same step and grows the board.
#include <string>

#include "game/game_manager.h"
#include "engine/scene_tweens.h"

namespace gb {

void GameManager::UpdateLife(bool matched) {
  if (!matched) {
    life -= 1;
    PlaySound(adhereSound);
    Vibrate(kVibrateLifeLost);
    if (life <= 0) {
      life = 5;
      AddBubbles();
    }
  }
  for (size_t i = 0; i < lives.size(); ++i)
    if (lives[i]->image()) lives[i]->image()->sprite = static_cast<int>(i) < life ? alive : dead;
  if (matched) {
    hits += 1;
    ComboAnim1();
  } else {
    hits = 0;
    isShootable = true;
  }
  SetGunLevel(matched);
}

// With no chance left the button offers a rewarded advert, or counts the cooldown down.
void GameManager::UpdateShuffleChance() {
  if (shuffleChanceText) {
    shuffleChanceText->SetActive(true);
    if (shuffleChanceText->text()) shuffleChanceText->text()->text = std::to_string(shuffleChance);
  }
  if (shuffleChance <= 0) {
    // The display routine started last is the one that runs; an earlier one is stopped first.
    if (isAdCooldown) {
      scene().StopRoutine(adCooldownRoutine);
      adCooldownRoutine = scene().StartRoutine(object(), AdCooldown());
    } else {
      scene().StopRoutine(adForShuffleRoutine);
      adForShuffleRoutine = scene().StartRoutine(object(), AdForShuffle());
    }
  } else {
    for (SceneObject* o : adForShuffle) o->SetActive(false);
    scene().StopRoutine(adForShuffleRoutine);
    if (cooldownText) cooldownText->SetActive(false);
    scene().StopRoutine(adCooldownRoutine);
  }
}

void GameManager::AddShuffleChanceEffect() {
  if (!rightButtonEffect) return;
  scene().tweens().KillById("AddShuffleChanceEffect1");
  scene().tweens().KillById("AddShuffleChanceEffect2");
  rightButtonEffect->SetColor(kWhite.WithAlpha(0));
  SceneObject* fx = rightButtonEffect;
  ColorTo(*fx, kWhite.WithAlpha(0.47f), 0.16f,
          TweenOpts{Ease::OutQuad, "AddShuffleChanceEffect1",
                    [fx] { ColorTo(*fx, kWhite.WithAlpha(0), 0.4f, TweenOpts{Ease::OutQuad, "AddShuffleChanceEffect2", {}}); }});
}

void GameManager::TapShuffleButton() {
  RecordInput(replay.recording.shuffles);
  if (!inputAllowed) return;
  PlayButtonSound();
  ShuffleBalls();
}

void GameManager::ShowShuffleButton() {
  if (shuffleButton) MoveLocalTo(*shuffleButton, shuffleButtonIniPos, 0.5f);
}

void GameManager::HideShuffleButton() {
  if (shuffleButton) MoveLocalTo(*shuffleButton, shuffleButtonHiddenPos, 0.3f);
}

}  // namespace gb
