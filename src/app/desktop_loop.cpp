// The desktop loop: the window's own pace, capped at the scene's frame rate.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/frame.h"

namespace gb {

int RunWindowed(App& app) {
  if (int rc = Setup(app, true)) return rc;
  SDL_DisableScreenSaver();
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  for (;;) {
    const auto now = Clock::now();
    const float dt = std::clamp(std::chrono::duration<float>(now - last).count(), 0.0f, 0.05f);
    last = now;
    const TickResult r = WindowedTick(app, dt);
    if (r == TickResult::Ended) break;
    if (r == TickResult::Suspended) {
      SDL_Delay(50);
      last = Clock::now();
      continue;
    }
    // Present() waits for the display where vsync is on; cap the rate where it is not.
    const auto spent = Clock::now() - now;
    const auto target = std::chrono::microseconds(1000000 / std::max(1, app.scene->targetFrameRate));
    if (spent < target) std::this_thread::sleep_for(target - spent);
  }
  app.scene->SendQuit();
  Shutdown(app);
  return 0;
}

}  // namespace gb
