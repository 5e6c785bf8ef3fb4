// The command line, the script reader, and the one frame function shared by the windowed
// loop and the headless runner.
#include "app/app.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/png.h"
#include "platform/save_store.h"
#include "platform/scene.h"
#include "platform/window.h"
#include "scene/game_scene.h"

namespace gb {

namespace fs = std::filesystem;

std::string UsageText() {
  return "usage: gyrobolt [--headless] [--seed N] [--frames N] [--script FILE] [--save-dir DIR]\n"
         "                [--dump-state FILE] [--screenshot FILE] [--settings FILE] [--assets DIR]\n"
         "  --headless         run without a window, 1/60 s per frame\n"
         "  --seed N           seed of the random source (default: from the clock; 1 headless)\n"
         "  --frames N         headless: number of frames to run (default 600, or until the script quits)\n"
         "  --script FILE      headless: timed inputs (tap, press, back, pause, quit, dump, screenshot)\n"
         "  --save-dir DIR     where save.db lives (default: the user's data folder)\n"
         "  --dump-state FILE  write the game's state as JSON at the end\n"
         "  --screenshot FILE  write the last frame as PNG at the end\n"
         "  --settings FILE    settings file (default: assets/settings.json)\n"
         "  --assets DIR       folder with settings.json and the font\n"
         "  --timing           print the time from start to the first drawn frame\n";
}

namespace {
bool ParseInt(const std::string& s, long long lo, long long hi, long long& out) {
  if (s.empty()) return false;
  size_t pos = 0;
  try {
    out = std::stoll(s, &pos, 10);
  } catch (...) {
    return false;
  }
  return pos == s.size() && out >= lo && out <= hi;
}

bool ParseFloat(const std::string& s, float& out) {
  if (s.empty()) return false;
  size_t pos = 0;
  try {
    out = std::stof(s, &pos);
  } catch (...) {
    return false;
  }
  return pos == s.size() && std::isfinite(out);
}
}  // namespace

std::optional<AppOptions> ParseArgs(const std::vector<std::string>& args, std::string* error) {
  AppOptions o;
  auto need = [&](size_t& i, const std::string& flag) -> std::optional<std::string> {
    if (i + 1 >= args.size()) {
      *error = "missing value for " + flag;
      return std::nullopt;
    }
    return args[++i];
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--timing") {
      o.timing = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--seed" || a == "--frames") {
      auto v = need(i, a);
      if (!v) return std::nullopt;
      long long n = 0;
      const long long hi = a == "--seed" ? 4294967295LL : 100000000LL;
      if (!ParseInt(*v, 0, hi, n)) {
        *error = "bad value for " + a + ": '" + *v + "' (a whole number from 0 to " + std::to_string(hi) + ")";
        return std::nullopt;
      }
      if (a == "--seed") {
        o.seed = static_cast<std::uint32_t>(n);
        o.seedGiven = true;
      } else {
        o.frames = static_cast<int>(n);
      }
    } else if (a == "--script" || a == "--save-dir" || a == "--dump-state" || a == "--screenshot" ||
               a == "--settings" || a == "--assets") {
      auto v = need(i, a);
      if (!v) return std::nullopt;
      if (v->empty()) {
        *error = "empty value for " + a;
        return std::nullopt;
      }
      if (a == "--script") o.script = *v;
      else if (a == "--save-dir") o.saveDir = *v;
      else if (a == "--dump-state") o.dumpState = *v;
      else if (a == "--screenshot") o.screenshot = *v;
      else if (a == "--settings") o.settings = *v;
      else o.assets = *v;
    } else {
      *error = "unknown flag '" + a + "'";
      return std::nullopt;
    }
  }
  return o;
}

