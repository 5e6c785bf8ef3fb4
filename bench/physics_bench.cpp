// Benchmarks for the board's physics: one frame of a full board with a fired bubble in flight,
// and the aiming ray across that board.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "platform/physics.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kSpacing = 0.577f;
// Twice this is 0.56, just under the spacing of 0.577, so neighbouring bubbles sit close without
// overlapping.
constexpr float kRadius = 0.28f;
constexpr float kShotSpeed = 30.0f;
constexpr int kRestingBubbles = 130;

// 130 resting bubbles on a hexagonal grid around an empty middle (rings 2 and out), a frame
// hexagon around them and one fired bubble in the middle.
struct Board {
  gb::PhysicsWorld world;
  gb::BodyId shot;
  // The fixed seed gives each new Board the same sequence of launch angles, which keeps runs
  // comparable.
  std::mt19937 rng{12345};

  Board() {
    std::vector<gb::Vec2> frame;
    for (int i = 0; i < 6; ++i) {
      const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 3.0f;
      frame.emplace_back(5.5f * std::cos(a), 5.5f * std::sin(a));
    }
    world.CreateChainLoop(1, frame);

    const gb::Vec2 q(kSpacing, 0.0f);
    const gb::Vec2 r(kSpacing * 0.5f, kSpacing * std::sqrt(3.0f) * 0.5f);
    int placed = 0;
    for (int ring = 2; placed < kRestingBubbles; ++ring) {
      for (int dq = -ring; dq <= ring && placed < kRestingBubbles; ++dq) {
        for (int dr = -ring; dr <= ring && placed < kRestingBubbles; ++dr) {
          // The third hex coordinate makes the three sum to zero, so the largest absolute value is
          // the cell's ring: (2, -1, -1) is on ring 2, while (1, 0, -1) is on ring 1 and is
          // skipped. Rings 2 to 6 hold 120 bubbles; the last 10 go on one side of ring 7.
          const int ds = -dq - dr;
          if (std::max({std::abs(dq), std::abs(dr), std::abs(ds)}) != ring) continue;
          const gb::Vec2 p = static_cast<float>(dq) * q + static_cast<float>(dr) * r;
          // Ids run from 100 to 229, clear of the frame's 1 and the shot's 2.
          world.CreateCircle(static_cast<gb::BodyUser>(100 + placed), gb::BodyType::Kinematic, p, kRadius);
          ++placed;
        }
      }
    }
    shot = world.CreateCircle(2, gb::BodyType::Dynamic, {0, 0}, kRadius);
    // At 30 units/s the shot covers 0.5 units a step, nearly its own diameter.
    world.SetContinuous(shot, true);
    Launch();
  }

  void Launch() {
    std::uniform_real_distribution<float> angle(0.0f, 2.0f * std::numbers::pi_v<float>);
    const float a = angle(rng);
    world.SetPosition(shot, {0, 0});
    world.SetVelocity(shot, {kShotSpeed * std::cos(a), kShotSpeed * std::sin(a)});
  }
};

void BM_StepFullBoardWithShot(benchmark::State& state) {
  Board board;
  std::int64_t contacts = 0;
  for (auto _ : state) {
    board.world.Step(kFrame);
    const std::vector<gb::ContactPair> got = board.world.TakeContacts();
    contacts += static_cast<std::int64_t>(got.size());
    const gb::Vec2 v = board.world.GetVelocity(board.shot);
    // Relaunching after a contact, or once the speed drops below 1, keeps a moving shot in every
    // step. Its small cost is inside the timed loop.
    if (!got.empty() || v.x * v.x + v.y * v.y < 1.0f) board.Launch();
    benchmark::DoNotOptimize(got.data());
  }
  state.counters["contacts/step"] = benchmark::Counter(static_cast<double>(contacts) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_StepFullBoardWithShot);

void BM_AimRayAcrossFullBoard(benchmark::State& state) {
  Board board;
  // The ray starts at the shot's centre, so the shot has to be left out.
  const std::vector<gb::BodyId> ignore{board.shot};
  int i = 0;
  for (auto _ : state) {
    // One degree further each iteration; at length 12 the ray passes the frame, whose corners are
    // 5.5 out, in every direction.
    const float a = static_cast<float>(i++ % 360) * std::numbers::pi_v<float> / 180.0f;
    auto hit = board.world.RayCastClosest({0, 0}, {12 * std::cos(a), 12 * std::sin(a)}, ignore);
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_AimRayAcrossFullBoard);

}  // namespace

BENCHMARK_MAIN();
