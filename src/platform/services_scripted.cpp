// The test versions of the outside services, whose answers are scripted, and the parts of
// the service set that every version shares.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/log.h"
#include "platform/services.h"
#include "platform/services_internal.h"

namespace gb {

namespace fs = std::filesystem;

// Builds a set of services with predictable answers for tests, and holds helpers that do not
// depend on the platform. A comma-separated list is parsed into ServiceAnswers, and
// MakeTestServices hands each answer to the service it concerns. The advert, game and dependency
// services reuse the classes of the desktop version, while shares and links have simple recording
// or scripted versions. Shares still answer through Poll, so a test must drive the same cycle as
// the real program.
AdPresenter::~AdPresenter() = default;
RewardedAd::~RewardedAd() = default;
AdService::~AdService() = default;
GameServicesPresenter::~GameServicesPresenter() = default;
GameServices::~GameServices() = default;
AppServices::~AppServices() = default;
ShareSheet::~ShareSheet() = default;
LinkOpener::~LinkOpener() = default;
Haptics::~Haptics() = default;
Services::Services() = default;
Services::~Services() {
  // The worker threads finish (and are joined) before anything they might log about goes.
  app.reset();
  // For the desktop sheet this waits until the opener programs it started have exited.
  share.reset();
}

const char* ToString(DependencyStatus s) {
  switch (s) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
    case DependencyStatus::UnavailableUpdaterequired: return "UnavailableUpdaterequired";
    case DependencyStatus::UnavailableOther: return "UnavailableOther";
  }
  // Reached only by a value outside the cases above. Leaving out a default case lets compilers
  // warn when a new status is not listed.
  return "UnavailableOther";
}

const char* ToString(ShareResult r) {
  switch (r) {
    case ShareResult::Shared: return "Shared";
    case ShareResult::NotShared: return "NotShared";
    case ShareResult::Unknown: return "Unknown";
  }
  return "Unknown";
}

// Adds to the answers already in out and does not reset them first. Words must match exactly,
// without spaces. Parsing stops at the first unknown word but keeps what came before:
// "ad-not-loaded,other" sets adNotLoaded and then returns false. An empty list succeeds and
// changes nothing; error must point to a string.
bool ParseServiceAnswers(const std::string& list, ServiceAnswers& out, std::string* error) {
  std::stringstream ss(list);
  for (std::string w; std::getline(ss, w, ',');) {
    if (w == "ad-not-loaded") out.adNotLoaded = true;
    else if (w == "ad-fails-to-show") out.adFailsToShow = true;
    else if (w == "ad-closed-early") out.adClosedEarly = true;
    else if (w == "sign-in-fails") out.signInFails = true;
    else if (w == "share-cancelled") out.shareCancelled = true;
    else if (w == "dependencies-missing") out.dependencies = DependencyStatus::UnavailableMissing;
    else {
      *error = "unknown service answer '" + w +
               "' (ad-not-loaded, ad-fails-to-show, ad-closed-early, sign-in-fails, share-cancelled, dependencies-missing)";
      return false;
    }
  }
  return true;
}

// Only works out the path; the folder is not created here. If the system gives no temporary
// folder, /tmp is used.
std::string DefaultTemporaryCachePath() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  return (base / "gyrobolt").string();
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  // If opening fails, the write is skipped and the stream stays in its failed state, so the one
  // check below covers both opening and writing.
  if (f) f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) {
    LogLine("could not write " + path);
    return false;
  }
  return true;
}

// Opens nothing and reports success; the links are kept in the order they were asked for.
bool RecordingLinkOpener::Open(const std::string& url) {
  opened.push_back(url);
  LogLine("link opened: " + url);
  return true;
}

namespace {

// Answers at once (on the next Poll): shared with a test app, or not shared when cancelled.
class TestShareSheet : public ShareSheet {
 public:
  explicit TestShareSheet(bool cancelled) : cancelled_(cancelled) {}
  void Share(const std::string&, const std::string&, const std::string&,
             std::function<void(ShareResult, const std::string&)> done) override {
    // The flag is copied so that the queued callback does not depend on this object.
    const bool c = cancelled_;
    queue_.push_back([c, done = std::move(done)] {
      if (done) done(c ? ShareResult::NotShared : ShareResult::Shared, c ? "" : "test.share.target");
    });
  }
  void Poll() override {
    std::vector<std::function<void()>> now;
    // A share made from within a callback goes into the emptied queue and is answered on the next
    // Poll.
    now.swap(queue_);
    for (auto& fn : now) fn();
  }

 private:
  bool cancelled_;
  std::vector<std::function<void()>> queue_;
};

}  // namespace

std::unique_ptr<AppServices> MakeTestAppServices(DependencyStatus answer) {
  // The fixed answer still goes through WorkerAppServices, so outside the browser build the
  // callback comes from another thread, as it does in the desktop version.
  return std::make_unique<WorkerAppServices>([answer] { return answer; });
}

std::unique_ptr<ShareSheet> MakeTestShareSheet(bool cancelled) { return std::make_unique<TestShareSheet>(cancelled); }

std::unique_ptr<Services> MakeTestServices(const ServiceAnswers& answers, std::unique_ptr<Clock> clock) {
  auto s = std::make_unique<Services>();
  // Without a clock from the caller, one built from a fixed date and time is used, so results do
  // not depend on the machine's clock.
  s->clock = clock ? std::move(clock) : MakeFrameClock(DateTime{2026, 1, 1, 12, 0, 0});
  s->temporaryCachePath = DefaultTemporaryCachePath();
  s->ads = MakeTestAdService(answers);
  // The empty folder name keeps scores and achievements in memory, so a test neither reads nor
  // changes saved files.
  s->games = MakeLocalGameServices("", s->clock.get(), answers.signInFails);
  s->app = MakeTestAppServices(answers.dependencies);
  s->share = MakeTestShareSheet(answers.shareCancelled);
  s->links = std::make_unique<RecordingLinkOpener>();
  s->haptics = std::make_unique<RecordingHaptics>();
  return s;
}

}  // namespace gb
