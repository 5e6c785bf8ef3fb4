// What the whole-game benchmarks share: the clocks they read around a frame, the figures of
// this process from /proc, a quantile of a list of samples, and a game on a scene of its own
// that a benchmark drives frame by frame with the renderer it is given, and one that plays
// itself (AutoGame).
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "game/game_manager.h"
#include "platform/audio.h"
#include "platform/renderer.h"
#include "platform/save_store.h"
#include "scene/game_scene.h"

namespace gb::bench {

// CPU time of the calling thread, and of the whole process, in milliseconds.
inline double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}
inline double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}
// A steady wall clock in milliseconds.
inline double WallMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// VmHWM / VmRSS of this process in MB; -1 when /proc cannot be read.
inline double ProcStatusMb(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + key.size()) / 1024.0;  // kB
  return -1;
}

// The sample at fraction q of the sorted samples (q = 1 the largest); 0 when there are none.
inline double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// The game on a scene of its own: a memory save store, no sound, the real settings.
struct BenchGame {
  std::unique_ptr<SaveStore> store = MakeMemorySaveStore();
  NullAudio audio;
  std::unique_ptr<Scene> scene;
  std::unique_ptr<GameScene> game;
  GameManager* gm = nullptr;
  std::vector<InputEvent> pending;

  BenchGame() = default;
  BenchGame(const BenchGame&) = delete;
  BenchGame& operator=(const BenchGame&) = delete;
  ~BenchGame() {
    game.reset();
    scene.reset();
  }
  // Builds the game for a screen of w x h pixels drawn by `renderer`; false, with a line on
  // stderr that names `bench`, when the settings cannot be read.
  bool Build(Renderer& renderer, std::uint32_t seed, int w, int h, const char* bench) {
    scene = std::make_unique<Scene>(seed);
    scene->SetAudio(&audio);
    scene->SetStore(store.get());
    scene->SetScreenSize(w, h);
    std::string err;
    game = GameScene::Build(*scene, renderer, std::string(GB_ASSET_DIR) + "/settings.json", &err);
    if (!game) {
      std::fprintf(stderr, "%s: %s\n", bench, err.c_str());
      return false;
    }
    gm = &game->manager();
    return true;
  }
  // A tap at design pixels, processed on the next frame.
  void Tap(float x, float y) {
    const Vec2 p = scene->DesignToScreen(Vec2(x, y));
    pending.push_back({InputEvent::Kind::PointerDown, p});
    pending.push_back({InputEvent::Kind::PointerUp, p});
  }
  // The opening growths are done and the player may shoot.
  bool OpeningDone() const { return gm->playStatus && !gm->startingAddBubble && !gm->isAddBubbles && gm->inputAllowed; }
};

constexpr float kDt = 1.0f / 60.0f;
constexpr int kTapEvery = 42;  // frames between taps at the board (0.7 s)

// One game on a scene of its own, stepped 1/60 s at a time, with the same frame order as the
// application: Scene::StepScene, then (when drawing) Scene::Draw, then EndFrame.
struct AutoGame : bench::BenchGame {
  std::unique_ptr<Renderer> nullRenderer;
  Renderer* renderer = nullptr;
  long frame = 0;
  long lastTap = -1000000;
  int replays = 0;
  int taps = 0;
  bool replayPressed = false;

  // Builds the game; false with a message when the settings cannot be read.
  bool Build(Renderer* r, std::uint32_t seed, int w, int h, const char* bench) {
    if (!r) {
      nullRenderer = MakeNullRenderer();
      r = nullRenderer.get();
    }
    renderer = r;
    return BenchGame::Build(*renderer, seed, w, h, bench);
  }
  // The game goes before the null renderer it was drawn with.
  ~AutoGame() {
    game.reset();
    scene.reset();
  }

  int BubblesOnBoard() const {
    int n = 0;
    for (const auto& row : gm->board)
      for (const Tile& t : row) n += t.bubble != nullptr;
    return n;
  }

  // Queues this frame's input as a player would: a tap at the board every 0.7 s, and the
  // replay button once the game-over screen takes input.
  void Play() {
    if (gm->nowGetBadge) {  // a badge won: its screen is closed as soon as it takes input
      if (gm->inputAllowed) gm->CloseGetBadge();
      return;
    }
    if (gm->gameOverStatus) {
      if (!replayPressed && gm->inputAllowed) {
        auto shown = scene->ShownButtons("ReplayButton");
        if (!shown.empty()) {
          const Vec2 p = scene->OverlayToScreen(shown.back()->WorldPosition());
          pending.push_back({InputEvent::Kind::PointerDown, p});
          pending.push_back({InputEvent::Kind::PointerUp, p});
          replayPressed = true;
          ++replays;
        }
      }
      return;
    }
    replayPressed = false;
    if (frame - lastTap >= kTapEvery) {
      Tap(360, 760);
      lastTap = frame;
      ++taps;
    }
  }

  // The frame's logic (Scene::StepScene, steps 1-5); drawing and EndFrame are the caller's.
  void StepLogic() {
    scene->StepScene(kDt, pending);
    pending.clear();
  }
  void EndFrame() {
    scene->EndFrame();
    ++frame;
  }
  void Step() {
    StepLogic();
    EndFrame();
  }
  // Starts the game and steps until the opening rings are laid; false if they never are.
  bool StartAndFill(int maxFrames = 6000) {
    Tap(360, 760);
    lastTap = frame;
    Step();
    for (int i = 0; i < maxFrames && !OpeningDone(); ++i) Step();
    return OpeningDone();
  }
};

}  // namespace gb::bench
