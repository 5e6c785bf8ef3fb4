// Frame cost of the GL renderer on a headless 720x1280 window: 300 bubble-size sprites and 30
// short text labels per frame. Each frame ends with a read-back of the view, which waits for
// the GPU to finish; BM_EmptyFrameReadBack measures that read-back alone for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/renderer.h"
#include "platform/window.h"

namespace gb {
namespace {

constexpr int kSprites = 300;
constexpr int kLabels = 30;
constexpr float kBubble = 64;  // pixels across

struct Setup {
  std::unique_ptr<Window> window;
  std::vector<TextureId> bubbles;  // one picture per colour, as the game draws them
};

Setup& Shared() {
  static Setup s = [] {
    Setup setup;
    WindowOptions o;
    o.headless = true;
    o.fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::string error;
    setup.window = Window::Create(o, &error);
    if (!setup.window) return setup;
    const int n = 96;
    const std::uint8_t colours[6][3] = {{230, 60, 60}, {60, 200, 80}, {60, 110, 240},
                                        {240, 210, 40}, {190, 80, 230}, {50, 210, 220}};
    for (const auto& c : colours) {
      Image img(n, n);
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          const float d = std::hypot(x - n / 2.0f + 0.5f, y - n / 2.0f + 0.5f);
          std::uint8_t* p = img.At(x, y);
          p[0] = c[0];
          p[1] = c[1];
          p[2] = c[2];
          p[3] = static_cast<std::uint8_t>(std::clamp(n / 2.0f - d, 0.0f, 1.0f) * 255);
        }
      setup.bubbles.push_back(setup.window->renderer().CreateTexture(img));
    }
    return setup;
  }();
  return s;
}

SpriteDraw Bubble(TextureId tex, int i) {
  const float x = static_cast<float>((i % 11) * kBubble), y = static_cast<float>((i / 11) * (kBubble - 8));
  SpriteDraw d;
  d.texture = tex;
  d.corners[0] = {x, y};
  d.corners[1] = {x + kBubble, y};
  d.corners[2] = {x + kBubble, y + kBubble};
  d.corners[3] = {x, y + kBubble};
  return d;
}

// texturesInTurn: 1 = every bubble shares a picture (one batch), 6 = colours interleaved
// (a new batch almost every sprite). changingLabels: every label's text differs each frame,
// so every label is rendered by the font library again.
void RunFrames(benchmark::State& state, int texturesInTurn, bool changingLabels) {
  Setup& s = Shared();
  if (!s.window) {
    state.SkipWithError("no headless window");
    return;
  }
  Renderer& r = s.window->renderer();
  Image out;
  long frame = 0;
  for (auto _ : state) {
    r.BeginFrame(s.window->drawableWidth(), s.window->drawableHeight(), s.window->view(), kBlack, kBlack);
    for (int i = 0; i < kSprites; ++i) r.DrawSprite(Bubble(s.bubbles[static_cast<size_t>(i % texturesInTurn)], i));
    TextDraw t;
    t.pixelHeight = 28;
    for (int i = 0; i < kLabels; ++i) {
      t.text = std::to_string(changingLabels ? frame * kLabels + i : i * 10);
      t.pos = {60.0f + static_cast<float>(i % 5) * 140, 1000.0f + static_cast<float>(i / 5) * 40};
      r.DrawText(t);
    }
    r.EndFrame();
    benchmark::DoNotOptimize(r.ReadPixels(out));
    ++frame;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Frame_OneBubbleTexture(benchmark::State& state) { RunFrames(state, 1, false); }
void BM_Frame_SixBubbleTextures(benchmark::State& state) { RunFrames(state, 6, false); }
void BM_Frame_SixBubbleTextures_NewLabels(benchmark::State& state) { RunFrames(state, 6, true); }

void BM_EmptyFrameReadBack(benchmark::State& state) {
  Setup& s = Shared();
  if (!s.window) {
    state.SkipWithError("no headless window");
    return;
  }
  Renderer& r = s.window->renderer();
  Image out;
  for (auto _ : state) {
    r.BeginFrame(s.window->drawableWidth(), s.window->drawableHeight(), s.window->view(), kBlack, kBlack);
    r.EndFrame();
    benchmark::DoNotOptimize(r.ReadPixels(out));
  }
}

BENCHMARK(BM_Frame_OneBubbleTexture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Frame_SixBubbleTextures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Frame_SixBubbleTextures_NewLabels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmptyFrameReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace gb

BENCHMARK_MAIN();
