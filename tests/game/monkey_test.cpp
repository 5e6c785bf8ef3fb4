// The random-input harness in the suite: seeded runs of random taps, presses of every shown
// button, the back key and pause, half of them with the aiming player taking the shots, every
// invariant checked after every frame. A failure names the frame and writes the runner script
// that replays it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/monkey.h"

namespace gb::testing {
namespace {

struct MonkeyCase {
  std::uint32_t seed;
  bool aiming;
};
std::string MonkeyCaseName(const ::testing::TestParamInfo<MonkeyCase>& i) {
  return std::string(i.param.aiming ? "Aiming" : "Random") + "Seed" + std::to_string(i.param.seed);
}
void PrintTo(const MonkeyCase& c, std::ostream* os) { *os << (c.aiming ? "aiming" : "random") << " seed " << c.seed; }

// Ten runs of ten thousand frames: a hundred thousand frames in all.
constexpr int kFramesPerRun = 10000;

struct RandomInput : ::testing::TestWithParam<MonkeyCase> {};

TEST_P(RandomInput, EveryInvariantHoldsEveryFrame) {
  MonkeyOptions o;
  o.seed = GetParam().seed;
  o.aiming = GetParam().aiming;
  const MonkeyRun run = RunMonkey(o, kFramesPerRun);
  EXPECT_EQ(run.frames, kFramesPerRun);
  if (run.failure) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(GB_BINARY_DIR) / "monkey-scripts";
    fs::create_directories(dir);
    const fs::path script = dir / ("monkey-seed-" + std::to_string(run.seed) + ".txt");
    std::ofstream(script) << run.script;
    ADD_FAILURE() << *run.failure << " (after frame " << run.failedFrame << ")\nreplay: "
                  << ReplayCommand(run, script.string(), "$(mktemp -d)");
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomInput,
                         ::testing::Values(MonkeyCase{101, false}, MonkeyCase{102, true}, MonkeyCase{103, false},
                                           MonkeyCase{104, true}, MonkeyCase{105, false}, MonkeyCase{106, true},
                                           MonkeyCase{107, false}, MonkeyCase{108, true}, MonkeyCase{109, false},
                                           MonkeyCase{110, true}),
                         MonkeyCaseName);

}  // namespace
}  // namespace gb::testing
