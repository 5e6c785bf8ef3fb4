// The saved state: the lasting progress (top score, badges, mission progress, the sound
// switch, the advert cooldown) and, while a game runs, the snapshot of that game. Reading
// the snapshot back and rebuilding the game is in restore.cpp.
//
// Every SaveStatus is one batch of the store, so a process killed in the middle of a save
// leaves the previous save whole: "playStatus" true never stands beside game keys of
// another save. The lasting values read here are exact or absent: a value of another type,
// a negative count or score, or a number out of range counts as absent and gets the same
// fallback as a key that was never written.
#include "board/bubble.h"
#include "game/game_manager.h"
#include "platform/services.h"
#include "platform/save_store.h"
#include "progress/saved_game.h"

namespace gb {

namespace {

// Opens a batch unless one is open, and commits it when it goes out of scope.
class SaveBatch {
 public:
  explicit SaveBatch(SaveStore* store) : store_(store), owner_(store && !store->InBatch()) {
    if (owner_) store_->BeginBatch();
  }
  ~SaveBatch() {
    if (owner_) store_->CommitBatch();  // a failure is logged by the store
  }
  SaveBatch(const SaveBatch&) = delete;
  SaveBatch& operator=(const SaveBatch&) = delete;

 private:
  SaveStore* store_;
  bool owner_;
};

// A count or score: an int of 0 or more, else absent (logged).
std::optional<int> ReadCount(const SaveStore& store, const std::string& key) {
  const auto v = store.GetInt(key);
  if (v && *v < 0) {
    store.ReadProblem("save: '" + key + "' holds " + std::to_string(*v) + ", below 0; treated as absent");
    return std::nullopt;
  }
  return v;
}

}  // namespace

// In this order: "playStatus" first, the badge keys, the other lasting keys, then (during a
// game) the game keys, the arrow and the bubbles resting on the board.
void GameManager::SaveStatus() {
  SaveStore* store = scene().store();
  if (!store) return;
  // A game set aside for a watch from the badge screen stays in the store as it was saved
  // until it is rebuilt (a watch saves into its store in memory).
  if (replay.setAside && !replay.watching) return;
  SaveBatch batch(store);
  store->SetBool("playStatus", playStatus);
  SaveBadges();
  store->SetInt("totalPoppedBubbles", totalPoppedBubbles);
  store->SetBool("isSoundOn", isSoundOn);
  store->SetBool("isVibrationOn", isVibrationOn);
  store->SetBool("isReducedFlashing", isReducedFlashing);
  store->SetBool("isAdCooldown", isAdCooldown);
  if (!playStatus) return;

  store->SetInt("nowScore", nowScore);
  store->SetInt("shuffleChance", shuffleChance + chancesOwed);  // a payout under way counts whole
  store->SetBool("bulletChance", bulletChance);
  store->SetInt("life", life);
  store->SetIntArray("gunExp", gunExp);
  store->SetInt("gunLevel", gunLevel);
  store->SetInt("hits", hits);
  store->SetBool("isGun", isGun);
  store->SetBool("isLaser", isLaser);
  store->SetBool("isEnergy", isEnergy);
  store->SetBool("isNuclear", isNuclear);
  store->SetBool("isWeapon", isWeapon);
  store->SetBool("isAddBubbles", isAddBubbles);
  store->SetBool("startingAddBubble", startingAddBubble);
  store->SetInt("startingAddBubbleNum", startingAddBubbleNum);

  if (arrow) arrowRotation = arrow->localRotation();
  store->SetQuat("arrowRotation", arrowRotation);

  // Only bubbles resting on the board: not one loaded, in flight, falling, popping or being
  // laid by the edge routine.
  savedBubblePos.clear();
  savedBubbleColor.clear();
  for (SceneObject* o : scene().FindActiveWithTag("Bubble")) {
    const Bubble* b = o->GetComponent<Bubble>();
    if (!b || !o->IsContactEnabled() || !b->isFixed || b->isAnimating) continue;
    // Where it rests: a bubble caught sliding by a push is saved on the tile it slides to.
    const bool onTile = b->tile && b->tile->bubble == b;
    savedBubblePos.push_back(onTile ? b->tile->pos : o->WorldPosition());
    savedBubbleColor.push_back(b->bubbleColor);
  }
  store->SetVec3List("savedBubblePos", savedBubblePos);
  store->SetIntList("savedBubbleColor", savedBubbleColor);
  store->SetInt("nowBubbleNum", nowBubbleNum);
  SaveDailyGame();
}

void GameManager::SaveBadges() {
  SaveStore* store = scene().store();
  if (!store) return;
  SaveBatch batch(store);
  if (!store->Has("badgeProgress")) badgeProgress.assign(static_cast<size_t>(BadgeCount()), false);
  store->SetBoolList("badgeProgress", badgeProgress);
  if (!store->Has("chosenBadge")) chosenBadge = 0;
  store->SetInt("chosenBadge", chosenBadge);
  if (!store->Has("missionProgress")) missionProgress = 0;
  store->SetInt("missionProgress", missionProgress);
}

// The advert's payout begins: the reward time, the cooldown and the chances it pays (counted
// whole while they arrive) in one save.
void GameManager::SaveAdReward() {
  SaveStore* store = scene().store();
  if (!store) return;
  SaveBatch batch(store);
  store->SetDateTime("adStartTime", adStartTime);
  SaveStatus();
}

void GameManager::SaveTopScore() {
  if (SaveStore* store = scene().store()) store->SetInt("topScore", topScore);
}

void GameManager::SaveGameOver() {
  SaveBatch batch(scene().store());
  CountScoreMissions();
  SaveStatus();
  if (!SaveDailyGameOver()) SaveTopScore();
  SaveReplay();
}

// At creation. A game saved in progress is read and checked here, so that a snapshot that
// cannot be rebuilt is dropped before the first frame decides between the main screen and
// the game.
void GameManager::LoadStatus() {
  SaveStore* store = scene().store();
  if (!store) return;
  if (const auto v = ReadCount(*store, "totalPoppedBubbles")) totalPoppedBubbles = *v;
  // The vibration and flash switches; until the player chooses, the flashes follow the
  // machine's wish for less motion.
  if (const auto v = store->GetBool("isVibrationOn")) isVibrationOn = *v;
  if (const auto v = store->GetBool("isReducedFlashing")) {
    isReducedFlashing = *v;
  } else if (Services* s = scene().services()) {
    isReducedFlashing = s->prefersReducedMotion;
  }
  const auto status = store->GetBool("playStatus");
  if (!status) {
    playStatus = false;
    // A store that lost only "playStatus" keeps the other lasting values: read those that
    // SaveStatus writes before it writes them.
    if (store->Has("badgeProgress") || store->Has("chosenBadge") || store->Has("missionProgress")) LoadBadges();
    if (const auto v = store->GetBool("isSoundOn")) isSoundOn = *v;
    SaveStatus();
    return;
  }
  playStatus = *status;
  savedGame.reset();
  if (!playStatus) return;

  SavedGameLimits limits;
  for (const auto& row : board) limits.tiles += static_cast<int>(row.size());
  limits.colours = static_cast<int>(bubbleSprites.size());
  limits.gunLevels = static_cast<int>(gunMaxExp.size());
  std::string why;
  std::vector<std::string> notes;
  auto game = ReadSavedGame(*store, limits, &why, &notes);
  if (!game) {
    LogLine("save: the game in progress cannot be restored (" + why +
            "); it is dropped and the game starts on the main screen");
    playStatus = false;
    store->SetBool("playStatus", false);
    return;
  }
  for (const std::string& n : notes) LogLine(n);
  savedGame = std::make_shared<const SavedGame>(std::move(*game));
}

void GameManager::LoadTopScore() {
  SaveStore* store = scene().store();
  if (!store) return;
  if (const auto v = ReadCount(*store, "topScore")) {
    topScore = *v;
  } else {
    topScore = 0;
    SaveTopScore();
  }
}

// A list of another length than the number of badges keeps what it has for the badges
// that exist; missing badges are not won. A chosen badge below 0 counts as absent.
void GameManager::LoadBadges() {
  SaveStore* store = scene().store();
  if (!store) return;
  const size_t count = static_cast<size_t>(BadgeCount());
  if (auto v = store->GetBoolList("badgeProgress")) {
    if (v->size() != count) {
      LogLine("save: 'badgeProgress' holds " + std::to_string(v->size()) + " badges, not " +
              std::to_string(count) + "; kept the first ones");
      v->resize(count, false);
      badgeProgress = *v;
      store->SetBoolList("badgeProgress", badgeProgress);
    } else {
      badgeProgress = *v;
    }
  } else {
    badgeProgress.assign(count, false);
    store->SetBoolList("badgeProgress", badgeProgress);
  }
  // The number of badges or more is the player's choice of showing no badge.
  const auto chosen = ReadCount(*store, "chosenBadge");
  if (chosen) {
    chosenBadge = *chosen;
  } else {
    chosenBadge = 0;
    store->SetInt("chosenBadge", 0);
  }
  if (const auto v = ReadCount(*store, "missionProgress")) {
    missionProgress = *v;
  } else {
    missionProgress = 0;
    store->SetInt("missionProgress", 0);
  }
}

}  // namespace gb
