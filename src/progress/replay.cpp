// The replay of the best game: recording a game's inputs from its start, keeping the record of
// the game that set the top score (and of the day's best daily game) in the save, and playing
// it back in the real scene: "Watch" on the game-over screen slides the screen away as the
// replay button does and starts the recorded game from the same moment of the random source.
// The playback presses what the player pressed, on the same frames; the player's own taps
// only double the speed (and back), the back key or the close button leaves. Nothing of it
// touches the lasting progress: the watched game saves into a store in memory, its missions
// and badges move only there (from where the recorded game found them), nothing reaches the
// leaderboard or the achievements, and the lasting values are read back from the real store
// when it ends. "Watch" on the badge screen plays the top score's game over a game in progress,
// which is set aside as a pause saves it and rebuilt when the watch ends (below).
//
// Timing: every game starts in step 3 or 4 of a frame (a tap on the main screen in the
// controller's Update, the daily button, the replay button and Watch in a routine), so that a
// game and its playback see the same frames after the start: the frame of the start counts 0,
// a recorded tap fires in the Update of its frame, a gun or shuffle press is made there too.
#include "progress/replay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "board/bubble.h"
#include "game/game_manager.h"
#include "platform/log.h"
#include "platform/save_store.h"
#include "services/admob_manager.h"

