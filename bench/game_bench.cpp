// Whole-game figures, printed and never asserted: the CPU cost of a frame's logic on a full
// board, the cost of drawing a frame at 720x1280 through a headless GL window, the time the
// real gyrobolt binary needs to its first frame, and the peak memory of a five-minute game,
// both in this process and in the real binary.
//
// The games here play themselves: a tap starts the game, the opening growths lay their four
// rings, then a tap at the board every 42 frames (0.7 s) fires the loaded bubble; when the
// game is lost, the shown ReplayButton is pressed and play goes on.
//
// usage: game_bench [--gyrobolt PATH] [--runs N] [--draw-frames N] [--game-frames N] [--seed N]
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/game_manager.h"
#include "platform/audio.h"
#include "platform/png.h"
#include "platform/renderer.h"
#include "platform/save_store.h"
#include "engine/scene.h"
#include "platform/window.h"
#include "scene/game_scene.h"
#include "art/sounds.h"
#include "bench_kit.h"

namespace gb {
namespace {

namespace fs = std::filesystem;

using bench::kDt;
constexpr double kLogicTargetMs = 0.5, kFirstFrameTargetMs = 250, kMemoryTargetMb = 80;

// ---------------------------------------------------------------- clocks and statistics

using bench::ProcessCpuMs;
using bench::ProcStatusMb;
using bench::ThreadCpuMs;
using bench::WallMs;

struct Stats {
  size_t n = 0;
  double median = 0, p99 = 0, mean = 0, max = 0;
};
// Nearest-rank percentiles of the samples.
Stats Summarise(std::vector<double> v) {
  Stats s;
  s.n = v.size();
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  auto rank = [&](double q) {  // the smallest sample with at least q of the samples at or below it
    const auto k = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size())));
    return v[std::clamp<size_t>(k, 1, v.size()) - 1];
  };
  s.median = rank(0.5);
  s.p99 = rank(0.99);
  s.max = v.back();
  double sum = 0;
  for (double x : v) sum += x;
  s.mean = sum / static_cast<double>(v.size());
  return s;
}
void PrintStats(const char* what, const Stats& s, const char* unit = "ms") {
  std::printf("  %-44s median %8.4f %s   p99 %8.4f %s   mean %8.4f   max %8.3f   (n=%zu)\n", what, s.median, unit,
              s.p99, unit, s.mean, s.max, s.n);
}
const char* Verdict(bool ok) { return ok ? "meets target" : "MISSES target"; }

// The Mesa driver libraries mapped into this process (e.g. swrast_dri.so for llvmpipe), so the
// report says what did the drawing without asking GL itself.
std::string MappedGlDrivers() {
  std::ifstream f("/proc/self/maps");
  std::vector<std::string> seen;
  std::string line;
  while (std::getline(f, line)) {
    const auto slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    if ((name.find("_dri") != std::string::npos || name.find("gallium") != std::string::npos ||
         name.find("LLVM") != std::string::npos) &&
        std::find(seen.begin(), seen.end(), name) == seen.end())
      seen.push_back(name);
  }
  std::string out;
  for (const std::string& n : seen) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "none found" : out;
}

using bench::AutoGame;

// ---------------------------------------------------------------- child processes

struct ChildRun {
  int status = -1;       // exit status, or -1 when it did not exit normally
  double wallMs = 0;     // fork to reaped
  double cpuMs = 0;      // the child's user + system time
  double maxRssMb = 0;   // rusage.ru_maxrss
};

