// Two stand-in players for tools and tests that drive the real scene: one that taps at random
// moments, and one that waits until the turning arrow points where the loaded bubble would
// join a group of its own colour. Neither touches the game; each only says what to do in the
// frame about to run, and the caller turns that into input (a tap on the board, a press of
// the shuffle button).
//
// The aiming player follows the shot the way the physics will: a straight line from the
// launcher along the arrow (turned one frame further, since the arrow turns before the tap is
// read), stopped by the first resting bubble it comes within two radii of or by the frame,
// sliding along what it touched for the rest of that physics step, then the nearest free tile,
// as a snapping bubble chooses it. When a whole turn offers no
// group it spends a shuffle chance if it has one, otherwise it fires at the best place it
// saw during that turn (most same-coloured neighbours, then farthest from the centre).
//
// Both are deterministic: the random player has its own seeded source and never draws from
// the game's.
#pragma once

#include <cstdint>
#include <random>

#include "game/game_manager.h"

namespace gb {

enum class PlayerMove { Wait, Fire, Shuffle };

// The board as the aiming player reads it, and where a shot along a direction would rest.
struct ShotForecast {
  const Tile* snap = nullptr;  // the tile the shot would rest on; none when nothing stops it
  int group = 0;               // same-coloured bubbles it would join (not counting the shot)
  int ring = 0;                // ring of `snap`
};

// Where a bubble of `colour` fired from the launcher along the world direction `dir` would
// rest, with the board as it stands and physics steps of `stepSeconds` (scaled time).
ShotForecast ForecastShot(GameManager& gm, Vec2 dir, int colour, float stepSeconds = 1.0f / 60.0f);

// True when the game takes a shot in the coming frame: a game in progress, input open, the
// last shot resolved and a bubble loaded.
bool ReadyToShoot(const GameManager& gm);

class AimingPlayer {
 public:
  // `frameSeconds` is the step the caller runs frames with.
  explicit AimingPlayer(float frameSeconds = 1.0f / 60.0f) : frameSeconds_(frameSeconds) {}
  PlayerMove Next(GameManager& gm);

 private:
  float frameSeconds_;
  const SceneObject* loaded_ = nullptr;  // the loaded bubble the watch below belongs to
  float turned_ = 0;                     // degrees the arrow turned while it was loaded
  float lastAngle_ = 0;
  int bestScore_ = -1;                   // best place seen during the first whole turn
  bool shuffleTried_ = false;
};

class RandomPlayer {
 public:
  // Taps on average once every `meanSeconds` of frames, whatever the game shows.
  explicit RandomPlayer(std::uint32_t seed, float meanSeconds = 1.5f, float frameSeconds = 1.0f / 60.0f)
      : rng_(seed), chance_(frameSeconds / meanSeconds) {}
  PlayerMove Next(const GameManager& gm);

 private:
  std::mt19937 rng_;
  float chance_;
};

}  // namespace gb
