// What every loop shares: the application's parts, their start-up and shutdown, and the one
// frame function. The desktop loop, the headless runner and any other loop (one driven by the
// browser, say) set the parts up with Setup, call RunAppFrame once per frame, and end with
// Shutdown; RunAppFrame never waits, so a loop that must return to its host after each frame can
// drive it.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/app.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/renderer.h"
#include "platform/save_store.h"
#include "engine/scene.h"
#include "platform/services.h"
#include "platform/window.h"
#include "scene/game_scene.h"

namespace gb {

struct App {
  AppOptions opt;
  std::unique_ptr<Window> window;
  std::unique_ptr<Renderer> nullRenderer;
  std::unique_ptr<AudioBackend> audio;
  std::unique_ptr<SaveStore> store;
  std::unique_ptr<Services> services;
  std::unique_ptr<Scene> scene;
  std::unique_ptr<GameScene> game;
  Renderer* renderer = nullptr;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  bool drawnOnce = false;
  bool drawnThisFrame = false;
  // Held while a frame runs; the phone's lifecycle events, which may arrive on another
  // thread, take it too, so their save lands between frames.
  std::recursive_mutex frameMutex;

  ViewRect View() const;

  // One frame: input, the scene's frame, drawing when asked, the end of the frame.
  void RunAppFrame(float dt, const std::vector<InputEvent>& events, bool draw);

  // Draws the scene as it stands, without stepping it (a loop that ends between frames
  // draws its last state this way).
  void Draw();

  // A window's sound device is opened on a worker once the first frame is up (opening it and
  // loading SDL_mixer was some milliseconds of the wait for that frame), and taken from the
  // frame that finds it ready: until then sounds play into silence.
  void OpenSoundAfterFirstFrame();
  bool soundAsked = false;
  std::future<std::unique_ptr<AudioBackend>> soundAhead;

  // The start-up's work left for after the first frame, a few milliseconds of it after each
  // frame (RunAppFrame calls it last) until it is done.
  static constexpr double kStartupWorkMsPerFrame = 4;
  void RunStartupWork();
  double startupWorkMs = 0;
  int startupWorkFrames = 0;

  // Writes the last drawn frame as PNG; false with a line on stderr on failure.
  bool Screenshot(const std::string& path);
};

// What a windowed loop's frame did.
enum class TickResult { Ran, Suspended, Ended };

// One frame of a windowed loop: polls the window's events and runs and draws a frame of dt
// seconds, unless the window is minimised (Suspended: nothing is stepped) or the game is to
// end (Ended). Never waits.
TickResult WindowedTick(App& app, float dt);

// Opens the window (or the offscreen surface when needPixels headless), the sound, the save
// store and the scene. 0, or the exit status of the failure.
int Setup(App& app, bool needPixels);
// Where there are no workers (a browser page), before Setup: makes the main screen's pictures
// that a first start's build would make, for about `budgetMs` a call, so that no one task holds
// the page's thread for the whole of them; true while some are left. Setup's build takes them.
// Nothing is made when the start-up cache will hold them.
bool PrepareArtInSteps(const AppOptions& o, double budgetMs);
void Shutdown(App& app);

// The state dump: the frame, the scene's objects and the game's own state.
nlohmann::json DumpAll(Scene& scene, GameScene& game);
// Writes the file whole; false with one line on stderr naming it when it cannot (a full disk
// shows at the close).
bool WriteText(const std::string& path, const std::string& text);
// Whether a file can be written at path: not a folder, in a folder that exists and can be
// written. false and *error naming path otherwise.
bool CheckOutputPath(const std::string& path, std::string* error);
// Makes the save folder if needed; false and *error when it cannot be used.
bool CheckSaveFolder(const std::string& dir, std::string* error);

// The loops.
int RunHeadless(App& app);
int RunWindowed(App& app);
int RunWeb(App& app);  // the browser's loop (web_loop.cpp, browser builds only)

}  // namespace gb
