// Plain-text log lines, to stderr or to an installed sink.
#include "platform/log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace gb {
namespace {
LogSink& Sink() {
  static LogSink sink;
  return sink;
}
// One line at a time: the outside services' worker threads may log too.
std::recursive_mutex& Lock() {
  static std::recursive_mutex m;
  return m;
}
}  // namespace

void LogLine(const std::string& line) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  if (Sink()) {
    Sink()(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

LogSink SetLogSink(LogSink sink) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  return std::exchange(Sink(), std::move(sink));
}

}  // namespace gb