// Runs `argv` with stdout and stderr sent to `logPath`; the wall time spans fork to wait4.
std::optional<ChildRun> RunChild(const std::vector<std::string>& argv, const std::string& logPath) {
  std::vector<char*> cargv;
  for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  const double t0 = WallMs();
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  int st = 0;
  rusage ru{};
  if (wait4(pid, &st, 0, &ru) != pid) return std::nullopt;
  ChildRun r;
  r.wallMs = WallMs() - t0;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.cpuMs = (static_cast<double>(ru.ru_utime.tv_sec) + static_cast<double>(ru.ru_stime.tv_sec)) * 1e3 +
            (static_cast<double>(ru.ru_utime.tv_usec) + static_cast<double>(ru.ru_stime.tv_usec)) * 1e-3;
  r.maxRssMb = static_cast<double>(ru.ru_maxrss) / 1024.0;  // kB on Linux
  return r;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Runs the binary `runs` times with `args` and prints the median wall time; returns it (or -1).
double TimeStartup(const std::string& bin, const std::vector<std::string>& args, int runs, const std::string& tmp,
                   const char* what) {
  std::vector<double> wall, cpu;
  for (int i = 0; i < runs; ++i) {
    std::vector<std::string> argv{bin};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string log = tmp + "/startup.log";
    auto r = RunChild(argv, log);
    if (!r || r->status != 0) {
      std::printf("  %s: run failed (status %d): %s\n", what, r ? r->status : -1, ReadFile(log).c_str());
      return -1;
    }
    wall.push_back(r->wallMs);
    cpu.push_back(r->cpuMs);
  }
  const Stats w = Summarise(wall), c = Summarise(cpu);
  std::printf("  %-44s median %8.1f ms wall  (min %.1f, max %.1f; child CPU median %.1f ms; %d runs)\n", what,
              w.median, *std::min_element(wall.begin(), wall.end()), w.max, c.median, runs);
  return w.median;
}

// ---------------------------------------------------------------- the measurements

struct Options {
  std::string gyrobolt;
  int runs = 10;
  int drawFrames = 3000;
  int gameFrames = 18000;
  std::uint32_t seed = 1;
};

// 2 and 3b: the real binary, run first so that this process is still small when it forks
// (a child's ru_maxrss can never be lower than its parent's resident size at the fork).
void MeasureBinary(const Options& o) {
  std::printf("\n[real binary] %s\n", o.gyrobolt.c_str());
  if (access(o.gyrobolt.c_str(), X_OK) != 0) {
    std::printf("  not found or not executable; build the gyrobolt target (skipped)\n");
    return;
  }
  char tmpl[] = "/tmp/game_bench.XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::printf("  cannot make a scratch folder (skipped)\n");
    return;
  }
  const std::string tmp = tmpl;
  const std::string save = tmp + "/save";
  fs::create_directories(save);
  setenv("XDG_CACHE_HOME", (tmp + "/cache").c_str(), 1);  // the runs' kept art goes with the scratch folder
  std::printf("  this process's resident size at the fork: %.1f MB (floor of the child's ru_maxrss)\n",
              ProcStatusMb("VmRSS"));

  std::printf("  time to the first frame: fork .. exit of a whole run of one frame (start-up, one frame,\n"
              "  PNG written where asked, shut-down), so an upper bound:\n");
  const double shot = TimeStartup(o.gyrobolt,
                                  {"--headless", "--seed", "1", "--frames", "1", "--save-dir", save, "--screenshot",
                                   tmp + "/first.png"},
                                  o.runs, tmp, "--frames 1 --screenshot (GL, PNG written)");
  TimeStartup(o.gyrobolt, {"--headless", "--seed", "1", "--frames", "1", "--save-dir", save}, o.runs, tmp,
              "--frames 1 (null renderer)");
  if (shot >= 0)
    std::printf("  first drawn frame: %.1f ms against %.0f ms: %s\n", shot, kFirstFrameTargetMs,
                Verdict(shot < kFirstFrameTargetMs));

  // A five-minute scripted game: a tap every 40 frames. The script cannot press the replay
  // button (a press of a button that is not shown stops the run), so once this game is lost the
  // rest of the five minutes is spent on the game-over screen.
  const std::string script = tmp + "/five_minutes.txt";
  {
    std::ofstream f(script);
    f << "# a tap at the board every 40 frames for five minutes\n";
    for (int fr = 10; fr < o.gameFrames; fr += 40) f << fr << " tap 360 760\n";
  }
  const std::string dump = tmp + "/end.json", save2 = tmp + "/save2";
  fs::create_directories(save2);
  auto r = RunChild({o.gyrobolt, "--headless", "--seed", std::to_string(o.seed), "--frames",
                     std::to_string(o.gameFrames), "--script", script, "--save-dir", save2, "--dump-state", dump},
                    tmp + "/game.log");
  if (!r || r->status != 0) {
    std::printf("  five-minute run failed (status %d): %s\n", r ? r->status : -1, ReadFile(tmp + "/game.log").c_str());
  } else {
    std::string end;
    try {
      const auto j = nlohmann::json::parse(ReadFile(dump));
      const auto& g = j.at("game");
      end = "; at the end: " + g.value("nowGameStatus", std::string("?")) + ", this game's score " +
            std::to_string(g.value("nowScore", -1)) + ", top score " + std::to_string(g.value("topScore", -1)) +
            ", bubbles popped " + std::to_string(g.value("totalPoppedBubbles", -1));
    } catch (const std::exception&) {
      end = "; (state dump unreadable)";
    }
    std::printf("  five-minute scripted game (%d frames, null renderer, SQLite store): %.0f ms wall, %.0f ms CPU%s\n",
                o.gameFrames, r->wallMs, r->cpuMs, end.c_str());
    std::printf("  peak resident memory (wait4 ru_maxrss): %.1f MB against %.0f MB: %s\n", r->maxRssMb,
                kMemoryTargetMb, Verdict(r->maxRssMb < kMemoryTargetMb));
  }
  std::error_code ec;
  fs::remove_all(tmp, ec);
}

