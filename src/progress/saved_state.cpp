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