std::optional<std::vector<ScriptLine>> ParseScript(const std::string& text, std::string* error) {
  std::vector<ScriptLine> out;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    const auto hash = raw.find('#');
    if (hash != std::string::npos) raw.resize(hash);
    std::istringstream ls(raw);
    std::vector<std::string> w;
    for (std::string t; ls >> t;) w.push_back(t);
    if (w.empty()) continue;
    auto fail = [&](const std::string& why) {
      *error = "script line " + std::to_string(lineNo) + ": " + why + ": '" + raw + "'";
      return std::nullopt;
    };
    ScriptLine s;
    s.lineNo = lineNo;
    long long f = 0;
    if (!ParseInt(w[0], 0, 100000000LL, f)) return fail("the frame number must be a whole number of 0 or more");
    s.frame = static_cast<int>(f);
    if (w.size() < 2) return fail("missing command");
    const std::string& c = w[1];
    if (c == "tap") {
      if (w.size() != 4 || !ParseFloat(w[2], s.x) || !ParseFloat(w[3], s.y)) return fail("tap takes X Y in design pixels");
      s.kind = ScriptLine::Kind::Tap;
    } else if (c == "press") {
      if (w.size() < 3 || w.size() > 4) return fail("press takes a button name and an optional argument");
      s.kind = ScriptLine::Kind::Press;
      s.arg = w[2];
      if (w.size() == 4) s.arg2 = w[3];
    } else if (c == "back" || c == "pause" || c == "quit") {
      if (w.size() != 2) return fail(c + " takes no argument");
      s.kind = c == "back" ? ScriptLine::Kind::Back : c == "pause" ? ScriptLine::Kind::Pause : ScriptLine::Kind::Quit;
    } else if (c == "dump" || c == "screenshot") {
      if (w.size() != 3) return fail(c + " takes a file name");
      s.kind = c == "dump" ? ScriptLine::Kind::Dump : ScriptLine::Kind::Screenshot;
      s.arg = w[2];
    } else {
      return fail("unknown command '" + c + "'");
    }
    out.push_back(s);
  }
  std::stable_sort(out.begin(), out.end(), [](const ScriptLine& a, const ScriptLine& b) { return a.frame < b.frame; });
  return out;
}

namespace {

std::string FindAssets(const AppOptions& o) {
  if (!o.assets.empty()) return o.assets;
  if (char* base = SDL_GetBasePath()) {
    fs::path p = fs::path(base) / "assets";
    SDL_free(base);
    if (fs::exists(p / "settings.json")) return p.string();
  }
#ifdef GB_ASSET_DIR
  if (fs::exists(fs::path(GB_ASSET_DIR) / "settings.json")) return GB_ASSET_DIR;
#endif
  return "assets";
}

std::string DefaultSaveDir() {
  if (char* pref = SDL_GetPrefPath("Gyrobolt", "Gyrobolt")) {
    std::string s = pref;
    SDL_free(pref);
    return s;
  }
  return ".";
}

nlohmann::json DumpAll(Scene& scene, GameScene& game) {
  nlohmann::json j;
  j["frame"] = scene.frame();
  j["timeScale"] = scene.timeScale();
  j["grayscale"] = scene.grayscale();
  nlohmann::json objs = nlohmann::json::array();
  for (SceneObject* o : scene.objects()) {
    const Vec3 p = o->WorldPosition();
    objs.push_back({{"name", o->name()}, {"tag", o->tag()}, {"active", o->activeInHierarchy()}, {"position", {p.x, p.y, p.z}}});
  }
  j["objects"] = std::move(objs);
  j["game"] = game.DumpState();
  return j;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  if (!f) return false;
  f << text;
  return static_cast<bool>(f);
}

struct App {
  AppOptions opt;
  std::unique_ptr<Window> window;
  std::unique_ptr<Renderer> nullRenderer;
  std::unique_ptr<AudioBackend> audio;
  std::unique_ptr<SaveStore> store;
  std::unique_ptr<Scene> scene;
  std::unique_ptr<GameScene> game;
  Renderer* renderer = nullptr;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  bool drawnOnce = false;

  ViewRect View() const {
    if (window) return window->view();
    return ViewRect{0, 0, 720, 1280};
  }

  // One frame: input, the scene's frame, drawing when asked, the end of the frame.
  void RunFrame(float dt, const std::vector<InputEvent>& events, bool draw) {
    const ViewRect v = View();
    scene->SetScreenSize(v.w, v.h);
    scene->RunFrame(dt, events);
    if (draw && renderer) {
      scene->Draw(*renderer, v, window ? window->drawableWidth() : v.w, window ? window->drawableHeight() : v.h);
      if (!drawnOnce && opt.timing && window) {
        // ReadPixels makes a software driver finish the frame, so the figure is honest.
        Image one;
        renderer->ReadPixels(one);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        std::printf("first frame drawn after %.1f ms\n", ms);
      }
      drawnOnce = true;
    }
    scene->EndFrame();
    if (draw && window) window->Present();
  }

