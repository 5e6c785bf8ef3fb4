// GooglePlayManager: the game services. It starts the service and signs the player in when it
// starts, reports every final score and every won badge without waiting for an answer, and
// serves three buttons that open the service's leaderboard and achievement screens (a tap
// while not signed in starts a sign-in instead). Nothing in the game depends on the answers.
#pragma once

#include "engine/scene.h"
#include "platform/services.h"

namespace gb {

class GooglePlayManager : public Component {
 public:
  void Start() override;   // configuration with saved games, initialise, debug log, activate, SignIn
  void Update() override;  // lets the service hand over its answers

  void SignIn();
  void SignOut();
  void ShowLeaderboardUI();
  void ShowTopScoreLeaderboardUI();
  void ShowAchievementUI();
  void ReportScore(int score);
  void ReportAchievement(int badgeNumber);

 private:
  GameServices* games() const;
  // The three screen buttons: gate, sound, and a sign-in when not signed in.
  bool ReadyToShow();
};

}  // namespace gb
