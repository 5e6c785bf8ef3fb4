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
#include <sys/wait.h>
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
#include "platform/log.h"
#include "platform/renderer.h"
#include "platform/save_store.h"
#include "scene/game_scene.h"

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

[[noreturn]] void Usage(const std::string& why) {
  std::cerr << "balance: " << why << "\n"
            << "usage: balance [--games N] [--seed S] [--jobs J] [--player random|aiming|both]\n"
            << "               [--max-minutes M] [--settings FILE] [--set path=value]... [--each]\n";
  std::exit(2);
}

int ToInt(const std::string& flag, const char* v, int lo, int hi) {
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  if (!*v || *end || n < lo || n > hi) Usage(flag + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
  return static_cast<int>(n);
}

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
  Scene scene(static_cast<std::uint32_t>(seed));
  NullAudio audio;
  auto store = MakeMemorySaveStore();
  auto renderer = MakeNullRenderer();
  scene.SetAudio(&audio);
  scene.SetStore(store.get());
  scene.SetScreenSize(720, 1280);
  std::string err;
  auto game = GameScene::Build(scene, *renderer, settings, &err);
  if (!game) {
    std::cerr << "balance: " << err << "\n";
    std::exit(2);
  }
  GameManager& gm = game->manager();
  std::vector<InputEvent> input;
  auto tap = [&](Vec2 screen) {
    input.push_back({InputEvent::Kind::PointerDown, screen});
    input.push_back({InputEvent::Kind::PointerUp, screen});
  };
  const Vec2 boardPoint = scene.DesignToScreen(Vec2(360, 760));
  auto step = [&] {
    scene.RunFrame(1.0f / 60.0f, input);
    input.clear();
    scene.EndFrame();
  };
  step();
  for (int i = 0; i < 30; ++i) step();
  tap(boardPoint);
  step();

  AimingPlayer aimer;
  RandomPlayer tapper(static_cast<std::uint32_t>(seed) * 7919u + 1u);
  const long maxFrames = static_cast<long>(maxMinutes * 3600.0);
  long frames = 0;
  bool growing = false, grewLast = false;
  int growths = 0;
  // A badge won during play covers the board (gameOverStatus) until the player closes it.
  while (!gm.gameOverStatus || (gm.nowGetBadge && gm.playStatus)) {
    if (frames >= maxFrames) {
      r.capped = true;
      break;
    }
    if (gm.nowGetBadge) {
      if (gm.inputAllowed) gm.CloseGetBadge();
      step();
      ++frames;
      continue;
    }
    const PlayerMove m = aiming ? aimer.Next(gm) : tapper.Next(gm);
    const bool couldShoot = ReadyToShoot(gm);
    if (m == PlayerMove::Fire) {
      tap(boardPoint);
    } else if (m == PlayerMove::Shuffle) {
      auto shown = scene.ShownButtons("TapShuffleButton");
      if (!shown.empty()) tap(scene.OverlayToScreen(shown.back()->WorldPosition()));
    }
    step();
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
  for (int i = 0; i < 600 && !(gm.inputAllowed && gm.gameOverStatus); ++i) step();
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
  struct Worker {
    pid_t pid;
    int fd;
  };
  std::vector<Worker> workers;
  const int jobs = std::max(1, std::min(o.jobs, o.games));
  for (int w = 0; w < jobs; ++w) {
    int fds[2];
    if (pipe(fds) != 0) Usage("cannot make a pipe");
    const pid_t pid = fork();
    if (pid < 0) Usage("cannot start a worker");
    if (pid == 0) {
      close(fds[0]);
      SetLogSink([](const std::string&) {});
      std::string out;
      for (int g = w; g < o.games; g += jobs) out += Line(PlayGame(settings, o.seed + g, aiming, o.maxMinutes)) + "\n";
      const char* p = out.data();
      size_t left = out.size();
      while (left > 0) {
        const ssize_t n = write(fds[1], p, left);
        if (n <= 0) _exit(1);
        p += n;
        left -= static_cast<size_t>(n);
      }
      close(fds[1]);
      _exit(0);
    }
    close(fds[1]);
    workers.push_back({pid, fds[0]});
  }
  std::vector<GameResult> all;
  bool failed = false;
  for (const Worker& w : workers) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(w.fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(w.fd);
    int status = 0;
    waitpid(w.pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);)
      if (!l.empty()) all.push_back(Parse(l));
  }
  if (failed) {
    std::cerr << "balance: a worker failed\n";
    std::exit(1);
  }
  std::sort(all.begin(), all.end(), [](const GameResult& a, const GameResult& b) { return a.seed < b.seed; });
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
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage(a + " needs a value");
      return argv[++i];
    };
    if (a == "--games") o.games = ToInt(a, value(), 1, 100000);
    else if (a == "--seed") o.seed = ToInt(a, value(), 0, 1000000000);
    else if (a == "--jobs") o.jobs = ToInt(a, value(), 1, 256);
    else if (a == "--max-minutes") o.maxMinutes = ToInt(a, value(), 1, 600);
    else if (a == "--player") {
      o.player = value();
      if (o.player != "random" && o.player != "aiming" && o.player != "both") Usage("--player is random, aiming or both");
    } else if (a == "--settings") o.settings = value();
    else if (a == "--set") o.sets.push_back(value());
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
