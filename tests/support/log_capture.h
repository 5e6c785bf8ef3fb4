// Collects the game's log lines while alive, for tests that check what was said. The sink may
// be called from worker threads (sound jobs, the services' checks), so lines are kept under a
// lock and handed out as a copy.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/log.h"

namespace gb {

class LogCapture {
 public:
  LogCapture()
      : previous_(SetLogSink([this](const std::string& line) {
          std::lock_guard<std::mutex> lock(mutex_);
          lines_.push_back(line);
        })) {}
  ~LogCapture() { SetLogSink(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // How many lines hold `part`.
  int Count(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const std::string& l : lines_) n += l.find(part) != std::string::npos;
    return n;
  }
  bool Contains(const std::string& part) const { return Count(part) > 0; }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  LogSink previous_;
};

}  // namespace gb
