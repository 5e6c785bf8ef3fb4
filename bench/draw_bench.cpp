// What drawing costs the player: process CPU per drawn frame on the game's real screens, the
// peak memory of a run that draws, and the time to the first drawn frame of the real binary.
// Figures are printed, never checked.
//
// Each screen is the real scene built by GameScene::Build, drawn into a headless 720x1280 GL
// window (SDL offscreen driver; Mesa's llvmpipe on a machine without a GPU). A frame is the
// application's frame: the scene's frame, Scene::Draw, Renderer::Finish (so the driver's own
// threads have done the frame's work), the end of the frame and Present. CPU time is the whole
// process's, every thread included (getrusage RUSAGE_SELF, user + system), read around each
// frame.
//
//   main       the main screen, the arrow turning and the call to play breathing
//   play       a full board: a game started, its opening rings laid, a shot every 0.7 s
//   laser, energy, nuclear  the gun's large weapons fired on that board (the first 240 frames)
//   badge-in   that screen coming in: the board whitening, the award's white flash fading
//   badge-won  the screen of the first badge won on the way to the game over, its halos turning
//   game-over  the game-over screen, greyed world, after a game lost by shooting on
//   empty      for comparison: a frame that draws nothing (the driver's own cost per frame)
//
// Each screen also says how much of the view it drew again (the damaged area; only what changed
// is drawn), and a table says where the memory of the main screen goes. GB_PARTIAL_REDRAW=0
// in the environment draws the whole view every frame, for comparison.
//
// usage: draw_bench [--frames N] [--seed N] [--gyrobolt PATH] [--runs N] [--only SCREEN]
// --only draws and prints that one screen (the others' logic still runs): for `perf record`.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "art/art_cache.h"
#include "game/game_manager.h"
#include "platform/audio.h"
#include "platform/renderer.h"
#include "platform/save_store.h"
#include "engine/scene.h"
#include "platform/window.h"
#include "scene/game_scene.h"
#include "bench_kit.h"

namespace gb {
namespace {

namespace fs = std::filesystem;
using bench::ProcStatusMb;
using bench::Quantile;
using bench::WallMs;
constexpr float kDt = 1.0f / 60.0f;
constexpr int kTapEvery = 42;

double CpuMs() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return (static_cast<double>(ru.ru_utime.tv_sec) + static_cast<double>(ru.ru_stime.tv_sec)) * 1e3 +
         (static_cast<double>(ru.ru_utime.tv_usec) + static_cast<double>(ru.ru_stime.tv_usec)) * 1e-3;
}
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The pictures put on the GPU in the frame that first drew them, over every drawn frame of the
// run (the first frame of each game left out: start-up pays for it), and the worst such frame.
struct FirstDrawn {
  int pictures = 0, unpacked = 0, frames = 0;
  double ms = 0, inflateMs = 0, worstMs = 0, worstInflateMs = 0;
  int worstPictures = 0;
} gFirstDrawn;

struct Game : bench::BenchGame {
  Window& window;
  long frame = 0, lastTap = -100000;
  bool replayPressed = false;

