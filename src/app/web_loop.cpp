// The browser's loop: the page calls main once, which sets the game up and hands the frame
// function to the browser (emscripten_set_main_loop), which calls it before each repaint;
// nothing here waits. The page reaches the game through the few functions below: the state
// dump (the same JSON as a headless --dump-state), the page being hidden, the browser's back
// gesture, and frame-time figures. Each committed save asks the page to copy the save folder
// to IndexedDB (Module.gbSaved in the page's script); a game starting or ending tells the
// page (Module.gbPlaying), which keeps the screen awake in between. The start-up art made on a
// first visit is written in slices after the frames once the first ones are shown (the page
// copies it to IndexedDB, Module.gbArtKept), so that later visits read it instead of drawing it.
// The page chooses the canvas's sharpness from the frames it sees; it may change it only at the
// start of a frame (Module.gbBeforeFrame), told whether a shot is in flight.
#ifdef __EMSCRIPTEN__

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/frame.h"
#include "art/art_cache.h"
#include "platform/startup_timing.h"

namespace gb {
namespace {

App* g_app = nullptr;
double g_last = 0;
bool g_backPending = false;
bool g_playing = false;  // what the page was last told
bool g_artWritten = false;
int g_drawnFrames = 0;  // since the start
// The drawn frame from which the start-up art may be written: the first frame is then on the
// screen (a frame's drawing reaches the screen only after the frame function returns).
constexpr int kArtWriteFrame = 3;
constexpr double kArtSliceMs = 4;  // the art's writing after a frame, as the start-up's work
double g_artWriteMs = 0, g_artSliceWorstMs = 0;
int g_artWriteSlices = 0;
// --timing names the frames of the start longer than this, up to this frame.
constexpr double kLongFrameMs = 50;
constexpr int kTimedFrames = 600;
std::string g_text;  // the last string handed to the page

// Frame-time figures since the last read: count, total and worst milliseconds of the frame
// function itself (the browser's own compositing comes on top), and of the worst frame its
// number, its screen and whether it saved.
struct {
  int frames = 0;
  double totalMs = 0, worstMs = 0;
  int worstFrame = 0;
  const char* worstScreen = "";
  bool worstSaved = false;
} g_stats;
bool g_savedThisFrame = false;  // a save was committed in the frame that runs

void NoteFrameTime(double ms) {
  if (ms < g_stats.worstMs) return;
  g_stats.worstMs = ms;
  g_stats.worstFrame = g_drawnFrames;
  g_stats.worstScreen = g_app->game ? ToString(g_app->game->manager().nowGameStatus) : "";
  g_stats.worstSaved = g_savedThisFrame;
}

// The page's safe-area insets in CSS pixels (gb_safe_area), turned into the drawable's pixels
// for the scene before each frame, so controls keep clear of a notch and the home bar.
float g_safeCss[4] = {0, 0, 0, 0};  // left, top, right, bottom

void ApplySafeArea() {
  double cssW = 0, cssH = 0;
  if (emscripten_get_element_css_size("#canvas", &cssW, &cssH) != EMSCRIPTEN_RESULT_SUCCESS || cssW <= 0) return;
  // The canvas's own size, not the drawable's last one: the page may have just resized it, and
  // the drawable follows in this frame's events.
  int canvasW = 0, canvasH = 0;
  if (emscripten_get_canvas_element_size("#canvas", &canvasW, &canvasH) != EMSCRIPTEN_RESULT_SUCCESS || canvasW <= 0) return;
  const float k = static_cast<float>(canvasW / cssW);
  g_app->scene->SetSafeArea(SafeArea{g_safeCss[0] * k, g_safeCss[1] * k, g_safeCss[2] * k, g_safeCss[3] * k});
}

// The page may resize the canvas's backing store here (its sharpness; the picture stays the
// same), before the frame is stepped and drawn: the resize reaches the game in this frame's
// events and the frame is drawn whole at the new size, so the cleared canvas is never shown.
// While a shot is in flight it waits, so that the shot never jumps.
void OfferCanvasResize() {
  const bool shotInFlight = g_app->game && g_app->game->manager().playStatus && !g_app->game->manager().isShootable;
  if (shotInFlight) EM_ASM(if (Module.gbBeforeFrame) Module.gbBeforeFrame(0););
  else EM_ASM(if (Module.gbBeforeFrame) Module.gbBeforeFrame(1););
}

void Frame() {
  const double now = emscripten_get_now();
  OfferCanvasResize();
  ApplySafeArea();
  const float dt = std::clamp(static_cast<float>((now - g_last) / 1000.0), 0.0f, 0.05f);
  g_last = now;
  if (g_backPending) {
    g_backPending = false;
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
    key.key.windowID = 0;
    SDL_PushEvent(&key);
  }
  g_savedThisFrame = false;
  const double workBefore = g_app->startupWorkMs;
  const TickResult r = WindowedTick(*g_app, dt);
  const double spent = emscripten_get_now() - now;
  if (r == TickResult::Ran) {
    ++g_stats.frames;
    ++g_drawnFrames;
    g_stats.totalMs += spent;
    NoteFrameTime(spent);
    // --timing: the long frames of the start (the first frame's phases are printed already), and
    // how much of each was the start-up's work left for after the first frame.
    if (g_app->opt.timing && g_drawnFrames > 1 && g_drawnFrames <= kTimedFrames && spent > kLongFrameMs)
      std::printf("  long frame %d: %.1f ms, of it start-up work %.1f ms, screen %s\n", g_drawnFrames, spent,
                  g_app->startupWorkMs - workBefore, g_app->game ? ToString(g_app->game->manager().nowGameStatus) : "none");
    // Let the page hide its loading bar once the first frame is drawn.
    if (g_drawnFrames == 1) EM_ASM(if (Module.gbFirstFrame) Module.gbFirstFrame(););
  }
  // A game is in progress from its start to its game over.
  const bool playing = g_app->game && g_app->game->manager().playStatus;
  if (playing != g_playing) {
    g_playing = playing;
    emscripten_run_script(playing ? "Module.gbPlaying && Module.gbPlaying(1)" : "Module.gbPlaying && Module.gbPlaying(0)");
  }
  // Writing the art takes a few hundred milliseconds on a phone: it is written in slices of a few
  // milliseconds after the frames, from when the work after the first frame, which makes the
  // last of it, is done (nothing when everything was read from the file).
  if (!g_artWritten && g_drawnFrames >= kArtWriteFrame && g_app->game && g_app->game->startupWorkDone()) {
    const double t0 = emscripten_get_now();
    const StartupCacheWrite step = StepStartupCacheWrite(kArtSliceMs);
    const double t1 = emscripten_get_now();
    g_artWriteMs += t1 - t0;
    ++g_artWriteSlices;
    NoteFrameTime(t1 - now);  // the frame's own time
    if (step != StartupCacheWrite::Writing) {
      g_artWritten = true;
      const bool written = step == StartupCacheWrite::Written;
      if (written && g_app->opt.timing)
        std::printf("  art kept for the next visit %8.1f ms   (in %d slices, the longest %.1f ms, to frame %d)\n", g_artWriteMs,
                    g_artWriteSlices, std::max(g_artSliceWorstMs, t1 - t0), g_drawnFrames);
      if (written) EM_ASM(if (Module.gbArtKept) Module.gbArtKept(););
    }
    g_artSliceWorstMs = std::max(g_artSliceWorstMs, t1 - t0);
  }
  if (r == TickResult::Ended) {
    // The game asked to leave: it has saved; a page cannot close itself, so it stops.
    emscripten_cancel_main_loop();
    g_app->scene->SendQuit();
    EM_ASM(if (Module.gbEnded) Module.gbEnded(););
  }
}

// Sets the game up and starts its frames; 0, or the exit status of the failure.
int StartGame() {
  if (int rc = Setup(*g_app, true)) return rc;
  g_app->store->SetAfterCommit([] {
    g_savedThisFrame = true;
    EM_ASM(if (Module.gbSaved) Module.gbSaved(););
  });
  g_last = emscripten_get_now();
  emscripten_set_main_loop(Frame, 0, 0);
  return 0;
}

// A first visit's main screen pictures, a slice of them a task before the game is set up: made
// in one go they held the page's thread for well over a second on a slow phone. The page's
// loader stays up meanwhile.
constexpr double kArtMakingSliceMs = 30;
void PrepareArt() {
  if (PrepareArtInSteps(g_app->opt, kArtMakingSliceMs)) return;
  emscripten_cancel_main_loop();
  StartupMark("main screen art, made in slices");
  if (int rc = StartGame()) std::fprintf(stderr, "gyrobolt: the game could not start (%d)\n", rc);
}

}  // namespace

int RunWeb(App& app) {
  // The game lives as long as the page. Nothing is set up yet, so the options and the start
  // time are all there is to carry over (an App holds its frame lock, so it does not move).
  g_app = new App;
  g_app->opt = app.opt;
  g_app->started = app.started;
  if (PrepareArtInSteps(g_app->opt, kArtMakingSliceMs)) {
    emscripten_set_main_loop(PrepareArt, 0, 0);
    return 0;
  }
  return StartGame();
}

}  // namespace gb

