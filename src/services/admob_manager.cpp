#include "services/admob_manager.h"

#include "game/game_manager.h"
#include "platform/log.h"

namespace gb {

AdService* AdmobManager::ads() const {
  Services* s = scene().services();
  return s ? s->ads.get() : nullptr;
}

void AdmobManager::Start() {
  if (AdService* a = ads()) a->Initialize([] {});
  RequestRewardBasedVideo();
}

void AdmobManager::Update() {
  if (AdService* a = ads()) a->Poll(scene().unscaledDeltaTime());
}

void AdmobManager::RequestRewardBasedVideo() {
  AdService* a = ads();
  if (!a) return;
  RewardedAdEvents ev;
  ev.opening = [this] { HandleRewardedAdOpening(); };
  ev.failedToShow = [this] { HandleRewardedAdFailedToShow(); };
  ev.closed = [this] { HandleRewardedAdClosed(); };
  rewardedAd = a->CreateRewardedAd(rewardedAdUnitId, std::move(ev));
  a->Load(*rewardedAd);
}

void AdmobManager::TapAdForShuffle() {
  if (!rewardedAd || !rewardedAd->IsLoaded()) {
    LogLine("advert: not loaded yet; a new one is requested");
    RequestRewardBasedVideo();
    return;
  }
  GameManager* gm = GameManager::Instance();
  if (gm && gm->shuffleChance == 0) {
    adOnScreen = true;
    rewardedAd->Show();
  }
}

void AdmobManager::HandleRewardedAdOpening() { scene().SetTimeScale(0); }

void AdmobManager::HandleRewardedAdFailedToShow() {
  adOnScreen = false;
  scene().SetTimeScale(1);
  RequestRewardBasedVideo();
}

// The reward follows every closing, watched to the end or not.
void AdmobManager::HandleRewardedAdClosed() {
  adOnScreen = false;
  scene().SetTimeScale(1);
  RequestRewardBasedVideo();
  scene().Invoke(object(), 0.05f, [this] { GoReward(); });
}

// The chances belong to the game they were watched for: the payout is one of the game's
// routines, so game over and the way home end it (it would otherwise open the input in the
// middle of the game-over animation), and an advert closed after the game ended pays nothing.
void AdmobManager::GoReward() {
  GameManager* gm = GameManager::Instance();
  if (gm && gm->playStatus) gm->StartGameRoutine(Reward());
}

// Chances arrive at 0, 0.2, ..., 1.8 s; input is back at 2.0 s.
Routine AdmobManager::Reward() {
  GameManager* gm = GameManager::Instance();
  if (!gm) co_return;
  gm->inputAllowed = false;
  Services* s = scene().services();
  gm->adStartTime = s && s->clock ? s->clock->Now() : SystemLocalNow();
  gm->isAdCooldown = true;
  if (SaveStore* store = scene().store()) {
    store->SetDateTime("adStartTime", gm->adStartTime);
    store->SetBool("isAdCooldown", gm->isAdCooldown);
  }
  for (int i = 0; i < 10; ++i) {
    gm->PlayAddShuffleSound();
    gm->shuffleChance += 1;
    gm->UpdateShuffleChance();
    gm->AddShuffleChanceEffect();
    co_await Wait(0.2f);
  }
  gm->OpenInput();
}

}  // namespace gb
