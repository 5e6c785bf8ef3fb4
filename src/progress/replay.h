// The replay of a game: what it takes to play a game again in the real scene, and nothing else.
// A game is named by the moment of the random source it started from (the seed and the draws
// since), the arrow's turn and the bubble loaded at its start; then come the frames, counted
// from the game's start, of each tap that fired, each press of the gun button and of the
// shuffle button. A game is played in frames of 1/60 s; where a window's frame was far from
// that (a display of another rate, a frame the machine dropped), that frame and its length are
// kept too, so that the playback steps the same times. The badges won and the mission's
// progress at the start are kept, so that a badge the game won is won again at the same moment
// (into the watch's store in memory), with the close of its award screen among the inputs. A
// shuffle pressed with no chance left
// may have shown the rewarded advert: each step the advert took (shown, opened, closed, failed)
// is kept with its frame, so that the playback pays the same chances at the same moments
// without showing an advert. Its final score is kept to check the playback: a replay that no
// longer ends on the same score (recorded by another build of the game) says so and stops.
//
// The game that set the top score is kept as "replayTop", the day's best daily game as
// "replayDaily"; both are int_list keys in the compact form of EncodeReplay (docs/save-format.md).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/save_store.h"

namespace gb {

class SceneObject;

// The settings dialog opened over the game (the game stands still and the dialog draws its
// picture's colour) or closed, from a button (in the frame's input, before anything moves) or
// from the back key (at the end of the controller's update).
enum class DialogStep { OPENED = 1, CLOSED = 2, OPENED_BY_BACK = 3, CLOSED_BY_BACK = 4 };

// The steps of a rewarded advert offered by a shuffle with no chance left, as the advert's
// notifications came: shown (the press reached it), then opened and closed, or failed.
enum class AdvertStep { SHOWN = 1, OPENED = 2, CLOSED = 3, FAILED = 4 };

struct ReplayRecord {
  static constexpr int kVersion = 2;  // 2 added the badges, the award closes and the advert's steps
  static constexpr int kMaxBadges = 64;
  static constexpr int kOldestVersion = 1;
  std::uint32_t seed = 0;   // the random source's seed ...
  std::uint64_t draws = 0;  // ... and its draws since, when the game started
  float arrowZ = 0;         // the arrow's rotation then (a turn about z: the quaternion's z and w)
  float arrowW = 1;
  int loadedColour = -1;  // the bubble loaded before the game started (from the main screen); -1 drawn after its opening
  int day = 0;            // a daily game's day, YYYYMMDD; 0 for another game
  int finalScore = 0;
  // At the start: how many badges there are (-1: not kept, version 1: every badge counts as won
  // in the watch), which were won (bit i of the mask for badge i), the mission's progress and
  // the badge shown.
  int badgeCount = -1;
  std::uint64_t badgesWon = 0;
  int missionProgress = 0;
  int chosenBadge = 0;
  std::vector<int> taps, guns, shuffles;  // frames since the start, in order
  std::vector<int> awardCloses;           // frames of the presses that close the badge-won screen, in order
  std::vector<int> oddFrames;             // frames not of the usual length, in order ...
  std::vector<float> oddDeltas;           // ... and their lengths in seconds
  std::vector<int> advertFrames;          // the frames of the advert's steps, in order ...
  std::vector<AdvertStep> advertSteps;    // ... and the steps
  std::vector<int> dialogFrames;          // the frames of the settings dialog's steps, in order ...
  std::vector<DialogStep> dialogSteps;    // ... and the steps
};

// [version, seed, draws low, draws high, arrow z bits, arrow w bits, loaded colour, day, final
//  score, taps, guns, shuffles, odd frames, (version 2:) badge count, badges won low and high
//  32 bits, mission progress, chosen badge, award closes, advert steps, dialog steps; then the lists of taps,
//  guns, shuffles (and award closes), each as gaps from the one before, then the odd frames as
//  pairs of a gap and the bits of the frame's length, then the advert's steps as pairs of a
//  gap and the step, then the dialog's steps the same way]. Version 1 ends its header at the odd frames and has no award closes and
//  no advert steps.
std::vector<int> EncodeReplay(const ReplayRecord& r);
// The record, or nullopt with *why (a short clause) for a list that is not one this build reads.
std::optional<ReplayRecord> DecodeReplay(const std::vector<int>& v, std::string* why);

// The controller's part: the game being recorded, and a replay being watched.
struct ReplayRun {
  ReplayRecord recording;  // the game in progress
  std::uint64_t startFrame = 0;
  bool recordingOn = false;
  // Watching: the store the game really saves to is put aside for a store in memory, which the
  // watched game may write as it likes; the lasting values are read back from the real one.
  bool watching = false;
  bool pendingWatch = false;  // the replay button's slide-out is running towards a watch
  bool fast = false;          // a tap doubles the speed, another brings it back
  bool driving = false;       // the playback itself presses the gun or shuffle button
  bool justWatched = false;   // the game-over screen that follows a watch: no mission counts
  // Watching from the badge screen: the game in progress was saved to the real store as a pause
  // saves it and cleared away; it is rebuilt from there when the watch ends, with the random
  // source where it stood. Until then nothing writes the real store's game keys.
  bool setAside = false;
  std::uint32_t keptSeed = 0;
  std::uint64_t keptDraws = 0;
  std::string watchKey;       // the key the watched replay came from
  ReplayRecord watched;
  std::uint64_t watchStart = 0;
  size_t nextTap = 0, nextGun = 0, nextShuffle = 0, nextOdd = 0, nextAdvert = 0, nextClose = 0, nextDialog = 0;
  bool dialogFrozen = false;  // a watched game stands still where the recorded one's settings dialog was up
  bool inUpdate = false;  // the controller's update is running (a dialog step there is the back key's)
  // The advert cooldown as it stood before the watch: a watched reward starts one of its own,
  // which ends with the watch.
  bool keptAdCooldown = false;
  DateTime keptAdStartTime;
  std::unique_ptr<SaveStore> memory;
  SaveStore* realStore = nullptr;
  std::string result;  // how the last watch ended: "same", "different", "stopped"
  std::vector<int> lastBoard;  // the colours of the tiles (-1 empty) when the last game or watch ended
  std::vector<std::string> damagedLogged;  // keys already reported unreadable this run (one line each)
  // The screen pieces (scene/daily_scene.cpp).
  SceneObject* watchButtonOver = nullptr;
  SceneObject* watchButtonBadges = nullptr;
  SceneObject* overlay = nullptr;       // over the watched game: takes every tap, says the speed
  SceneObject* speedLabel = nullptr;
  SceneObject* resultLabel = nullptr;   // on the game-over screen after a watch
};

}  // namespace gb
