// The tween manager and the position-shake curve.
#include "engine/tween.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/log.h"

namespace gb {

namespace {
// A tween within this of its duration has arrived.
constexpr float kEndTolerance = 1e-4f;
constexpr float kPi = 3.14159265358979323846f;
constexpr int kMaxShakes = 10000;

// Uniform in [0, 1) from the generator's raw output, the same on every standard library.
template <class Rng>
float Unit(Rng& rng) { return static_cast<float>(rng() >> 8) * (1.0f / 16777216.0f); }
}  // namespace

// ---------------------------------------------------------------- TweenManager

TweenManager::TweenManager() = default;
TweenManager::~TweenManager() = default;

// Bounds are tested before the slot is read. End advances the generation, so a handle {2, 1} stops
// matching once that tween ends, even after slot 2 is reused with generation 2.
bool TweenManager::Live(TweenHandle h) const {
  return h.valid() && h.index < slots_.size() && slots_[h.index].generation == h.generation &&
         slots_[h.index].live;
}

bool TweenManager::IsActive(TweenHandle handle) const { return Live(handle); }

TweenHandle TweenManager::Add(TweenDef tween) {
  // Negated so that NaN, which fails any ordered comparison, is caught together with negatives.
  if (!(tween.duration >= 0)) {
    LogLine("tween: duration " + std::to_string(tween.duration) + " of tween '" + tween.id +
            "' is not a duration; it ends on the next update");
    tween.duration = 0;
  }
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    slots_.emplace_back();
    index = static_cast<std::uint32_t>(slots_.size() - 1);
  }
  Slot& s = slots_[index];
  s.tween = std::move(tween);
  s.elapsed = 0;
  s.previousEased = 0;
  // During an Update this equals the running pass, so the loop skips the tween; otherwise the next
  // Update raises pass_ first and advances it.
  s.addedPass = pass_;
  s.live = true;
  ++active_;
  return TweenHandle{index, s.generation};
}

// Expects a live slot. Handles go stale here, but the slot is not reusable until Flush, because
// Add would overwrite a callback that may still be running.
void TweenManager::End(std::uint32_t index) {
  Slot& s = slots_[index];
  s.live = false;
  // On wrap-around 0 is skipped, since generation 0 marks an invalid handle.
  if (++s.generation == 0) s.generation = 1;
  --active_;
  ended_.push_back(index);
  if (callDepth_ == 0) Flush();
}

void TweenManager::Flush() {
  // Destroying a callback may run destructors that add tweens; take the list first.
  std::vector<std::uint32_t> ended;
  ended.swap(ended_);
  for (std::uint32_t i : ended) {
    // The callbacks die with this local at the end of the iteration, when the slot is already
    // reset and listed as free, so a destructor that calls Add finds consistent state.
    TweenDef dead = std::move(slots_[i].tween);
    slots_[i].tween = TweenDef{};
    free_.push_back(i);
  }
}

void TweenManager::Kill(TweenHandle handle, bool complete) {
  if (!Live(handle)) return;
  if (!complete) {
    End(handle.index);
    return;
  }
  Slot& s = slots_[handle.index];
  const float previous = s.previousEased;
  // Raised before End, which would otherwise flush at depth 0 and destroy the callbacks called
  // below.
  ++callDepth_;
  End(handle.index);  // ended first, so a callback that kills it again does nothing
  // A tween killed at eased 0.75 gets (1, 0.75), so an additive move still receives its remaining
  // 0.25.
  if (s.tween.apply) s.tween.apply(1.0f, previous);
  if (s.tween.onComplete) s.tween.onComplete();
  if (--callDepth_ == 0) Flush();
}

int TweenManager::KillById(const std::string& id) {
  if (id.empty()) return 0;
  int n = 0;
  // The size is read again each step: End may flush, and a destructor run there may add tweens.
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].live && slots_[i].tween.id == id) {
      End(static_cast<std::uint32_t>(i));
      ++n;
    }
  }
  return n;
}

int TweenManager::KillTarget(OwnerId target) {
  if (target == 0) return 0;
  int n = 0;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].live && slots_[i].tween.target == target) {
      End(static_cast<std::uint32_t>(i));
      ++n;
    }
  }
  return n;
}

float TweenManager::SaneDelta(float dt) {
  // Infinity passes the first test, so the finite check is needed as well.
  if (dt >= 0 && std::isfinite(dt)) return dt;
  if (!warnedDelta_) {
    LogLine("tween: frame time " + std::to_string(dt) + " is not a duration; counted as 0");
    warnedDelta_ = true;
  }
  return 0;
}

