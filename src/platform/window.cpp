// The SDL side of the game's window: creating the window and its GL ES 2.0 context (with a
// desktop compatibility fallback), the headless offscreen variant, the view over the whole
// drawable, and the translation of SDL events into InputEvents.
#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11) && defined(GB_HAVE_X11)
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "platform/log.h"
#include "platform/startup_timing.h"

namespace gb {
namespace {

bool g_headlessSeen = false;  // once a headless window exists, errors never pop up a box

bool DriverIsHeadless(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

void SetContextAttributes(bool es) {
  SDL_GL_ResetAttributes();
  if (es) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  } else {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  }
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);  // an alpha channel would let a compositor see through
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

}  // namespace

// Mesa's software rasteriser (llvmpipe) starts one thread per core and wakes every one of
// them for every frame. The game's frames are small: past a few threads the waking costs more
// CPU than the threads save time, and four keep even the largest weapon frames well inside
// 1/60 s (bench/draw_bench.cpp prints both figures). A count the user set is kept; a GPU
// driver never reads it.

void LimitSoftwareRasteriserThreads() {
#if !defined(__EMSCRIPTEN__)
  constexpr int kThreads = 4;
  const int cores = SDL_GetCPUCount();
  const std::string n = std::to_string(std::clamp(cores, 1, kThreads));
  setenv("LP_NUM_THREADS", n.c_str(), 0);
#endif
}

namespace {

// The game reads no typed text, so the X input method that SDL opens with the video need not
// parse the locale's table of compose sequences (thousands of lines: about 20 ms of a start).
// Only where the user has not named a table of their own; true when the empty one was set, to
// be taken back once the video is up.
bool SkipComposeTable() {
#if defined(__linux__) && !defined(__ANDROID__)
  return !std::getenv("XCOMPOSEFILE") && setenv("XCOMPOSEFILE", "/dev/null", 1) == 0;
#else
  return false;
#endif
}

// The size the window really has on screen, in window coordinates, where the platform can
// tell. SDL reports the size it asked for: without a window manager a fullscreen request is
// never carried out, yet SDL reports the whole display from then on, and a view made from
// that draws the wrong part of the scene. On X11 the server knows the real size.
bool RealWindowSize(SDL_Window* window, int* w, int* h) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(GB_HAVE_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    XWindowAttributes a;
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a) && a.width > 0 && a.height > 0) {
      *w = a.width;
      *h = a.height;
      return true;
    }
  }
#else
  (void)window, (void)w, (void)h;
#endif
  return false;
}

}  // namespace

ViewRect FitView(int drawW, int drawH, int designW, int designH) {
  drawW = std::max(drawW, 0);
  drawH = std::max(drawH, 0);
  if (designW <= 0 || designH <= 0 || drawW == 0 || drawH == 0) return ViewRect{0, 0, drawW, drawH};
  const std::int64_t dw = drawW, dh = drawH, sw = designW, sh = designH;
  std::int64_t w, h;
  if (dw * sh <= dh * sw) {  // the width decides: bars above and below
    w = dw;
    h = std::min<std::int64_t>(dh, (2 * dw * sh + sw) / (2 * sw));
  } else {  // the height decides: bars left and right
    h = dh;
    w = std::min<std::int64_t>(dw, (2 * dh * sw + sh) / (2 * sh));
  }
  return ViewRect{static_cast<int>((dw - w) / 2), static_cast<int>((dh - h) / 2), static_cast<int>(w),
                  static_cast<int>(h)};
}

Vec2 WindowPointToView(Vec2 windowPoint, Vec2 windowSize, Vec2 drawableSize, ViewRect view) {
  const float sx = windowSize.x > 0 ? drawableSize.x / windowSize.x : 1.0f;
  const float sy = windowSize.y > 0 ? drawableSize.y / windowSize.y : 1.0f;
  return Vec2(windowPoint.x * sx - static_cast<float>(view.x), windowPoint.y * sy - static_cast<float>(view.y));
}

