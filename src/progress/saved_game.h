// The snapshot of a game in progress as it is read back from the save store, checked
// whole before anything of it is used. A snapshot that breaks what every SaveStatus
// guarantees (the keys read without a presence test are there, the two bubble lists agree,
// colours, counts and levels are in range) is refused with the reason, so that the game can
// drop it with one log line and start on the main screen, keeping the lasting progress.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/save_store.h"
#include "platform/types.h"

namespace gb {

struct SavedGame {
  // Keys with a presence test: absent means the field keeps its value.
  std::optional<bool> startingAddBubble;
  std::optional<int> startingAddBubbleNum;
  std::optional<int> nowScore;
  std::optional<int> shuffleChance;
  std::optional<int> life;
  std::optional<bool> bulletChance;
  std::optional<int> gunLevel;
  // Keys every SaveStatus of a game writes.
  int hits = 0;
  std::vector<int> gunExp;
  bool isGun = false;
  bool isLaser = false;
  bool isEnergy = false;
  bool isNuclear = false;
  bool isWeapon = false;
  bool isAddBubbles = false;
  Quat arrowRotation{1, 0, 0, 0};
  std::vector<Vec3> savedBubblePos;
  std::vector<int> savedBubbleColor;
  int nowBubbleNum = 0;
};

// What a snapshot must fit.
struct SavedGameLimits {
  int tiles = 0;         // tiles on the board: no more bubbles than this
  int colours = 6;       // bubble colours of the pool: 0 .. colours - 1
  int maxLife = 5;       // lives between shots: 1 .. maxLife
  int gunLevels = 0;     // length of the gun's experience table; gunLevel 0 .. gunLevels
  int openingGrowths = 4;  // growths of the opening chain: startingAddBubbleNum 0 .. this
};

// Reads the snapshot; nullopt with *why (one short clause naming the key) when it cannot be
// restored. Presence-tested values that are there but unreadable read as absent and are
// listed in *notes (one line each) for the caller to log.
std::optional<SavedGame> ReadSavedGame(SaveStore& store, const SavedGameLimits& limits, std::string* why,
                                       std::vector<std::string>* notes);

}  // namespace gb