namespace gb {

namespace {
constexpr int kHeader = 21;
constexpr int kHeaderV1 = 13;  // version 1: no badges, no award closes, no advert steps
constexpr float kStep = 1.0f / 60.0f;       // the length of a frame
constexpr size_t kMaxOddFrames = 3600;      // more frames of other lengths than this: the game is not kept
constexpr int kNoInputFrames = 60 * 60;  // a minute with no recorded input left and no end: not the same game

// The float's bits as an int and back (memcpy: the browser's library has no std::bit_cast).
int Bits(float f) {
  int i = 0;
  static_assert(sizeof i == sizeof f);
  std::memcpy(&i, &f, sizeof i);
  return i;
}
float FromBits(int i) {
  float f = 0;
  std::memcpy(&f, &i, sizeof f);
  return f;
}

void PutGaps(std::vector<int>& out, const std::vector<int>& frames) {
  int last = 0;
  for (int f : frames) {
    out.push_back(f - last);
    last = f;
  }
}

void SetText(SceneObject* label, const std::string& s) {
  if (label && label->text()) label->text()->text = s;
}
}  // namespace

std::vector<int> EncodeReplay(const ReplayRecord& r) {
  std::vector<int> out = {ReplayRecord::kVersion,
                          static_cast<int>(r.seed),
                          static_cast<int>(static_cast<std::uint32_t>(r.draws)),
                          static_cast<int>(static_cast<std::uint32_t>(r.draws >> 32)),
                          Bits(r.arrowZ),
                          Bits(r.arrowW),
                          r.loadedColour,
                          r.day,
                          r.finalScore,
                          static_cast<int>(r.taps.size()),
                          static_cast<int>(r.guns.size()),
                          static_cast<int>(r.shuffles.size()),
                          static_cast<int>(r.oddFrames.size()),
                          r.badgeCount,
                          static_cast<int>(static_cast<std::uint32_t>(r.badgesWon)),
                          static_cast<int>(static_cast<std::uint32_t>(r.badgesWon >> 32)),
                          r.missionProgress,
                          r.chosenBadge,
                          static_cast<int>(r.awardCloses.size()),
                          static_cast<int>(std::min(r.advertFrames.size(), r.advertSteps.size())),
                          static_cast<int>(std::min(r.dialogFrames.size(), r.dialogSteps.size()))};
  PutGaps(out, r.taps);
  PutGaps(out, r.guns);
  PutGaps(out, r.shuffles);
  PutGaps(out, r.awardCloses);
  int last = 0;
  for (size_t i = 0; i < r.oddFrames.size() && i < r.oddDeltas.size(); ++i) {
    out.push_back(r.oddFrames[i] - last);
    out.push_back(Bits(r.oddDeltas[i]));
    last = r.oddFrames[i];
  }
  last = 0;
  for (size_t i = 0; i < r.advertFrames.size() && i < r.advertSteps.size(); ++i) {
    out.push_back(r.advertFrames[i] - last);
    out.push_back(static_cast<int>(r.advertSteps[i]));
    last = r.advertFrames[i];
  }
  last = 0;
  for (size_t i = 0; i < r.dialogFrames.size() && i < r.dialogSteps.size(); ++i) {
    out.push_back(r.dialogFrames[i] - last);
    out.push_back(static_cast<int>(r.dialogSteps[i]));
    last = r.dialogFrames[i];
  }
  return out;
}

std::optional<ReplayRecord> DecodeReplay(const std::vector<int>& v, std::string* why) {
  auto fail = [why](const std::string& w) -> std::optional<ReplayRecord> {
    *why = w;
    return std::nullopt;
  };
  if (v.empty()) return fail("it is empty");
  const int version = v[0];
  if (version < ReplayRecord::kOldestVersion || version > ReplayRecord::kVersion)
    return fail("version " + std::to_string(version) + ", not " + std::to_string(ReplayRecord::kOldestVersion) + " to " +
                std::to_string(ReplayRecord::kVersion));
  const int header = version == 1 ? kHeaderV1 : kHeader;
  if (v.size() < static_cast<size_t>(header)) return fail("its header is cut short");
  ReplayRecord r;
  r.seed = static_cast<std::uint32_t>(v[1]);
  r.draws = static_cast<std::uint64_t>(static_cast<std::uint32_t>(v[2])) | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(v[3])) << 32);
  r.arrowZ = FromBits(v[4]);
  r.arrowW = FromBits(v[5]);
  if (!std::isfinite(r.arrowZ) || !std::isfinite(r.arrowW) || std::fabs(r.arrowZ * r.arrowZ + r.arrowW * r.arrowW - 1) > 0.01f)
    return fail("the arrow's turn is not a rotation");
  r.loadedColour = v[6];
  if (r.loadedColour < -1 || r.loadedColour > 5) return fail("the loaded colour " + std::to_string(v[6]) + " is not a colour");
  r.day = v[7];
  r.finalScore = v[8];
  if (r.day < 0 || r.finalScore < 0) return fail("a negative day or score");
  if (version >= 2) {
    r.badgeCount = v[13];
    r.badgesWon = static_cast<std::uint64_t>(static_cast<std::uint32_t>(v[14])) | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(v[15])) << 32);
    r.missionProgress = v[16];
    r.chosenBadge = v[17];
    if (r.badgeCount < 1 || r.badgeCount > ReplayRecord::kMaxBadges) return fail("a count of badges " + std::to_string(r.badgeCount) + " out of range");
    if (r.missionProgress < 0 || r.chosenBadge < 0 || r.chosenBadge > r.badgeCount) return fail("a mission's progress or a chosen badge out of range");
  }
  const bool v1 = version == 1;
  const int counts[4] = {v[9], v[10], v[11], v1 ? 0 : v[18]};
  const int odd = v[12];
  const int adverts = v1 ? 0 : v[19];
  const int dialogs = v1 ? 0 : v[20];
  long long total = header;
  for (int c : counts) {
    if (c < 0) return fail("a negative count of inputs");
    total += c;
  }
  if (odd < 0) return fail("a negative count of frames");
  if (adverts < 0 || dialogs < 0) return fail("a negative count of advert or dialog steps");
  total += 2LL * odd + 2LL * adverts + 2LL * dialogs;
  if (total != static_cast<long long>(v.size())) return fail("it holds " + std::to_string(v.size()) + " numbers, not " + std::to_string(total));
  size_t at = static_cast<size_t>(header);
  std::vector<int>* lists[4] = {&r.taps, &r.guns, &r.shuffles, &r.awardCloses};
  for (int k = 0; k < 4; ++k) {
    long long frame = 0;
    for (int i = 0; i < counts[k]; ++i) {
      const int gap = v[at++];
      if (gap < 0) return fail("its frames go backwards");
      frame += gap;
      if (frame > 0x7fffffff) return fail("a frame out of range");
      lists[k]->push_back(static_cast<int>(frame));
    }
  }
  long long frame = 0;
  for (int i = 0; i < odd; ++i) {
    const int gap = v[at++];
    const float dt = FromBits(v[at++]);
    if (gap < 0) return fail("its frames go backwards");
    if (!std::isfinite(dt) || dt < 0 || dt > 1) return fail("a frame's length is not a frame's");
    frame += gap;
    if (frame > 0x7fffffff) return fail("a frame out of range");
    r.oddFrames.push_back(static_cast<int>(frame));
    r.oddDeltas.push_back(dt);
  }
  // The advert's and the settings dialog's steps: (frames since the last one, step) pairs.
  // Returns what is wrong with them, or "" when they read.
  auto readSteps = [&](int count, int first, int last, const char* kind, std::vector<int>& frames, auto& steps) {
    using Step = typename std::decay_t<decltype(steps)>::value_type;
    long long when = 0;
    for (int i = 0; i < count; ++i) {
      const int gap = v[at++];
      const int step = v[at++];
      if (gap < 0) return std::string("its frames go backwards");
      if (step < first || step > last) return std::string(kind) + " step " + std::to_string(step) + " that is not one";
      when += gap;
      if (when > 0x7fffffff) return std::string("a frame out of range");
      frames.push_back(static_cast<int>(when));
      steps.push_back(static_cast<Step>(step));
    }
    return std::string();
  };
  if (const std::string w = readSteps(adverts, static_cast<int>(AdvertStep::SHOWN), static_cast<int>(AdvertStep::FAILED),
                                      "an advert", r.advertFrames, r.advertSteps);
      !w.empty()) {
    return fail(w);
  }
  if (const std::string w = readSteps(dialogs, static_cast<int>(DialogStep::OPENED),
                                      static_cast<int>(DialogStep::CLOSED_BY_BACK), "a dialog", r.dialogFrames, r.dialogSteps);
      !w.empty()) {
    return fail(w);
  }
  return r;
}

