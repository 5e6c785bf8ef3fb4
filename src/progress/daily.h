// The daily board: one board a day, the same on every device. Its seed is made from the local
// calendar day alone (DailySeed below), so two phones on the same day get the same opening, the
// same colours dealt and the same arrow. A daily game plays as any other (weapons, missions and
// badges count), but its score goes to the day's best instead of the top score, and the days
// played in a row are counted. The save keys are described in docs/save-format.md.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace gb {

class SceneObject;

namespace daily {

// A calendar day as the number YYYYMMDD (20261225), the form the save keeps.
int DayOf(const DateTime& t);
// True for a YYYYMMDD that names a real calendar day.
bool IsValidDay(int day);
// "2026-12-25"; empty for a day that is not real.
std::string DayText(int day);
// The day `n` days after `day` (before it for a negative n); `day` must be real.
int AddDays(int day, int n);
// Days from `from` to `to` (negative when `to` is earlier); both must be real.
int DaysBetween(int from, int to);

// The board's seed: the 32-bit FNV-1a hash (offset basis 2166136261, prime 16777619) of the
// bytes of "gyrobolt-daily-YYYY-MM-DD". Stable across builds and platforms; changing it changes
// every player's daily board.
std::uint32_t DailySeed(int day);

// The days whose best is kept: the day of the last daily game and the 29 before it.
constexpr int kKeptDays = 30;
// "dailyBest-2026-12-25": the best score of that day.
std::string BestKey(int day);

// "Gyrobolt daily 2026-12-25: 340 points"
std::string ShareText(int day, int score);

}  // namespace daily

// The daily board's part of the controller's state.
struct DailyRun {
  bool next = false;     // the next game to start is the day's board (the daily button, a replay of one)
  bool isDaily = false;  // the game in progress, or the one just ended, is a daily game
  int day = 0;           // its day, YYYYMMDD; a game kept past midnight keeps it
  int best = 0;          // the day's best, read at the game's end
  int streak = 0;        // days played in a row up to that day
  bool newBest = false;  // the game just ended set the day's best
  // The screen pieces (scene/daily_scene.cpp).
  SceneObject* playLabel = nullptr;      // "Daily 2026-12-25" in the top bar, in place of the top score
  SceneObject* overCaption = nullptr;    // the game-over screen's "SCORE" caption
  SceneObject* streakLabel = nullptr;    // "3 days in a row" on the game-over screen
};

}  // namespace gb