  bool Screenshot(const std::string& path) {
    Image img;
    if (!renderer || !renderer->ReadPixels(img)) {
      std::fprintf(stderr, "gyrobolt: could not read the frame for %s\n", path.c_str());
      return false;
    }
    if (!WritePng(path, img)) {
      std::fprintf(stderr, "gyrobolt: could not write %s\n", path.c_str());
      return false;
    }
    return true;
  }
};

int Setup(App& app, bool needPixels) {
  const AppOptions& o = app.opt;
  const std::string assets = FindAssets(o);
  WindowOptions wo;
  wo.headless = o.headless;
  wo.fontPath = (fs::path(assets) / "DejaVuSans-Bold.ttf").string();
  if (!o.headless || needPixels) {
    if (o.headless) SDL_setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string err;
    app.window = Window::Create(wo, &err);
    if (!app.window && !o.headless) {
      // No display: fall back to the offscreen driver so the game still runs and draws.
      LogLine("no window could be opened (" + err + "); running offscreen");
      SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
      wo.headless = true;
      app.window = Window::Create(wo, &err);
    }
    if (!app.window) {
      std::fprintf(stderr, "gyrobolt: cannot create the drawing surface: %s\n", err.c_str());
      return 1;
    }
    app.renderer = &app.window->renderer();
  } else {
    app.nullRenderer = MakeNullRenderer();
    app.renderer = app.nullRenderer.get();
  }
  if (o.headless) {
    app.audio = std::make_unique<NullAudio>();
  } else {
    app.audio = OpenSdlAudio();
    if (!app.audio) app.audio = std::make_unique<NullAudio>();
  }
  const std::string saveDir = o.saveDir.empty() ? DefaultSaveDir() : o.saveDir;
  std::error_code ec;
  fs::create_directories(saveDir, ec);
  app.store = OpenSqliteSaveStore(saveDir);
  if (!app.store) {
    LogLine("the save store could not be opened; progress will not be kept this run");
    app.store = MakeMemorySaveStore();
  }
  std::uint32_t seed = o.seedGiven ? o.seed : (o.headless ? 1u : static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  app.scene = std::make_unique<Scene>(seed);
  app.scene->SetAudio(app.audio.get());
  app.scene->SetStore(app.store.get());
  app.scene->set_hasBackKey(Window::HasBackKey());
  const ViewRect v = app.View();
  app.scene->SetScreenSize(v.w, v.h);
  std::string err;
  const std::string settings = o.settings.empty() ? (fs::path(assets) / "settings.json").string() : o.settings;
  app.game = GameScene::Build(*app.scene, *app.renderer, settings, &err);
  if (!app.game) {
    std::fprintf(stderr, "gyrobolt: %s\n", err.c_str());
    if (!o.headless) Window::ShowError("Gyrobolt", err);  // a headless run never waits on a dialog
    return 1;
  }
  return 0;
}

void Shutdown(App& app) {
  app.game.reset();
  app.scene.reset();
  app.store.reset();
  app.audio.reset();
  app.nullRenderer.reset();
  app.window.reset();
}

int RunHeadless(App& app) {
  std::vector<ScriptLine> script;
  if (!app.opt.script.empty()) {
    std::ifstream f(app.opt.script, std::ios::binary);
    if (!f) {
      std::fprintf(stderr, "gyrobolt: cannot read script %s\n", app.opt.script.c_str());
      return 2;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    std::string err;
    auto parsed = ParseScript(ss.str(), &err);
    if (!parsed) {
      std::fprintf(stderr, "gyrobolt: %s: %s\n", app.opt.script.c_str(), err.c_str());
      return 2;
    }
    script = std::move(*parsed);
  }
  bool needPixels = !app.opt.screenshot.empty() || app.opt.timing;
  for (const ScriptLine& s : script) needPixels = needPixels || s.kind == ScriptLine::Kind::Screenshot;
  if (int rc = Setup(app, needPixels)) return rc;

  int frames = app.opt.frames;
  if (frames < 0) {
    frames = 600;
    for (const ScriptLine& s : script) frames = std::max(frames, s.frame + 1);
  }
  std::map<int, std::vector<const ScriptLine*>> byFrame;
  for (const ScriptLine& s : script) byFrame[s.frame].push_back(&s);
  constexpr float kDt = 1.0f / 60.0f;
  bool pendingForeground = false;
  int status = 0;
  for (int f = 0; f < frames; ++f) {
    std::vector<InputEvent> events;
    if (pendingForeground) {
      events.push_back({InputEvent::Kind::Foreground, {}});
      pendingForeground = false;
    }
    std::vector<const ScriptLine*> after;
    bool quit = false;
    for (const ScriptLine* s : byFrame[f]) {
      switch (s->kind) {
        case ScriptLine::Kind::Tap: {
          const Vec2 p = app.scene->DesignToScreen(Vec2(s->x, s->y));
          events.push_back({InputEvent::Kind::PointerDown, p});
          events.push_back({InputEvent::Kind::PointerUp, p});
          break;
        }
        case ScriptLine::Kind::Press: {
          auto shown = app.scene->ShownButtons(s->arg);
          if (shown.empty()) {
            std::fprintf(stderr, "gyrobolt: script line %d: no shown button '%s' at frame %d\n", s->lineNo, s->arg.c_str(), f);
            Shutdown(app);
            return 2;
          }
          const Vec2 p = app.scene->OverlayToScreen(shown.back()->WorldPosition());
          events.push_back({InputEvent::Kind::PointerDown, p});
          events.push_back({InputEvent::Kind::PointerUp, p});
          break;
        }
        case ScriptLine::Kind::Back: events.push_back({InputEvent::Kind::BackKey, {}}); break;
        case ScriptLine::Kind::Pause:
          events.push_back({InputEvent::Kind::Background, {}});
          pendingForeground = true;
          break;
        case ScriptLine::Kind::Quit: quit = true; break;
        case ScriptLine::Kind::Dump:
        case ScriptLine::Kind::Screenshot: after.push_back(s); break;
      }
    }
    if (quit) {
      app.scene->SendQuit();
      break;
    }
    bool draw = false;
    for (const ScriptLine* s : after) draw = draw || s->kind == ScriptLine::Kind::Screenshot;
    if (f == frames - 1 && !app.opt.screenshot.empty()) draw = true;
    if (f == 0 && app.opt.timing) draw = true;
    app.RunFrame(kDt, events, draw && app.window);
    for (const ScriptLine* s : after) {
      if (s->kind == ScriptLine::Kind::Dump) {
        if (!WriteText(s->arg, DumpAll(*app.scene, *app.game).dump(2))) {
          std::fprintf(stderr, "gyrobolt: cannot write %s\n", s->arg.c_str());
          status = 1;
        }
      } else if (!app.Screenshot(s->arg)) {
        status = 1;
      }
    }
    if (app.scene->quitRequested()) {
      app.scene->SendQuit();
      break;
    }
  }
  if (!app.opt.dumpState.empty() && !WriteText(app.opt.dumpState, DumpAll(*app.scene, *app.game).dump(2))) {
    std::fprintf(stderr, "gyrobolt: cannot write %s\n", app.opt.dumpState.c_str());
    status = 1;
  }
  if (!app.opt.screenshot.empty() && !app.Screenshot(app.opt.screenshot)) status = 1;
  Shutdown(app);
  return status;
}

int RunWindowed(App& app) {
  if (int rc = Setup(app, true)) return rc;
  SDL_DisableScreenSaver();
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  bool running = true;
  while (running) {
    std::vector<InputEvent> events;
    app.window->PollEvents(events);
    if (app.window->minimized()) {
      // Suspended, as a phone suspends the game: nothing is stepped until it comes back.
      for (const InputEvent& e : events)
        if (e.kind == InputEvent::Kind::Background) app.scene->SendPause(true);
      for (const InputEvent& e : events)
        if (e.kind == InputEvent::Kind::Quit) running = false;
      SDL_Delay(50);
      last = Clock::now();
      continue;
    }
    const auto now = Clock::now();
    float dt = std::chrono::duration<float>(now - last).count();
    last = now;
    dt = std::clamp(dt, 0.0f, 0.05f);
    app.RunFrame(dt, events, true);
    if (app.scene->quitRequested()) running = false;
    // Present() waits for the display where vsync is on; cap the rate where it is not.
    const auto spent = Clock::now() - now;
    const auto target = std::chrono::microseconds(1000000 / std::max(1, app.scene->targetFrameRate));
    if (spent < target) std::this_thread::sleep_for(target - spent);
  }
  app.scene->SendQuit();
  Shutdown(app);
  return 0;
}

}  // namespace

int RunApp(const AppOptions& options) {
  App app;
  app.opt = options;
  return options.headless ? RunHeadless(app) : RunWindowed(app);
}

}  // namespace gb