// ---- recording ----

void GameManager::BeginRecording(bool loadedBefore) {
  ReplayRun& r = replay;
  r.recording = ReplayRecord{};
  r.recording.seed = scene().random().seed();
  r.recording.draws = scene().random().draws();
  const Quat q = arrow ? arrow->localRotation() : Quat{1, 0, 0, 0};
  r.recording.arrowZ = q.z;
  r.recording.arrowW = q.w;
  r.recording.loadedColour = loadedBefore ? nowBubbleNum : -1;
  r.recording.day = daily.isDaily ? daily.day : 0;
  r.recording.badgeCount = BadgeCount();
  for (size_t i = 0; i < badgeProgress.size() && i < static_cast<size_t>(ReplayRecord::kMaxBadges); ++i)
    if (badgeProgress[i]) r.recording.badgesWon |= std::uint64_t{1} << i;
  r.recording.missionProgress = missionProgress;
  r.recording.chosenBadge = std::clamp(chosenBadge, 0, BadgeCount());
  r.startFrame = scene().frame();
  r.recordingOn = true;
}

void GameManager::RecordInput(std::vector<int>& list) {
  if (!replay.recordingOn || replay.watching || !playStatus) return;
  list.push_back(static_cast<int>(scene().frame() - replay.startFrame));
}

// The rewarded advert's steps come from its own update (the advert service's notifications),
// the shown step from the shuffle's press; each is kept with its frame.
void GameManager::RecordAdvert(AdvertStep step) {
  if (!replay.recordingOn || replay.watching || !playStatus) return;
  replay.recording.advertFrames.push_back(static_cast<int>(scene().frame() - replay.startFrame));
  replay.recording.advertSteps.push_back(step);
}

// The settings dialog over a game being recorded: opened (the game stands still) or closed.
void GameManager::RecordDialog(bool opened) {
  if (!replay.recordingOn || replay.watching || !playStatus) return;
  const bool back = replay.inUpdate;
  replay.recording.dialogFrames.push_back(static_cast<int>(scene().frame() - replay.startFrame));
  replay.recording.dialogSteps.push_back(opened ? (back ? DialogStep::OPENED_BY_BACK : DialogStep::OPENED)
                                                : (back ? DialogStep::CLOSED_BY_BACK : DialogStep::CLOSED));
}

