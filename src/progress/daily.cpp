// The daily board: the seed made from the day, the day's best and the run of days played in a
// row kept in the save, and the controller's part of a daily game (its start from the main
// screen's button, its day kept with the snapshot, its end writing the day's best in place of
// the top score). The screen pieces are built in scene/daily_scene.cpp.
#include "progress/daily.h"

#include <algorithm>
#include <cstdio>

#include "board/bubble.h"
#include "game/game_manager.h"
#include "platform/log.h"
#include "platform/save_store.h"
#include "platform/services.h"

namespace gb {

namespace daily {

namespace {
// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
int DaysFromCivil(int y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
int CivilFromDays(int z) {
  z += 719468;
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = z - era * 146097;
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int d = doy - (153 * mp + 2) / 5 + 1;
  const int m = mp + (mp < 10 ? 3 : -9);
  const int y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return y * 10000 + m * 100 + d;
}
int Serial(int day) { return DaysFromCivil(day / 10000, day / 100 % 100, day % 100); }
}  // namespace

int DayOf(const DateTime& t) { return t.year * 10000 + t.month * 100 + t.day; }

bool IsValidDay(int day) {
  if (day <= 0) return false;
  return IsValidDateTime(DateTime{day / 10000, day / 100 % 100, day % 100, 0, 0, 0});
}

std::string DayText(int day) {
  if (!IsValidDay(day)) return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", day / 10000, day / 100 % 100, day % 100);
  return buf;
}

int AddDays(int day, int n) { return CivilFromDays(Serial(day) + n); }

int DaysBetween(int from, int to) { return Serial(to) - Serial(from); }

std::uint32_t DailySeed(int day) {
  const std::string text = "gyrobolt-daily-" + DayText(day);
  std::uint32_t h = 2166136261u;
  for (const unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

std::string BestKey(int day) { return "dailyBest-" + DayText(day); }

std::string ShareText(int day, int score) { return "Gyrobolt daily " + DayText(day) + ": " + std::to_string(score) + " points"; }

}  // namespace daily

namespace {
int Today(Scene& scene) {
  const Services* s = scene.services();
  return daily::DayOf(s && s->clock ? s->clock->Now() : SystemLocalNow());
}
void SetText(SceneObject* label, const std::string& s) {
  if (label && label->text()) label->text()->text = s;
}
}  // namespace

// The day's game starts in step 4 of the next frame, as a replay's does (a button acts in step 1,
// before the frame's physics and arrow turn; a game started there would be a frame out of step
// with one started by the replay button, and with a recorded game played back). The input stays
// closed until it starts.
void GameManager::TapDailyButton() {
  if (playStatus || !isMain || !inputAllowed || gameOverStatus || goingHome) return;
  PlayButtonSound();
  dailyStartHold = TakeHold(Hold::DAILY_START);
  scene().StartRoutine(object(), StartDailyGame());
}

Routine GameManager::StartDailyGame() {
  co_await NextFrame();
  ReleaseHold(dailyStartHold);  // before the opening's first growth takes its own
  if (playStatus || goingHome) co_return;
  daily.next = true;
  // The bubble loaded on the main screen was drawn before the day's seed: it goes back, and the
  // day's first bubble is drawn after the opening as a replay draws it.
  if (nowBubble) {
    if (Bubble* b = nowBubble->GetComponent<Bubble>()) b->ClearBubbleNull();
    nowBubble = nullptr;
  }
  StartNewGame();
  PrimeBubble();
}

// Every game starts here (StartNewGame). The day's board: the random source reseeded from the
// day and the arrow upright, before the opening deals a single colour.
void GameManager::BeginGameKind() {
  const bool loadedBefore = isMain && nowBubble;  // a tap on the main screen fires the bubble loaded there
  daily.isDaily = daily.next && !goingHome;
  daily.next = false;
  daily.newBest = false;
  if (replay.watching) {
    // The watched game's random source is set already; a daily one shows its day.
    daily.isDaily = replay.watched.day != 0;
    daily.day = replay.watched.day;
  } else if (daily.isDaily) {
    daily.day = Today(scene());
    scene().random().Reseed(daily::DailySeed(daily.day));
    if (arrow) arrow->SetLocalRotation(Quat{1, 0, 0, 0});
  }
  if (daily.playLabel) {
    daily.playLabel->SetActive(daily.isDaily);
    SetText(daily.playLabel, "Daily " + daily::DayText(daily.day));
  }
  if (topScoreTextPlay) topScoreTextPlay->SetActive(!daily.isDaily);
  BeginReplayOrRecording(loadedBefore);
}

// "dailyGame" stands beside the snapshot of a daily game only; a save of another game drops it.
void GameManager::SaveDailyGame() {
  SaveStore* store = scene().store();
  if (!store) return;
  if (daily.isDaily && daily::IsValidDay(daily.day)) {
    store->SetInt("dailyGame", daily.day);
  } else if (store->Has("dailyGame")) {
    store->Remove("dailyGame");
  }
}

// In the game-over save (one batch): the day's best if beaten, the run of days, the days older
// than the kept ones dropped. The top score is left alone.
bool GameManager::SaveDailyGameOver() {
  if (!daily.isDaily || !daily::IsValidDay(daily.day)) return false;
  const int day = daily.day;
  SaveStore* store = scene().store();
  if (store && store->Has("dailyGame")) store->Remove("dailyGame");
  const std::string key = daily::BestKey(day);
  // Plain values rather than optionals: -1 a best never written, 0 a day or run not known.
  int stored = -1;
  if (store) {
    if (const auto v = store->GetInt(key); v && *v >= 0) {
      stored = *v;
    } else if (v) {
      store->ReadProblem("save: '" + key + "' holds " + std::to_string(*v) + ", below 0; treated as absent");
    }
  }
  daily.newBest = stored >= 0 ? nowScore > stored : nowScore > 0;
  isNewTop = daily.newBest;  // the game-over screen's best label cycles its colours as a new top does
  daily.best = std::max(stored, nowScore);
  // The run of days: the same day keeps it, the next day adds one, a gap starts again at one.
  int last = 0;
  int streak = 0;
  if (store) {
    if (const auto v = store->GetInt("dailyLastDay"); v && daily::IsValidDay(*v)) {
      last = *v;
    } else if (v) {
      store->ReadProblem("save: 'dailyLastDay' holds " + std::to_string(*v) + ", not a day; treated as absent");
    }
    if (const auto v = store->GetInt("dailyStreak"); v && *v >= 1) streak = *v;
  }
  const int gap = last ? daily::DaysBetween(last, day) : 2;
  if (gap <= 0) {
    daily.streak = std::max(streak, 1);  // the same day, or a game of a day before the last one
  } else if (gap == 1) {
    daily.streak = streak + 1;
  } else {
    daily.streak = 1;
  }
  if (!store) return true;
  // The kept days end at the newest day played; every day before them is dropped. Only days
  // after the last kept ones can still hold a key, so the sweep starts there (or a year back
  // when the last day is not known).
  const int newest = last > day ? last : day;
  const int firstKept = daily::AddDays(newest, -(daily::kKeptDays - 1));
  const int sweepFrom = last ? std::min(daily::AddDays(last, -(daily::kKeptDays - 1)), firstKept) : daily::AddDays(firstKept, -366);
  for (int d = sweepFrom; d < firstKept; d = daily::AddDays(d, 1)) store->Remove(daily::BestKey(d));
  if (day >= firstKept) store->SetInt(key, daily.best);
  store->SetInt("dailyStreak", daily.streak);
  store->SetInt("dailyLastDay", newest);
  return true;
}

void GameManager::RestoreDailyGame() {
  SaveStore* store = scene().store();
  const std::optional<int> day = store ? store->GetInt("dailyGame") : std::nullopt;
  daily.next = false;
  daily.isDaily = false;
  if (day && !daily::IsValidDay(*day)) {
    LogLine("save: 'dailyGame' holds " + std::to_string(*day) + ", not a day; the game goes on as an ordinary one");
  } else if (day) {
    daily.isDaily = true;
    daily.day = *day;
    // The rebuilt score was taken for a top score; a daily game's is not.
    LoadTopScore();
    isNewTop = false;
  }
  if (daily.playLabel) {
    daily.playLabel->SetActive(daily.isDaily);
    SetText(daily.playLabel, "Daily " + daily::DayText(daily.day));
  }
  if (topScoreTextPlay) topScoreTextPlay->SetActive(!daily.isDaily);
}

void GameManager::ShowDailyGameOver() {
  if (daily.overCaption) SetText(daily.overCaption, daily.isDaily ? "DAILY " + daily::DayText(daily.day) : "SCORE");
  if (daily.streakLabel) {
    daily.streakLabel->SetActive(daily.isDaily);
    SetText(daily.streakLabel, daily.streak == 1 ? "1 day in a row" : std::to_string(daily.streak) + " days in a row");
  }
  if (daily.isDaily && topScoreTextGameOver)
    SetText(topScoreTextGameOver, (daily.newBest ? "New Best " : "Best ") + std::to_string(daily.best));
  ShowWatchButton();
}

std::string GameManager::ShareText() const {
  if (daily.isDaily && !playStatus && nowGameStatus == gameStatus::GAME_OVER) return daily::ShareText(daily.day, nowScore);
  return {};
}

}  // namespace gb