// 1a and 3a: a five-minute self-playing game with the null renderer; the logic of every frame
// after the first opening is timed, and VmHWM is read at the end.
void MeasureLogicAndMemory(const Options& o) {
  std::printf("\n[frame logic] Scene::StepScene + Scene::EndFrame, null renderer, memory save store,\n"
              "  CPU time of this thread (clock_gettime CLOCK_THREAD_CPUTIME_ID), %d frames at 1/60 s, seed %u\n",
              o.gameFrames, o.seed);
  AutoGame g;
  const double tb0 = WallMs();
  if (!g.Build(nullptr, o.seed, 720, 1280, "game_bench")) return;
  const double tb1 = WallMs();
  const double ts0 = WallMs();
  const size_t clips = SynthesizeGameSounds().size();
  std::printf("  building the game with the null renderer: %.1f ms wall; synthesising the %zu sounds alone\n"
              "  (a second time, timed on its own): %.1f ms wall\n",
              tb1 - tb0, clips, WallMs() - ts0);
  g.Step();  // the first frame
  const double buildHwm = ProcStatusMb("VmHWM");
  if (!g.StartAndFill()) {
    std::printf("  the opening growths never finished (skipped)\n");
    return;
  }
  const long openingFrames = g.frame;
  std::printf("  opening: four rings laid after %ld frames, %d bubbles on the board\n", openingFrames,
              g.BubblesOnBoard());
  std::vector<double> logic;
  logic.reserve(static_cast<size_t>(o.gameFrames));
  long bubbleSum = 0, playFrames = 0;
  int bubbleMax = 0;
  while (g.frame < o.gameFrames) {
    g.Play();
    const double t0 = ThreadCpuMs();
    g.StepLogic();
    g.EndFrame();
    logic.push_back(ThreadCpuMs() - t0);
    if (g.gm->playStatus) {
      const int n = g.BubblesOnBoard();
      bubbleSum += n;
      bubbleMax = std::max(bubbleMax, n);
      ++playFrames;
    }
  }
  const Stats s = Summarise(logic);
  PrintStats("frame logic", s);
  std::printf("  play: %d taps, %d games lost and replayed, %ld of %zu frames in play, bubbles on the board\n"
              "  while in play: mean %.0f, max %d\n",
              g.taps, g.replays, playFrames, logic.size(), playFrames ? static_cast<double>(bubbleSum) / playFrames : 0.0,
              bubbleMax);
  std::printf("  frame logic median %.4f ms against %.1f ms: %s\n", s.median, kLogicTargetMs,
              Verdict(s.median < kLogicTargetMs));
  const double hwm = ProcStatusMb("VmHWM");
  std::printf("\n[memory, in process] five-minute self-playing game (%d frames), null renderer\n", o.gameFrames);
  std::printf("  VmHWM after building the game %.1f MB, after five minutes %.1f MB (VmRSS now %.1f MB)\n", buildHwm, hwm,
              ProcStatusMb("VmRSS"));
  std::printf("  peak resident memory %.1f MB against %.0f MB: %s\n", hwm, kMemoryTargetMb,
              Verdict(hwm < kMemoryTargetMb));
}

