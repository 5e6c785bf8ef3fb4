// The one seeded random source for everything the rules draw. Deterministic under a seed.
#pragma once

#include <cstdint>
#include <random>

namespace gb {

class Random {
 public:
  explicit Random(std::uint32_t seed = 1) : engine_(seed) {}
  void Reseed(std::uint32_t seed) { engine_.seed(seed); }
  // Uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
  int Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
    return d(engine_);
  }
  // Uniform real in [a, b].
  float Range(float a, float b) {
    if (!(b > a)) return a;
    std::uniform_real_distribution<float> d(a, b);
    return d(engine_);
  }
  std::mt19937& engine() { return engine_; }

 private:
  std::mt19937 engine_;
};

}  // namespace gb
