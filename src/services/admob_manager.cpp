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

// A watched replay asks the advert service for nothing: the recorded advert's steps come instead.
bool AdmobManager::Watching() const {
  const GameManager* gm = GameManager::Instance();
  return gm && gm->replay.watching;
}

void AdmobManager::Update() {
  if (Watching()) {
    GameManager::Instance()->PlayWatchedAdvert();
    return;
  }
  if (AdService* a = ads()) a->Poll(scene().unscaledDeltaTime());
}

void AdmobManager::RequestRewardBasedVideo() {
  AdService* a = ads();
  if (!a || Watching()) return;
  RewardedAdEvents ev;
  ev.opening = [this] { HandleRewardedAdOpening(); };
  ev.failedToShow = [this] { HandleRewardedAdFailedToShow(); };
  ev.closed = [this] { HandleRewardedAdClosed(); };
  rewardedAd = a->CreateRewardedAd(rewardedAdUnitId, std::move(ev));
  a->Load(*rewardedAd);
}

void AdmobManager::TapAdForShuffle() {
  if (Watching()) return;  // the recorded advert's steps come in Update
  GameManager* gm = GameManager::Instance();
  if (!rewardedAd || !rewardedAd->IsLoaded()) {
    LogLine("advert: not loaded yet; a new one is requested");
    RequestRewardBasedVideo();
    return;
  }
  // The chances belong to a game: outside one there is nothing to pay, so nothing is shown.
  if (gm && gm->playStatus && gm->shuffleChance == 0) {
    adOnScreen = true;
    advertHold = gm->TakeHold(Hold::ADVERT);
    gm->RecordAdvert(AdvertStep::SHOWN);
    rewardedAd->Show();
  }
}

void AdmobManager::HandleRewardedAdOpening() {
  if (GameManager* gm = GameManager::Instance()) gm->RecordAdvert(AdvertStep::OPENED);
  scene().SetTimeScale(0);
}

void AdmobManager::HandleRewardedAdFailedToShow() {
  if (GameManager* gm = GameManager::Instance()) gm->RecordAdvert(AdvertStep::FAILED);
  adOnScreen = false;
  if (GameManager* gm = GameManager::Instance()) gm->ReleaseHold(advertHold);
  scene().SetTimeScale(1);
  RequestRewardBasedVideo();
}

// The reward follows every closing, watched to the end or not.
void AdmobManager::HandleRewardedAdClosed() {
  if (GameManager* gm = GameManager::Instance()) gm->RecordAdvert(AdvertStep::CLOSED);
  adOnScreen = false;
  scene().SetTimeScale(1);
  RequestRewardBasedVideo();
  scene().Invoke(object(), 0.05f, [this] { GoReward(); });
}

// The chances belong to the game they were watched for: the payout is one of the game's
// routines, so game over and the way home end it (it would otherwise open the input in the
// middle of the game-over animation), and an advert closed after the game ended pays nothing.
// The advert's hold passes to the payout in the same step, so the input stays closed from
// the showing to the last chance.
void AdmobManager::GoReward() {
  GameManager* gm = GameManager::Instance();
  if (!gm) return;
  if (gm->playStatus) gm->StartGameRoutine(Reward());
  gm->ReleaseHold(advertHold);
}

// Chances arrive at 0, 0.2, ..., 1.8 s; the payout's hold ends at 2.0 s. The reward time, the
// cooldown and all ten chances are saved together when it begins: a game closed during the
// payout comes back with every chance paid.
Routine AdmobManager::Reward() {
  GameManager* gm = GameManager::Instance();
  if (!gm) co_return;
  HoldToken hold = gm->TakeHold(Hold::PAYOUT);
  Services* s = scene().services();
  gm->adStartTime = s && s->clock ? s->clock->Now() : SystemLocalNow();
  gm->isAdCooldown = true;
  gm->chancesOwed = kRewardChances;
  gm->SaveAdReward();
  for (int i = 0; i < kRewardChances; ++i) {
    gm->PlayAddShuffleSound();
    gm->chancesOwed -= 1;
    gm->shuffleChance += 1;
    gm->UpdateShuffleChance();
    gm->AddShuffleChanceEffect();
    co_await Wait(0.2f);
  }
  gm->ReleaseHold(hold);
}

}  // namespace gb