struct Window::Impl {
  WindowOptions opts;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::unique_ptr<Renderer> renderer;
  bool videoInit = false;
  int drawW = 0, drawH = 0;
  int winW = 0, winH = 0;  // the window's size in window coordinates
  ViewRect view;
  bool background = false;
  std::function<void(InputEvent::Kind)> lifecycle;  // see SetLifecycleHandler
  std::optional<SDL_FingerID> finger;  // the first finger down, followed until it lifts

  ~Impl() {
    if (lifecycle) SDL_SetEventFilter(nullptr, nullptr);
    if (context && window) SDL_GL_MakeCurrent(window, context);
    renderer.reset();  // its GL objects go while the context still exists
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    if (videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // The drawable and window sizes, and the view, from the size the window really has.
  void UpdateSize() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    SDL_GetWindowSize(window, &winW, &winH);
    int realW = 0, realH = 0;
    if (!opts.headless && RealWindowSize(window, &realW, &realH) && (realW != winW || realH != winH)) {
      // Window coordinates are pixels where this is known (X11 has no scaling of its own).
      winW = w = realW;
      winH = h = realH;
    }
    drawW = w;
    drawH = h;
    // The game fills whatever shape the window has: the scene shows more of its width or its
    // height instead of bars.
    view = ViewRect{0, 0, drawW, drawH};
  }

  Vec2 MouseToView(int x, int y) const {
    const int ww = winW, wh = winH;
    return WindowPointToView(Vec2(static_cast<float>(x), static_cast<float>(y)),
                             Vec2(static_cast<float>(ww), static_cast<float>(wh)),
                             Vec2(static_cast<float>(drawW), static_cast<float>(drawH)), view);
  }

  // Finger positions are fractions of the window.
  Vec2 FingerToView(float x, float y) const {
    return Vec2(x * static_cast<float>(drawW) - static_cast<float>(view.x),
                y * static_cast<float>(drawH) - static_cast<float>(view.y));
  }

  void SetBackground(bool on, std::vector<InputEvent>& out) {
    if (background == on) return;
    background = on;
    out.push_back(InputEvent{on ? InputEvent::Kind::Background : InputEvent::Kind::Foreground, {0, 0}});
  }

  bool OurWindow(std::uint32_t windowID) const { return windowID == 0 || windowID == SDL_GetWindowID(window); }
};

std::unique_ptr<Window> Window::Create(const WindowOptions& options, std::string* error) {
  auto fail = [&](const std::string& message) -> std::unique_ptr<Window> {
    if (error) *error = message;
    LogLine(message);
    return nullptr;
  };
  auto impl = std::make_unique<Impl>();
  impl->opts = options;
  WindowOptions& o = impl->opts;
  if (o.designWidth <= 0 || o.designHeight <= 0) {
    LogLine("window: the design size " + std::to_string(o.designWidth) + "x" + std::to_string(o.designHeight) +
            " is not usable; using 720x1280");
    o.designWidth = 720;
    o.designHeight = 1280;
  }
  if (o.headless && (o.headlessWidth <= 0 || o.headlessHeight <= 0)) {
    LogLine("window: the headless size " + std::to_string(o.headlessWidth) + "x" +
            std::to_string(o.headlessHeight) + " is not usable; using 720x1280");
    o.headlessWidth = 720;
    o.headlessHeight = 1280;
  }

  // The phone's back key arrives as a key; touches and mouse are kept apart.
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  LimitSoftwareRasteriserThreads();  // before the GL driver is loaded
  const bool videoWasUp = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (o.headless && !videoWasUp) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  // SDL keeps the screen saver off while the game runs; the desktop loop asks for that after the
  // first frame, since on Linux asking reaches for the session's message bus (and, where there
  // is none, forks a program to look for one).
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  const bool skipCompose = SkipComposeTable();
  const int initResult = SDL_InitSubSystem(SDL_INIT_VIDEO);
  if (skipCompose) unsetenv("XCOMPOSEFILE");  // the programs the game opens (a browser) keep theirs
  if (o.headless && !videoWasUp) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (initResult != 0) return fail(std::string("window: SDL video does not start: ") + SDL_GetError());
  impl->videoInit = true;
  StartupMark("video");
  if (o.headless) g_headlessSeen = true;

  int w = o.headlessWidth, h = o.headlessHeight;
  std::uint32_t flags = SDL_WINDOW_OPENGL;
  if (o.headless) {
    // Video was already running on a real display: an invisible window does the same job.
    if (!DriverIsHeadless(SDL_GetCurrentVideoDriver())) flags |= SDL_WINDOW_HIDDEN;
  } else {
    flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.h <= 0 || usable.w <= 0) usable = SDL_Rect{0, 0, 1280, 800};
    h = static_cast<int>(usable.h * 0.9);
    w = static_cast<int>(std::lround(static_cast<double>(h) * o.designWidth / o.designHeight));
    if (w > usable.w * 0.9) {
      w = static_cast<int>(usable.w * 0.9);
      h = static_cast<int>(std::lround(static_cast<double>(w) * o.designHeight / o.designWidth));
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
  }

  std::string why;
  for (bool es : {true, false}) {
    SetContextAttributes(es);
    impl->window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!impl->window) {
      why = std::string("the window cannot be made: ") + SDL_GetError();
      continue;
    }
    impl->context = SDL_GL_CreateContext(impl->window);
    if (impl->context) break;
    why = std::string(es ? "no GL ES 2.0 context" : "no GL context") + ": " + SDL_GetError();
    if (es) LogLine("window: " + why + "; trying a desktop GL context");
    SDL_DestroyWindow(impl->window);
    impl->window = nullptr;
  }
  if (!impl->context) return fail("window: " + why);
  SDL_GL_MakeCurrent(impl->window, impl->context);
  if (!o.headless && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  if (o.headless) SDL_GL_SetSwapInterval(0);
  StartupMark("window and GL context");

  SDL_Window* win = impl->window;
  SDL_GLContext ctx = impl->context;
  std::string rendererError;
  impl->renderer = MakeGlRenderer(
      [win, ctx] {
        if (SDL_GL_GetCurrentContext() != ctx) SDL_GL_MakeCurrent(win, ctx);
      },
      o.fontPath, &rendererError);
  if (!impl->renderer) return fail(rendererError.empty() ? "window: the renderer cannot start" : rendererError);
  impl->UpdateSize();
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

Renderer& Window::renderer() { return *impl_->renderer; }
int Window::drawableWidth() const { return impl_->drawW; }
int Window::drawableHeight() const { return impl_->drawH; }
ViewRect Window::view() const { return impl_->view; }
bool Window::headless() const { return impl_->opts.headless; }

void Window::PollEvents(std::vector<InputEvent>& out) {
  using Kind = InputEvent::Kind;
  Impl& m = *impl_;
  bool quitSent = false;
  auto quit = [&] {
    if (!quitSent) out.push_back(InputEvent{Kind::Quit, {0, 0}});
    quitSent = true;
  };
  m.UpdateSize();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        quit();
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        if (m.lifecycle) {
          m.background = true;  // the filter has already told the game
        } else {
          m.SetBackground(true, out);
        }
        break;
      case SDL_APP_TERMINATING:
        if (!m.lifecycle) quit();
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        m.SetBackground(false, out);
        break;
      case SDL_WINDOWEVENT:
        if (!m.OurWindow(e.window.windowID)) break;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: quit(); break;
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_HIDDEN: m.SetBackground(true, out); break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN: m.SetBackground(false, out); break;
          case SDL_WINDOWEVENT_RESIZED:
          case SDL_WINDOWEVENT_SIZE_CHANGED: m.UpdateSize(); break;
          default: break;
        }
        break;
      case SDL_KEYDOWN: {
        if (e.key.repeat) break;
        const SDL_Scancode sc = e.key.keysym.scancode;
        if (sc == SDL_SCANCODE_ESCAPE || sc == SDL_SCANCODE_AC_BACK) {
          out.push_back(InputEvent{Kind::BackKey, {0, 0}});
        } else if (sc == SDL_SCANCODE_F11 ||
                   ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT))) {
          SetFullscreen((SDL_GetWindowFlags(m.window) & SDL_WINDOW_FULLSCREEN) == 0);
        }
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        if (!m.OurWindow(e.button.windowID)) break;
        out.push_back(InputEvent{e.type == SDL_MOUSEBUTTONDOWN ? Kind::PointerDown : Kind::PointerUp,
                                 m.MouseToView(e.button.x, e.button.y)});
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !m.OurWindow(e.motion.windowID)) break;
        out.push_back(InputEvent{Kind::PointerMove, m.MouseToView(e.motion.x, e.motion.y)});
        break;
      case SDL_FINGERDOWN:
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID || m.finger) break;
        m.finger = e.tfinger.fingerId;
        out.push_back(InputEvent{Kind::PointerDown, m.FingerToView(e.tfinger.x, e.tfinger.y)});
        break;
      case SDL_FINGERMOTION:
        if (!m.finger || *m.finger != e.tfinger.fingerId) break;
        out.push_back(InputEvent{Kind::PointerMove, m.FingerToView(e.tfinger.x, e.tfinger.y)});
        break;
      case SDL_FINGERUP:
        if (!m.finger || *m.finger != e.tfinger.fingerId) break;
        m.finger.reset();
        out.push_back(InputEvent{Kind::PointerUp, m.FingerToView(e.tfinger.x, e.tfinger.y)});
        break;
      default:
        break;
    }
  }
}

