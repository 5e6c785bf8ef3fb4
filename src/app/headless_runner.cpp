// The headless runner: exactly 1/60 s per frame, inputs from a script, the state dump and
// screenshots written where asked.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "app/frame.h"

namespace gb {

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

}  // namespace gb
