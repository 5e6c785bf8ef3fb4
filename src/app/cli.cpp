// The command line: flags, their values and the usage text.
#include <string>
#include <vector>

#include "app/app.h"
#include "app/numbers.h"

namespace gb {

std::string UsageText() {
  return "usage: gyrobolt [--headless] [--seed N] [--frames N] [--script FILE] [--save-dir DIR]\n"
         "                [--dump-state FILE] [--screenshot FILE] [--settings FILE] [--assets DIR]\n"
         "  --headless         run without a window, 1/60 s per frame\n"
         "  --seed N           seed of the random source (default: from the clock; 1 headless)\n"
         "  --frames N         headless: number of frames to run (default 600, or until the script quits)\n"
         "  --script FILE      headless: timed inputs (tap, press, back, pause, quit, dump, screenshot)\n"
         "  --save-dir DIR     where save.db lives (default: the user's data folder)\n"
         "  --dump-state FILE  write the game's state as JSON at the end\n"
         "  --screenshot FILE  write the last frame as PNG at the end\n"
         "  --settings FILE    settings file (default: assets/settings.json)\n"
         "  --assets DIR       folder with settings.json and the font\n"
         "  --timing           print the time from start to the first drawn frame\n";
}

std::optional<AppOptions> ParseArgs(const std::vector<std::string>& args, std::string* error) {
  AppOptions o;
  auto need = [&](size_t& i, const std::string& flag) -> std::optional<std::string> {
    if (i + 1 >= args.size()) {
      *error = "missing value for " + flag;
      return std::nullopt;
    }
    return args[++i];
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--timing") {
      o.timing = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--seed" || a == "--frames") {
      auto v = need(i, a);
      if (!v) return std::nullopt;
      long long n = 0;
      const long long hi = a == "--seed" ? 4294967295LL : 100000000LL;
      if (!ParseInt(*v, 0, hi, n)) {
        *error = "bad value for " + a + ": '" + *v + "' (a whole number from 0 to " + std::to_string(hi) + ")";
        return std::nullopt;
      }
      if (a == "--seed") {
        o.seed = static_cast<std::uint32_t>(n);
        o.seedGiven = true;
      } else {
        o.frames = static_cast<int>(n);
      }
    } else if (a == "--script" || a == "--save-dir" || a == "--dump-state" || a == "--screenshot" ||
               a == "--settings" || a == "--assets") {
      auto v = need(i, a);
      if (!v) return std::nullopt;
      if (v->empty()) {
        *error = "empty value for " + a;
        return std::nullopt;
      }
      if (a == "--script") o.script = *v;
      else if (a == "--save-dir") o.saveDir = *v;
      else if (a == "--dump-state") o.dumpState = *v;
      else if (a == "--screenshot") o.screenshot = *v;
      else if (a == "--settings") o.settings = *v;
      else o.assets = *v;
    } else {
      *error = "unknown flag '" + a + "'";
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace gb
