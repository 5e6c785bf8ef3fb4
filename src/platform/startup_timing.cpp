// The start-up marks (startup_timing.h): a list of stages and the moments they ended.
#include "platform/startup_timing.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace gb {
namespace {

using Clock = std::chrono::steady_clock;

struct Mark {
  const char* stage;
  Clock::time_point at;
  std::string note;  // when not empty: a line of its own, not a stage
};

// The start is the first use: the application marks its start before anything else.
Clock::time_point& Start() {
  static Clock::time_point start = Clock::now();
  return start;
}

std::vector<Mark>& Marks() {
  static std::vector<Mark> marks;
  return marks;
}

}  // namespace

void StartupMark(const char* stage) {
  Start();
  Marks().push_back(Mark{stage, Clock::now(), {}});
}

void StartupNote(const std::string& line) {
  Start();
  Marks().push_back(Mark{nullptr, Clock::now(), line});
}

std::string StartupReport() {
  std::string out;
  Clock::time_point prev = Start();
  for (const Mark& m : Marks()) {
    if (!m.note.empty()) {
      out += "    " + m.note + "\n";
      continue;
    }
    char line[160];
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::snprintf(line, sizeof line, "  %-28s %7.1f ms   (at %6.1f ms)\n", m.stage, ms(m.at - prev), ms(m.at - Start()));
    out += line;
    prev = m.at;
  }
  return out;
}

}  // namespace gb
