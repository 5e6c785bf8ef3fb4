// The desktop versions of the outside services, and the pieces the test versions share with
// them: the house advert (loaded on the next frame, shown by the scene's overlay), the local
// leaderboard and achievements (JSON files in the save folder), the dependency check on a
// worker thread, the share that opens the file with the system's handler, SDL's link opener.
#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/services.h"
#include "platform/services_internal.h"

// Provides the desktop and browser versions of adverts, game services, dependency checks, sharing
// and links, and joins them into one Services object. Advert, game service and share calls put
// their callbacks in a queue, and the owner must call Poll regularly for those to run. The
// dependency check differs: its callback runs on the worker thread, or inside the call itself in
// the browser build. Game services need Initialize, Activate and Authenticate in that order, then
// a Poll, before scores or progress are accepted. Several objects hold plain pointers or
// references to others, so the clock and the advert service must outlive their users.
extern char** environ;

namespace gb {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- adverts

namespace {

// One advert, used once. It holds a reference to the service that made it and calls it from its
// destructor, so the service must outlive its adverts. The flags are written by the service, not
// by the advert.
class HouseAd : public RewardedAd {
 public:
  HouseAd(HouseAdService& service, RewardedAdEvents events) : service_(service), events_(std::move(events)) {}
  // The service's loading list holds raw pointers, so an advert dropped before its load finishes
  // has to be taken out, or the next Poll would write to freed memory.
  ~HouseAd() override { service_.Forget(this); }
  bool IsLoaded() const override { return loaded; }
  void Show() override { service_.Show(*this); }
  const RewardedAdEvents& events() const { return events_; }
  // The flags go from loading to loaded to shown. Nothing clears shown, so a second showing needs
  // a new advert.
  bool loading = false, loaded = false, shown = false;

