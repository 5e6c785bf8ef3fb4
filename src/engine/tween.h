// Tweens: values driven over a duration along an easing curve, advanced once per frame
// (frame step 5), and the position-shake curve used for camera shakes.
//
// The manager knows nothing of the scene. A tween reaches its value only through `apply`;
// the binding code (engine/scene_tweens.cpp) captures the start value when it makes the tween and
// writes the value in `apply`. Targets are opaque ids; the scene calls KillTarget when an
// object goes back to the pool.
//
// Ownership: the manager owns each tween's callbacks until the tween completes or is killed;
// they are destroyed after the callback that is running (if any) has returned, so a callback
// may add, kill or complete any tween, itself included.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/easing.h"
#include "engine/random.h"
#include "engine/routine.h"  // OwnerId
#include "platform/types.h"

namespace gb {

// Names one added tween. Stale handles (completed, killed, slot reused) report "not active".
struct TweenHandle {
  std::uint32_t index = 0, generation = 0;
  bool valid() const { return generation != 0; }  // came from Add (it may have ended since)
  bool operator==(const TweenHandle&) const = default;
};

struct TweenDef {
  OwnerId target = 0;       // for KillTarget; 0 = none
  std::string id;           // optional ("PlusScorePos"), for KillById
  float duration = 0;       // seconds of scaled time (unscaled if `unscaled`); <= 0 ends at once
  Ease ease = Ease::OutQuad;
  bool unscaled = false;
  // Called each update with the eased progress now and at the previous update (0 at the
  // start); additive moves use the difference. The last call has eased == 1 exactly.
  std::function<void(float eased, float previousEased)> apply;
  std::function<void()> onComplete;  // after the final apply, unless the tween was killed
};

class TweenManager {
 public:
  TweenManager();
  ~TweenManager();  // destroys the callbacks of live tweens without calling them
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  // Starts now; first advanced at the next Update (the next frame's if called during Update).
  // A negative or NaN duration counts as 0, with a log line.
  TweenHandle Add(TweenDef tween);
  // Stops the tween; with complete=true it first jumps to the end (apply with 1) and runs
  // onComplete. Stale handles are ignored.
  void Kill(TweenHandle handle, bool complete = false);
  // Stops every running tween with that id, without completion steps; returns how many.
  // An empty id matches nothing.
  int KillById(const std::string& id);
  // Likewise for a target; target 0 (none) matches nothing.
  int KillTarget(OwnerId target);
  // True from Add until the tween completes or is killed.
  bool IsActive(TweenHandle handle) const;
  // Frame step 5: advances every tween added before this call by its delta (scaled, or
  // unscaled for `unscaled` tweens). One reaching its duration (within 1e-4 s) applies 1 and
  // runs its completion step. A duration of 0 completes on the next Update. Negative or
  // non-finite deltas count as 0 (logged once).
  void Update(float scaledDt, float unscaledDt);
  // Tweens that are running.
  std::size_t ActiveCount() const { return active_; }

 private:
  struct Slot {
    TweenDef tween;
    float elapsed = 0;
    float previousEased = 0;
    std::uint64_t addedPass = 0;
    std::uint32_t generation = 1;
    bool live = false;
  };

  bool Live(TweenHandle h) const;
  // Marks the tween ended; its callbacks go once no callback is running.
  void End(std::uint32_t index);
  void Flush();
  float SaneDelta(float dt);

  std::deque<Slot> slots_;  // a deque, so running callbacks keep their address while tweens are added
  std::vector<std::uint32_t> free_;
  std::vector<std::uint32_t> ended_;  // ended while a callback was running; cleared by Flush
  std::size_t active_ = 0;
  std::uint64_t pass_ = 0;
  int callDepth_ = 0;
  bool warnedDelta_ = false;
};

// Offsets for a position shake of `duration` seconds: `vibrato` shakes over the whole duration
// (at least 1), each `strength` world units from the centre (falling to 0 towards the end with
// `fadeOut`), each turning back from the previous direction by up to `randomness` degrees
// (0..180; 0 shakes along one line, 180 in any direction). It starts and ends at zero offset and
// moves in the x-y plane. The directions are drawn from `rng` at creation, so the same seed gives
// the same shake. Out-of-range arguments are clamped with a log line.
class ShakeCurve {
 public:
  ShakeCurve(float duration, float strength, int vibrato, float randomness, bool fadeOut, std::mt19937& rng);
  // The same from the scene's random source, its draws counted.
  ShakeCurve(float duration, float strength, int vibrato, float randomness, bool fadeOut, Random::Engine& rng);
  // Offset `elapsed` seconds in; zero before 0 and from `duration` on.
  Vec3 OffsetAt(float elapsed) const;
  float duration() const { return duration_; }

 private:
  float duration_ = 0;
  std::vector<Vec3> keys_;  // offsets at evenly spaced times; the first and last are zero
  template <class Rng>
  void Make(float duration, float strength, int vibrato, float randomness, bool fadeOut, Rng& rng);
};

}  // namespace gb
