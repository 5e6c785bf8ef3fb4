// Runs the game in the loop the options ask for.
#include "app/app.h"

#include "app/frame.h"

namespace gb {

int RunApp(const AppOptions& options) {
  App app;
  app.opt = options;
#ifdef __EMSCRIPTEN__
  if (!options.headless) return RunWeb(app);
#endif
  return options.headless ? RunHeadless(app) : RunWindowed(app);
}

}  // namespace gb