 private:
  HouseAdService& service_;
  RewardedAdEvents events_;
};

}  // namespace

HouseAdService::HouseAdService(ServiceAnswers answers, bool scripted) : answers_(answers), scripted_(scripted) {}
HouseAdService::~HouseAdService() = default;

// The callback waits for the next Poll, so it never runs inside Initialize.
void HouseAdService::Initialize(std::function<void()> done) {
  if (done) queue_.push_back(std::move(done));
}

std::shared_ptr<RewardedAd> HouseAdService::CreateRewardedAd(const std::string& /*adUnitId*/, RewardedAdEvents events) {
  return std::make_shared<HouseAd>(*this, std::move(events));
}

// The advert must come from CreateRewardedAd, as the cast is unchecked. Asking twice before a Poll
// lists the advert twice; Poll then sets the same flags again, and Forget erases every matching
// entry.
void HouseAdService::Load(RewardedAd& ad) {
  auto& house = static_cast<HouseAd&>(ad);
  if (house.loaded || house.shown) return;
  house.loading = true;
  loading_.push_back(&house);
}

void HouseAdService::Forget(RewardedAd* ad) {
  loading_.erase(std::remove(loading_.begin(), loading_.end(), ad), loading_.end());
}

void HouseAdService::Show(RewardedAd& ad) {
  auto& house = static_cast<HouseAd&>(ad);
  const RewardedAdEvents ev = house.events();
  // A refusal leaves loaded as it was, so an advert turned away because another is showing can be
  // tried again later. The failure is queued like the other events and reaches the caller on a
  // Poll.
  if (!house.loaded || house.shown || !presenter_ || presenter_->showing() || (scripted_ && answers_.adFailsToShow)) {
    LogLine("advert: could not show the advert");
    if (ev.failedToShow) queue_.push_back(ev.failedToShow);
    return;
  }
  house.shown = true;
  house.loaded = false;
  if (ev.opening) queue_.push_back(ev.opening);
  // The timer is set before Present is called, because the closing callback resets closeAt_; set
  // afterwards, it could undo a reset that had already happened.
  shownFor_ = 0;
  // Below zero means there is no timed close. Scripted, a presenter length of 5 gives 5.5 seconds,
  // or 1 second when the answers ask for an early close.
  closeAt_ = scripted_ ? (answers_.adClosedEarly ? 1.0f : presenter_->length() + 0.5f) : -1.0f;
  // The callback keeps its own copy of the closed event, so the caller still hears of the closing
  // if the advert object is released while it is on screen. The service itself must still exist.
  presenter_->Present([this, closed = ev.closed] {
    closeAt_ = -1;
    if (closed) queue_.push_back(closed);
  });
}

// Finishes loads first, then runs the scripted timer, then the queue, so an event queued by either
// the timer or an earlier call is delivered in this same Poll.
void HouseAdService::Poll(float unscaledDt) {
  // Loads finish on the frame after they were asked for (the house advert is on the machine).
  for (RewardedAd* a : loading_) {
    auto* house = static_cast<HouseAd*>(a);
    // With this answer the advert stays in the list with loading set and loaded clear on each
    // Poll, so the caller sees a load that does not finish.
    if (scripted_ && answers_.adNotLoaded) continue;
    house->loading = false;
    house->loaded = true;
  }
  if (!(scripted_ && answers_.adNotLoaded)) loading_.clear();
  // The scripted player closes the advert when its time is up.
  if (presenter_ && presenter_->showing() && closeAt_ >= 0) {
    // A negative time step counts as zero, so the timer cannot run backwards.
    shownFor_ += std::max(0.0f, unscaledDt);
    // The small margin absorbs rounding from adding up many frame times: for a close at 1.0, a sum
    // of 0.99995 already counts as reached.
    if (shownFor_ + 1e-4f >= closeAt_) presenter_->Dismiss();
  }
  std::vector<std::function<void()>> now;
  // The queue is emptied before any callback runs. A callback that shows an advert or asks for
  // something else adds to the new queue, which waits for the next Poll and does not disturb this
  // loop.
  now.swap(queue_);
  for (auto& fn : now) fn();
}

std::unique_ptr<AdService> MakeDesktopAdService() { return std::make_unique<HouseAdService>(ServiceAnswers{}, false); }
std::unique_ptr<AdService> MakeTestAdService(const ServiceAnswers& answers) {
  return std::make_unique<HouseAdService>(answers, true);
}

// ---------------------------------------------------------------- game services

namespace {

// A missing file is normal and gives an empty object with bad left false. A file that does not
// parse, or whose top level is something else such as a list, sets bad and also gives an empty
// object, so callers can loop over the result either way.
nlohmann::json ReadJsonFile(const fs::path& p, bool& bad) {
  bad = false;
  std::error_code ec;
  if (!fs::exists(p, ec)) return nlohmann::json::object();
  std::ifstream f(p, std::ios::binary);
  try {
    nlohmann::json j = nlohmann::json::parse(f);
    if (j.is_object()) return j;
  } catch (const std::exception&) {
  }
  bad = true;
  return nlohmann::json::object();
}

// Writes through a temporary file and a rename, so a crash never leaves half a file.
bool WriteJsonFile(const fs::path& p, const nlohmann::json& j) {
  // The temporary file sits beside the target, for instance leaderboard.json.tmp, so the rename
  // stays within one folder and can replace the old file in a single step.
  const fs::path tmp = p.string() + ".tmp";
  {
    // The inner block closes the stream, and so flushes it, before the rename below.
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f << j.dump(2);
    if (!f) return false;
  }
  std::error_code ec;
  fs::rename(tmp, p, ec);
  return !ec;
}

// The limit applies to each board separately, both when loading and when a score is added.
constexpr size_t kBoardLength = 10;

// Keeps boards and achievements in memory and rewrites the files after each accepted change. With
// an empty folder name nothing is read or written, and the data lasts as long as the object.
class LocalGameServices : public GameServices {
 public:
  LocalGameServices(std::string folder, const Clock* clock, bool signInFails)
      : folder_(std::move(folder)), clock_(clock), signInFails_(signInFails) {
    if (!folder_.empty()) Load();
  }

