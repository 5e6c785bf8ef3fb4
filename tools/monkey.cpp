// Runs the random-input harness over many seeds in parallel and prints how many frames it ran,
// how fast, and every failing seed with the runner script that reproduces it.
//
//   monkey --frames N [--seed S] [--jobs J] [--run-frames F] [--player random|aiming|both]
//          [--out DIR]
//
// The N frames are shared out as runs of F frames (the last one shorter), seeds S, S+1, ...;
// with --player both (the default) every other run has the aiming player take the shots.
// Each run is one game world in a worker process (a process has one controller). A failing
// run's script is written to DIR/monkey-seed-S.txt with the command that replays it; the
// exit status is 1 when any run failed, 2 on a wrong flag.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/monkey.h"
#include "support/workers.h"
#include "tool_kit.h"

namespace {

namespace fs = std::filesystem;
using gb::testing::MonkeyOptions;
using gb::testing::MonkeyRun;

struct Options {
  long long frames = -1;
  std::uint32_t seed = 1;
  int jobs = 4;
  int runFrames = 20000;
  std::string player = "both";
  std::string out = "build/monkey";
};

constexpr gb::tools::Usage Usage{
    "monkey", "usage: monkey --frames N [--seed S] [--jobs J] [--run-frames F] [--player random|aiming|both] [--out DIR]\n"};

Options Parse(int argc, char** argv) {
  Options o;
  for (gb::tools::Flags f(argc, argv, Usage); f.Next();) {
    const std::string& a = f.flag();
    if (a == "--frames") o.frames = f.Number(1, 1'000'000'000'000LL);
    else if (a == "--seed") o.seed = static_cast<std::uint32_t>(f.Number(0, 4'000'000'000LL));
    else if (a == "--jobs") o.jobs = static_cast<int>(f.Number(1, 256));
    else if (a == "--run-frames") o.runFrames = static_cast<int>(f.Number(1, 100'000'000));
    else if (a == "--player") {
      o.player = f.Value();
      if (o.player != "random" && o.player != "aiming" && o.player != "both") Usage("--player is random, aiming or both");
    } else if (a == "--out") o.out = f.Value();
    else Usage("unknown flag " + a);
  }
  if (o.frames < 0) Usage("--frames is required");
  return o;
}

struct Job {
  MonkeyOptions options;
  int frames;
};

// One result line: seed aiming frames failedFrame, the counts, then the failure.
std::string Line(const MonkeyRun& r) {
  std::string why = r.failure.value_or("");
  for (char& c : why)
    if (c == '\n') c = ' ';
  const gb::testing::MonkeyStats& s = r.stats;
  return std::to_string(r.seed) + " " + (r.aiming ? "1" : "0") + " " + std::to_string(r.frames) + " " + std::to_string(r.failedFrame) +
         " " + std::to_string(s.games) + " " + std::to_string(s.gameOvers) + " " + std::to_string(s.waysHome) + " " +
         std::to_string(s.dialogs) + " " + std::to_string(s.maxScore) + " " + std::to_string(s.gunShots) + " " +
         std::to_string(s.weapons) + " " + std::to_string(s.dailyGames) + " " + std::to_string(s.watches) + " " + std::to_string(s.badgeWatches) + " " + why;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  const std::string gyrobolt = (fs::path(argv[0]).parent_path() / "gyrobolt").string();
  std::error_code ec;
  fs::create_directories(o.out, ec);
  if (ec) Usage("cannot make the folder " + o.out + ": " + ec.message());

  std::vector<Job> jobs;
  long long left = o.frames;
  for (std::uint32_t i = 0; left > 0; ++i) {
    const int n = static_cast<int>(std::min<long long>(left, o.runFrames));
    MonkeyOptions m;
    m.seed = o.seed + i;
    m.aiming = o.player == "aiming" || (o.player == "both" && i % 2 == 1);
    jobs.push_back({m, n});
    left -= n;
  }

  const auto started = std::chrono::steady_clock::now();
  const int nWorkers = static_cast<int>(std::min<size_t>(static_cast<size_t>(o.jobs), jobs.size()));
  const gb::testing::WorkerTexts done = gb::testing::RunInWorkers(static_cast<int>(jobs.size()), nWorkers, [&](int j) {
    const MonkeyRun r = gb::testing::RunMonkey(jobs[static_cast<size_t>(j)].options, jobs[static_cast<size_t>(j)].frames);
    if (r.failure) std::ofstream(fs::path(o.out) / ("monkey-seed-" + std::to_string(r.seed) + ".txt")) << r.script;
    return Line(r);
  });

  gb::testing::MonkeyStats randomStats, aimingStats;
  long long total = 0;
  int failures = 0, runs = 0;
  for (const std::string& l : done.texts) {
    std::istringstream f(l);
    MonkeyRun r;
    int aiming = 0;
    f >> r.seed >> aiming >> r.frames >> r.failedFrame >> r.stats.games >> r.stats.gameOvers >> r.stats.waysHome >>
        r.stats.dialogs >> r.stats.maxScore >> r.stats.gunShots >> r.stats.weapons >> r.stats.dailyGames >> r.stats.watches >>
        r.stats.badgeWatches;
    r.aiming = aiming != 0;
    std::string why;
    std::getline(f, why);
    ++runs;
    total += r.frames;
    (r.aiming ? aimingStats : randomStats).Add(r.stats);
    if (r.failedFrame >= 0) {
      ++failures;
      const std::string script = (fs::path(o.out) / ("monkey-seed-" + std::to_string(r.seed) + ".txt")).string();
      std::printf("FAIL seed %u (%s player) after frame %d:%s\n  script: %s\n  replay: %s\n", r.seed,
                  r.aiming ? "aiming" : "random", r.failedFrame, why.c_str(), script.c_str(),
                  gb::testing::ReplayCommand(r, script, "$(mktemp -d)", gyrobolt).c_str());
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("monkey: %lld frames in %d runs (seeds %u-%u), %.1f s, %.0f frames/s over %d workers, %d failing\n", total,
              runs, o.seed, o.seed + static_cast<std::uint32_t>(jobs.size()) - 1, seconds, seconds > 0 ? total / seconds : 0.0,
              nWorkers, failures);
  for (const auto& [name, st] : {std::pair{"random", randomStats}, std::pair{"aiming", aimingStats}})
    std::printf("  %s player: %d games (%d daily), %d game overs, %d ways home, %d dialogs, best score %d, %d gun shots, %d weapons, "
                "%d replays watched (%d from the badge screen)\n",
                name, st.games, st.dailyGames, st.gameOvers, st.waysHome, st.dialogs, st.maxScore, st.gunShots, st.weapons, st.watches,
                st.badgeWatches);
  if (done.failed) {
    std::fprintf(stderr, "monkey: a worker died\n");
    return 1;
  }
  return failures ? 1 : 0;
}
