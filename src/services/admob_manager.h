// AdmobManager: the rewarded video advert that buys ten shuffle chances. It owns the advert
// most recently requested, answers its notifications (which the advert service hands over on
// the main thread) and pays the reward.
//
//   tap with no chance left -> TapAdForShuffle -> Show
//   opening      time scale 0: the game stands still while the advert is on screen
//   failed       time scale 1, a new advert is requested, nothing is paid
//   closed       time scale 1, a new advert is requested; 0.05 s later Reward(): the cooldown
//                starts and the ten chances are saved, then shown 0.2 s apart
// The input is held from the showing to the last chance (the ADVERT hold, then PAYOUT).
// A game being recorded keeps each of these steps with its frame; a watched replay shows no
// advert and plays the recorded steps instead (progress/replay.cpp).
#pragma once

#include <memory>
#include <string>

#include "engine/routine.h"
#include "engine/scene.h"
#include "game/input_holds.h"
#include "platform/services.h"

namespace gb {

class AdmobManager : public Component {
 public:
  void Start() override;   // initialises the advert service and requests the first advert
  void Update() override;  // lets the advert service hand over its notifications

  void RequestRewardBasedVideo();
  void TapAdForShuffle();
  void HandleRewardedAdOpening();
  void HandleRewardedAdFailedToShow();
  void HandleRewardedAdClosed();
  void GoReward();
  Routine Reward();

  std::string rewardedAdUnitId;  // setting: the ad unit of the advertising network
  std::shared_ptr<RewardedAd> rewardedAd;
  // From Show until the advert closes or fails to show: the advert has the screen, and the
  // game's back key is not the game's (a back press would open a dialog under the advert).
  bool adOnScreen = false;
  HoldToken advertHold;
  static constexpr int kRewardChances = 10;

 private:
  AdService* ads() const;
  bool Watching() const;
};

}  // namespace gb
