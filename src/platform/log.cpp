// Plain-text log lines, to stderr or to an installed sink.
#include "platform/log.h"

#include <cstdio>
#include <utility>

namespace gb {
namespace {
LogSink& Sink() {
  static LogSink sink;
  return sink;
}
}  // namespace

void LogLine(const std::string& line) {
  if (Sink()) {
    Sink()(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

LogSink SetLogSink(LogSink sink) { return std::exchange(Sink(), std::move(sink)); }

}  // namespace gb