// 1b: the same self-playing game drawn into a headless 720x1280 GL window every frame.
void MeasureDrawing(const Options& o) {
  std::printf("\n[drawing] a self-playing game drawn every frame into a headless 720x1280 GL window\n"
              "  (SDL offscreen driver), %d frames after the opening; wall time (steady_clock) and\n"
              "  CPU time of the whole process (CLOCK_PROCESS_CPUTIME_ID, which includes the GL driver's\n"
              "  threads). Every frame is read back with Renderer::ReadPixels into one reused Image, which\n"
              "  waits until the driver has finished the frame.\n",
              o.drawFrames);
  WindowOptions wo;
  wo.headless = true;
  wo.headlessWidth = 720;
  wo.headlessHeight = 1280;
  wo.fontPath = std::string(GB_ASSET_DIR) + "/DejaVuSans-Bold.ttf";
  std::string err;
  const double tw0 = WallMs();
  std::unique_ptr<Window> window = Window::Create(wo, &err);
  const double tw1 = WallMs();
  if (!window) {
    std::printf("  no headless window: %s (skipped)\n", err.c_str());
    return;
  }
  std::printf("  GL driver libraries mapped: %s\n", MappedGlDrivers().c_str());
  {
    auto g = std::make_unique<AutoGame>();
    const ViewRect view = window->view();
    const double tb0 = WallMs();
    if (!g->Build(&window->renderer(), o.seed, view.w, view.h, "game_bench")) return;
    const double tb1 = WallMs();
    Renderer& r = window->renderer();
    // The first frame as the binary's --frames 1 --screenshot makes it, phase by phase.
    Image first;
    g->StepLogic();
    g->scene->Draw(r, view, window->drawableWidth(), window->drawableHeight());
    const bool read = r.ReadPixels(first);
    const double tf1 = WallMs();
    g->EndFrame();
    char png[] = "/tmp/game_bench_first.XXXXXX";
    const int fd = mkstemp(png);
    const double tp0 = WallMs();
    const bool wrote = fd >= 0 && read && WritePng(png, first);
    const double tp1 = WallMs();
    if (fd >= 0) {
      close(fd);
      unlink(png);
    }
    std::printf("  start-up phases in this process (wall): window + GL context (first in the process) %.1f ms,\n"
                "  building the game (art, sounds, textures, scene) %.1f ms, first frame run + drawn + read %.1f ms,\n"
                "  writing it as PNG %.1f ms%s\n",
                tw1 - tw0, tb1 - tb0, tf1 - tb1, tp1 - tp0, wrote ? "" : " (not written)");
    if (!g->StartAndFill()) {
      std::printf("  the opening growths never finished (skipped)\n");
      return;
    }
    // Every 30th frame is also drawn into a null renderer to measure the area its sprites cover:
    // llvmpipe's cost is mostly fragment shading, so this is the work the frame asks for.
    NullRenderer measure;
    std::vector<double> coverage, texts;
    Image img;
    std::vector<double> drawWall, drawCpu, readWall, readCpu, totalWall, totalCpu, presentWall, calls;
    int readFailures = 0;
    for (int i = 0; i < o.drawFrames; ++i) {
      g->Play();
      g->scene->SetScreenSize(view.w, view.h);
      g->StepLogic();
      const double w0 = WallMs(), c0 = ProcessCpuMs();
      g->scene->Draw(r, view, window->drawableWidth(), window->drawableHeight());
      const double w1 = WallMs(), c1 = ProcessCpuMs();
      if (!r.ReadPixels(img)) ++readFailures;
      const double w2 = WallMs(), c2 = ProcessCpuMs();
      g->EndFrame();
      window->Present();
      const double w3 = WallMs();
      drawWall.push_back(w1 - w0);
      drawCpu.push_back(c1 - c0);
      readWall.push_back(w2 - w1);
      readCpu.push_back(c2 - c1);
      totalWall.push_back(w2 - w0);
      totalCpu.push_back(c2 - c0);
      presentWall.push_back(w3 - w2);
      calls.push_back(r.drawCalls());
      if (i % 30 == 0) {
        g->scene->Draw(measure, view, window->drawableWidth(), window->drawableHeight());
        double area = 0;
        for (const SpriteDraw& d : measure.sprites()) {  // shoelace area of the quad
          double a2 = 0;
          for (int k = 0; k < 4; ++k) {
            const Vec2 p = d.corners[k], q = d.corners[(k + 1) % 4];
            a2 += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
          }
          area += std::abs(a2) * 0.5;
        }
        coverage.push_back(area / (static_cast<double>(view.w) * view.h));
        texts.push_back(static_cast<double>(measure.texts().size()));
      }
    }
    PrintStats("Scene::Draw (submit + renderer EndFrame), wall", Summarise(drawWall));
    PrintStats("ReadPixels 720x1280 (waits for the frame), wall", Summarise(readWall));
    PrintStats("Draw + ReadPixels, wall", Summarise(totalWall));
    PrintStats("Draw, process CPU", Summarise(drawCpu));
    PrintStats("ReadPixels, process CPU", Summarise(readCpu));
    PrintStats("Draw + ReadPixels, process CPU", Summarise(totalCpu));
    PrintStats("Window::Present, wall", Summarise(presentWall));
    const Stats c = Summarise(calls);
    std::printf("  draw calls per frame: median %.0f, max %.0f; %d taps, %d replays; read-back failures: %d\n", c.median,
                c.max, g->taps, g->replays, readFailures);
    const Stats cov = Summarise(coverage), tx = Summarise(texts);
    std::printf("  sprite area per frame (sum of quad areas / view area, every 30th frame): median %.2f, max %.2f\n"
                "  views; text labels per frame: median %.0f\n",
                cov.median, cov.max, tx.median);
    g.reset();  // the game's textures go before the window
  }
  std::printf("  VmHWM of this process after the drawn run: %.1f MB (GL driver included)\n", ProcStatusMb("VmHWM"));
}

