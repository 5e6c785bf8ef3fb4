// The frames of the game's big moments, printed and never asserted: a self-playing game drawn
// every frame into a headless GL window, with the real save store (SQLite in a scratch folder),
// timed frame by frame. A frame's time is its logic (Scene::StepScene), its drawing
// (Scene::Draw, then Renderer::ReadPixels, which waits until the driver has finished it) and
// its end (Scene::EndFrame). The frames around each moment (from 0.5 s before the screen
// changes to 4 s after) are summed up by kind: the game over (PLAY to GAME_OVER), the replay
// (the game-over screen's ReplayButton, GAME_OVER to PLAY) and the badge award (to GET_BADGE);
// then the slowest frames of the whole run, each with its screen and what it spent.
//
// The game plays as game_bench's does: a tap at the board every 0.7 s, the replay button once
// the game-over screen takes input, a won badge's screen closed once it takes input.
//
// usage: moments_bench [--seed N] [--minutes M] [--size WxH] [--null] [--memory-store]
//   --null: no GL window (nothing drawn); --memory-store: the tests' store instead of SQLite
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/game_manager.h"
#include "platform/renderer.h"
#include "platform/save_store.h"
#include "platform/window.h"
#include "bench_kit.h"

namespace gb {
namespace {

namespace fs = std::filesystem;
using bench::WallMs;

struct Options {
  std::uint32_t seed = 7;
  double minutes = 4;
  int width = 720, height = 1280;
  bool null = false, memoryStore = false;
};

bool ParseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--seed" && v) {
      o.seed = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10));
      ++i;
    } else if (a == "--minutes" && v) {
      o.minutes = std::atof(v);
      ++i;
    } else if (a == "--size" && v && std::sscanf(v, "%dx%d", &o.width, &o.height) == 2 && o.width >= 16 && o.height >= 16) {
      ++i;
    } else if (a == "--null") {
      o.null = true;
    } else if (a == "--memory-store") {
      o.memoryStore = true;
    } else {
      std::fprintf(stderr, "usage: moments_bench [--seed N] [--minutes M] [--size WxH] [--null] [--memory-store]\n");
      return false;
    }
  }
  return o.minutes > 0;
}

struct FrameTime {
  long frame = 0;
  gameStatus status = gameStatus::MAIN;
  double startMs = 0;  // on the steady clock (CLOCK_MONOTONIC: perf record -k CLOCK_MONOTONIC matches it)
  double logicMs = 0, drawMs = 0, endMs = 0;
  double logicCpuMs = 0;  // the logic's CPU time on this thread (a save's wait for the disk left out)
  double total() const { return logicMs + drawMs + endMs; }
};

struct Moment {
  const char* kind;
  long frame;  // the first frame on the new screen
};

const char* MomentOf(gameStatus from, gameStatus to) {
  if (to == gameStatus::GET_BADGE) return "badge award";
  if (from == gameStatus::PLAY && to == gameStatus::GAME_OVER) return "game over";
  if (from == gameStatus::GAME_OVER && to == gameStatus::PLAY) return "replay";
  return nullptr;
}

void PrintFrame(const char* lead, const FrameTime& f, long offset) {
  std::printf("  %s frame %6ld (%+4ld from the change) %-9s total %7.2f ms: logic %6.2f (CPU %6.2f), draw %7.2f, end %5.2f (at %.6f s)\n",
              lead, f.frame, offset, ToString(f.status), f.total(), f.logicMs, f.logicCpuMs, f.drawMs, f.endMs, f.startMs / 1000);
}

