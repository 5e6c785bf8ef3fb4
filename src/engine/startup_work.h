// The start-up's work that the first frame does not need, done in the frames after it: named
// jobs run in the order given, a few milliseconds of them after each frame so that no frame is
// late, and any one of them finished at once when the game needs what it makes before its turn
// came (a sound about to play, say). A job may say it is not ready yet (waiting on a worker);
// it and the jobs after it then wait for the next frame, unless one is needed now, so a job
// may count on every job before it having run (the last one writes what they all made). A long
// job is done in slices, one after another within the frames' budgets, then its `run`; needed
// now, its slices left are all done at once.
// The jobs must not touch anything the game's rules read, nor its random source: whichever
// frame they run in, the game plays the same.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gb {

class StartupWork {
 public:
  struct Job {
    std::string name;
    std::function<void()> run;
    std::function<bool()> ready;  // empty: always ready
    std::function<bool()> slice = {};  // empty: `run` is the whole job; else one slice, true while more are left
  };
  void Add(Job job);
  // Runs the jobs in order until they are done, the next is not ready or `budgetMs` has passed
  // (at least one job or slice runs when the first is ready). Returns how many jobs and slices ran.
  int RunFor(double budgetMs);
  // Runs the job called `name` now (its slices left, then `run`), waiting for it if it is not
  // ready, if it has not run yet.
  // The jobs before it keep their turn. False when there is no such job left.
  bool Finish(const std::string& name);
  void FinishAll();  // every job left, in order
  void Drop() { jobs_.clear(); }
  bool done() const { return jobs_.empty(); }
  bool pending(const std::string& name) const;

 private:
  static void RunWhole(Job& job);  // its slices left, then `run`
  std::vector<Job> jobs_;  // a few dozen: taken from the front
};

}  // namespace gb