// A watched game does what the recorded game's settings dialog did to it, where in the frame it
// did it, without the dialog: the opening stands the game still and draws the dialog's colour,
// the closing sets it going. A frame's scaled time is taken at its start and a standstill in
// the frame takes the rest of it away, so
//   opened by a button, in frame F's input:  F stands still  -> time scale 0 before F
//   closed by a button, in frame G's input:  G stands still  -> time scale 1 before G + 1
//   opened or closed by the back key, at the end of the controller's update of F: the same
//   there (the rest of F stands still either way).
void GameManager::PlayWatchedDialog(bool byBack, int frame) {
  ReplayRun& w = replay;
  if (!w.watching) return;
  const auto& frames = w.watched.dialogFrames;
  while (w.nextDialog < frames.size()) {
    const DialogStep step = w.watched.dialogSteps[w.nextDialog];
    const bool back = step == DialogStep::OPENED_BY_BACK || step == DialogStep::CLOSED_BY_BACK;
    const int due = frames[w.nextDialog] + (step == DialogStep::CLOSED ? 1 : 0);
    if (due > frame || (due == frame && back && !byBack)) return;  // its moment is still to come
    ++w.nextDialog;
    const bool opens = step == DialogStep::OPENED || step == DialogStep::OPENED_BY_BACK;
    if (due < frame || (opens && (!playStatus || gameOverStatus))) continue;  // the watched game went another way
    if (opens) {
      scene().random().Range(0, 6);  // the dialog's picture
      scene().SetTimeScale(0);
      w.dialogFrozen = true;
    } else if (w.dialogFrozen) {
      scene().SetTimeScale(1);
      w.dialogFrozen = false;
    }
  }
}

void GameManager::NoteFinalBoard() {
  replay.lastBoard.clear();
  for (const auto& row : board)
    for (const Tile& t : row) replay.lastBoard.push_back(t.bubble ? t.bubble->bubbleColor : -1);
}

// In the game-over save (one batch): the record of a game that set the top score, or the day's
// best. A watched game is never kept. A new best that was not recorded whole (a game rebuilt
// from the save after the game was closed, one of frames too uneven to keep) removes the
// replay of the older game, which would otherwise be shown as the best.
void GameManager::SaveReplay() {
  if (replay.watching) return;
  const bool recorded = replay.recordingOn;
  replay.recordingOn = false;
  SaveStore* store = scene().store();
  if (!store) return;
  const char* key = daily.isDaily ? (daily.newBest ? "replayDaily" : nullptr) : (isNewTop ? "replayTop" : nullptr);
  if (!key) return;
  if (!recorded) {
    store->Remove(key);
    return;
  }
  replay.recording.finalScore = nowScore;
  store->SetIntList(key, EncodeReplay(replay.recording));
}

std::optional<ReplayRecord> GameManager::ReadReplay(const std::string& key) {
  SaveStore* store = replay.realStore && replay.watching ? replay.realStore : scene().store();
  if (!store) return std::nullopt;
  const auto list = store->GetIntList(key);  // a row of another type is logged by the store
  if (!list) return std::nullopt;
  std::string why;
  auto r = DecodeReplay(*list, &why);
  if (!r && std::find(replay.damagedLogged.begin(), replay.damagedLogged.end(), key) == replay.damagedLogged.end()) {
    replay.damagedLogged.push_back(key);
    LogLine("save: '" + key + "' is not a replay this build can play (" + why + "); treated as absent");
  }
  return r;
}

std::string GameManager::ReplayKeyForScreen() const { return daily.isDaily ? "replayDaily" : "replayTop"; }

void GameManager::ShowWatchButton() {
  if (!replay.watchButtonOver) return;
  const auto r = ReadReplay(ReplayKeyForScreen());
  // The day's best is watched only on its day's game-over screen.
  replay.watchButtonOver->SetActive(r && (!daily.isDaily || r->day == daily.day));
}