int Main(int argc, char** argv) {
  Options o;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) self = fs::absolute(argv[0], ec);
  o.gyrobolt = (self.parent_path() / "gyrobolt").string();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "game_bench: missing value for %s\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    auto number = [&](long lo, long hi) {
      const std::string v = value();
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || n < lo || n > hi) {
        std::fprintf(stderr, "game_bench: bad value for %s: '%s' (a whole number from %ld to %ld)\n", a.c_str(),
                     v.c_str(), lo, hi);
        std::exit(2);
      }
      return n;
    };
    if (a == "--gyrobolt") o.gyrobolt = value();
    else if (a == "--runs") o.runs = static_cast<int>(number(1, 1000));
    else if (a == "--draw-frames") o.drawFrames = static_cast<int>(number(1, 1000000));
    else if (a == "--game-frames") o.gameFrames = static_cast<int>(number(600, 10000000));
    else if (a == "--seed") o.seed = static_cast<std::uint32_t>(number(0, 2147483647));
    else {
      std::fprintf(stderr,
                   "game_bench: unknown flag '%s'\n"
                   "usage: game_bench [--gyrobolt PATH] [--runs N] [--draw-frames N] [--game-frames N] [--seed N]\n",
                   a.c_str());
      return 2;
    }
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::string load = ReadFile("/proc/loadavg");
  load = load.substr(0, load.find(' ', load.find(' ', load.find(' ') + 1) + 1));
  std::printf("game_bench: %ld cores online, load average %s; GL through the SDL offscreen driver (Mesa;\n"
              "llvmpipe where there is no GPU). Targets (reported, not enforced): logic median < %.1f ms,\n"
              "first frame < %.0f ms, peak memory < %.0f MB.\n",
              sysconf(_SC_NPROCESSORS_ONLN), load.c_str(), kLogicTargetMs, kFirstFrameTargetMs, kMemoryTargetMb);
  std::fflush(stdout);
  MeasureBinary(o);
  std::fflush(stdout);
  MeasureLogicAndMemory(o);
  std::fflush(stdout);
  MeasureDrawing(o);
  return 0;
}

}  // namespace
}  // namespace gb

int main(int argc, char** argv) { return gb::Main(argc, argv); }