  explicit Game(Window& w) : window(w) {}
  bool Build(std::uint32_t seed) {
    const ViewRect v = window.view();
    return BenchGame::Build(window.renderer(), seed, v.w, v.h, "draw_bench");
  }
  // A tap at the board.
  void Tap() {
    BenchGame::Tap(360, 760);
    lastTap = frame;
  }
  // One application frame; `draw` false runs the logic alone (to reach a screen quickly).
  void Frame(bool draw) {
    const ViewRect v = window.view();
    scene->SetScreenSize(v.w, v.h);
    scene->StepScene(kDt, pending);
    pending.clear();
    if (draw) {
      scene->Draw(window.renderer(), v, window.drawableWidth(), window.drawableHeight());
      window.renderer().Finish();
      const FrameStats st = window.renderer().frameStats();
      if (st.firstDrawn > 0 && frame > 0) {
        gFirstDrawn.pictures += st.firstDrawn;
        gFirstDrawn.unpacked += st.firstDrawnUnpacked;
        ++gFirstDrawn.frames;
        gFirstDrawn.ms += st.firstDrawnMs;
        gFirstDrawn.inflateMs += st.firstDrawnInflateMs;
        if (st.firstDrawnMs > gFirstDrawn.worstMs) {
          gFirstDrawn.worstMs = st.firstDrawnMs;
          gFirstDrawn.worstInflateMs = st.firstDrawnInflateMs;
          gFirstDrawn.worstPictures = st.firstDrawn;
        }
      }
    }
    scene->EndFrame();
    if (draw) window.Present();
    ++frame;
  }
};

struct Scenario {
  explicit Scenario(const char* n) : name(n) {}
  const char* name;
  std::vector<double> cpu, wall, batches, quads, hidden, composite, plain, grey, full, copy, solid, redrawn, rects, under, byDriver;
};

// The one screen drawn when --only names it (for a profiler); the others then run their logic
// alone, so that the game reaches the same states.
std::string gOnly;

void Measure(Game& g, Scenario& s, int frames, bool shoot) {
  const bool draw = gOnly.empty() || gOnly == s.name;
  for (int i = 0; i < frames; ++i) {
    if (shoot && !g.gm->gameOverStatus && g.frame - g.lastTap >= kTapEvery) g.Tap();
    const double c0 = CpuMs(), w0 = WallMs();
    g.Frame(draw);
    if (!draw) continue;
    s.cpu.push_back(CpuMs() - c0);
    s.wall.push_back(WallMs() - w0);
    const FrameStats st = g.window.renderer().frameStats();
    s.batches.push_back(st.batches);
    s.quads.push_back(st.quads);
    s.hidden.push_back(st.hidden);
    s.composite.push_back(st.compositeDrawn);
    s.plain.push_back(st.fillPlain);
    s.grey.push_back(st.fillGrey);
    s.full.push_back(st.fillFull);
    s.copy.push_back(st.fillCopy);
    s.solid.push_back(st.fillSolid);
    s.redrawn.push_back(st.redrawn);
    s.rects.push_back(st.redrawnRects);
    s.under.push_back(st.underKept);
    s.byDriver.push_back(st.copiedByDriver);
  }
}

void Print(const Scenario& s) {
  if (s.cpu.empty()) return;
  double comp = 0;
  for (double c : s.composite) comp += c;
  std::printf("  %-10s CPU/frame median %6.2f ms  p90 %6.2f ms | wall median %6.2f ms  max %6.2f ms | GL draw calls %3.0f, quads %3.0f,"
              " hidden %2.0f, kept picture used in %3.0f%% of frames (n=%zu)\n",
              s.name, Median(s.cpu), Quantile(s.cpu, 0.9), Median(s.wall), Quantile(s.wall, 1.0), Median(s.batches), Median(s.quads),
              Median(s.hidden), 100.0 * comp / static_cast<double>(std::max<size_t>(1, s.composite.size())),
              s.cpu.size());
  std::printf("  %-10s shaded, in views: plain %.2f, grey %.2f, fills %.2f, flat colour %.2f, kept picture %.2f\n", "",
              Median(s.plain), Median(s.grey), Median(s.full), Median(s.solid), Median(s.copy));
  // The damaged area: the part of the view drawn again (the whole view is then copied once, by the
  // driver where it can).
  double mean = 0;
  for (double r : s.redrawn) mean += r;
  mean /= static_cast<double>(std::max<size_t>(1, s.redrawn.size()));
  auto share = [](const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return 100.0 * sum / static_cast<double>(std::max<size_t>(1, v.size()));
  };
  std::printf("  %-10s drawn again, of the view: median %.1f %%, mean %.1f %%, p90 %.1f %%, in %.0f rectangles (median);"
              " the layers under a dimmer from their own picture in %.0f%% of frames; the picture copied onto the"
              " window by the driver in %.0f%%\n", "",
              100.0 * Median(s.redrawn), 100.0 * mean, 100.0 * Quantile(s.redrawn, 0.9), Median(s.rects), share(s.under),
              share(s.byDriver));
}

// The real binary's own figure for its first drawn frame (--timing), `runs` times.
void FirstFrame(const std::string& bin, int runs) {
  if (access(bin.c_str(), X_OK) != 0) {
    std::printf("\n[first frame] %s not found (skipped)\n", bin.c_str());
    return;
  }
  const char* display = std::getenv("DISPLAY");
  const bool windowed = display && *display;
  std::printf("\n[first frame] %s --timing, %s, %d runs (start of the process to the first frame drawn and\n"
              "  read back)\n",
              bin.c_str(), windowed ? "windowed on $DISPLAY" : "headless (no $DISPLAY)", runs);
  std::vector<double> ms;
  const fs::path save = fs::temp_directory_path() / ("draw_bench_save_" + std::to_string(getpid()));
  // The kept art (and the GL driver's shader cache) go with the scratch folder.
  fs::create_directories(save / "cache-home");
  setenv("XDG_CACHE_HOME", (save / "cache-home").c_str(), 1);
  for (int i = 0; i < runs; ++i) {
    const std::string cmd = "'" + bin + "' --timing --frames 1 --seed 1 --save-dir '" + save.string() + "'" +
                            (windowed ? "" : " --headless") + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) continue;
    char line[256];
    while (std::fgets(line, sizeof(line), p)) {
      double v = 0;
      if (std::sscanf(line, "first frame drawn after %lf ms", &v) == 1) ms.push_back(v);
    }
    pclose(p);
  }
  std::error_code ec;
  fs::remove_all(save, ec);
  if (ms.empty()) {
    std::printf("  no figure printed (does this build know --timing?)\n");
    return;
  }
  // The first run makes the art and keeps it in the cache folder; the others read it.
  std::printf("  first run (art made and kept): %.1f ms\n", ms[0]);
  ms.erase(ms.begin());
  if (!ms.empty())
    std::printf("  later runs (art read from the cache): median %.1f ms (min %.1f, max %.1f, n=%zu)\n", Median(ms),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()), ms.size());
}

