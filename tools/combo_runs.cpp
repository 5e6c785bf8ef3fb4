// Measures how fast a good player charges the gun: plays seeded games headlessly with the
// aiming player (app/aiming_player.h), records every settled shot (popped or missed, and when),
// then replays those outcomes through the gun's level rule for each candidate gunMaxExp and
// prints when the first charge and each level arrive. The aiming player never fires the gun,
// so the board, and with it the outcomes, do not depend on the candidate; a player who keeps
// the charge is assumed (levels keep rising while charged).
//
//   combo_runs [--games N] [--seed S] [--jobs J] [--minutes M] [--candidate a,b,c,d]...
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/aiming_player.h"
#include "support/game_world.h"
#include "support/workers.h"
#include "tool_kit.h"

namespace {

using namespace gb;

struct Outcome {
  double minutes;
  bool popped;
};

// One game with the aiming player until it ends or the time is up; every settled shot.
std::vector<Outcome> PlayGame(int seed, double maxMinutes) {
  gb::testing::GameWorld w(static_cast<std::uint32_t>(seed));
  gb::tools::StartGame(w, "combo_runs");
  GameManager& gm = *w.gm;
  AimingPlayer aimer;
  std::vector<Outcome> out;
  int hits = gm.hits, life = gm.life;
  const long maxFrames = static_cast<long>(maxMinutes * 3600.0);
  for (long frame = 0; frame < maxFrames && w.GameOn(); ++frame) {
    w.PlayerFrame(aimer);
    const double minutes = static_cast<double>(frame) / 3600.0;
    if (gm.hits > hits) out.push_back({minutes, true});
    else if (gm.life != life) out.push_back({minutes, false});
    hits = gm.hits;
    life = gm.life;
  }
  return out;
}

struct LevelTimes {
  double at[5] = {-1, -1, -1, -1, -1};  // minutes at which each level was first reached
};

// The gun's level rule over a game's outcomes.
LevelTimes Replay(const std::vector<Outcome>& game, const std::vector<int>& need) {
  LevelTimes t;
  int level = 0, exp = 0, hits = 0;
  for (const Outcome& o : game) {
    if (o.popped) {
      ++hits;
      if (hits < 3 || level >= 4) continue;
      if (++exp >= need[static_cast<size_t>(level)]) {
        exp = 0;
        ++level;
        if (t.at[level] < 0) t.at[level] = o.minutes;
      }
    } else {
      hits = 0;
      exp = 0;
    }
  }
  return t;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int games = 40, seed = 1, jobs = 4;
  double minutes = 10;
  std::vector<std::vector<int>> candidates;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--games") games = std::max(1, std::atoi(v.c_str()));
    else if (a == "--seed") seed = std::atoi(v.c_str());
    else if (a == "--jobs") jobs = std::max(1, std::atoi(v.c_str()));
    else if (a == "--minutes") minutes = std::atof(v.c_str());
    else if (a == "--candidate") {
      std::vector<int> c;
      std::stringstream ss(v);
      for (std::string n; std::getline(ss, n, ',');) c.push_back(std::max(1, std::atoi(n.c_str())));
      if (c.size() != 4) {
        std::cerr << "combo_runs: a candidate has four numbers\n";
        return 2;
      }
      candidates.push_back(c);
    } else {
      std::cerr << "usage: combo_runs [--games N] [--seed S] [--jobs J] [--minutes M] [--candidate a,b,c,d]...\n";
      return 2;
    }
  }
  if (candidates.empty()) candidates = {{4, 6, 8, 10}, {6, 8, 10, 12}, {8, 10, 12, 14}, {10, 12, 14, 16}};
  // Games over worker processes (each game owns the process's one controller while it runs).
  const gb::testing::WorkerTexts done = gb::testing::RunInWorkers(games, jobs, [&](int g) {
    std::string text;
    for (const Outcome& o : PlayGame(seed + g, minutes)) text += std::to_string(o.minutes) + (o.popped ? " 1 " : " 0 ");
    return text;
  });
  if (done.failed) {
    std::cerr << "combo_runs: a worker failed\n";
    return 1;
  }
  std::vector<std::vector<Outcome>> all(static_cast<size_t>(games));
  for (size_t g = 0; g < all.size(); ++g) {
    std::istringstream in(done.texts[g]);
    double m = 0;
    int p = 0;
    while (in >> m >> p) all[g].push_back({m, p != 0});
  }
  int shots = 0, pops = 0, counted = 0, longest = 0;
  for (const auto& game : all) {
    int run = 0;
    for (const Outcome& o : game) {
      ++shots;
      if (o.popped) {
        ++pops;
        ++run;
        counted += run >= 3;
        longest = std::max(longest, run);
      } else {
        run = 0;
      }
    }
  }
  std::printf("%d aiming-player games of up to %.0f minutes (seeds %d..%d): %d shots, %.0f%% popped, %d counted,"
              " longest combo %d\n",
              games, minutes, seed, seed + games - 1, shots, shots ? 100.0 * pops / shots : 0.0, counted, longest);
  std::printf("%-14s %-24s %-14s %-14s %-14s %-14s\n", "gunMaxExp", "level 1 by 2 min (median)", "level 2", "level 3",
              "level 4", "level 4 median");
  for (const auto& c : candidates) {
    int reached[5] = {}, by2 = 0;
    std::vector<double> first, fourth;
    for (const auto& game : all) {
      const LevelTimes t = Replay(game, c);
      for (int l = 1; l <= 4; ++l) reached[l] += t.at[l] >= 0;
      if (t.at[1] >= 0) first.push_back(t.at[1]);
      if (t.at[1] >= 0 && t.at[1] <= 2.0) ++by2;
      if (t.at[4] >= 0) fourth.push_back(t.at[4]);
    }
    char name[32];
    std::snprintf(name, sizeof name, "%d,%d,%d,%d", c[0], c[1], c[2], c[3]);
    auto pct = [&](int n) { return 100.0 * n / std::max(1, games); };
    std::printf("%-14s %5.0f%% (%4.1f min)          %5.0f%%         %5.0f%%         %5.0f%%         %5.1f min\n", name, pct(by2),
                Median(first), pct(reached[2]), pct(reached[3]), pct(reached[4]), Median(fourth));
  }
  return 0;
}
