// The headless runner: exactly 1/60 s per frame, inputs from a script, the state dump and
// screenshots written where asked. Everything it is told is checked before the first frame;
// every write is checked when it happens.
#include <signal.h>

#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/frame.h"

namespace gb {

namespace {

volatile sig_atomic_t gStopSignal = 0;

void OnStopSignal(int signal) { gStopSignal = signal; }

// SIGINT and SIGTERM end the run at the next frame. Installed before the window is opened,
// since SDL leaves a handler that is already set alone (and would otherwise turn these signals
// into a quit event that nothing polls here).
class StopSignals {
 public:
  StopSignals() {
    gStopSignal = 0;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGTERM, &sa, &oldTerm_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction oldInt_ {}, oldTerm_ {};
};

int Refuse(const std::string& message) {
  std::fprintf(stderr, "gyrobolt: %s\n", message.c_str());
  return 2;
}

// Writes the dumps and screenshots a frame's script lines ask for; false if one failed.
bool WriteAsked(App& app, const std::vector<const ScriptLine*>& lines) {
  bool ok = true;
  for (const ScriptLine* s : lines) {
    if (s->kind == ScriptLine::Kind::Dump) {
      ok = WriteText(s->arg, DumpAll(*app.scene, *app.game).dump(2)) && ok;
    } else if (s->kind == ScriptLine::Kind::Screenshot) {
      ok = app.Screenshot(s->arg) && ok;
    }
  }
  return ok;
}

}  // namespace

int RunHeadless(App& app) {
  const AppOptions& o = app.opt;
  std::vector<ScriptLine> script;
  std::string err;
  if (!o.script.empty()) {
    auto parsed = ReadScript(o.script, &err);
    if (!parsed) return Refuse(err);
    script = std::move(*parsed);
  }
  for (const std::string* path : {&o.dumpState, &o.screenshot}) {
    if (!path->empty() && !CheckOutputPath(*path, &err)) return Refuse(err);
  }
  bool needPixels = !o.screenshot.empty() || o.timing;
  for (const ScriptLine& s : script) {
    if (s.kind != ScriptLine::Kind::Dump && s.kind != ScriptLine::Kind::Screenshot) continue;
    if (!CheckOutputPath(s.arg, &err)) return Refuse(o.script + ": script line " + std::to_string(s.lineNo) + ": " + err);
    needPixels = needPixels || s.kind == ScriptLine::Kind::Screenshot;
  }
  for (const ScriptLine& s : script)  // a share reads the screen
    needPixels = needPixels || (s.kind == ScriptLine::Kind::Press && s.arg == "TapShareButton");

  StopSignals stopSignals;
  if (int rc = Setup(app, needPixels)) return rc;

  int frames = o.frames;
  if (frames < 0) {
    frames = 600;
    for (const ScriptLine& s : script) frames = std::max(frames, s.frame + 1);
  }
  // The script is sorted by frame; `next` walks it, so the schedule costs nothing per frame.
  size_t next = 0;
  constexpr float kDt = 1.0f / 60.0f;
  bool pendingForeground = false;
  bool lastDrawn = false;  // whether the drawn frame is the scene as it stands
  int status = 0;
  std::vector<InputEvent> events;
  std::vector<const ScriptLine*> after;
  for (int f = 0; f < frames; ++f) {
    if (gStopSignal) {
      std::fprintf(stderr, "gyrobolt: stopped by signal %d at frame %d\n", static_cast<int>(gStopSignal), f);
      const int signal = gStopSignal;
      app.scene->SendQuit();  // saves, as a closed application does
      Shutdown(app);
      return 128 + signal;
    }
    events.clear();
    after.clear();
    if (pendingForeground) {
      events.push_back({InputEvent::Kind::Foreground, {}});
      pendingForeground = false;
    }
    bool quit = false;
    for (; next < script.size() && script[next].frame == f; ++next) {
      const ScriptLine* s = &script[next];
      switch (s->kind) {
        case ScriptLine::Kind::Tap: {
          const Vec2 p = app.scene->DesignToScreen(Vec2(s->x, s->y));
          events.push_back({InputEvent::Kind::PointerDown, p});
          events.push_back({InputEvent::Kind::PointerUp, p});
          break;
        }
        case ScriptLine::Kind::Press: {
          // A button that passes a number is named with it: "press TapBadgeButtonInBadgeUI 3".
          const std::string handler = s->arg2.empty() ? s->arg : s->arg + " " + s->arg2;
          auto shown = app.scene->ShownButtons(handler);
          if (shown.empty()) {
            std::fprintf(stderr, "gyrobolt: %s: script line %d: no shown button %s at frame %d\n", o.script.c_str(), s->lineNo,
                         QuoteLine(handler).c_str(), f);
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
      // The application closes before this frame runs: the dumps and screenshots asked for
      // this frame, and the final screenshot, show the last frame that ran.
      bool shots = !o.screenshot.empty();
      for (const ScriptLine* s : after) shots = shots || s->kind == ScriptLine::Kind::Screenshot;
      if (shots && !lastDrawn) app.Draw();
      lastDrawn = true;
      if (!WriteAsked(app, after)) status = 1;
      app.scene->SendQuit();
      break;
    }
    bool draw = false;
    for (const ScriptLine* s : after) draw = draw || s->kind == ScriptLine::Kind::Screenshot;
    if (f == frames - 1 && !o.screenshot.empty()) draw = true;
    if (f == 0 && o.timing) draw = true;
    draw = draw && app.window;
    app.RunAppFrame(kDt, events, draw);
    lastDrawn = draw;
    if (!WriteAsked(app, after)) status = 1;
    if (app.scene->quitRequested()) {
      if (!o.screenshot.empty() && !lastDrawn) app.Draw();
      lastDrawn = true;
      app.scene->SendQuit();
      break;
    }
  }
  if (!o.dumpState.empty() && !WriteText(o.dumpState, DumpAll(*app.scene, *app.game).dump(2))) status = 1;
  if (!o.screenshot.empty()) {
    if (!lastDrawn && app.window) app.Draw();  // no frame ran (--frames 0)
    if (!app.Screenshot(o.screenshot)) status = 1;
  }
  Shutdown(app);
  return status;
}

}  // namespace gb
