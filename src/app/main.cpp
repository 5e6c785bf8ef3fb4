// Entry point: reads the command line and runs the game in a window or headless.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/startup_timing.h"

namespace {

// What was printed must have reached its file (a full disk, a closed pipe): GNU tools check
// this at the end too.
int CheckedOutput(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "gyrobolt: cannot write the output: %s\n", std::strerror(errno));
    return status == 0 ? 1 : status;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  gb::StartupMark("program loaded");
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = gb::ParseArgs(args, &error);
  if (!options) {
    std::fprintf(stderr, "gyrobolt: %s\nTry 'gyrobolt --help' for the options.\n", error.c_str());
    return 2;
  }
  if (options->version) {
    std::fputs(gb::VersionText().c_str(), stdout);
    return CheckedOutput(0);
  }
  if (options->help) {
    std::fputs(gb::UsageText().c_str(), stdout);
    return CheckedOutput(0);
  }
  return CheckedOutput(gb::RunApp(*options));
}