// The length of the frame about to run (App::RunAppFrame). A game being recorded is played in
// frames of 1/60 s where the window's frame is near that; one far from it is kept with its
// length. A watched game steps what was recorded. Otherwise the window's own length.
float GameManager::ReplayFrameDelta(float dt) {
  ReplayRun& r = replay;
  if (r.watching) {
    const int frame = static_cast<int>(scene().frame() + 1 - r.watchStart);
    PlayWatchedDialog(false, frame);  // a button's dialog step comes with the frame's input
    const auto& frames = r.watched.oddFrames;
    while (r.nextOdd < frames.size() && frames[r.nextOdd] < frame) ++r.nextOdd;
    if (r.nextOdd < frames.size() && frames[r.nextOdd] == frame) return r.watched.oddDeltas[r.nextOdd];
    return kStep;
  }
  if (!r.recordingOn || !playStatus) return dt;
  if (std::fabs(dt - kStep) < kStep / 4) return kStep;
  if (r.recording.oddFrames.size() >= kMaxOddFrames) {
    r.recordingOn = false;  // a game at another pace throughout is not kept
    LogLine("replay: this game's frames are too far from 1/60 s to keep it as a replay");
    return dt;
  }
  r.recording.oddFrames.push_back(static_cast<int>(scene().frame() + 1 - r.startFrame));
  r.recording.oddDeltas.push_back(dt);
  return dt;
}

// ---- watching ----

void GameManager::WatchReplay() {
  if (!inputAllowed || playStatus || nowGameStatus != gameStatus::GAME_OVER || replay.watching) return;
  replay.watchKey = ReplayKeyForScreen();
  const auto r = ReadReplay(replay.watchKey);
  if (!r) return;
  PlayButtonSound();
  replayHold = TakeHold(Hold::REPLAY);  // released by Replay, before the watched game starts
  replay.pendingWatch = true;
  scene().StartRoutine(object(), Replay());  // the replay button's slide-out, then StartWatch
}

bool GameManager::StartWatch() {
  if (!replay.pendingWatch) return false;
  replay.pendingWatch = false;
  const auto r = ReadReplay(replay.watchKey);
  if (!r) return false;
  ReplayRun& w = replay;
  w.watched = *r;
  w.nextTap = w.nextGun = w.nextShuffle = w.nextOdd = w.nextAdvert = w.nextClose = w.nextDialog = 0;
  w.dialogFrozen = false;
  w.keptAdCooldown = isAdCooldown;
  w.keptAdStartTime = adStartTime;
  w.fast = false;
  w.result.clear();
  // The watched game saves where nothing lasts; it starts from the top score as it is and from
  // the badges and the mission as the recorded game found them, so that it wins what that game
  // won when it won it (a record without them: every badge counted as won, no mission moves).
  w.realStore = scene().store();
  w.memory = MakeMemorySaveStore();
  w.memory->SetInt("topScore", topScore);
  const size_t badges = static_cast<size_t>(BadgeCount());
  if (w.watched.badgeCount >= 0) {
    badgeProgress.assign(badges, false);
    for (size_t i = 0; i < badges && i < static_cast<size_t>(ReplayRecord::kMaxBadges); ++i)
      badgeProgress[i] = (w.watched.badgesWon >> i) & 1;
    missionProgress = w.watched.missionProgress;
    chosenBadge = w.watched.chosenBadge;
  } else {
    badgeProgress.assign(badges, true);
  }
  w.memory->SetBoolList("badgeProgress", badgeProgress);
  w.memory->SetInt("chosenBadge", chosenBadge);
  w.memory->SetInt("missionProgress", missionProgress);
  scene().SetStore(w.memory.get());
  w.watching = true;
  scene().random().Restore(w.watched.seed, w.watched.draws);
  if (w.watched.loadedColour >= 0) {
    LoadBubble(w.watched.loadedColour);
    StartNewGame();
  } else {
    StartNewGame();
    PrimeBubble();
  }
  if (w.overlay) w.overlay->SetActive(true);
  SetText(w.speedLabel, "REPLAY  x1");
  return true;
}

