// The lasting progress kept in the save store: the top score and the sound switch.
#include "game/game_manager.h"
#include "platform/save_store.h"

namespace gb {

void GameManager::LoadTopScore() {
  SaveStore* store = scene().store();
  if (!store) return;
  if (auto v = store->GetInt("topScore")) {
    topScore = *v;
  } else {
    topScore = 0;
    SaveTopScore();
  }
}

void GameManager::SaveTopScore() {
  if (SaveStore* store = scene().store()) store->SetInt("topScore", topScore);
}

// The badge keys; the number of badges is the number of slots on the badge screen.
void GameManager::SaveBadges() {
  SaveStore* store = scene().store();
  if (!store) return;
  if (!store->Has("badgeProgress")) badgeProgress.resize(badgeProgress.size() + badgeImageUI.size(), false);
  store->SetBoolList("badgeProgress", badgeProgress);
  if (!store->Has("chosenBadge")) chosenBadge = 0;
  store->SetInt("chosenBadge", chosenBadge);
  if (!store->Has("missionProgress")) missionProgress = 0;
  store->SetInt("missionProgress", missionProgress);
}

void GameManager::LoadBadges() {
  SaveStore* store = scene().store();
  if (!store) {
    badgeProgress.assign(badgeImageUI.size(), false);
    return;
  }
  if (auto v = store->GetBoolList("badgeProgress")) {
    badgeProgress = *v;
  } else {
    badgeProgress.resize(badgeProgress.size() + badgeImageUI.size(), false);
    store->SetBoolList("badgeProgress", badgeProgress);
  }
  if (auto v = store->GetInt("chosenBadge")) chosenBadge = *v;
  else store->SetInt("chosenBadge", chosenBadge = 0);
  if (auto v = store->GetInt("missionProgress")) missionProgress = *v;
  else store->SetInt("missionProgress", missionProgress = 0);
}

void GameManager::LoadSoundSwitch() {
  SaveStore* store = scene().store();
  if (store) {
    if (auto v = store->GetBool("isSoundOn")) isSoundOn = *v;
    else store->SetBool("isSoundOn", isSoundOn);
  }
  if (soundImage && soundImage->image()) soundImage->image()->sprite = isSoundOn ? soundOnSprite : soundOffSprite;
}

void GameManager::SaveSoundSwitch() {
  if (SaveStore* store = scene().store()) store->SetBool("isSoundOn", isSoundOn);
}

}  // namespace gb
