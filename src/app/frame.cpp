// The application's parts, their start-up and shutdown, and the one frame function.
#include "app/frame.h"

#include <SDL.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/png.h"
#include "platform/startup_timing.h"
#include "art/art_cache.h"
#include "art/sounds.h"

namespace gb {

namespace fs = std::filesystem;

namespace {

std::string FindAssets(const AppOptions& o) {
  if (!o.assets.empty()) return o.assets;
  if (char* base = SDL_GetBasePath()) {
    const fs::path bin(base);
    SDL_free(base);
    // Beside the binary (a build folder), then the installed layout (bin/ and share/gyrobolt/).
    for (const fs::path& p : {bin / "assets", bin / ".." / "share" / "gyrobolt"})
      if (fs::exists(p / "settings.json")) return p.lexically_normal().string();
  }
#ifdef GB_ASSET_DIR
  if (fs::exists(fs::path(GB_ASSET_DIR) / "settings.json")) return GB_ASSET_DIR;
#endif
  return "assets";
}

// The platform's folder for the game's data; empty with one line logged if there is none.
std::string DefaultSaveDir() {
  if (char* pref = SDL_GetPrefPath("Gyrobolt", "Gyrobolt")) {
    std::string s = pref;
    SDL_free(pref);
    return s;
  }
  LogLine(std::string("save: there is no folder for the game's data (") + SDL_GetError() +
          "); progress will not be kept this run");
  return {};
}

// Where start-up keeps the art it made: the user's cache folder, whatever the save folder (a run
// given a save folder of its own writes only its save there). In the browser, the folder the
// page keeps in IndexedDB beside the save (the web loop writes it once the first frames are
// shown, and the page then copies it).
std::string StartupCacheFolder() {
#ifdef __EMSCRIPTEN__
  return "/cache";  // mounted by the page (gyrobolt-page.js)
#else
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return (fs::path(xdg) / "gyrobolt").string();
  if (const char* home = std::getenv("HOME"); home && *home) return (fs::path(home) / ".cache" / "gyrobolt").string();
  return {};  // nowhere to keep it: the art is made at every start
#endif
}

// Earlier builds kept a copy of the art in a chosen save folder's cache/: it goes.
void RemoveOldCacheFromSaveFolder(const std::string& saveDir) {
  std::error_code ec;
  const fs::path old = fs::path(saveDir) / "cache";
  fs::remove(old / "startup-art.bin", ec);
  fs::remove(old / "startup-art.bin.tmp", ec);
  if (fs::is_empty(old, ec) && !ec) fs::remove(old, ec);
}

}  // namespace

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
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "gyrobolt: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int writeErrno = errno;
  // The close flushes: a full disk shows here.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "gyrobolt: cannot write %s: %s\n", path.c_str(), std::strerror(written ? errno : writeErrno));
    return false;
  }
  return true;
}