void TweenManager::Update(float scaledDt, float unscaledDt) {
  ++pass_;
  scaledDt = SaneDelta(scaledDt);
  unscaledDt = SaneDelta(unscaledDt);
  ++callDepth_;
  // Tweens added during the loop have addedPass == pass_, so the end can stay fixed.
  const std::size_t n = slots_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Slot& s = slots_[i];  // stays put: the deque only grows at the back, and frees are deferred
    if (!s.live || s.addedPass == pass_) continue;
    s.elapsed += s.tween.unscaled ? unscaledDt : scaledDt;
    // Summed float steps can stop just short of the duration. With duration 0, 0 >= -0.0001 holds,
    // so the division below is not reached.
    const bool done = s.elapsed >= s.tween.duration - kEndTolerance;
    const float eased = done ? 1.0f : Evaluate(s.tween.ease, s.elapsed / s.tween.duration);
    // Stored before the call, so if `apply` completes its own tween through Kill, the final step
    // starts from this value and counts no progress twice.
    const float previous = std::exchange(s.previousEased, eased);
    const std::uint32_t generation = s.generation;
    if (s.tween.apply) s.tween.apply(eased, previous);
    // `apply` may have killed it (or completed it through Kill).
    if (!done || !s.live || s.generation != generation) continue;
    // Ended before onComplete, so the handle is already inactive inside it; the raised depth keeps
    // the callback itself alive.
    End(static_cast<std::uint32_t>(i));
    if (s.tween.onComplete) s.tween.onComplete();
  }
  if (--callDepth_ == 0) Flush();
}

// ---------------------------------------------------------------- ShakeCurve

ShakeCurve::ShakeCurve(float duration, float strength, int vibrato, float randomness, bool fadeOut,
                       std::mt19937& rng) {
  Make(duration, strength, vibrato, randomness, fadeOut, rng);
}

ShakeCurve::ShakeCurve(float duration, float strength, int vibrato, float randomness, bool fadeOut,
                       Random::Engine& rng) {
  Make(duration, strength, vibrato, randomness, fadeOut, rng);
}

// Draws once from rng per shake, even when duration or strength was replaced by 0, so later draws
// from the same generator do not shift.
template <class Rng>
void ShakeCurve::Make(float duration, float strength, int vibrato, float randomness, bool fadeOut, Rng& rng) {
  if (!(duration >= 0) || !std::isfinite(duration)) {
    LogLine("shake: duration " + std::to_string(duration) + " is not a duration; no shake");
    duration = 0;
  }
  if (!std::isfinite(strength)) {
    LogLine("shake: strength " + std::to_string(strength) + " is not a number; no shake");
    strength = 0;
  } else if (strength < 0) {
    LogLine("shake: negative strength " + std::to_string(strength) + "; using its size");
    strength = -strength;
  }
  if (vibrato < 1 || vibrato > kMaxShakes) {
    const int clamped = std::clamp(vibrato, 1, kMaxShakes);
    LogLine("shake: vibrato " + std::to_string(vibrato) + " is out of 1.." + std::to_string(kMaxShakes) +
            "; using " + std::to_string(clamped));
    vibrato = clamped;
  }
  if (!(randomness >= 0 && randomness <= 180)) {
    // NaN fails the comparison and becomes 0, as negatives do.
    const float clamped = randomness > 180 ? 180.0f : 0.0f;
    LogLine("shake: randomness " + std::to_string(randomness) + " is out of 0..180; using " +
            std::to_string(clamped));
    randomness = clamped;
  }
  duration_ = duration;

  // Keys at evenly spaced times: rest, `vibrato` shakes, rest. Each shake turns back from the
  // previous direction, give or take `randomness` degrees.
  keys_.reserve(static_cast<std::size_t>(vibrato) + 2);
  keys_.push_back(Vec3(0));
  float angle = Unit(rng) * 360.0f;
  for (int k = 1; k <= vibrato; ++k) {
    // With randomness 90 the turn lies between 90 and 270 degrees; with 0 it is exactly 180.
    if (k > 1) angle += 180.0f + (Unit(rng) * 2.0f - 1.0f) * randomness;
    // With fadeOut, strength 1 and vibrato 4 the amplitudes are 1, 0.75, 0.5 and 0.25.
    const float amplitude = fadeOut ? strength * static_cast<float>(vibrato + 1 - k) / static_cast<float>(vibrato)
                                    : strength;
    const float rad = angle * kPi / 180.0f;
    keys_.push_back(Vec3(std::cos(rad) * amplitude, std::sin(rad) * amplitude, 0.0f));
  }
  keys_.push_back(Vec3(0));
}

Vec3 ShakeCurve::OffsetAt(float elapsed) const {
  // Also catches a NaN time and a zero duration, which would otherwise divide by zero below.
  if (!(elapsed > 0) || elapsed >= duration_) return Vec3(0);
  const float segments = static_cast<float>(keys_.size() - 1);
  // Duration 1 and vibrato 3 give 5 keys and 4 segments: at 0.375 x is 1.5, halfway from key 1 to
  // key 2.
  const float x = elapsed / duration_ * segments;
  // Capped so that k + 1 stays a valid key even if x rounds up to the segment count.
  const std::size_t k = std::min(static_cast<std::size_t>(x), keys_.size() - 2);
  const float f = x - static_cast<float>(k);
  return keys_[k] + (keys_[k + 1] - keys_[k]) * f;
}

}  // namespace gb
