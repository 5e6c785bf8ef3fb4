// Shares numbered jobs out over forked worker processes, for the tools that play many games:
// the game has one controller per process, so games run side by side only in processes of
// their own. Job j runs in worker j % workers; the text it returns comes back as texts[j].
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gb::testing {

struct WorkerTexts {
  std::vector<std::string> texts;  // one per job, in job order (empty for a job that never reported)
  bool failed = false;             // a worker could not start, died, or did not finish its jobs
};

// Runs job(0) .. job(jobs - 1) over up to `workers` processes (the game's log is silenced in
// them) and waits for every one.
WorkerTexts RunInWorkers(int jobs, int workers, const std::function<std::string(int)>& job);

}  // namespace gb::testing
