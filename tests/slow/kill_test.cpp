// The real binary killed with SIGKILL at random moments while it saves (a save on every
// frame, through the background entry point, with shots and game overs in between), at
// least a thousand times. After every kill the next start finds the store whole: it opens
// with nothing moved aside, every lasting key is there, a game in progress can be rebuilt,
// and the top score never went down. Slow: ctest -L slow runs it in a step of its own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/save_store.h"
#include "progress/saved_game.h"

namespace gb {
namespace {

namespace fs = std::filesystem;

constexpr int kKills = 1000;

struct Tally {
  std::atomic<int> kills{0};
  std::atomic<int> inGame{0};      // kills after which a game in progress was saved
  std::atomic<int> changed{0};     // kills after which the store held a newer save than before
  std::atomic<bool> failed{false};
  std::mutex m;
  std::vector<std::string> failures;
  void Fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(m);
    if (failures.size() < 20) failures.push_back(why);
    failed = true;
  }
};

// Starts the game on `dir` with `script`; returns its pid, or -1.
pid_t Start(const fs::path& dir, const fs::path& script, unsigned seed) {
  const std::string bin = std::string(GB_BINARY_DIR) + "/gyrobolt";
  const std::string seedText = std::to_string(seed);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int quiet = ::open("/dev/null", O_WRONLY);  // only async-signal-safe calls after fork
  if (quiet >= 0) {
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
  }
  const char* argv[] = {bin.c_str(), "--headless", "--seed", seedText.c_str(), "--frames", "20000", "--save-dir",
                        dir.c_str(),  "--script",  script.c_str(), nullptr};
  ::execv(bin.c_str(), const_cast<char* const*>(argv));
  ::_exit(127);
}

// Checks the store as the next start finds it; returns the problem, or "" when it is whole.
std::string Check(const fs::path& dir, int* topScore, bool* inGame, std::string* fingerprint) {
  std::vector<std::string> lines;
  const LogSink previous = SetLogSink([&lines](const std::string& l) { lines.push_back(l); });
  std::string why;
  {
    auto store = OpenSqliteSaveStore(dir.string());
    if (!store) {
      why = "the store does not open";
    } else {
      // Every lasting key, or (killed before the first start saved anything) none.
      int present = 0;
      std::string absent;
      for (const char* key : {"playStatus", "badgeProgress", "chosenBadge", "missionProgress", "totalPoppedBubbles",
                              "isSoundOn", "isAdCooldown", "topScore"}) {
        if (store->Has(key)) {
          ++present;
        } else {
          absent = key;
        }
      }
      if (present > 0 && present < 8) why = "'" + absent + "' is missing beside the other lasting keys";
      const auto top = store->GetInt("topScore");
      if (why.empty() && present > 0 && (!top || *top < *topScore)) {
        why = "the top score went from " + std::to_string(*topScore) + " to " + (top ? std::to_string(*top) : "nothing");
      }
      if (top) *topScore = *top;
      *inGame = store->GetBool("playStatus").value_or(false);
      if (why.empty() && *inGame) {
        SavedGameLimits limits;
        limits.tiles = 1000;
        limits.gunLevels = 4;
        std::string reason;
        std::vector<std::string> notes;
        if (!ReadSavedGame(*store, limits, &reason, &notes)) why = "the game in progress cannot be rebuilt: " + reason;
      }
      if (const auto q = store->GetQuat("arrowRotation")) {
        *fingerprint = std::to_string(q->z) + "/" + std::to_string(q->w) + "/" + std::to_string(*inGame);
      }
    }
  }
  SetLogSink(previous);
  if (why.empty() && !lines.empty()) why = "opening said: " + lines.front();
  return why;
}

void Worker(int id, const fs::path& root, const fs::path& script, Tally* tally) {
  const fs::path dir = root / ("w" + std::to_string(id));
  fs::create_directories(dir);
  std::mt19937 rng(static_cast<unsigned>(1234 + id));
  // A fifth of the kills fall anywhere in the first moments of a start (opening the store,
  // the first saves of a first start); the rest after a random number of saves have reached
  // the journal, timed from outside by watching it change, so that they land across the
  // saves however fast the machine is.
  std::uniform_int_distribution<int> earlyMs(0, 400), saves(1, 30), afterUs(0, 3000), pick(0, 4);
  const fs::path wal = dir / "save.db-wal";
  int topScore = 0;
  std::string before;
  while (!tally->failed && tally->kills.load() < kKills) {
    const pid_t pid = Start(dir, script, static_cast<unsigned>(rng()));
    if (pid < 0) {
      tally->Fail("cannot start the game");
      return;
    }
    if (pick(rng) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(earlyMs(rng)));
    } else {
      const int wanted = saves(rng);
      std::error_code ec;
      auto last = fs::last_write_time(wal, ec);
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      for (int seen = 0; seen < wanted && std::chrono::steady_clock::now() < giveUp;) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        const auto now = fs::last_write_time(wal, ec);
        if (!ec && now != last) {
          last = now;
          ++seen;
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(afterUs(rng)));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
      tally->Fail("the game ended before it was killed (status " + std::to_string(status) + ")");
      return;
    }
    const int n = ++tally->kills;
    bool inGame = false;
    std::string after;
    const std::string why = Check(dir, &topScore, &inGame, &after);
    if (!why.empty()) {
      tally->Fail("kill " + std::to_string(n) + " in " + dir.filename().string() + ": " + why);
      return;
    }
    tally->inGame += inGame;
    tally->changed += after != before;
    before = after;
  }
}

TEST(KillWhileSaving, TheStoreHoldsAWholeSaveAfterEveryKill) {
  const fs::path root = fs::temp_directory_path() / ("gyrobolt-kill-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  // A save on every frame; a game started, shots fired fast so that games also end.
  const fs::path script = root / "script.txt";
  {
    std::ofstream s(script);
    for (int f = 1; f < 1500; ++f) s << f << " pause\n";
    s << "10 tap 360 760\n";
    for (int f = 80; f < 1500; f += 9) s << f << " tap 360 760\n";
  }
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  const int workers = static_cast<int>(std::min(8u, cores));
  Tally tally;
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < workers; ++i) threads.emplace_back(Worker, i, root, script, &tally);
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%d kills in %.1f s over %d workers; a game in progress after %d of them; a newer save after %d\n",
              tally.kills.load(), seconds, workers, tally.inGame.load(), tally.changed.load());
  for (const std::string& f : tally.failures) ADD_FAILURE() << f;
  EXPECT_GE(tally.kills.load(), kKills);
  EXPECT_GT(tally.inGame.load(), 0);
  EXPECT_GT(tally.changed.load(), kKills / 4);
  fs::remove_all(root);
}

}  // namespace
}  // namespace gb
