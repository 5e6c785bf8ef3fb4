// The game's window: an SDL window with a GL ES 2.0 context and the GL renderer, or, headless,
// an invisible offscreen one of a fixed size for the runner, screenshots and tests. It turns
// SDL's events into InputEvents and keeps the view, which is the whole drawable.
// This header includes nothing of SDL or GL (the SDL side lives in window.cpp).
//
// Ownership: the Window owns the renderer and the GL context; destroy every user of the
// renderer's textures before the Window. Timing per frame: PollEvents, draw through
// renderer() (BeginFrame .. EndFrame, then any ReadPixels), Present.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/renderer.h"
#include "platform/types.h"

namespace gb {

struct WindowOptions {
  bool headless = false;  // no visible window: SDL offscreen driver, drawable = headless size
  // The game's aspect; a visible window is portrait, sized to fit 90% of the display's usable
  // height at this aspect.
  int designWidth = 720, designHeight = 1280;
  int headlessWidth = 720, headlessHeight = 1280;
  std::string title = "Gyrobolt";
  std::string fontPath;  // TTF used for all text
};

// The largest rectangle of the design aspect centred in a drawW x drawH drawable (letterbox or
// pillarbox), for a caller that wants bars. A non-positive design size is treated as the
// drawable's own aspect.
ViewRect FitView(int drawW, int drawH, int designW, int designH);

// Converts a point in window coordinates (which may differ from drawable pixels on high-DPI
// screens) to view pixels, origin top-left of the view.
Vec2 WindowPointToView(Vec2 windowPoint, Vec2 windowSize, Vec2 drawableSize, ViewRect view);

// Mesa's software rasteriser gets at most four threads unless the user chose a number. Call it
// before any other thread starts (it sets the environment); creating a window calls it too.
void LimitSoftwareRasteriserThreads();

class Window {
 public:
  // Creates the SDL window and GL context and the GL renderer. nullptr + *error on failure.
  static std::unique_ptr<Window> Create(const WindowOptions&, std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  Renderer& renderer();
  int drawableWidth() const;
  int drawableHeight() const;
  // The game's area: the whole drawable, whatever its shape (the scene keeps the design's
  // width or height and shows more of the other, so nothing is distorted and nothing is bars).
  ViewRect view() const;
  // Appends this frame's events, translated: left mouse / first finger down, up and move (in
  // view pixels, origin top-left of the view), Escape and the phone's back key as BackKey,
  // window close / quit as Quit, minimised or hidden as Background and restored or shown as
  // Foreground (each only on a change). F11 and Alt+Enter toggle desktop fullscreen and
  // produce no event. Resizes update the drawable size and the view.
  void PollEvents(std::vector<InputEvent>& out);
  void Present();  // swaps buffers (nothing visible when headless)
  // A phone may stop the process as soon as it has said that the application goes to the
  // background or is being terminated, before the next PollEvents. Those two events are
  // therefore handed to `handler` inside SDL's event filter, as they arrive (Background or
  // Quit), and PollEvents does not report them again. The filter may run on another thread
  // than the game's (Android's activity thread): the handler must take the game's frame
  // lock. An empty handler leaves them to PollEvents.
  void SetLifecycleHandler(std::function<void(InputEvent::Kind)> handler);
  bool minimized() const;
  bool headless() const;
  // True on every platform we ship (Escape on the desktop, back on phones).
  static bool HasBackKey();
  static bool IsAndroid();
  // Desktop fullscreen on or off; false when the platform refuses (always false headless).
  bool SetFullscreen(bool on);
  // A message box where possible, else a line on stderr.
  static void ShowError(const std::string& title, const std::string& message);

 private:
  struct Impl;
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace gb
