// The application: the command line (cli.cpp), the script reader (script.cpp), and the loops
// that drive the one frame function of frame.h: the desktop loop (desktop_loop.cpp) and the
// headless runner (headless_runner.cpp).
//
// Headless: gyrobolt --headless --seed N --frames N --script FILE --save-dir DIR
//                    --dump-state FILE --screenshot FILE --size WxH
// steps exactly 1/60 s per frame and reads a script of timed inputs, one per line:
//   <frame> tap X Y          a press and release at design pixels from the top-left
//   <frame> press NAME [ARG] taps the centre of the shown button whose handler is NAME
//   <frame> back             the back key
//   <frame> pause            the application goes to the background and comes back
//   <frame> quit             the application is closed (it saves, then the run ends)
//   <frame> dump FILE        writes the state dump
//   <frame> screenshot FILE  writes the drawn frame as PNG
// '#' starts a comment; lines end with LF, CR LF or CR; a script holds at most 16 MiB.
//
// Exit status: 0 the run went through; 1 the run failed (no drawing surface, the game's own
// files are broken, a write failed); 2 wrong input: a flag, a script line, or a file or folder
// named on the command line or in the script that cannot be used (checked before the first
// frame); 128 + N stopped by signal N (SIGINT, SIGTERM).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gb {

struct AppOptions {
  bool headless = false;
  std::uint32_t seed = 0;
  bool seedGiven = false;
  int frames = -1;            // headless: frames to run (-1: until the script quits, or 600)
  int width = 720, height = 1280;  // headless: the screen's pixels (--size WxH; default the design's)
  bool sizeGiven = false;
  std::string script;
  std::string saveDir;
  std::string dumpState;
  std::string screenshot;
  std::string settings;       // settings file (default assets/settings.json)
  std::string assets;         // assets folder (default: next to the executable, then the source tree)
  bool timing = false;        // print how long start-up took to the first drawn frame
  std::string now;            // --now: the local time at the start ("2026-12-22T18:39:19"), checked
  std::string serviceAnswers; // --service-answers: the scripted services' answers, checked
  bool help = false;
  bool version = false;
};

struct ScriptLine {
  enum class Kind { Tap, Press, Back, Pause, Quit, Dump, Screenshot };
  int frame = 0;
  Kind kind = Kind::Tap;
  float x = 0, y = 0;
  std::string arg;   // button handler, file name
  std::string arg2;  // press: optional argument
  int lineNo = 0;
};

// Parses the command line; nullopt and *error naming the flag on a wrong one.
std::optional<AppOptions> ParseArgs(const std::vector<std::string>& args, std::string* error);
// Parses a script; nullopt and *error naming the line on a wrong one.
std::optional<std::vector<ScriptLine>> ParseScript(const std::string& text, std::string* error);
// Reads and parses the script file at path (at most kMaxScriptBytes); nullopt and *error
// naming the file (and the line) when it cannot be used.
inline constexpr size_t kMaxScriptBytes = size_t{16} << 20;
std::optional<std::vector<ScriptLine>> ReadScript(const std::string& path, std::string* error);
// A line as a message quotes it: its first 60 characters, control characters as \xNN.
std::string QuoteLine(const std::string& line);

std::string UsageText();    // what --help prints
std::string VersionText();  // what --version prints

// Runs the game; returns the process exit status (0 fine, 1 start-up failure, 2 bad input).
int RunApp(const AppOptions& options);

}  // namespace gb
