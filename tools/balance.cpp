// Plays many seeded games headlessly with the two stand-in players (a random tapper and the
// aiming player) and prints, for each, the median and spread of a game's length in shots,
// pushes survived and game time, and of its score. Every game runs the real scene stepped
// 1/60 s per frame; games are shared out over worker processes (each game owns the process's
// one controller while it runs).
//
//   balance [--games N] [--seed S] [--jobs J] [--player random|aiming|both]
//           [--max-minutes M] [--settings FILE] [--set path=value]...
//
// --set overrides one settings field for this run, e.g. --set board.boardSize=9 (the value
// is JSON). Output: one block per player, then one line per game with --each.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/aiming_player.h"
#include "support/game_world.h"
#include "support/workers.h"
#include "tool_kit.h"

namespace {

using namespace gb;

struct GameResult {
  int seed = 0;
  int shots = 0;
  int pushes = 0;  // growths after the opening that the game survived
  double minutes = 0;
  int score = 0;
  bool capped = false;  // still running at the time limit
};

struct Options {
  int games = 40;
  int seed = 1;
  int jobs = 4;
  std::string player = "both";
  double maxMinutes = 30;
  std::string settings = std::string(GB_ASSET_DIR) + "/settings.json";
  std::vector<std::string> sets;
  bool each = false;
};

constexpr gb::tools::Usage Usage{"balance",
                                 "usage: balance [--games N] [--seed S] [--jobs J] [--player random|aiming|both]\n"
                                 "               [--max-minutes M] [--settings FILE] [--set path=value]... [--each]\n"};

// The settings file with the --set overrides applied, written where the scene can read it.
std::string PrepareSettings(const Options& o) {
  std::ifstream in(o.settings);
  if (!in) Usage("cannot read " + o.settings);
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    Usage(o.settings + " is not valid JSON: " + e.what());
  }
  for (const std::string& s : o.sets) {
    const auto eq = s.find('=');
    if (eq == std::string::npos) Usage("--set needs path=value, not " + s);
    nlohmann::json* j = &root;
    std::stringstream path(s.substr(0, eq));
    for (std::string part; std::getline(path, part, '.');) j = &(*j)[part];
    try {
      *j = nlohmann::json::parse(s.substr(eq + 1));
    } catch (const std::exception&) {
      Usage("--set value is not JSON: " + s);
    }
  }
  const auto file = std::filesystem::temp_directory_path() / ("gyrobolt-balance-" + std::to_string(getpid()) + ".json");
  std::ofstream out(file);
  out << root.dump(2);
  if (!out) Usage("cannot write " + file.string());
  return file.string();
}

// One game from the first tap to the game-over screen.
GameResult PlayGame(const std::string& settings, int seed, bool aiming, double maxMinutes) {
  GameResult r;
  r.seed = seed;
  gb::testing::GameWorld w(static_cast<std::uint32_t>(seed));
  gb::tools::StartGame(w, "balance", settings);
  GameManager& gm = *w.gm;

  AimingPlayer aimer;
  RandomPlayer tapper(static_cast<std::uint32_t>(seed) * 7919u + 1u);
  const long maxFrames = static_cast<long>(maxMinutes * 3600.0);
  long frames = 0;
  bool growing = false, grewLast = false;
  int growths = 0;
  while (w.GameOn()) {
    if (frames >= maxFrames) {
      r.capped = true;
      break;
    }
    const bool couldShoot = ReadyToShoot(gm);
    const PlayerMove m = aiming ? w.PlayerFrame(aimer) : w.PlayerFrame(tapper);
    ++frames;
    if (m == PlayerMove::Fire && couldShoot && !gm.isShootable) ++r.shots;
    const bool nowGrowing = gm.isAddBubbles && !gm.startingAddBubble;
    if (nowGrowing && !growing) ++growths;
    grewLast = growing || nowGrowing;
    growing = nowGrowing;
  }
  r.minutes = static_cast<double>(frames) / 3600.0;
  r.pushes = growths - (gm.gameOverStatus && grewLast ? 1 : 0);
  // Pops still running at the end may add points; the game-over screen is in by then.
  for (int i = 0; i < 600 && !(gm.inputAllowed && gm.gameOverStatus); ++i) w.Step();
  r.score = gm.nowScore;
  return r;
}