  void Initialize(bool savedGames) override { savedGames_ = savedGames; initialized_ = true; }
  void SetDebugLog(bool on) override { debug_ = on; }
  // Activating before Initialize leaves the service inactive, and a later sign-in then fails.
  void Activate() override { active_ = initialized_; }
  void Authenticate(std::function<void(bool)> done) override {
    const bool ok = active_ && !signInFails_;
    // The debug log tells what went wrong; a run that goes well stays quiet.
    if (debug_ && !ok) LogLine("game services: sign-in failed");
    // The outcome is decided at the call but takes effect on the next Poll, so IsAuthenticated
    // does not change until then, just before the callback runs.
    queue_.push_back([this, ok, done = std::move(done)] {
      authenticated_ = ok;
      if (done) done(ok);
    });
  }
  bool IsAuthenticated() const override { return authenticated_; }
  void SignOut() override { authenticated_ = false; }
  void ShowLeaderboards() override {
    if (!authenticated_ || !presenter_) return;
    std::vector<std::pair<std::string, std::vector<LeaderboardEntry>>> all(boards_.begin(), boards_.end());
    presenter_->ShowLeaderboards(all);
  }
  void ShowLeaderboard(const std::string& id) override {
    if (!authenticated_ || !presenter_) return;
    // An id with no scores shows as an empty board; the lookup does not create an entry for it.
    presenter_->ShowLeaderboards({{id, Scores(id)}});
  }
  void ShowAchievements() override {
    if (authenticated_ && presenter_) presenter_->ShowAchievements(Achievements());
  }
  void ReportScore(long long score, const std::string& id, std::function<void(bool)> done) override {
    const bool ok = authenticated_ && !id.empty();
    if (ok) {
      auto& list = boards_[id];
      // The time comes from the given clock when there is one, so a test clock also controls the
      // dates on the board.
      list.push_back(LeaderboardEntry{score, clock_ ? clock_->Now() : SystemLocalNow()});
      // The stable sort keeps equal scores in the order they came. If a full board ends in 50 and
      // another 50 arrives, the new one becomes eleventh and is cut off by the resize.
      std::stable_sort(list.begin(), list.end(), [](const LeaderboardEntry& a, const LeaderboardEntry& b) { return a.score > b.score; });
      if (list.size() > kBoardLength) list.resize(kBoardLength);
      Save();
    }
    if (debug_ && !ok) LogLine("game services: score " + std::to_string(score) + " not reported (not signed in)");
    // True means the score was accepted from a signed-in player, even if it did not stay among the
    // best ten.
    queue_.push_back([ok, done = std::move(done)] {
      if (done) done(ok);
    });
  }
  void ReportProgress(const std::string& id, double percent) override {
    if (!authenticated_ || id.empty()) return;
    double& p = achievements_[id];
    // Progress only rises and stays within 0 to 100: after 40, a report of 25 leaves 40, and a
    // report of 130 gives 100. A new id starts at 0.
    p = std::max(p, std::clamp(percent, 0.0, 100.0));
    Save();
  }
  void Poll() override {
    std::vector<std::function<void()>> now;
    // Swapping first lets a callback sign in or report again while the loop runs; those answers
    // come on the next Poll.
    now.swap(queue_);
    for (auto& fn : now) fn();
  }
  void SetPresenter(GameServicesPresenter* p) override { presenter_ = p; }
  std::vector<LeaderboardEntry> Scores(const std::string& id) const override {
    auto it = boards_.find(id);
    return it == boards_.end() ? std::vector<LeaderboardEntry>{} : it->second;
  }
  std::vector<AchievementState> Achievements() const override {
    std::vector<AchievementState> out;
    for (const auto& [id, p] : achievements_) out.push_back({id, p});
    return out;
  }

 private:
  fs::path File(const char* name) const { return fs::path(folder_) / name; }

