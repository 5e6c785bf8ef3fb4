// Frame logic through the gun's two heaviest weapons on a full board: the energy burst (the
// beam's contact circles resized and placed every frame, the particles and tweens) and the
// nuclear blast (every bubble popping in one frame, the pops' routines, the long fades). Each
// run builds the real scene with a null renderer, fills every tile but the centre, charges
// the gun, switches gun mode on with the gun button and fires with a tap; from the tap to the
// moment input opens again every frame's Scene::StepScene (input, physics and contacts,
// components, routines, tweens) is timed. Figures are printed, never checked.
//
//   weapons_bench [--runs N] [--seed S]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "board/bubble.h"
#include "core/object_pool.h"
#include "game/game_manager.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/renderer.h"
#include "platform/save_store.h"
#include "engine/scene.h"
#include "scene/game_scene.h"
#include "bench_kit.h"

namespace {

using namespace gb;

using bench::Quantile;
using bench::ThreadCpuMs;
using bench::WallMs;

struct Figures {
  std::vector<double> wall, cpu;
  int bubbles = 0;
  double mixedPeak = 0;  // the loudest sample of every clip summed as it played, full scale = 1
};

// Remembers each play with the scene time it started at, for the mixed peak.
class TimedAudio : public AudioBackend {
 public:
  explicit TimedAudio(const Scene& s) : scene_(s) {}
  void Play(const SoundClip& clip, float volume) override { plays_.push_back({&clip, volume, scene_.time()}); }
  double MixedPeak() const {
    if (plays_.empty()) return 0;
    std::vector<double> mix;
    for (const auto& p : plays_) {
      const size_t first = static_cast<size_t>((p.at - plays_.front().at) * p.clip->sampleRate + 0.5);
      if (mix.size() < first + p.clip->samples.size()) mix.resize(first + p.clip->samples.size(), 0.0);
      for (size_t i = 0; i < p.clip->samples.size(); ++i) mix[first + i] += p.volume * p.clip->samples[i] / 32768.0;
    }
    double peak = 0;
    for (double v : mix) peak = std::max(peak, v < 0 ? -v : v);
    return peak;
  }
  void Clear() { plays_.clear(); }

 private:
  struct Play_ {
    const SoundClip* clip;
    float volume;
    double at;
  };
  const Scene& scene_;
  std::vector<Play_> plays_;
};

// One weapon fired on a full board; the frame times from the tap to open input.
void RunWeapon(int level, std::uint32_t seed, Figures& f) {
  Scene scene(seed);
  TimedAudio audio(scene);
  auto store = MakeMemorySaveStore();
  auto renderer = MakeNullRenderer();
  scene.SetAudio(&audio);
  scene.SetStore(store.get());
  scene.SetScreenSize(720, 1280);
  std::string err;
  auto game = GameScene::Build(scene, *renderer, std::string(GB_ASSET_DIR) + "/settings.json", &err);
  if (!game) {
    std::fprintf(stderr, "weapons_bench: %s\n", err.c_str());
    std::exit(1);
  }
  GameManager& gm = game->manager();
  std::vector<InputEvent> input;
  auto tapAt = [&](Vec2 screen) {
    input.push_back({InputEvent::Kind::PointerDown, screen});
    input.push_back({InputEvent::Kind::PointerUp, screen});
  };
  auto step = [&] {
    scene.StepScene(1.0f / 60.0f, input);
    input.clear();
    scene.EndFrame();
  };
  step();
  tapAt(scene.DesignToScreen(Vec2(360, 760)));
  step();
  for (int i = 0; i < 900 && (gm.startingAddBubble || gm.isAddBubbles || !gm.inputAllowed); ++i) step();
  // Every tile but the centre, colours cycling so that nothing is a group.
  for (auto& row : gm.board)
    for (Tile& t : row) {
      if (gm.IsGameOver(t.x, t.y)) continue;
      if (t.bubble) t.bubble->ClearBubbleAdd();
      SceneObject* copy = ObjectPool::Instance()->PopFromPool((t.x + 2 * t.y) % 4, gm.objectPool);
      copy->SetWorldPosition(t.pos);
      copy->SetActive(true);
      Bubble* b = copy->GetComponent<Bubble>();
      t.bubble = b;
      b->isFixed = true;
      b->tile = &t;
      ++f.bubbles;
    }
  gm.gunLevel = level;
  gm.bulletChance = true;
  gm.ShowGunButton();
  for (int i = 0; i < 40; ++i) step();
  audio.Clear();
  auto shown = scene.ShownButtons("TapGunButton");
  if (!shown.empty()) tapAt(scene.OverlayToScreen(shown.back()->WorldPosition()));
  step();
  tapAt(scene.DesignToScreen(Vec2(360, 760)));
  bool fired = false;
  for (int i = 0; i < 1200; ++i) {
    const double w0 = WallMs(), c0 = ThreadCpuMs();
    scene.StepScene(1.0f / 60.0f, input);
    const double c1 = ThreadCpuMs(), w1 = WallMs();
    input.clear();
    scene.EndFrame();
    f.wall.push_back(w1 - w0);
    f.cpu.push_back(c1 - c0);
    fired = fired || gm.isWeapon || gm.isLaser || gm.isEnergy || gm.isNuclear;
    if (fired && gm.inputAllowed && !gm.isLaser && !gm.isEnergy && !gm.isNuclear) break;
  }
  for (int i = 0; i < 120; ++i) step();  // the sounds of the fall-off after it
  f.mixedPeak = std::max(f.mixedPeak, audio.MixedPeak());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::uint32_t seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--seed") seed = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
  }
  SetLogSink([](const std::string&) {});
  std::printf("[weapons] frame logic (Scene::StepScene: input, physics and contacts, components, routines, tweens)\n"
              "  from the tap to open input, on a full board, %d runs each; thread CPU and wall time per frame\n",
              runs);
  for (const auto& [level, name] : {std::pair{2, "laser"}, std::pair{3, "energy burst"}, std::pair{4, "nuclear blast"}}) {
    Figures f;
    for (int r = 0; r < runs; ++r) RunWeapon(level, seed + static_cast<std::uint32_t>(r), f);
    std::printf("  %-13s %4zu frames (%d bubbles per board): CPU median %.3f ms, p99 %.3f ms, max %.3f ms;"
                " wall median %.3f ms, p99 %.3f ms (targets: median < 0.5 ms, p99 < 2 ms)\n",
                name, f.cpu.size(), f.bubbles / runs, Quantile(f.cpu, 0.5), Quantile(f.cpu, 0.99), Quantile(f.cpu, 1.0), Quantile(f.wall, 0.5),
                Quantile(f.wall, 0.99));
    std::printf("  %-13s mixed output, every clip summed as it played (before the mixer's limiter): peak %.3f of full"
                " scale (%.1f dBFS)\n",
                name, f.mixedPeak, 20.0 * std::log10(std::max(f.mixedPeak, 1e-9)));
  }
  return 0;
}
