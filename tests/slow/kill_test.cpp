// The real binary killed with SIGKILL at random moments while it saves (a save on every
// frame, through the background entry point, with shots and game overs in between), at
// least a thousand times. After every kill the next start finds the store whole: it opens
// with nothing moved aside, every lasting key is there, a game in progress can be rebuilt,
// and the top score never went down. Then a game stopped dead (the process ends after a
// given frame with no save of its own, as a kill leaves the store) at moments of an advert's
// payout, a nuclear blast, the badge award its pops win, and the way home: nothing the player
// was given (the ten chances, the badge) or left (the game) is undone by the next start.
// Both spread their runs over the cores the test may use.
// Slow: ctest -L slow runs it in a step of its own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/save_store.h"
#include "progress/saved_game.h"

namespace gb {
namespace {

namespace fs = std::filesystem;

constexpr int kKills = 1000;

// The cores this process may run on (taskset and containers give fewer than the machine has).
unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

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
  // The runs' kept art goes with the test's folder: a run killed while it writes leaves its
  // half-written file there, not in the user's cache.
  ::setenv("XDG_CACHE_HOME", (root / "cache-home").c_str(), 1);
  // One whole run first, so that the kept art is there: the killed runs then read it instead
  // of each drawing it again before its first save (and being killed before writing it).
  {
    const fs::path prime = root / "prime";
    fs::create_directories(prime);
    const std::string cmd = std::string(GB_BINARY_DIR) + "/gyrobolt --headless --frames 2 --save-dir " +
                            prime.string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    bool kept = false;
    for (const auto& e : fs::directory_iterator(root / "cache-home" / "gyrobolt")) {
      kept = kept || e.path().extension() == ".bin";
    }
    ASSERT_TRUE(kept) << "the whole run kept no art";
    fs::remove_all(prime);
  }
  // A save on every frame; a game started, shots fired fast so that games also end.
  const fs::path script = root / "script.txt";
  {
    std::ofstream s(script);
    for (int f = 1; f < 1500; ++f) s << f << " pause\n";
    s << "10 tap 360 760\n";
    for (int f = 80; f < 1500; f += 9) s << f << " tap 360 760\n";
  }
  const unsigned cores = std::max(2u, UsableCores());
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

// Runs the game on `dir` to the end of `frames` frames with `script`, which then stops with
// no save of its own (as a kill leaves the store); the status of the run.
int RunTo(const fs::path& dir, const fs::path& script, int frames, const fs::path& dump = {}) {
  std::string cmd = std::string(GB_BINARY_DIR) + "/gyrobolt --headless --seed 3 --frames " + std::to_string(frames) +
                    " --script " + script.string() + " --save-dir " + dir.string();
  if (!dump.empty()) cmd += " --dump-state " + dump.string();
  cmd += " >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

struct Kept {
  bool paid = false;  // the advert's payout began: its ten chances are the game's
  bool chances = false;
  bool badge = false;  // the first badge: won, or its mission stored at its target
  bool left = false;   // the game was left for the main screen
};

Kept Read(const fs::path& dir) {
  Kept k;
  auto store = OpenSqliteSaveStore(dir.string());
  if (!store) return k;
  const bool inGame = store->GetBool("playStatus").value_or(false);
  k.paid = store->Has("adStartTime");
  k.chances = inGame && store->GetInt("shuffleChance").value_or(0) == 10;
  const auto won = store->GetBoolList("badgeProgress");
  k.badge = (won && !won->empty() && (*won)[0]) || store->GetInt("missionProgress").value_or(0) >= 10;
  k.left = !inGame;
  return k;
}

TEST(KillDuringSequences, NothingGivenOrLeftIsUndone) {
  const fs::path root = fs::temp_directory_path() / ("gyrobolt-kill-seq-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  // The runs' kept art goes with the test's folder: a run killed while it writes leaves its
  // half-written file there, not in the user's cache.
  ::setenv("XDG_CACHE_HOME", (root / "cache-home").c_str(), 1);
  // A game in progress, saved and closed; then its gun charged to the nuclear blast, its
  // chances spent and no badge won, as a player's store would hold it.
  const fs::path base = root / "base";
  fs::create_directories(base);
  const fs::path first = root / "first.txt";
  std::ofstream(first) << "10 tap 360 760\n300 pause\n301 quit\n";
  ASSERT_EQ(RunTo(base, first, 400), 0);
  {
    auto store = OpenSqliteSaveStore(base.string());
    ASSERT_TRUE(store);
    ASSERT_EQ(store->GetBool("playStatus"), true);
    store->BeginBatch();
    store->SetInt("gunLevel", 4);
    store->SetBool("bulletChance", true);
    store->SetBool("isGun", true);
    store->SetInt("shuffleChance", 0);
    store->SetBoolList("badgeProgress", std::vector<bool>(16, false));
    store->SetInt("missionProgress", 0);
    store->CommitBatch();
  }
  // The advert (its payout about frames 590 to 713), the blast (800 to 1431) whose pops win
  // the first badge (its award about 1192 to 1396, the badge stored at 1275), the way home
  // (1510 to 1583).
  const fs::path script = root / "play.txt";
  std::ofstream(script) << "200 press TapShuffleButton\n800 tap 360 760\n1460 press CloseGetBadge\n1500 press Settings\n"
                           "1505 press TapHomeButton\n1510 press QuitGame\n";
  const fs::path restart = root / "restart.txt";
  std::ofstream(restart) << "\n";
  std::vector<int> moments;
  for (int f = 560; f <= 720; f += 8) moments.push_back(f);
  for (int f : {800, 900, 1100}) moments.push_back(f);
  for (int f = 1180; f <= 1300; f += 10) moments.push_back(f);
  for (int f : {1420, 1440, 1505}) moments.push_back(f);
  for (int f = 1510; f <= 1600; f += 6) moments.push_back(f);
  moments.push_back(1700);
  // Each moment is a run of its own from the same store, so they run side by side, one per
  // core; the checks then read them in order, since what was given at one moment must still
  // be there at every later one.
  struct Moment {
    int frame = 0;
    int stopStatus = -1, restartStatus = -1;
    Kept kept;
    bool dumped = false;
    std::string status;
    int chances = -1;
    bool firstBadge = false;
  };
  std::vector<Moment> runs(moments.size());
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i; (i = next++) < runs.size();) {
      Moment& m = runs[i];
      m.frame = moments[i];
      const fs::path dir = root / ("at" + std::to_string(m.frame));
      fs::create_directories(dir);
      fs::copy_file(base / "save.db", dir / "save.db");
      m.stopStatus = RunTo(dir, script, m.frame);
      if (m.stopStatus != 0) continue;
      m.kept = Read(dir);
      // The next start keeps it: the game with its chances, the badge awarded, the main screen.
      const fs::path dump = dir / "next.json";
      m.restartStatus = RunTo(dir, restart, 240, dump);
      std::ifstream in(dump);
      const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
      if (m.restartStatus == 0 && !j.is_discarded() && j.contains("game")) {
        const nlohmann::json& g = j["game"];
        m.dumped = true;
        m.status = g.value("nowGameStatus", "");
        m.chances = g.value("shuffleChance", -1);
        m.firstBadge = g.contains("badgeProgress") && g["badgeProgress"].is_array() && !g["badgeProgress"].empty() &&
                       g["badgeProgress"][0] == true;
      }
      fs::remove_all(dir);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < std::min<unsigned>(UsableCores(), static_cast<unsigned>(runs.size())); ++w) {
    threads.emplace_back(worker);
  }
  for (auto& t : threads) t.join();
  Kept before;
  for (const Moment& m : runs) {
    SCOPED_TRACE("stopped after frame " + std::to_string(m.frame));
    ASSERT_EQ(m.stopStatus, 0);
    ASSERT_EQ(m.restartStatus, 0);
    ASSERT_TRUE(m.dumped);
    const Kept& k = m.kept;
    // Once given or left, kept at every later moment.
    if (before.paid) {
      EXPECT_TRUE(k.paid);
    }
    if (before.paid && !k.left) {
      EXPECT_TRUE(k.chances) << "the advert's chances are lost";
    }
    if (before.badge) {
      EXPECT_TRUE(k.badge) << "the badge is lost";
    }
    if (before.left) {
      EXPECT_TRUE(k.left) << "the game left came back";
    }
    if (k.paid && !k.left) {
      EXPECT_TRUE(k.chances) << "the payout began but its chances are not stored";
    }
    if (k.left) {
      EXPECT_EQ(m.status, "MAIN");
    }
    if (k.chances) {
      EXPECT_EQ(m.chances, 10);
    }
    if (k.badge) {
      EXPECT_TRUE(m.firstBadge);
    }
    before = k;
  }
  EXPECT_TRUE(before.paid && before.badge && before.left) << "the run did not reach every sequence";
  fs::remove_all(root);
}

}  // namespace
}  // namespace gb
