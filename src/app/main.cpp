// Entry point: reads the command line and runs the game in a window or headless.

#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = gb::ParseArgs(args, &error);
  if (!options) {
    std::fprintf(stderr, "gyrobolt: %s\nTry 'gyrobolt --help' for the options.\n", error.c_str());
    return 2;
  }
  if (options->version) {
    std::fputs(gb::VersionText().c_str(), stdout);
    return 0;
  }
  if (options->help) {
    std::fputs(gb::UsageText().c_str(), stdout);
    return 0;
  }
  return gb::RunApp(*options);
}
