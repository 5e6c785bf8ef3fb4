// The random-input harness: drives the real game, headless, with seeded random input (taps
// anywhere, presses of whichever buttons are shown, the back key, pause and resume) and checks
// the game's invariants after every frame. With the aiming player it also plays well, to reach
// the states random taps never reach (a hundred points, the gun, the weapons).
//
// Everything it does is written down as a headless runner script, frames counted as the
// runner counts them (frame 0 is the first frame), so a failure found here replays exactly in
//   gyrobolt --headless --seed SEED --frames N --script FILE --save-dir EMPTY_DIR
// The harness draws from its own random source, never from the game's.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/aiming_player.h"
#include "support/game_world.h"

namespace gb::testing {

struct MonkeyOptions {
  std::uint32_t seed = 1;  // the game's seed; the harness's own draws are seeded from it too
  bool aiming = false;     // the aiming player takes the shots while a game is in progress
  float actionsPerSecond = 4.0f;  // random actions (a tap, a press, back, pause) per second
  bool stayIn = false;            // never confirm leaving the game (the run lasts its frames)
};

// The invariants, checked after a frame. Each is one sentence of what must hold; `Check`
// returns the first that does not, with the details.
class Invariants {
 public:
  std::optional<std::string> Check(GameWorld& w);

 private:
  bool wasShootable_ = true;
  int copiesMade_ = -1;
  std::vector<std::pair<int, SceneObject*>> copies_;  // every pool copy and its item number
  int closedFrames_ = 0;  // frames in a row with the input gate closed
  int closedOnScreen_ = 0;  // the same, counted only since the current screen came up
  int launcherDeadFrames_ = 0;  // frames in play with no hold and the launcher unable to fire
  gameStatus screen_ = gameStatus::MAIN;
};

// How deep a run went.
struct MonkeyStats {
  int games = 0;       // games started (a tap on the main screen or replay)
  int gameOvers = 0;
  int waysHome = 0;
  int dialogs = 0;     // dialogs opened
  int maxScore = 0;
  int gunShots = 0;    // taps in gun mode
  int weapons = 0;     // lasers, energy bursts and nuclear blasts begun
  int dailyGames = 0;  // daily games started (the main screen's daily button, or its replay button)
  int watches = 0;     // replays watched (the game-over screen's Watch, or the badge screen's)
  int badgeWatches = 0;  // of them, watched from the badge screen over a game set aside
  void Add(const MonkeyStats& o) {
    games += o.games;
    gameOvers += o.gameOvers;
    waysHome += o.waysHome;
    dialogs += o.dialogs;
    maxScore = maxScore > o.maxScore ? maxScore : o.maxScore;
    gunShots += o.gunShots;
    weapons += o.weapons;
    dailyGames += o.dailyGames;
    watches += o.watches;
    badgeWatches += o.badgeWatches;
  }
};

class Monkey {
 public:
  // `world` must be built (its first frame run).
  Monkey(GameWorld& world, const MonkeyOptions& options);

  // Chooses this frame's input, runs the frame and checks the invariants: the first one broken,
  // or nothing.
  std::optional<std::string> Step();
  // The runner's number of the next frame.
  int frame() const { return frame_; }
  // True once the game asked to quit (the exit dialog's confirm); no further step runs.
  bool quit() const;
  // Every input given so far, as a runner script.
  const std::string& script() const { return script_; }
  const MonkeyStats& stats() const { return stats_; }

 private:
  void Act();
  void TapAt(int x, int y);
  void Press(const std::string& handler);
  float Uniform() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng_); }
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  GameWorld& w_;
  MonkeyOptions opt_;
  std::mt19937 rng_;
  AimingPlayer aiming_;
  Invariants inv_;
  int frame_ = 1;  // Build ran frame 0
  bool foregroundNext_ = false;
  int holdLevel_ = 1;  // the gun level the aiming player charges to before it arms the gun
  std::string script_;
  MonkeyStats stats_;
  // What the last frame ended with, for the counts.
  bool wasPlaying_ = false, wasGoingHome_ = false, wasDialog_ = false, wasWeapon_ = false, wasWatching_ = false;
  gameStatus lastStatus_ = gameStatus::MAIN;
};

// One seeded run of `frames` frames. When the game quits (the exit dialog confirmed) the run
// goes on in a fresh game seeded `kEpisodeSeedStep` further on: an episode.
inline constexpr std::uint32_t kEpisodeSeedStep = 1'000'003;
struct MonkeyRun {
  std::uint32_t seed = 0;              // the seed of the last (or the failing) episode
  bool aiming = false;
  int frames = 0;                      // frames run
  std::optional<std::string> failure;  // the first broken invariant
  int failedFrame = -1;                // the runner's number of the frame after which it broke
  std::string script;                  // that episode's input, up to the failure (or the end)
  MonkeyStats stats;                   // over every episode
};
MonkeyRun RunMonkey(const MonkeyOptions& options, int frames);

// The runner command that replays a run, given where its script and an empty save folder are.
std::string ReplayCommand(const MonkeyRun& run, const std::string& scriptPath, const std::string& saveDir,
                          const std::string& binary = "gyrobolt");

}  // namespace gb::testing
