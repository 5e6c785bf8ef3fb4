// What the tools share: their command lines, read flag by flag with one way of saying what is
// wrong, and the start of a game in a headless game world (tests/support/game_world.h).
#pragma once

#include <cstdlib>
#include <iostream>
#include <string>

#include "support/game_world.h"

namespace gb::tools {

// A tool's way of refusing its command line: "<tool>: <why>" and the usage lines on stderr,
// then the end of the tool with status 2.
struct Usage {
  const char* tool;
  const char* lines;  // "usage: ..." and its continuations, each ending in a newline
  [[noreturn]] void operator()(const std::string& why) const {
    std::cerr << tool << ": " << why << "\n" << lines;
    std::exit(2);
  }
};

// The flags after the program's name, in order: `--name value` pairs and lone switches.
class Flags {
 public:
  Flags(int argc, char** argv, const Usage& usage) : argc_(argc), argv_(argv), usage_(usage) {}
  // Moves to the next flag; false after the last.
  bool Next() {
    if (++i_ >= argc_) return false;
    flag_ = argv_[i_];
    return true;
  }
  const std::string& flag() const { return flag_; }
  // The word after the flag, which is its value.
  const char* Value() {
    if (i_ + 1 >= argc_) usage_(flag_ + " needs a value");
    return argv_[++i_];
  }
  // The value as a whole number from lo to hi.
  long long Number(long long lo, long long hi) {
    const char* v = Value();
    char* end = nullptr;
    const long long n = std::strtoll(v, &end, 10);
    if (!*v || *end || n < lo || n > hi)
      usage_(flag_ + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return n;
  }

 private:
  int argc_;
  char** argv_;
  const Usage& usage_;
  int i_ = 0;
  std::string flag_;
};

// Builds the game in `w` from the settings file, lets the main screen stand half a second and
// taps the board: the first game's opening has begun. A scene that cannot be built ends the
// tool with status 2.
inline void StartGame(gb::testing::GameWorld& w, const char* tool,
                      const std::string& settings = std::string(GB_ASSET_DIR) + "/settings.json") {
  std::string err;
  if (!w.Build(&err, settings)) {
    std::cerr << tool << ": " << err << "\n";
    std::exit(2);
  }
  w.Step(30);
  w.TapBoard();
  w.Step();
}

}  // namespace gb::tools