bool CheckOutputPath(const std::string& path, std::string* error) {
  std::error_code ec;
  const fs::path p(path);
  if (fs::is_directory(p, ec)) {
    *error = "cannot write " + path + ": it is a folder";
    return false;
  }
  if (fs::exists(p, ec)) {
    if (::access(path.c_str(), W_OK) != 0) {
      *error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, ec)) {
    *error = "cannot write " + path + ": the folder " + folder.string() + (fs::exists(folder, ec) ? " is a file" : " does not exist");
    return false;
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    *error = "cannot write " + path + ": the folder " + folder.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool CheckSaveFolder(const std::string& dir, std::string* error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) {
    *error = "cannot use the save folder " + dir + ": " + (ec ? ec.message() : std::string("it is not a folder"));
    return false;
  }
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    *error = "cannot use the save folder " + dir + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool PrepareArtInSteps(const AppOptions& o, double budgetMs) {
  SetStartupCacheDir(StartupCacheFolder());
  const std::string settings = o.settings.empty() ? (fs::path(FindAssets(o)) / "settings.json").string() : o.settings;
  return GameScene::StepArtAhead(settings, budgetMs);
}

int Setup(App& app, bool needPixels) {
  const AppOptions& o = app.opt;
  if (!o.saveDir.empty()) {
    std::string err;
    if (!CheckSaveFolder(o.saveDir, &err)) {
      std::fprintf(stderr, "gyrobolt: %s\n", err.c_str());
      return 2;
    }
  }
  LimitSoftwareRasteriserThreads();  // the environment is set before the worker below starts
  // The kept art is read on a worker while the window and its GL open.
  SetStartupCacheDir(StartupCacheFolder());
  if (!o.saveDir.empty()) RemoveOldCacheFromSaveFolder(o.saveDir);
  PrefetchStartupCache();
  // In a window the save is opened on a worker while the window and its GL open (SQLite's
  // opening and first write are some milliseconds of the first frame's wait). Headless it is
  // opened in place, so that its log lines keep their order in a run's output.
  const std::string saveDir = o.saveDir.empty() ? DefaultSaveDir() : o.saveDir;
  auto openStore = [saveDir] { return saveDir.empty() ? MakeMemorySaveStore() : OpenSaveStore(saveDir); };
  std::future<std::unique_ptr<SaveStore>> storeAhead;
  if (!o.headless) storeAhead = std::async(kWorkerLaunch, openStore);
  const std::string assets = FindAssets(o);
  const std::string settings = o.settings.empty() ? (fs::path(assets) / "settings.json").string() : o.settings;
  // A first start's main screen art is made on workers while the window and its GL open.
  GameScene::MakeArtAhead(settings);
  WindowOptions wo;
  wo.headless = o.headless;
  wo.headlessWidth = o.width;
  wo.headlessHeight = o.height;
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
      GameScene::WaitForArtAhead();
      if (storeAhead.valid()) storeAhead.get();  // waits for the save's opening, and closes it
      return 1;
    }
    app.renderer = &app.window->renderer();
    StartupMark("window and renderer");
  } else {
    app.nullRenderer = MakeNullRenderer();
    app.renderer = app.nullRenderer.get();
  }
  // Silent until a window's sound device is open (OpenSoundAfterFirstFrame); headless, always.
  app.audio = std::make_unique<NullAudio>();
  // The store says in one line why it cannot be opened, and then keeps progress in memory,
  // from what it could still read of a good save.
  app.store = storeAhead.valid() ? storeAhead.get() : openStore();
  StartupMark("save store");
  std::uint32_t seed = o.seedGiven ? o.seed : (o.headless ? 1u : static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  app.scene = std::make_unique<Scene>(seed);
  app.scene->SetAudio(app.audio.get());
  app.scene->SetStore(app.store.get());
  app.scene->set_hasBackKey(Window::HasBackKey());
  // The outside services: the real ones in a window, the scripted ones headless. The clock
  // starts at --now and then moves with the frames; without it a window reads the system's
  // and a headless run starts at a fixed moment, so that a run is the same every time.
  if (o.headless) {
    ServiceAnswers answers;
    std::string why;
    ParseServiceAnswers(o.serviceAnswers, answers, &why);  // checked with the flags
    app.services = MakeTestServices(answers, o.now.empty() ? nullptr : MakeFrameClock(*ParseDateTime(o.now)));
  } else {
    DesktopServiceOptions so;
    so.saveFolder = saveDir;
    app.services = MakeDesktopServices(so, o.now.empty() ? nullptr : MakeFrameClock(*ParseDateTime(o.now)));
  }
  App* self = &app;
  app.services->captureScreen = [self](Image& out) {
    if (!self->window || !self->renderer) return false;
    if (!self->drawnThisFrame) {
      const ViewRect v = self->View();
      self->scene->Draw(*self->renderer, v, self->window->drawableWidth(), self->window->drawableHeight());
      self->drawnThisFrame = true;
    }
    return self->renderer->ReadPixels(out);
  };
  app.scene->SetServices(app.services.get());
  StartupMark("scene and services");
  const ViewRect v = app.View();
  app.scene->SetScreenSize(v.w, v.h);
  std::string err;
  app.game = GameScene::Build(*app.scene, *app.renderer, settings, &err);
  if (!app.game) {
    std::fprintf(stderr, "gyrobolt: %s\n", err.c_str());
    if (!o.headless) Window::ShowError("Gyrobolt", err);  // a headless run never waits on a dialog
    // A settings file or assets folder given on the command line is wrong input; the game's
    // own being broken is a failed start.
    return o.settings.empty() && o.assets.empty() ? 1 : 2;
  }
  if (app.window) {
    // Going to the background and being terminated save at once, between two frames.
    App* a = &app;
    app.window->SetLifecycleHandler([a](InputEvent::Kind kind) {
      std::lock_guard<std::recursive_mutex> lock(a->frameMutex);
      if (!a->scene) return;
      if (kind == InputEvent::Kind::Background) a->scene->SendPause(true);
      if (kind == InputEvent::Kind::Quit) a->scene->SendQuit();
    });
  }
  StartupMark("game built");
  return 0;
}

void Shutdown(App& app) {
  if (app.window) app.window->SetLifecycleHandler({});
  app.game.reset();
  app.scene.reset();
  app.services.reset();
  app.store.reset();
  if (app.soundAhead.valid()) app.soundAhead.get();  // a device opened while the game ended closes here
  app.audio.reset();
  app.nullRenderer.reset();
  app.window.reset();
  WaitForStartupCacheWrite();  // the art kept by a first start is written whole before the end
}

ViewRect App::View() const {
  if (window) return window->view();
  return ViewRect{0, 0, opt.width, opt.height};  // headless without pixels: the screen it was given
}

void App::Draw() {
  const ViewRect v = View();
  scene->Draw(*renderer, v, window ? window->drawableWidth() : v.w, window ? window->drawableHeight() : v.h);
}

void App::RunAppFrame(float dt, const std::vector<InputEvent>& events, bool draw) {
  std::lock_guard<std::recursive_mutex> lock(frameMutex);
  const ViewRect v = View();
  scene->SetScreenSize(v.w, v.h);
  drawnThisFrame = false;
  // A game recorded for a replay, or watched, runs in the frames of its record.
  scene->StepScene(game ? game->manager().ReplayFrameDelta(dt) : dt, events);
  if (game && game->manager().ReplayFast()) {
    // A replay watched at double speed: a second frame, without input.
    scene->EndFrame();
    scene->StepScene(game->manager().ReplayFrameDelta(dt), {});
  }
  const bool timeIt = opt.timing && !drawnOnce;  // the first drawn frame, phase by phase
  if (timeIt) StartupMark("first frame stepped");
  if (draw && renderer) {
    drawnThisFrame = true;
    Draw();
    if (timeIt) StartupMark("first frame drawn (queued)");
    if (!drawnOnce && opt.timing && window) {
      // ReadPixels makes a software driver finish the frame, so the figure is honest.
      Image one;
      renderer->ReadPixels(one);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      StartupMark("first frame finished");
      std::printf("%s", StartupReport().c_str());
      std::printf("first frame drawn after %.1f ms\n", ms);
    }
    drawnOnce = true;
  }
  scene->EndFrame();
  if (draw && window) window->Present();
  OpenSoundAfterFirstFrame();
  RunStartupWork();
}

void App::OpenSoundAfterFirstFrame() {
  if (!window || opt.headless || !drawnOnce) return;
  if (!soundAsked) {
    // Asked once the first frame is up; taken from the next frame on, when it is ready (where
    // there are no workers, the next frame opens it).
    soundAsked = true;
    soundAhead = std::async(kWorkerLaunch, [] { return OpenSdlAudio(); });
    return;
  }
  if (!soundAhead.valid()) return;
  if (soundAhead.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) return;
  std::unique_ptr<AudioBackend> opened = soundAhead.get();
  if (!opened) return;  // no device (OpenSdlAudio said why): the game stays silent
  scene->SetAudio(opened.get());
  audio = std::move(opened);
  if (opt.timing)
    std::printf("sound device open after %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
}

void App::RunStartupWork() {
  if (!game || game->startupWorkDone()) return;
  const auto t0 = std::chrono::steady_clock::now();
  game->RunStartupWork(kStartupWorkMsPerFrame);
  startupWorkMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  ++startupWorkFrames;
  if (game->startupWorkDone() && opt.timing)
    std::printf("start-up work after the first frame: %.1f ms over %d frames\n", startupWorkMs, startupWorkFrames);
}

bool App::Screenshot(const std::string& path) {
  Image img;
  if (!renderer || !renderer->ReadPixels(img)) {
    std::fprintf(stderr, "gyrobolt: could not read the frame for %s\n", path.c_str());
    return false;
  }
  return WritePng(path, img);  // which says why when it fails
}

TickResult WindowedTick(App& app, float dt) {
  std::vector<InputEvent> events;
  app.window->PollEvents(events);
  if (app.window->minimized()) {
    // Suspended, as a phone suspends the game: nothing is stepped until it comes back.
    bool quit = false;
    for (const InputEvent& e : events) {
      if (e.kind == InputEvent::Kind::Background) app.scene->SendPause(true);
      if (e.kind == InputEvent::Kind::Quit) quit = true;
    }
    return quit ? TickResult::Ended : TickResult::Suspended;
  }
  app.RunAppFrame(dt, events, true);
  return app.scene->quitRequested() ? TickResult::Ended : TickResult::Ran;
}

}  // namespace gb
