// Renders the combo gauge and each of the gun's weapons at its most spectacular moments into
// PNG files, through the real scene drawn in a headless GL window (SDL offscreen driver).
// Each picture is its own seeded game: a tap starts it, the opening lays its rings, then the
// gauge is driven by popping shots as the match test reports them (UpdateLife), or the gun
// is charged to a level as a restored game would have it, switched on with the gun button and
// fired with a tap at the board.
//
//   weapon_shots [--out DIR] [--seed N] [--size WxH]   (the screen's pixels; default 720x1280)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game_manager.h"
#include "platform/audio.h"
#include "platform/png.h"
#include "platform/save_store.h"
#include "engine/scene.h"
#include "platform/window.h"
#include "scene/game_scene.h"

namespace {

using namespace gb;

struct Shot {
  std::string file;
  std::function<void(GameManager&)> stage;  // after the opening, before the waiting
  int gunLevel;                              // 0: no firing
  float seconds;                             // after the tap (or the staging) to the picture
};

class Game {
 public:
  Game(Window& w, std::uint32_t seed) : window_(w), scene_(seed) {
    scene_.SetAudio(&audio_);
    scene_.SetStore(store_.get());
    const ViewRect v = w.view();
    scene_.SetScreenSize(v.w, v.h);
    std::string err;
    game_ = GameScene::Build(scene_, w.renderer(), std::string(GB_ASSET_DIR) + "/settings.json", &err);
    if (!game_) {
      std::fprintf(stderr, "weapon_shots: %s\n", err.c_str());
      std::exit(1);
    }
    gm = &game_->manager();
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      scene_.StepScene(1.0f / 60.0f, pending_);
      pending_.clear();
      scene_.EndFrame();
    }
  }
  void Seconds(float s) { Step(static_cast<int>(s * 60.0f + 0.5f)); }
  void TapBoard() {
    const Vec2 p = scene_.DesignToScreen(Vec2(360, 760));
    pending_.push_back({InputEvent::Kind::PointerDown, p});
    pending_.push_back({InputEvent::Kind::PointerUp, p});
  }
  void Press(const std::string& handler) {
    auto shown = scene_.ShownButtons(handler);
    if (shown.empty()) return;
    const Vec2 p = scene_.OverlayToScreen(shown.back()->WorldPosition());
    pending_.push_back({InputEvent::Kind::PointerDown, p});
    pending_.push_back({InputEvent::Kind::PointerUp, p});
    Step();
  }
  bool Picture(const std::string& path) {
    scene_.StepScene(1.0f / 60.0f, {});
    const ViewRect v = window_.view();
    scene_.Draw(window_.renderer(), v, window_.drawableWidth(), window_.drawableHeight());
    Image img;
    const bool ok = window_.renderer().ReadPixels(img) && WritePng(path, img);
    scene_.EndFrame();
    return ok;
  }
  GameManager* gm = nullptr;

 private:
  Window& window_;
  RecordingAudio audio_;
  std::unique_ptr<SaveStore> store_ = MakeMemorySaveStore();
  Scene scene_;
  std::unique_ptr<GameScene> game_;
  std::vector<InputEvent> pending_;
};

// Popping shots in a row, each given time for its gauge step.
void Hits(Game& g, int n, float gap) {
  for (int i = 0; i < n; ++i) {
    g.gm->UpdateLife(true);
    if (i + 1 < n) g.Seconds(gap);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = "build/shots";
  std::uint32_t seed = 3;
  int width = 720, height = 1280;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (a == "--seed" && i + 1 < argc) {
      seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--size" && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2 && width >= 16 &&
               height >= 16 && width <= 4096 && height <= 4096) {
      ++i;
    } else {
      std::fprintf(stderr, "usage: weapon_shots [--out DIR] [--seed N] [--size WxH]\n");
      return 2;
    }
  }
  std::filesystem::create_directories(out);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  WindowOptions wo;
  wo.headless = true;
  wo.headlessWidth = width;
  wo.headlessHeight = height;
  wo.fontPath = std::string(GB_ASSET_DIR) + "/DejaVuSans-Bold.ttf";
  std::string err;
  std::unique_ptr<Window> window = Window::Create(wo, &err);
  if (!window) {
    std::fprintf(stderr, "weapon_shots: no headless window: %s\n", err.c_str());
    return 1;
  }
  const std::vector<Shot> shots = {
      // Five popping shots in a row: the gauge fills its third step, the hits label swells.
      {"gauge.png", [](GameManager&) {}, 0, 0.0f},
      // The level just reached: the gauge's copy spins and shrinks on its way to the gun button.
      {"level-up.png", [](GameManager&) {}, -1, 0.0f},
      {"bullet.png", [](GameManager&) {}, 1, 0.12f},
      {"laser.png", [](GameManager&) {}, 2, 1.2f},
      {"laser-sweep.png", [](GameManager&) {}, 2, 1.6f},
      {"energy-charge.png", [](GameManager&) {}, 3, 1.5f},
      {"energy.png", [](GameManager&) {}, 3, 3.0f},
      {"nuclear-alarm.png", [](GameManager&) {}, 4, 0.45f},
      {"nuclear-missile.png", [](GameManager&) {}, 4, 4.0f},
      {"nuclear-flare.png", [](GameManager&) {}, 4, 4.85f},
      {"nuclear-blast.png", [](GameManager&) {}, 4, 6.75f},
  };
  int failures = 0;
  for (const Shot& s : shots) {
    Game g(*window, seed);
    g.Step();
    g.TapBoard();
    g.Step();
    for (int i = 0; i < 600 && (g.gm->startingAddBubble || g.gm->isAddBubbles || !g.gm->inputAllowed); ++i) g.Step();
    g.Seconds(0.3f);
    s.stage(*g.gm);
    if (s.gunLevel == 0) {
      Hits(g, 5, 0.5f);
      g.Seconds(0.12f);
    } else if (s.gunLevel < 0) {
      Hits(g, 2 + g.gm->gunMaxExp[0], 0.45f);
      g.Seconds(0.85f);
    } else {
      g.gm->hits = 6;
      g.gm->gunLevel = s.gunLevel;
      g.gm->bulletChance = true;
      g.gm->ShowGunButton();
      g.Seconds(0.7f);
      g.Press("TapGunButton");
      g.Seconds(0.3f);
      g.TapBoard();
      g.Step();
      g.Seconds(s.seconds);
    }
    const std::string path = out + "/" + s.file;
    if (g.Picture(path)) {
      std::printf("shot: %s\n", path.c_str());
    } else {
      std::fprintf(stderr, "weapon_shots: could not write %s\n", path.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