// Where the memory of a game on its main screen goes: the renderer's textures by kind, the
// sounds, the start-up cache's read buffer, and the rest of the heap and anonymous memory
// (the GL driver's own, the scene, the libraries' heaps). Mesa's software GL keeps textures
// in the heap, so they are counted inside RssAnon.
void Budget(Game& g, const char* when) {
  const TextureMemory t = g.window.renderer().textureMemory();
  const Sprite* sky = g.game->sprite("sky");
  const double skyBytes = sky ? static_cast<double>(sky->pixelSize.x) * sky->pixelSize.y * 4 : 0;
  double sounds = 0;
  for (const SoundClip& c : g.game->sounds()) sounds += static_cast<double>(c.samples.capacity() * sizeof(c.samples[0]));
  const double anon = ProcStatusMb("RssAnon");
  constexpr double kMb = 1024.0 * 1024.0;
  struct Row { std::string what; double mb; };
  const double atlasFill = t.atlasPages ? 100.0 * static_cast<double>(t.atlasFilled) / static_cast<double>(t.atlasPages) : 0;
  const std::vector<Row> rows = {
      {"sky (a texture of its own)", skyBytes / kMb},
      {"atlas pages (" + std::to_string(t.pages) + ", " + std::to_string(static_cast<int>(atlasFill)) + " % filled)",
       static_cast<double>(t.atlasPages) / kMb},
      {"other pictures of their own", (static_cast<double>(t.ownTextures) - skyBytes) / kMb},
      {"kept picture", static_cast<double>(t.keptPicture) / kMb},
      {"text", static_cast<double>(t.text) / kMb},
      {"pictures not drawn yet, on the CPU (" + std::to_string(t.waitingPictures) + ", " +
           std::to_string(t.waitingPackedPictures) + " of them packed)",
       static_cast<double>(t.waiting) / kMb},
      {"sounds (16-bit PCM)", sounds / kMb},
      {"cache read buffer (largest held; freed)", static_cast<double>(StartupCache::PeakReadBufferBytes()) / kMb},
  };
  double listed = 0;
  for (const Row& r : rows) listed += r.what.rfind("cache read", 0) == 0 ? 0 : r.mb;
  std::printf("\n[memory budget] %s (MB)\n", when);
  std::printf("  | part | MB |\n  |---|---|\n");
  for (const Row& r : rows) std::printf("  | %s | %.2f |\n", r.what.c_str(), r.mb);
  std::printf("  | everything else (the GL driver, the scene, the libraries' heaps) | %.2f |\n", anon - listed);
  std::printf("  | heap and anonymous memory (RssAnon) | %.2f |\n", anon);
}

