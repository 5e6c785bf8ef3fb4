// The one seeded random source for everything the rules draw. Deterministic under a seed. It
// counts the engine's draws, so that any moment of the sequence is named by the seed and the
// draws since (a replay starts its game there).
#pragma once

#include <cstdint>
#include <random>

namespace gb {

class Random {
 public:
  // The engine, counting its draws; gives the same numbers as the bare engine.
  class Engine {
   public:
    using result_type = std::mt19937::result_type;
    static constexpr result_type min() { return std::mt19937::min(); }
    static constexpr result_type max() { return std::mt19937::max(); }
    result_type operator()() {
      ++draws_;
      return engine_();
    }

   private:
    friend class Random;
    std::mt19937 engine_;
    std::uint64_t draws_ = 0;
  };

  explicit Random(std::uint32_t seed = 1) { Reseed(seed); }
  void Reseed(std::uint32_t seed) {
    seed_ = seed;
    engine_.engine_.seed(seed);
    engine_.draws_ = 0;
  }
  // Back to the moment `draws` draws after seeding with `seed`.
  void Restore(std::uint32_t seed, std::uint64_t draws) {
    Reseed(seed);
    engine_.engine_.discard(draws);
    engine_.draws_ = draws;
  }
  std::uint32_t seed() const { return seed_; }
  std::uint64_t draws() const { return engine_.draws_; }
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
  Engine& engine() { return engine_; }

 private:
  std::uint32_t seed_ = 1;
  Engine engine_;
};

}  // namespace gb
