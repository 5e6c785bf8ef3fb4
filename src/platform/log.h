// The game's log, written to by every layer: plain text lines. By default they go to stderr; tests and the
// headless runner can install a sink to capture them.
#pragma once

#include <functional>
#include <string>

namespace gb {

using LogSink = std::function<void(const std::string& line)>;

// Writes one line to the log (no trailing newline needed).
void LogLine(const std::string& line);

// Replaces the sink; an empty function restores stderr. Returns the previous sink.
LogSink SetLogSink(LogSink sink);

}  // namespace gb