// At a game's start (BeginGameKind): a watched game takes the recorded arrow and day; another
// game is recorded.
void GameManager::BeginReplayOrRecording(bool loadedBefore) {
  replay.justWatched = false;
  if (replay.resultLabel) replay.resultLabel->SetActive(false);
  if (goingHome) {
    replay.recordingOn = false;
    return;
  }
  if (replay.watching) {
    if (arrow) arrow->SetLocalRotation(Quat{replay.watched.arrowW, 0, 0, replay.watched.arrowZ});
    replay.watchStart = scene().frame();
    return;
  }
  BeginRecording(loadedBefore);
}

// Every frame of a watch, from Update: the player's taps change the speed, the back key leaves,
// and the recorded inputs due in this frame are made. True when a recorded tap is due.
bool GameManager::WatchStep(const FrameInput& in) {
  ReplayRun& w = replay;
  if (in.pointerDown) {
    w.fast = !w.fast;
    SetText(w.speedLabel, w.fast ? "REPLAY  x2" : "REPLAY  x1");
  }
  if (in.backDown) {
    StopWatching();
    return false;
  }
  if (!playStatus) return false;
  const int frame = static_cast<int>(scene().frame() - w.watchStart);
  auto due = [frame](const std::vector<int>& list, size_t& next) {
    bool any = false;
    while (next < list.size() && list[next] <= frame) {
      any = any || list[next] == frame;
      ++next;
    }
    return any;
  };
  // The badge-won screen stands over the game until the recorded press closes it.
  w.driving = true;
  if (due(w.watched.awardCloses, w.nextClose) && nowGetBadge) CloseGetBadge();
  w.driving = false;
  if (gameOverStatus) return false;
  if (nowScore > w.watched.finalScore) {
    w.result = "different";
    GameOver();
    return false;
  }
  w.driving = true;
  if (due(w.watched.guns, w.nextGun)) TapGunButton();
  if (due(w.watched.shuffles, w.nextShuffle)) TapShuffleButton();
  w.driving = false;
  const bool tap = due(w.watched.taps, w.nextTap);
  int lastInput = 0;
  for (const auto* list : {&w.watched.taps, &w.watched.guns, &w.watched.shuffles, &w.watched.awardCloses})
    if (!list->empty()) lastInput = std::max(lastInput, list->back());
  if (frame > lastInput + kNoInputFrames) {
    w.result = "different";
    GameOver();
    return false;
  }
  return tap;
}

// A watched game shows no advert and asks the advert service for nothing. The advert's own
// update, which comes before the controller's in a frame, plays the recorded steps on their
// frames through the handlers of the real notifications. A recorded game's press reached the
// advert in the first step of its frame, and the advert opened in this update, before the
// arrow turned; so the shown step takes the advert's hold here (for the press the playback
// makes later in this frame, which the hold then refuses, as it would a second press), and the
// opening stands the game still before the arrow turns, as it did. The game then stands still
// until the closing and is paid the same chances, or nothing on a failure. A shown step the
// watched game cannot take (it went another way: no press there, chances left) plays none of
// its steps, and the replay ends as one that no longer plays back.
//
//   recorded frame F:  1 press, shown   3 advert: opened   3 controller: no turn
//   watched frame F:                    3 advert: shown, opened   3 controller: no turn, press refused
void GameManager::PlayWatchedAdvert() {
  ReplayRun& w = replay;
  if (!w.watching || !admobManager) return;
  const int frame = static_cast<int>(scene().frame() - w.watchStart);
  const auto& frames = w.watched.advertFrames;
  while (w.nextAdvert < frames.size() && frames[w.nextAdvert] <= frame) {
    const bool now = frames[w.nextAdvert] == frame;
    const AdvertStep step = w.watched.advertSteps[w.nextAdvert++];
    if (step == AdvertStep::SHOWN) {
      const auto& presses = w.watched.shuffles;
      const bool pressed = std::binary_search(presses.begin(), presses.end(), frame);
      if (now && pressed && playStatus && !gameOverStatus && shuffleChance == 0 && inputAllowed && !admobManager->adOnScreen) {
        admobManager->adOnScreen = true;
        admobManager->advertHold = TakeHold(Hold::ADVERT);
      }
      continue;
    }
    if (!admobManager->adOnScreen) continue;
    if (step == AdvertStep::OPENED) admobManager->HandleRewardedAdOpening();
    if (step == AdvertStep::CLOSED) admobManager->HandleRewardedAdClosed();
    if (step == AdvertStep::FAILED) admobManager->HandleRewardedAdFailedToShow();
  }
}