// The main screen on a first start (the art made) and on a start from the cache (the art read),
// each in a window and renderer of its own, so that nothing of one is left for the other.
void FromTheCache(const WindowOptions& wo, int frames, std::uint32_t seed) {
  const fs::path dir = fs::temp_directory_path() / ("draw_bench_cache_" + std::to_string(getpid()));
  std::error_code ec;
  fs::remove_all(dir, ec);
  SetStartupCacheDir(dir.string());
  std::printf("\n[start-up cache] the main screen, art made and kept, then read from the cache\n");
  for (int round = 0; round < 2; ++round) {
    std::string err;
    auto window = Window::Create(wo, &err);
    if (!window) {
      std::fprintf(stderr, "draw_bench: no headless window: %s\n", err.c_str());
      break;
    }
    Scenario s(round == 0 ? "made" : "from cache");
    {
      Game g(*window);
      if (!g.Build(seed)) break;
      WaitForStartupCacheWrite();  // the first start's writer is done before the frames are timed
      for (int i = 0; i < 30; ++i) g.Frame(true);
      Measure(g, s, frames, false);
    }
    Print(s);
    std::fflush(stdout);
  }
  SetStartupCacheDir("");
  fs::remove_all(dir, ec);
}

int Main(int argc, char** argv) {
  int frames = 600, runs = 6;
  std::uint32_t seed = 1;
  std::error_code ec;
  std::string bin = (fs::read_symlink("/proc/self/exe", ec).parent_path() / "gyrobolt").string();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "draw_bench: '%s' needs a value\nusage: draw_bench [--frames N] [--seed N] [--gyrobolt PATH] [--runs N] [--only SCREEN]\n", a.c_str());
      return 2;
    }
    const std::string v = argv[++i];
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    const bool number = !v.empty() && *end == '\0' && n > 0 && n < 100000000;
    if (a == "--gyrobolt") {
      bin = v;
    } else if (a == "--only") {
      gOnly = v;
    } else if (!number) {
      std::fprintf(stderr, "draw_bench: bad value for %s: '%s'\n", a.c_str(), v.c_str());
      return 2;
    } else if (a == "--frames") {
      frames = static_cast<int>(n);
    } else if (a == "--seed") {
      seed = static_cast<std::uint32_t>(n);
    } else if (a == "--runs") {
      runs = static_cast<int>(n);
    } else {
      std::fprintf(stderr, "draw_bench: unknown flag '%s'\nusage: draw_bench [--frames N] [--seed N] [--gyrobolt PATH] [--runs N] [--only SCREEN]\n", a.c_str());
      return 2;
    }
  }
  std::printf("draw_bench: %ld cores, %d frames per screen, seed %u\n", sysconf(_SC_NPROCESSORS_ONLN), frames, seed);
  if (gOnly.empty()) FirstFrame(bin, runs);
  std::fflush(stdout);

  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  WindowOptions wo;
  wo.headless = true;
  wo.fontPath = std::string(GB_ASSET_DIR) + "/DejaVuSans-Bold.ttf";
  if (gOnly.empty()) FromTheCache(wo, frames, seed);
  std::string err;
  auto window = Window::Create(wo, &err);
  if (!window) {
    std::fprintf(stderr, "draw_bench: no headless window: %s\n", err.c_str());
    return 1;
  }
  std::printf("\n[screens] process CPU per drawn frame, headless %dx%d GL window\n", window->view().w, window->view().h);
  Scenario main("main"), play("play"), over("game-over"), badge("badge-won"), badgeIn("badge-in"), empty("empty");
  std::vector<Scenario> weapons;
  {
    // The floor: a frame that only clears the view, finishes and presents.
    Renderer& r = window->renderer();
    for (int i = 0; i < frames; ++i) {
      const double c0 = CpuMs(), w0 = WallMs();
      r.BeginFrame(window->drawableWidth(), window->drawableHeight(), window->view(), kBlack, kBlack);
      r.EndFrame();
      r.Finish();
      window->Present();
      empty.cpu.push_back(CpuMs() - c0);
      empty.wall.push_back(WallMs() - w0);
      empty.batches.push_back(0);
    }
    Print(empty);
  }
  {
    Game g(*window);
    if (!g.Build(seed)) return 1;
    for (int i = 0; i < 30; ++i) g.Frame(true);  // the screen settles, the first pictures are made
    Measure(g, main, frames, false);
    Print(main);
    if (gOnly.empty()) Budget(g, "the main screen of the first game, its frames drawn");
    std::fflush(stdout);

    g.Tap();
    for (int i = 0; i < 6000 && !g.OpeningDone(); ++i) g.Frame(false);
    Measure(g, play, frames, true);
    Print(play);
    std::fflush(stdout);

    // Shoot on (logic only) until the game is lost, then let the screen come in. The first
    // badge won on the way is measured once its screen has come in, then closed as a player
    // would; so is one won at the game over.
    bool badgeMeasured = false;
    auto closeBadge = [&] {
      if (!g.gm->nowGetBadge || !g.gm->inputAllowed) return;
      if (!badgeMeasured) {
        badgeMeasured = true;
        Measure(g, badge, frames, false);
        Print(badge);
        std::fflush(stdout);
      }
      g.gm->CloseGetBadge();
    };
    auto lost = [&] { return !g.gm->playStatus && g.gm->gameOverStatus; };
    for (int i = 0; i < 200000 && !lost(); ++i) {
      // The first award's coming in (the screen whitening, the flash fading) is drawn too.
      if (!badgeMeasured && g.gm->nowGetBadge && !g.gm->inputAllowed) {
        Measure(g, badgeIn, 1, false);
        if (g.gm->inputAllowed) {
          Print(badgeIn);
          std::fflush(stdout);
        }
        continue;
      }
      closeBadge();
      if (!g.gm->nowGetBadge && g.frame - g.lastTap >= kTapEvery) g.Tap();
      g.Frame(false);
    }
    if (!lost()) {
      std::printf("  game-over  the game was never lost (skipped)\n");
    } else {
      for (int i = 0; i < 600 && (i < 240 || g.gm->nowGetBadge); ++i) {
        closeBadge();
        g.Frame(i >= 200);
      }
      Measure(g, over, frames, false);
      Print(over);
    }
  }
  const double oneGameMb = ProcStatusMb("VmHWM");
  {
    // A fresh game with its opening laid: the gun's large weapons, each fired from the board as
    // it stands.
    Game g(*window);
    if (!g.Build(seed)) return 1;
    g.Tap();
    for (int i = 0; i < 6000 && !g.OpeningDone(); ++i) g.Frame(false);
    // The gun's large weapons, each fired from the board as it stands.
    // A badge won by a weapon's pops is closed before the next weapon, as a player would.
    for (int level = 2; level <= 4 && g.gm->playStatus; ++level) {
      static const char* const kNames[] = {"", "", "laser", "energy", "nuclear"};
      weapons.emplace_back(kNames[level]);
      g.gm->gunLevel = level;
      g.gm->bulletChance = true;
      g.gm->isGunButtonAvailable = true;
      g.gm->FireGun();
      Measure(g, weapons.back(), std::min(frames, 240), false);
      Print(weapons.back());
      for (int i = 0; i < 900 && (g.gm->isWeapon || g.gm->isLaser || g.gm->isEnergy || g.gm->isNuclear ||
                                  g.gm->nowGetBadge || !g.gm->inputAllowed);
           ++i) {
        if (g.gm->nowGetBadge && g.gm->inputAllowed) g.gm->CloseGetBadge();
        g.Frame(false);
      }
      std::fflush(stdout);
    }

  }
  std::printf("\n[first drawn] pictures put on the GPU by the frame that first drew them, after each game's first\n"
              "  frame: %d pictures (%d of them inflated from their packed form) in %d frames, %.1f ms in all (of it\n"
              "  inflating %.1f ms); the worst frame %.2f ms for %d pictures (of it inflating %.2f ms). Pictures made\n"
              "  after the first frame are made here when first drawn (this benchmark runs no start-up work)\n",
              gFirstDrawn.pictures, gFirstDrawn.unpacked, gFirstDrawn.frames, gFirstDrawn.ms, gFirstDrawn.inflateMs,
              gFirstDrawn.worstMs, gFirstDrawn.worstPictures, gFirstDrawn.worstInflateMs);
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("\n[memory] peak resident size, GL driver included: %.1f MB (VmHWM) after one game drawn on the main\n"
              "  screen, in play and on the game-over screen; %.1f MB (ru_maxrss %.1f MB) after a second game built\n"
              "  for the weapons (its pictures are made again beside the first game's)\n",
              oneGameMb, ProcStatusMb("VmHWM"), static_cast<double>(ru.ru_maxrss) / 1024.0);
  return 0;
}

}  // namespace
}  // namespace gb

int main(int argc, char** argv) { return gb::Main(argc, argv); }