std::string Line(const GameResult& r) {
  std::ostringstream o;
  o << r.seed << ' ' << r.shots << ' ' << r.pushes << ' ' << r.minutes << ' ' << r.score << ' ' << r.capped;
  return o.str();
}

GameResult Parse(const std::string& s) {
  GameResult r;
  std::istringstream in(s);
  in >> r.seed >> r.shots >> r.pushes >> r.minutes >> r.score >> r.capped;
  return r;
}

// Plays the seeds over `jobs` worker processes; results in seed order.
std::vector<GameResult> PlayAll(const Options& o, const std::string& settings, bool aiming) {
  const gb::testing::WorkerTexts done = gb::testing::RunInWorkers(o.games, o.jobs, [&](int g) {
    return Line(PlayGame(settings, o.seed + g, aiming, o.maxMinutes));
  });
  if (done.failed) {
    std::cerr << "balance: a worker failed\n";
    std::exit(1);
  }
  std::vector<GameResult> all;
  for (const std::string& t : done.texts) all.push_back(Parse(t));
  return all;
}

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double pos = q * static_cast<double>(v.size() - 1);
  const size_t i = static_cast<size_t>(pos);
  const double f = pos - static_cast<double>(i);
  return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v[i];
}

void Report(const std::string& name, const std::vector<GameResult>& games, bool each) {
  auto column = [&](auto get) {
    std::vector<double> v;
    for (const GameResult& g : games) v.push_back(static_cast<double>(get(g)));
    return v;
  };
  int survived = 0, capped = 0;
  for (const GameResult& g : games) {
    survived += g.pushes >= 1 || g.capped;
    capped += g.capped;
  }
  std::printf("== %s player: %zu games, %d survived the first push (%.0f%%), %d still running at the limit\n", name.c_str(),
              games.size(), survived, games.empty() ? 0.0 : 100.0 * survived / static_cast<double>(games.size()), capped);
  std::printf("   %-16s %9s %9s %9s %9s %9s\n", "", "median", "p25", "p75", "min", "max");
  auto row = [&](const char* label, const std::vector<double>& v, const char* fmt) {
    std::printf("   %-16s", label);
    for (double q : {0.5, 0.25, 0.75, 0.0, 1.0}) std::printf(fmt, Quantile(v, q));
    std::printf("\n");
  };
  row("shots", column([](const GameResult& g) { return g.shots; }), " %9.0f");
  row("pushes survived", column([](const GameResult& g) { return g.pushes; }), " %9.1f");
  row("game minutes", column([](const GameResult& g) { return g.minutes; }), " %9.2f");
  row("score", column([](const GameResult& g) { return g.score; }), " %9.0f");
  if (each)
    for (const GameResult& g : games)
      std::printf("   seed %d: %d shots, %d pushes, %.2f min, score %d%s\n", g.seed, g.shots, g.pushes, g.minutes, g.score,
                  g.capped ? " (at the limit)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (gb::tools::Flags f(argc, argv, Usage); f.Next();) {
    const std::string& a = f.flag();
    if (a == "--games") o.games = static_cast<int>(f.Number(1, 100000));
    else if (a == "--seed") o.seed = static_cast<int>(f.Number(0, 1000000000));
    else if (a == "--jobs") o.jobs = static_cast<int>(f.Number(1, 256));
    else if (a == "--max-minutes") o.maxMinutes = static_cast<double>(f.Number(1, 600));
    else if (a == "--player") {
      o.player = f.Value();
      if (o.player != "random" && o.player != "aiming" && o.player != "both") Usage("--player is random, aiming or both");
    } else if (a == "--settings") o.settings = f.Value();
    else if (a == "--set") o.sets.push_back(f.Value());
    else if (a == "--each") o.each = true;
    else Usage("unknown argument " + a);
  }
  const std::string settings = PrepareSettings(o);
  std::printf("balance: %d games per player from seed %d, %d workers, limit %.0f game minutes, settings %s",
              o.games, o.seed, o.jobs, o.maxMinutes, o.settings.c_str());
  for (const std::string& s : o.sets) std::printf(" --set %s", s.c_str());
  std::printf("\n");
  std::fflush(stdout);
  if (o.player != "aiming") Report("random", PlayAll(o, settings, false), o.each);
  std::fflush(stdout);
  if (o.player != "random") Report("aiming", PlayAll(o, settings, true), o.each);
  std::filesystem::remove(settings);
  return 0;
}