// The back key or the overlay's close button: the watched game ends where it stands.
void GameManager::StopWatching() {
  if (!replay.watching) return;
  if (replay.result.empty()) replay.result = "stopped";
  if (admobManager && admobManager->adOnScreen) {
    // Left while the recorded advert stood the game still: the game ends in motion.
    admobManager->adOnScreen = false;
    ReleaseHold(admobManager->advertHold);
    scene().SetTimeScale(1);
  }
  if (replay.dialogFrozen) {
    // Or while the recorded settings dialog did.
    replay.dialogFrozen = false;
    scene().SetTimeScale(1);
  }
  // A game under its badge-won screen ends too (the award stays up over the game-over screen);
  // one whose game over is already under way has saved and only gives the store back.
  if (playStatus) {
    GameOver();
  } else {
    EndWatch();
  }
}

// ---- watching from the badge screen ----
//
// The badge screen stands over a game in progress. Its Watch sets that game aside exactly as
// going to the background saves it (into the real store, so that a game closed during the
// watch comes back at its next start like any paused game), clears the board as the way home
// does and plays the watch. When the watch ends (its end, its close button, the back key) the
// game is rebuilt from the store by the start-up restore path, the random source is put back
// where it stood, and the badge screen opens again. A game set aside can no longer be replayed
// whole, so its own recording is dropped, as a restored game's is. Only a game at rest is set
// aside: a shot in flight, a pop, a fall, a growth or a weapon under way would not survive the
// save, so a press over one (a shot fired just before the badge screen opened) closes the input
// and waits for the board to come to rest, for up to 200 frames.
//
//   frame F    1 input: the press, the replay hold taken
//   frame F+1  4 routines: (once the game is at rest) the game saved and cleared, the watched
//              game starts (its frame 0)
//   ...        the watched game ends: its save into memory, the real store back
//   next frame 4 routines (once no award flashes): the watched game's leftovers cleared, the game
//              rebuilt, the badge screen shown; then the restore's second with the input closed

namespace {
// The longest a press waits for the game under it to come to rest (a shot's pops and falls take
// up to about three seconds); a game still moving then is not set aside, and the input opens.
constexpr int kSettleFrames = 200;
}  // namespace

// No hold but the replay's own, nothing in flight, popping, falling or being laid (the bubbles'
// own flags: the controller's lists of the last match are left over from it).
bool GameManager::GameAtRest() const {
  if (!playStatus || isAddBubbles || chancesOwed > 0) return false;
  for (const InputHolds::Entry& e : holds.entries())
    if (e.hold != Hold::REPLAY) return false;
  for (SceneObject* o : scene().FindActiveWithTag("Bubble")) {
    if (o == nowBubble) continue;
    const Bubble* b = o->GetComponent<Bubble>();
    if (b && (!b->isFixed || b->isAnimating || b->isPopping || !o->IsContactEnabled())) return false;
  }
  return true;
}

void GameManager::WatchReplayFromBadges() {
  if (!inputAllowed || !playStatus || nowGameStatus != gameStatus::BADGES || replay.watching || replay.pendingWatch ||
      replay.setAside || goingHome || nowGetBadge)
    return;
  replay.watchKey = "replayTop";
  if (!ReadReplay(replay.watchKey)) return;
  PlayButtonSound();
  replayHold = TakeHold(Hold::REPLAY);  // released before the watched game starts
  replay.pendingWatch = true;
  scene().StartRoutine(object(), SetAsideForWatch());
}