extern "C" {

// The game's state as the headless dump writes it; the string lives until the next call.
EMSCRIPTEN_KEEPALIVE const char* gb_state() {
  if (!gb::g_app || !gb::g_app->game) return "null";
  gb::g_text = gb::DumpAll(*gb::g_app->scene, *gb::g_app->game).dump();
  return gb::g_text.c_str();
}

// The few fields a test looks at between taps, without the whole dump: the dump takes 25-35 ms
// of the page's main thread at CPU 4x (55 at 6x), which would make the frames it measures late.
EMSCRIPTEN_KEEPALIVE const char* gb_status() {
  if (!gb::g_app || !gb::g_app->game) return "null";
  const auto& g = gb::g_app->game->manager();
  gb::g_text = std::string("{\"nowGameStatus\":\"") + gb::ToString(g.nowGameStatus) + "\",\"playStatus\":" +
               (g.playStatus ? "true" : "false") + ",\"isShootable\":" + (g.isShootable ? "true" : "false") +
               ",\"inputAllowed\":" + (g.inputAllowed ? "true" : "false") + "}";
  return gb::g_text.c_str();
}

// The page was hidden (1) or shown again (0). Hiding saves at once: a hidden page gets no
// more frames, and may never get one again.
EMSCRIPTEN_KEEPALIVE void gb_pause(int hidden) {
  if (gb::g_app && gb::g_app->scene) gb::g_app->scene->SendPause(hidden != 0);
}

// The browser's back gesture: the back key on the next frame.
EMSCRIPTEN_KEEPALIVE void gb_back() { gb::g_backPending = true; }

// The page's env(safe-area-inset-*) in CSS pixels, given whenever they may have changed.
EMSCRIPTEN_KEEPALIVE void gb_safe_area(float left, float top, float right, float bottom) {
  const float v[4] = {left, top, right, bottom};
  for (int i = 0; i < 4; ++i) gb::g_safeCss[i] = v[i] >= 0 && v[i] < 10000 ? v[i] : 0;  // NaN and nonsense count as none
}

// Where a point lies on the canvas, as fractions of its width and height: tests touch there.
// gb_design_point takes design pixels from the top-left; gb_button the centre of the shown
// button whose handler is `handler` ("null" when none is shown).
static const char* CanvasPoint(gb::Vec2 screen) {
  const gb::ViewRect v = gb::g_app->window->view();
  const float w = static_cast<float>(std::max(1, gb::g_app->window->drawableWidth()));
  const float h = static_cast<float>(std::max(1, gb::g_app->window->drawableHeight()));
  gb::g_text = "{\"x\":" + std::to_string((screen.x + static_cast<float>(v.x)) / w) +
               ",\"y\":" + std::to_string((screen.y + static_cast<float>(v.y)) / h) + "}";
  return gb::g_text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* gb_design_point(float x, float y) {
  if (!gb::g_app || !gb::g_app->scene) return "null";
  return CanvasPoint(gb::g_app->scene->DesignToScreen(gb::Vec2(x, y)));
}

EMSCRIPTEN_KEEPALIVE const char* gb_button(const char* handler) {
  if (!gb::g_app || !gb::g_app->scene) return "null";
  auto shown = gb::g_app->scene->ShownButtons(handler);
  if (shown.empty()) return "null";
  return CanvasPoint(gb::g_app->scene->OverlayToScreen(shown.back()->WorldPosition()));
}

// {"frames":N,"meanMs":M,"worstMs":W,"worstFrame":F,"worstScreen":"PLAY","worstSaved":false}
// since the last call, which starts a new count.
EMSCRIPTEN_KEEPALIVE const char* gb_frame_stats() {
  const auto& s = gb::g_stats;
  gb::g_text = "{\"frames\":" + std::to_string(s.frames) +
               ",\"meanMs\":" + std::to_string(s.frames ? s.totalMs / s.frames : 0.0) +
               ",\"worstMs\":" + std::to_string(s.worstMs) + ",\"worstFrame\":" + std::to_string(s.worstFrame) +
               ",\"worstScreen\":\"" + s.worstScreen + "\",\"worstSaved\":" + (s.worstSaved ? "true" : "false") + "}";
  gb::g_stats = {};
  return gb::g_text.c_str();
}

}  // extern "C"

#endif  // __EMSCRIPTEN__
