// The command line: flags, their values and the usage text.
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/numbers.h"
#include "platform/save_store.h"
#include "platform/services.h"

namespace gb {

#ifndef GB_VERSION
// Stands in when the build passes no version. Whatever replaces it must be a string literal too,
// because UsageText joins it to its neighbouring literals at compile time.
#define GB_VERSION "0.0.0"
#endif

std::string VersionText() { return std::string("gyrobolt ") + GB_VERSION + "\n"; }

// The ranges and defaults in this text are typed by hand, so a changed limit in ParseArgs, such as
// the 16 to 4096 of --size, has to be changed here as well.
std::string UsageText() {
  return "usage: gyrobolt [OPTION]...\n"
         "Gyrobolt " GB_VERSION ", a bubble shooter on a hexagonal board. Without --headless it opens\n"
         "a window: click or tap to fire, Escape is the back key, F11 or Alt+Enter is fullscreen.\n"
         "\n"
         "  --seed N           seed of the random source (default: from the clock; 1 headless)\n"
         "  --save-dir DIR     where save.db lives (default: the platform's folder for the game's\n"
         "                     data, ~/.local/share/Gyrobolt/Gyrobolt/ on Linux)\n"
         "  --settings FILE    settings file (default: settings.json in the assets folder)\n"
         "  --assets DIR       folder with settings.json and the font\n"
         "  --timing           print the time from start to the first drawn frame\n"
         "  --headless         run without a window, exactly 1/60 s per frame; with it:\n"
         "  --frames N         number of frames to run (default 600, or until the script quits)\n"
         "  --script FILE      timed inputs, one a line: tap X Y, press NAME, back, pause, quit,\n"
         "                     dump FILE, screenshot FILE (see the README)\n"
         "  --dump-state FILE  write the game's state as JSON at the end\n"
         "  --screenshot FILE  write the last frame as PNG at the end\n"
         "  --size WxH         the screen's size in pixels, from 16 to 4096 each (default 720x1280,\n"
         "                     the design's); taps stay in design pixels from the top-left\n"
         "  --now YYYY-MM-DDTHH:MM:SS  the local time at the start; the clock then moves with the frames\n"
         "                     (headless default 2026-01-01T12:00:00)\n"
         "  --service-answers LIST     headless: how the scripted services answer (comma-separated:\n"
         "                     ad-not-loaded, ad-fails-to-show, ad-closed-early, sign-in-fails,\n"
         "                     share-cancelled, dependencies-missing)\n"
         "  --help             print this help\n"
         "  --version          print the version\n"
         "\n"
         "exit status: 0 done; 1 the run failed (no drawing surface, the game's own files are\n"
         "broken, a write failed); 2 wrong input (a flag, a script line, or a file or folder\n"
         "named on the command line or in the script); 128+N stopped by signal N.\n";
}

// Reads the arguments from left to right and gives up at the first wrong one. `args` must not
// include the program's name, which would be taken for an unknown flag. `error` is written without
// a null check, and only on failure. A repeated flag overwrites the earlier value, and --help does
// not end the parsing, so a wrong flag after it still fails.
std::optional<AppOptions> ParseArgs(const std::vector<std::string>& args, std::string* error) {
  AppOptions o;
  // Takes the argument after the flag as its value and moves the loop's own index onto it, so that
  // the loop's increment then steps past it. The value is taken whatever it looks like: in
  // "--script --headless" the script is named "--headless" and headless stays off.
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
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--seed" || a == "--frames") {
      auto v = need(i, a);
      if (!v) return std::nullopt;
      long long n = 0;
      // The upper bounds keep the casts below lossless: 4294967295 is the largest 32-bit unsigned
      // value, and 100000000 fits an int.
      const long long hi = a == "--seed" ? 4294967295LL : 100000000LL;
      if (!ParseInt(*v, 0, hi, n)) {
        *error = "bad value for " + a + ": " + QuoteLine(*v) + " (a whole number from 0 to " + std::to_string(hi) + ")";
        return std::nullopt;
      }
      if (a == "--seed") {
        o.seed = static_cast<std::uint32_t>(n);
        // Needed because 0 is both the default seed and one that can be asked for.
        o.seedGiven = true;
      } else {
        o.frames = static_cast<int>(n);
      }
    } else if (a == "--script" || a == "--save-dir" || a == "--dump-state" || a == "--screenshot" ||
               a == "--settings" || a == "--assets") {
      auto v = need(i, a);
      if (!v) return std::nullopt;
      // An empty string in these options means the flag was not given, so an empty value would
      // pass unnoticed.
      if (v->empty()) {
        *error = "empty value for " + a;
        return std::nullopt;
      }
      // The last branch takes whatever is left: a flag added to the condition above but not here
      // would land in `assets`.
      if (a == "--script") o.script = *v;
      else if (a == "--save-dir") o.saveDir = *v;
      else if (a == "--dump-state") o.dumpState = *v;
      else if (a == "--screenshot") o.screenshot = *v;
      else if (a == "--settings") o.settings = *v;
      else o.assets = *v;
    } else if (a == "--size") {
      auto v = need(i, a);
      if (!v) return std::nullopt;
      // Splits at the first lower-case x: "390x844" gives "390" and "844".
      const size_t x = v->find('x');
      long long w = 0, h = 0;
      if (x == std::string::npos || !ParseInt(v->substr(0, x), 16, 4096, w) || !ParseInt(v->substr(x + 1), 16, 4096, h)) {
        *error = "bad value for --size: " + QuoteLine(*v) + " (width x height in pixels, like 390x844, each from 16 to 4096)";
        return std::nullopt;
      }
      o.width = static_cast<int>(w);
      o.height = static_cast<int>(h);
      // The size has usable defaults, so only this tells an explicit 720x1280 from no flag.
      o.sizeGiven = true;
    } else if (a == "--now") {
      auto v = need(i, a);
      if (!v) return std::nullopt;
      if (!ParseDateTime(*v)) {
        *error = "bad value for --now: '" + *v + "' (a local time like 2026-12-22T18:39:19)";
        return std::nullopt;
      }
      o.now = *v;
    } else if (a == "--service-answers") {
      auto v = need(i, a);
      if (!v) return std::nullopt;
      // Filled only to check the list; the text itself is what gets stored.
      ServiceAnswers answers;
      std::string why;
      if (!ParseServiceAnswers(*v, answers, &why)) {
        *error = "bad value for --service-answers: " + why;
        return std::nullopt;
      }
      o.serviceAnswers = *v;
    } else {
      *error = "unknown flag " + QuoteLine(a);
      return std::nullopt;
    }
  }
  // Checked after the loop so that the order of flags does not matter: "--frames 10 --headless" is
  // accepted.
  if (!o.headless && !o.help && !o.version) {
    // The window would ignore them; a run that silently does something else is worse.
    const std::pair<bool, const char*> headlessOnly[] = {{o.frames >= 0, "--frames"},
                                                         {!o.script.empty(), "--script"},
                                                         {!o.dumpState.empty(), "--dump-state"},
                                                         {!o.screenshot.empty(), "--screenshot"},
                                                         {o.sizeGiven, "--size"}};
    for (const auto& [given, flag] : headlessOnly) {
      if (given) {
        *error = std::string(flag) + " works only with --headless";
        return std::nullopt;
      }
    }
  }
  return o;
}

}  // namespace gb