  // A file that cannot be read is moved aside (never overwritten) and the service starts empty.
  void Load() {
    bool bad = false;
    const nlohmann::json lb = ReadJsonFile(File("leaderboard.json"), bad);
    if (bad) MoveAside(File("leaderboard.json"));
    for (auto it = lb.begin(); it != lb.end(); ++it) {
      // One odd value skips just that board or entry, and the rest of the file still loads.
      if (!it.value().is_array()) continue;
      auto& list = boards_[it.key()];
      for (const auto& e : it.value()) {
        // The contains checks must come before the lookups, since reading a missing key from a
        // constant JSON object is undefined. A score such as 12.5 is skipped because it is not an
        // integer.
        if (!e.is_object() || !e.contains("score") || !e["score"].is_number_integer() || !e.contains("date") ||
            !e["date"].is_string())
          continue;
        auto when = ParseDateTime(e["date"].get<std::string>());
        if (!when) continue;
        list.push_back(LeaderboardEntry{e["score"].get<long long>(), *when});
      }
      // The order and length in the file are not relied on, so the same sort and limit are applied
      // as for a new score.
      std::stable_sort(list.begin(), list.end(), [](const LeaderboardEntry& a, const LeaderboardEntry& b) { return a.score > b.score; });
      if (list.size() > kBoardLength) list.resize(kBoardLength);
    }
    const nlohmann::json ach = ReadJsonFile(File("achievements.json"), bad);
    if (bad) MoveAside(File("achievements.json"));
    for (auto it = ach.begin(); it != ach.end(); ++it)
      if (it.value().is_number()) achievements_[it.key()] = std::clamp(it.value().get<double>(), 0.0, 100.0);
  }
  void MoveAside(const fs::path& p) {
    std::error_code ec;
    // For example, achievements.json becomes achievements.json.corrupt, which keeps its contents
    // away from the next Save.
    fs::rename(p, p.string() + ".corrupt", ec);
    LogLine("game services: " + p.filename().string() + " could not be read; it was moved aside and the list starts empty");
  }
  void Save() {
    if (folder_.empty()) return;
    nlohmann::json lb = nlohmann::json::object();
    for (const auto& [id, list] : boards_) {
      nlohmann::json a = nlohmann::json::array();
      for (const auto& e : list) a.push_back({{"score", e.score}, {"date", FormatDateTime(e.when).value_or("")}});
      lb[id] = a;
    }
    nlohmann::json ach = nlohmann::json::object();
    for (const auto& [id, p] : achievements_) ach[id] = p;
    std::error_code ec;
    // An error here is not checked, because the writes below then fail and are logged.
    fs::create_directories(folder_, ec);
    if (!WriteJsonFile(File("leaderboard.json"), lb) || !WriteJsonFile(File("achievements.json"), ach))
      LogLine("game services: could not write the local leaderboard in " + folder_);
  }

  std::string folder_;
  // Not owned and may be null; when set, it must live as long as this object.
  const Clock* clock_;
  bool signInFails_;
  bool savedGames_ = false, initialized_ = false, active_ = false, debug_ = false, authenticated_ = false;
  std::map<std::string, std::vector<LeaderboardEntry>> boards_;
  std::map<std::string, double> achievements_;
  std::vector<std::function<void()>> queue_;
  GameServicesPresenter* presenter_ = nullptr;
};

}  // namespace

std::unique_ptr<GameServices> MakeLocalGameServices(const std::string& folder, const Clock* clock, bool signInFails) {
  return std::make_unique<LocalGameServices>(folder, clock, signInFails);
}

// ---------------------------------------------------------------- app services

WorkerAppServices::WorkerAppServices(std::function<DependencyStatus()> check) : check_(std::move(check)) {}
WorkerAppServices::~WorkerAppServices() {
  // Destroying a thread that is still joinable ends the program, so each is joined. This blocks
  // until running checks and their callbacks have returned, and a callback must not wait for the
  // thread that is destroying this object.
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}
void WorkerAppServices::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) {
  // The work holds its own copies of the check and the callback, so it does not reach into this
  // object from the other thread. With no check given, the answer is Available.
  auto run = [check = check_, done = std::move(done)] {
    const DependencyStatus s = check ? check() : DependencyStatus::Available;
    if (done) done(s);
  };
#ifdef __EMSCRIPTEN__
  run();  // the browser build has no threads: the check answers at once
#else
  // The callback will run on this new thread, so whatever it touches must allow for that. Finished
  // threads stay in the list until the destructor.
  threads_.emplace_back(std::move(run));
#endif
}