Routine GameManager::SetAsideForWatch() {
  co_await NextFrame();  // a game starts in the routines' step, as the recorded one did
  for (int waited = 0; waited < kSettleFrames && !GameAtRest() && playStatus && nowGameStatus == gameStatus::BADGES; ++waited)
    co_await NextFrame();
  ReleaseHold(replayHold);
  if (!replay.pendingWatch || !GameAtRest() || nowGameStatus != gameStatus::BADGES) {
    replay.pendingWatch = false;  // the game ended, or never came to rest: no watch
    co_return;
  }
  SaveStatus();  // as a pause saves it
  replay.setAside = true;
  replay.recordingOn = false;
  replay.keptSeed = scene().random().seed();
  replay.keptDraws = scene().random().draws();
  CloseBadges();
  playStatus = false;
  EndGameRoutines();
  DisappearGauge();
  for (SceneObject* o : scene().FindActiveWithTag("Bubble"))
    if (Bubble* b = o->GetComponent<Bubble>()) b->ClearBubbleQuitGame();
  nowBubble = nullptr;
  LoadTopScore();  // the watched game starts from the kept top score, not one the set-aside game raised
  if (!StartWatch()) {
    // The replay could not be read after all: the game comes back at once.
    scene().StartRoutine(object(), BackToBadges());
  }
}

Routine GameManager::BackToBadges() {
  co_await NextFrame();
  // A badge the watched game won flashes to its end (it wins nothing now), then gives way.
  while (holds.Holds(Hold::AWARD)) co_await NextFrame();
  if (nowGetBadge) {
    if (getBadgeUI) getBadgeUI->SetActive(false);
    scene().StopRoutine(getBadgeHalo1Routine);
    scene().StopRoutine(getBadgeHalo2Routine);
    nowGetBadge = false;
  }
  // The watched game's leftovers go, as on the way home.
  EndGameRoutines();
  DisappearGauge();
  for (SceneObject* o : scene().FindActiveWithTag("Bubble")) {
    scene().scheduler().StopOwner(o->id());
    scene().tweens().KillTarget(o->id());
    if (Bubble* b = o->GetComponent<Bubble>()) b->ClearBubbleQuitGame();
  }
  nowBubble = nullptr;
  if (replay.resultLabel) replay.resultLabel->SetActive(false);
  if (gameOverUI) gameOverUI->SetActive(false);
  ReleaseHold(gameOverHold);
  scene().SetTimeScale(1);
  scene().SetGrayscale(0);
  // A fresh game state with no opening, then the game from the store as at start-up.
  goingHome = true;
  StartNewGame();
  goingHome = false;
  replay.setAside = false;
  replay.justWatched = false;
  scene().random().Restore(replay.keptSeed, replay.keptDraws);
  LoadStatus();
  if (!playStatus || !savedGame) {
    // The store no longer holds the game (it could not be read back: logged by LoadStatus).
    playStatus = true;
    scene().StartRoutine(object(), GoHome());
    co_return;
  }
  LoadSavedGame();
  ShowBadges();
}

// From GameOver, after its save (into the store in memory): the real store back, the lasting
// values read again from it, and the outcome said on the game-over screen (or, for a watch
// from the badge screen, the game that was set aside rebuilt).
void GameManager::EndWatch() {
  ReplayRun& w = replay;
  if (!w.watching) return;
  if (w.result.empty()) w.result = nowScore == w.watched.finalScore ? "same" : "different";
  scene().SetStore(w.realStore);
  w.memory.reset();
  w.realStore = nullptr;
  w.watching = false;
  w.fast = false;
  w.justWatched = true;
  SaveStore* store = scene().store();
  LoadTopScore();
  if (store && store->Has("badgeProgress")) LoadBadges();
  if (store) {
    if (const auto v = store->GetInt("totalPoppedBubbles"); v && *v >= 0) totalPoppedBubbles = *v;
  }
  isAdCooldown = w.keptAdCooldown;  // a reward paid in the watched game started no cooldown
  adStartTime = w.keptAdStartTime;
  chancesOwed = 0;
  isNewTop = false;
  daily.isDaily = false;
  daily.newBest = false;
  if (w.overlay) w.overlay->SetActive(false);
  if (w.resultLabel) {
    w.resultLabel->SetActive(true);
    SetText(w.resultLabel, w.result == "same"      ? "The replay ended on the same score"
                           : w.result == "stopped" ? "Replay stopped"
                                                   : "This replay no longer plays back to the same score");
  }
  if (w.result == "different") LogLine("replay: '" + w.watchKey + "' no longer plays back to the same score; stopped");
  if (w.setAside) scene().StartRoutine(object(), BackToBadges());
}

}  // namespace gb
