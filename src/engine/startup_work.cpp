// The start-up's work left for the frames after the first (see startup_work.h).
#include "engine/startup_work.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace gb {

void StartupWork::Add(Job job) { jobs_.push_back(std::move(job)); }

int StartupWork::RunFor(double budgetMs) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  int ran = 0;
  while (!jobs_.empty()) {
    if (ran > 0 && std::chrono::duration<double, std::milli>(Clock::now() - start).count() >= budgetMs) break;
    if (jobs_.front().ready && !jobs_.front().ready()) break;  // waiting on its worker: the rest wait their turn
    ++ran;  // a job, or a slice of one (its last slice and its `run` count as one)
    if (jobs_.front().slice && jobs_.front().slice()) continue;  // more slices left: the next when the budget allows
    Job job = std::move(jobs_.front());
    jobs_.erase(jobs_.begin());  // gone before it runs: a job may finish others
    job.run();
  }
  return ran;
}

bool StartupWork::Finish(const std::string& name) {
  auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.name == name; });
  if (it == jobs_.end()) return false;
  Job job = std::move(*it);
  jobs_.erase(it);
  RunWhole(job);  // a job not ready waits for its worker inside run
  return true;
}

void StartupWork::FinishAll() {
  while (!jobs_.empty()) {
    Job job = std::move(jobs_.front());
    jobs_.erase(jobs_.begin());
    RunWhole(job);
  }
}

void StartupWork::RunWhole(Job& job) {
  if (job.slice) {
    while (job.slice()) {
    }
  }
  job.run();
}

bool StartupWork::pending(const std::string& name) const {
  return std::any_of(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.name == name; });
}

}  // namespace gb