namespace {

// A name containing a slash is tested as a path; others are looked for in each PATH folder.
bool OnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p = path;
  size_t start = 0;
  // For "/usr/bin:/bin" the first pass tests the text from 0 to the colon at 8, and the second
  // starts at 9, finds no further colon and stops. Empty parts are skipped.
  while (start <= p.size()) {
    const size_t end = p.find(':', start);
    const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

// What sharing needs on this machine: a writable cache folder.
std::unique_ptr<AppServices> MakeDesktopAppServices(std::string cacheFolder) {
  // The folder name is captured by value because the check runs later, on a worker thread.
  return std::make_unique<WorkerAppServices>([cacheFolder] {
    std::error_code ec;
    fs::create_directories(cacheFolder, ec);
    const fs::path probe = fs::path(cacheFolder) / ".probe";
    {
      // Creating a file is the real test; a failure to create the folder also shows up here. The
      // block closes the file before it is removed.
      std::ofstream f(probe, std::ios::binary | std::ios::trunc);
      if (!f) return DependencyStatus::UnavailablePermission;
    }
    fs::remove(probe, ec);
    return DependencyStatus::Available;
  });
}

// ---------------------------------------------------------------- share sheet

namespace {

#ifdef __EMSCRIPTEN__
// The page's shares under way: the page answers each (gb_share_done) when the share sheet
// closes or the picture was offered as a download.
struct WebShare {
  // Only compared, to find the entries that belong to a sheet being destroyed.
  const void* sheet;
  std::function<void(ShareResult)> done;
};
std::map<int, WebShare> g_webShares;
int g_nextWebShare = 0;
#endif

// Opens the file with the opener program, started directly (no shell) with the path as its one
// argument; a worker waits for it and the result is handed over on the next Poll.
class DesktopShareSheet : public ShareSheet {
 public:
  explicit DesktopShareSheet(std::string program) : program_(std::move(program)) {}
  // The waiting threads post into this object's queue under its mutex, so they must end before
  // those members go. This blocks until the started opener programs exit.
  ~DesktopShareSheet() override {
    for (std::thread& t : waiters_)
      if (t.joinable()) t.join();
#ifdef __EMSCRIPTEN__
    // A page answer that comes after this finds no entry and is ignored, instead of calling into a
    // destroyed sheet.
    std::erase_if(g_webShares, [this](const auto& e) { return e.second.sheet == this; });
#endif
  }
#ifdef __EMSCRIPTEN__
  // 0 shared, 1 not shared, 2 offered (as a download: whether it was kept is not known).
  static void WebShareDone(int id, int result) {
    auto it = g_webShares.find(id);
    if (it == g_webShares.end()) return;
    // The callback is moved out and its entry erased before the call, so a repeated answer for the
    // same id does nothing.
    auto done = std::move(it->second.done);
    g_webShares.erase(it);
    done(result == 0 ? ShareResult::Shared : result == 2 ? ShareResult::Unknown : ShareResult::NotShared);
  }
#endif
  void Share(const std::string& filePath, [[maybe_unused]] const std::string& subject, [[maybe_unused]] const std::string& text,
             std::function<void(ShareResult, const std::string&)> done) override {
#ifdef __EMSCRIPTEN__
    // The page hands the picture and the text to the browser's share sheet, or else offers
    // the picture as a download (Module.gbShare).
    const int id = ++g_nextWebShare;
    // Registered before the page is asked, so that an answer given during that call already finds
    // its entry.
    g_webShares[id] = WebShare{this, [this, done = std::move(done)](ShareResult r) mutable {
                                 Post(r, r == ShareResult::Shared ? "browser" : "", std::move(done));
                               }};
    const int asked = EM_ASM_INT({
      if (!Module.gbShare) return 0;
      Module.gbShare($0, UTF8ToString($1), UTF8ToString($2), UTF8ToString($3));
      return 1;
    }, id, filePath.c_str(), subject.c_str(), text.c_str());
    // The page has no share function, so the share is answered here as not shared and the caller
    // still gets a result.
    if (!asked) WebShareDone(id, 1);
#else
    // Checked beforehand because posix_spawnp may report a missing program only through the
    // child's exit status, which would look like an opener that ran and failed.
    if (!OnPath(program_)) {
      LogLine("share: " + program_ + " was not found; nothing opened the file");
      Post(ShareResult::NotShared, "", std::move(done));
      return;
    }
    // The list must end with a null pointer. The casts only satisfy the parameter type.
    std::vector<char*> argv{const_cast<char*>(program_.c_str()), const_cast<char*>(filePath.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns the error number itself, so rc and not errno goes into the message.
    if (rc != 0) {
      LogLine("share: could not start " + program_ + ": " + std::strerror(rc));
      Post(ShareResult::NotShared, "", std::move(done));
      return;
    }
    // Waiting on a thread keeps Share from blocking and also collects the finished child process.
    waiters_.emplace_back([this, pid, done = std::move(done)]() mutable {
      int status = 0;
      // A signal can interrupt the wait; it is then simply started again.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      // The system's handler shows the file; whether it was passed on is not known here.
      Post(ok ? ShareResult::Unknown : ShareResult::NotShared, ok ? program_ : "", std::move(done));
    });
#endif
  }
  void Poll() override {
    std::vector<std::function<void()>> now;
    {
      // The lock covers only the swap. A callback may call Share, which locks the same mutex in
      // Post, so running callbacks under the lock could deadlock.
      std::lock_guard<std::mutex> lock(mutex_);
      now.swap(results_);
    }
    for (auto& fn : now) fn();
  }

 private:
  // Called from the caller's thread and from the waiting threads, hence the lock.
  void Post(ShareResult r, std::string app, std::function<void(ShareResult, const std::string&)> done) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_.push_back([r, app = std::move(app), done = std::move(done)] {
      if (done) done(r, app);
    });
  }
  std::string program_;
  std::mutex mutex_;
  std::vector<std::function<void()>> results_;
  std::vector<std::thread> waiters_;
};

#ifdef __EMSCRIPTEN__
// The phone's vibrator through the page (navigator.vibrate, where the browser has it).
class WebHaptics : public Haptics {
 public:
  void Vibrate(int ms) override {
    EM_ASM({ if (Module.gbVibrate) Module.gbVibrate($0); }, ms);
  }
};
#endif

class DesktopLinkOpener : public LinkOpener {
 public:
  explicit DesktopLinkOpener(const std::string* storePage) : storePage_(storePage) {}
  bool Open(const std::string& url) override {
    std::string target = url;
    // A market link is meant for a phone's store app, so the store page is opened in its place.
    // The page is read through the pointer at each call, so later changes to it count; if it is
    // null or empty, Open returns false.
    if (target.rfind("market://", 0) == 0) target = storePage_ ? *storePage_ : "";
    if (target.empty()) return false;
    // SDL reports success even when nothing opened the link.
    return SDL_OpenURL(target.c_str()) == 0;
  }

 private:
  const std::string* storePage_;
};

}  // namespace

#ifdef __EMSCRIPTEN__
// The C linkage and the keep-alive mark keep this name callable from the page, which passes back
// the id it was given in Share.
extern "C" EMSCRIPTEN_KEEPALIVE void gb_share_done(int id, int result) { DesktopShareSheet::WebShareDone(id, result); }
#endif

std::unique_ptr<ShareSheet> MakeDesktopShareSheet(std::string openerProgram) {
  return std::make_unique<DesktopShareSheet>(std::move(openerProgram));
}

std::unique_ptr<LinkOpener> MakeDesktopLinkOpener(const std::string* storePage) {
  return std::make_unique<DesktopLinkOpener>(storePage);
}

// The order matters: the clock and cache path are set first because the game services and the
// dependency check are built from them.
std::unique_ptr<Services> MakeDesktopServices(const DesktopServiceOptions& o, std::unique_ptr<Clock> clock) {
  auto s = std::make_unique<Services>();
  s->clock = clock ? std::move(clock) : MakeSystemClock();
  s->temporaryCachePath = DefaultTemporaryCachePath();
  s->ads = MakeDesktopAdService();
  s->games = MakeLocalGameServices(o.saveFolder, s->clock.get(), false);
  s->app = MakeDesktopAppServices(s->temporaryCachePath);
  s->share = MakeDesktopShareSheet(o.openerProgram);
  // The opener keeps the address of a member of the Services object. That object is on the heap,
  // so the address stays valid when the returned pointer is moved.
  s->links = MakeDesktopLinkOpener(&s->storePageLink);
#ifdef __EMSCRIPTEN__
  s->haptics = std::make_unique<WebHaptics>();
  s->prefersReducedMotion = EM_ASM_INT({ return matchMedia('(prefers-reduced-motion: reduce)').matches ? 1 : 0; }) != 0;
#endif
  return s;
}

}  // namespace gb