int Run(const Options& o) {
  char dirTemplate[] = "/tmp/moments_bench.XXXXXX";
  if (!mkdtemp(dirTemplate)) {
    std::perror("moments_bench: a scratch folder");
    return 1;
  }
  const std::string dir = dirTemplate;
  std::unique_ptr<Window> window;
  if (!o.null) {
    WindowOptions wo;
    wo.headless = true;
    wo.headlessWidth = o.width;
    wo.headlessHeight = o.height;
    wo.fontPath = std::string(GB_ASSET_DIR) + "/DejaVuSans-Bold.ttf";
    std::string err;
    window = Window::Create(wo, &err);
    if (!window) std::printf("no headless window (%s): the frames are not drawn\n", err.c_str());
  }
  std::vector<FrameTime> frames;
  std::vector<Moment> moments;
  {
    auto g = std::make_unique<bench::AutoGame>();
    if (!o.memoryStore) g->store = OpenSaveStore(dir);
    const ViewRect view = window ? window->view() : ViewRect{0, 0, o.width, o.height};
    if (!g->Build(window ? &window->renderer() : nullptr, o.seed, view.w, view.h, "moments_bench")) return 1;
    if (!g->StartAndFill()) {
      std::printf("the opening growths never finished\n");
      return 1;
    }
    Image img;
    const long n = static_cast<long>(o.minutes * 3600);
    gameStatus last = g->gm->nowGameStatus;
    frames.reserve(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
      g->Play();
      g->scene->SetScreenSize(view.w, view.h);
      FrameTime f;
      f.frame = g->frame;
      const double t0 = WallMs(), c0 = bench::ThreadCpuMs();
      g->StepLogic();
      const double t1 = WallMs(), c1 = bench::ThreadCpuMs();
      if (window) {
        g->scene->Draw(window->renderer(), view, window->drawableWidth(), window->drawableHeight());
        window->renderer().ReadPixels(img);
      }
      const double t2 = WallMs();
      g->EndFrame();
      if (window) window->Present();
      const double t3 = WallMs();
      f.status = g->gm->nowGameStatus;
      f.startMs = t0;
      f.logicMs = t1 - t0;
      f.logicCpuMs = c1 - c0;
      f.drawMs = t2 - t1;
      f.endMs = t3 - t2;
      if (f.status != last) {
        if (const char* kind = MomentOf(last, f.status)) moments.push_back({kind, f.frame});
        last = f.status;
      }
      frames.push_back(f);
    }
    std::printf("moments_bench: %ld frames (%.1f min at 60 frames/s), seed %u, %dx%d, %s, %s store; %d taps, %d replays\n", n,
                o.minutes, o.seed, view.w, view.h, window ? "drawn through a headless GL window" : "not drawn",
                o.memoryStore ? "memory" : "SQLite", g->taps, g->replays);
  }
  window.reset();
  std::error_code ec;
  fs::remove_all(dir, ec);

  std::vector<double> all;
  for (const FrameTime& f : frames) all.push_back(f.total());
  std::printf("every frame: p50 %.2f ms, p99 %.2f ms, worst %.2f ms\n", bench::Quantile(all, 0.5), bench::Quantile(all, 0.99),
              bench::Quantile(all, 1));

  // The moments, by kind: how many, and the worst frame near each.
  const long first = frames.empty() ? 0 : frames.front().frame;
  std::map<std::string, std::vector<const FrameTime*>> worstByKind;
  std::map<std::string, std::vector<long>> offsets;
  for (const Moment& m : moments) {
    const FrameTime* worst = nullptr;
    for (long k = std::max(first, m.frame - 30); k < m.frame + 240 && k - first < static_cast<long>(frames.size()); ++k) {
      const FrameTime& f = frames[static_cast<size_t>(k - first)];
      if (!worst || f.total() > worst->total()) worst = &f;
    }
    if (!worst) continue;
    worstByKind[m.kind].push_back(worst);
    offsets[m.kind].push_back(worst->frame - m.frame);
  }
  for (auto& [kind, list] : worstByKind) {
    std::vector<double> ms;
    for (const FrameTime* f : list) ms.push_back(f->total());
    const auto it = std::max_element(list.begin(), list.end(), [](auto* a, auto* b) { return a->total() < b->total(); });
    std::printf("%s: %zu times; its worst frame median %.2f ms, worst %.2f ms\n", kind.c_str(), list.size(),
                bench::Quantile(ms, 0.5), (*it)->total());
    PrintFrame("worst:", **it, offsets[kind][static_cast<size_t>(it - list.begin())]);
  }

  // The slowest frames of the run, whole and by their logic alone (the part a browser's frame
  // function spends itself: there the drawing is mostly the GPU's).
  std::vector<const FrameTime*> order;
  for (const FrameTime& f : frames) order.push_back(&f);
  for (const bool logicOnly : {false, true}) {
    std::sort(order.begin(), order.end(), [&](auto* a, auto* b) {
      return logicOnly ? a->logicMs > b->logicMs : a->total() > b->total();
    });
    std::printf(logicOnly ? "the ten slowest frames by their logic:\n" : "the ten slowest frames:\n");
    for (size_t i = 0; i < std::min<size_t>(10, order.size()); ++i) {
      long offset = 0;  // from the nearest moment
      bool any = false;
      for (const Moment& m : moments)
        if (!any || std::labs(order[i]->frame - m.frame) < std::labs(offset)) {
          offset = order[i]->frame - m.frame;
          any = true;
        }
      PrintFrame("", *order[i], offset);
    }
  }
  std::vector<double> logic, logicCpu;
  for (const FrameTime& f : frames) {
    logic.push_back(f.logicMs);
    logicCpu.push_back(f.logicCpuMs);
  }
  std::printf("logic alone: p50 %.3f ms, p99 %.3f ms, worst %.2f ms; its CPU time p50 %.3f ms, p99 %.3f ms, worst %.2f ms\n",
              bench::Quantile(logic, 0.5), bench::Quantile(logic, 0.99), bench::Quantile(logic, 1), bench::Quantile(logicCpu, 0.5),
              bench::Quantile(logicCpu, 0.99), bench::Quantile(logicCpu, 1));
  return 0;
}

}  // namespace
}  // namespace gb

int main(int argc, char** argv) {
  gb::Options o;
  if (!gb::ParseArgs(argc, argv, o)) return 2;
  return gb::Run(o);
}
