/*
 * Passes sign-in, screen and report requests on to the scene's game services. games() looks them
 * up afresh on each call, and where it yields null the request is dropped. The three screen
 * methods skip that check because ReadyToShow returns true only after finding the service.
 */
#include "services/google_play_manager.h"

#include "game/game_manager.h"
#include "services/gpgs_ids.h"

namespace gb {

GameServices* GooglePlayManager::games() const {
  Services* s = scene().services();
  return s ? s->games.get() : nullptr;
}

void GooglePlayManager::Start() {
  if (GameServices* g = games()) {
    g->Initialize(/*savedGames=*/true);
    g->SetDebugLog(true);
    g->Activate();
  }
  SignIn();
}

void GooglePlayManager::Update() {
  if (GameServices* g = games()) g->Poll();
}

void GooglePlayManager::SignIn() {
  if (GameServices* g = games()) g->Authenticate([](bool) {});
}

void GooglePlayManager::SignOut() {
  if (GameServices* g = games()) g->SignOut();
}

// The sound comes before the service lookup, so a permitted tap is heard even when no screen
// opens. The sign-in started here does not open the screen later: the player has to tap again.
bool GooglePlayManager::ReadyToShow() {
  GameManager* gm = GameManager::Instance();
  if (!gm || !gm->inputAllowed) return false;
  gm->PlayButtonSound();
  GameServices* g = games();
  if (!g) return false;
  if (g->IsAuthenticated()) return true;
  SignIn();
  return false;
}

void GooglePlayManager::ShowLeaderboardUI() {
  if (ReadyToShow()) games()->ShowLeaderboards();
}

void GooglePlayManager::ShowTopScoreLeaderboardUI() {
  if (ReadyToShow()) games()->ShowLeaderboard(GPGSIds::leaderboard_top_score);
}

void GooglePlayManager::ShowAchievementUI() {
  if (ReadyToShow()) games()->ShowAchievements();
}

void GooglePlayManager::ReportScore(int score) {
  if (GameServices* g = games()) g->ReportScore(static_cast<long long>(score), GPGSIds::leaderboard_top_score, [](bool) {});
}

void GooglePlayManager::ReportAchievement(int badgeNumber) {
  const std::string* id = GPGSIds::AchievementOfBadge(badgeNumber);
  if (!id) return;
  if (GameServices* g = games()) g->ReportProgress(*id, 100.0);
}

}  // namespace gb