void Window::Present() { SDL_GL_SwapWindow(impl_->window); }

namespace {
// SDL's event filter: runs as each event is posted, on the thread that posts it.
int LifecycleFilter(void* userdata, SDL_Event* e) {
  auto* handler = static_cast<std::function<void(InputEvent::Kind)>*>(userdata);
  if (e->type == SDL_APP_WILLENTERBACKGROUND) (*handler)(InputEvent::Kind::Background);
  if (e->type == SDL_APP_TERMINATING) (*handler)(InputEvent::Kind::Quit);
  return 1;  // the event is queued as ever; PollEvents knows it has been handled
}
}  // namespace

void Window::SetLifecycleHandler(std::function<void(InputEvent::Kind)> handler) {
  impl_->lifecycle = std::move(handler);
  if (impl_->lifecycle) {
    SDL_SetEventFilter(LifecycleFilter, &impl_->lifecycle);
  } else {
    SDL_SetEventFilter(nullptr, nullptr);
  }
}

bool Window::minimized() const {
  if (impl_->background) return true;
  if (impl_->opts.headless) return false;
  return (SDL_GetWindowFlags(impl_->window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

bool Window::HasBackKey() { return true; }

bool Window::IsAndroid() { return std::strcmp(SDL_GetPlatform(), "Android") == 0; }

bool Window::SetFullscreen(bool on) {
  if (impl_->opts.headless) return false;
  if (SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    LogLine(std::string("window: fullscreen cannot be ") + (on ? "entered" : "left") + ": " + SDL_GetError());
    return false;
  }
  impl_->UpdateSize();
  return true;
}

void Window::ShowError(const std::string& title, const std::string& message) {
  const char* envDriver = std::getenv("SDL_VIDEODRIVER");
  const bool noScreen = g_headlessSeen || DriverIsHeadless(envDriver) || DriverIsHeadless(SDL_GetCurrentVideoDriver());
  if (noScreen || SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr) != 0)
    std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
}

}  // namespace gb
