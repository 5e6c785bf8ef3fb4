// The desktop loop: the window's own pace, capped at the scene's frame rate. The cap keeps a
// fixed schedule of frame starts rather than sleeping a frame's length after each frame: a
// sleep always wakes a little late, and those lates added up hold a window without vsync
// below the rate (59.5 of 60 frames a second).
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/frame.h"

namespace gb {

int RunWindowed(App& app) {
  if (int rc = Setup(app, true)) return rc;
  bool saverOff = false;  // the screen saver is kept off from the second frame on
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  auto next = last;  // when the next frame is due
  for (;;) {
    const auto now = Clock::now();
    const float dt = std::clamp(std::chrono::duration<float>(now - last).count(), 0.0f, 0.05f);
    last = now;
    const TickResult r = WindowedTick(app, dt);
    if (r == TickResult::Ended) break;
    if (!saverOff) {
      SDL_DisableScreenSaver();
      saverOff = true;
    }
    if (r == TickResult::Suspended) {
      SDL_Delay(50);
      last = next = Clock::now();
      continue;
    }
    // Present() waits for the display where vsync is on; cap the rate where it is not.
    const auto period = std::chrono::nanoseconds(1000000000 / std::max(1, app.scene->targetFrameRate));
    next += period;
    const auto done = Clock::now();
    if (done < next) {
      std::this_thread::sleep_until(next);
    } else if (done - next > period) {
      next = done;  // a frame far too slow (or a stop in a debugger): no rush of frames to catch up
    }
  }
  app.scene->SendQuit();
  Shutdown(app);
  return 0;
}

}  // namespace gb
