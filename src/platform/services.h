// The outside services the game talks to: rewarded video adverts, game services (sign-in, a
// leaderboard and achievements), the app-services dependency check, the share sheet, the link
// opener, the screen capture, the temporary cache folder and the local clock.
//
// Each service is an interface with two versions: a desktop one that really works on this
// machine (an in-game house advert, a local leaderboard and achievements in the save folder,
// a worker-thread dependency check, a share that writes the file and opens it with the
// system's handler, SDL's link opener) and a test one whose answers are scripted (advert not
// loaded, fails to show, closed early, sign-in fails, share cancelled, dependencies missing).
// Headless runs and tests use the test versions; a phone build plugs the vendors' SDKs in here.
//
// Threads: every call is made on the main thread, and every notification reaches the game on
// the main thread from Poll (called once per frame by the game side), except the dependency
// check's handler, which runs on a worker thread and may only write a log line.
// Ownership: the application owns one Services for the whole run and hands the scene a
// pointer; it outlives the scene. Presenters (the overlay screens that show an advert or a
// leaderboard) are scene components registered with SetPresenter and unregistered with nullptr.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/types.h"

namespace gb {

// ---------------------------------------------------------------- rewarded adverts

// Shows the advert on screen; the scene provides it. Present shows the advert and calls
// `closed` once when the player closes it; Dismiss takes it away as if it had been closed.
class AdPresenter {
 public:
  virtual ~AdPresenter();
  virtual void Present(std::function<void()> closed) = 0;
  virtual void Dismiss() = 0;
  virtual bool showing() const = 0;
  // Seconds of the advert's countdown (watched to the end after this long).
  virtual float length() const = 0;
};

struct RewardedAdEvents {
  std::function<void()> opening, failedToShow, closed;
};

class RewardedAd {
 public:
  virtual ~RewardedAd();
  virtual bool IsLoaded() const = 0;
  // Shows it: `opening` follows, then `closed` when the player closes it, or `failedToShow`.
  virtual void Show() = 0;
};

class AdService {
 public:
  virtual ~AdService();
  virtual void Initialize(std::function<void()> done) = 0;
  // A new advert for the ad unit, with its notifications subscribed; Load starts loading it.
  virtual std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& adUnitId, RewardedAdEvents events) = 0;
  virtual void Load(RewardedAd& ad) = 0;
  // Main thread, once per frame, with the frame's real time: loads finish, notifications arrive.
  virtual void Poll(float unscaledDt) = 0;
  virtual void SetPresenter(AdPresenter* presenter) = 0;
};

// ---------------------------------------------------------------- game services

struct LeaderboardEntry {
  long long score = 0;
  DateTime when;
};

struct AchievementState {
  std::string id;
  double percent = 0;
};

// The game-services screens; the scene provides them.
class GameServicesPresenter {
 public:
  virtual ~GameServicesPresenter();
  // `boards` pairs each leaderboard id with its best entries, best first.
  virtual void ShowLeaderboards(const std::vector<std::pair<std::string, std::vector<LeaderboardEntry>>>& boards) = 0;
  virtual void ShowAchievements(const std::vector<AchievementState>& achievements) = 0;
};

class GameServices {
 public:
  virtual ~GameServices();
  // Set-up, in this order: Initialize (with the saved-games capability), debug log, activate.
  virtual void Initialize(bool savedGames) = 0;
  virtual void SetDebugLog(bool on) = 0;
  virtual void Activate() = 0;
  virtual void Authenticate(std::function<void(bool success)> done) = 0;
  virtual bool IsAuthenticated() const = 0;
  virtual void SignOut() = 0;
  virtual void ShowLeaderboards() = 0;
  virtual void ShowLeaderboard(const std::string& leaderboardId) = 0;
  virtual void ShowAchievements() = 0;
  virtual void ReportScore(long long score, const std::string& leaderboardId, std::function<void(bool success)> done) = 0;
  virtual void ReportProgress(const std::string& achievementId, double percent) = 0;
  virtual void Poll() = 0;
  virtual void SetPresenter(GameServicesPresenter* presenter) = 0;
  // What has been reported so far (the local store's content): best scores per board, best first.
  virtual std::vector<LeaderboardEntry> Scores(const std::string& leaderboardId) const = 0;
  virtual std::vector<AchievementState> Achievements() const = 0;
};

// ---------------------------------------------------------------- app services

enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,
  UnavailablePermission,
  UnavailableUpdating,
  UnavailableUpdaterequired,
  UnavailableOther,
};
const char* ToString(DependencyStatus s);

class AppServices {
 public:
  virtual ~AppServices();
  // Starts the check-and-fix of the service's dependencies; `done` runs on a worker thread
  // when it completes. The destructor waits for a running check.
  virtual void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) = 0;
};

// ---------------------------------------------------------------- share sheet and links

enum class ShareResult { Shared, NotShared, Unknown };
const char* ToString(ShareResult r);

class ShareSheet {
 public:
  virtual ~ShareSheet();
  // Opens the share sheet with one file, a subject and a text; `done` gets the result and the
  // identifier of the app the player picked (empty if none), on the main thread from Poll.
  virtual void Share(const std::string& filePath, const std::string& subject, const std::string& text,
                     std::function<void(ShareResult, const std::string& app)> done) = 0;
  virtual void Poll() = 0;
};

class LinkOpener {
 public:
  virtual ~LinkOpener();
  // Opens the link with the platform's handler; false when nothing could be asked to open it.
  virtual bool Open(const std::string& url) = 0;
};

// ---------------------------------------------------------------- vibrations

class Haptics {
 public:
  virtual ~Haptics();
  // A short vibration of `ms` milliseconds where the machine can vibrate; nothing elsewhere.
  virtual void Vibrate(int ms) = 0;
};

// A vibrator that only records what it was asked; for tests and the desktop's state dump.
class RecordingHaptics : public Haptics {
 public:
  void Vibrate(int ms) override { vibrations.push_back(ms); }
  std::vector<int> vibrations;
};

// ---------------------------------------------------------------- the set

struct Services {
  Services();
  ~Services();
  std::unique_ptr<Clock> clock;
  std::unique_ptr<AdService> ads;
  std::unique_ptr<GameServices> games;
  std::unique_ptr<AppServices> app;
  std::unique_ptr<ShareSheet> share;
  std::unique_ptr<LinkOpener> links;
  std::unique_ptr<Haptics> haptics;  // none where nothing vibrates (the desktop)
  // Reads the whole drawn screen (call at the end of a frame); false when nothing can be read.
  std::function<bool(Image&)> captureScreen;
  // The application's temporary cache folder (created when needed).
  std::string temporaryCachePath;
  // What a store link ("market://...") opens where there is no store app: the project's page.
  // A setting, filled in by the scene.
  std::string storePageLink;
  // The machine asks for less motion on screen (a browser's prefers-reduced-motion).
  bool prefersReducedMotion = false;
};

// Scripted answers of the test versions; the defaults answer like a working service.
struct ServiceAnswers {
  bool adNotLoaded = false;     // the advert never loads
  bool adFailsToShow = false;   // showing it fails
  bool adClosedEarly = false;   // the player closes it after one second
  bool signInFails = false;     // authentication answers false
  bool shareCancelled = false;  // the share sheet is dismissed (result NotShared)
  DependencyStatus dependencies = DependencyStatus::Available;
};
// Reads a comma-separated list of "ad-not-loaded", "ad-fails-to-show", "ad-closed-early",
// "sign-in-fails", "share-cancelled", "dependencies-missing"; false and *error naming a wrong one.
bool ParseServiceAnswers(const std::string& list, ServiceAnswers& out, std::string* error);

struct DesktopServiceOptions {
  std::string saveFolder;          // the local leaderboard and achievements are kept here
  std::string openerProgram = "xdg-open";  // opens the shared file; started without a shell
};

// The versions that really work on this machine; `clock` defaults to the system's local time.
// The services keep pointing at the set's clock: replace it only by passing it here.
std::unique_ptr<Services> MakeDesktopServices(const DesktopServiceOptions& options, std::unique_ptr<Clock> clock = nullptr);
// The scripted versions; everything stays in memory, nothing is opened or started. `clock`
// defaults to a frame clock starting at 2026-01-01T12:00:00.
std::unique_ptr<Services> MakeTestServices(const ServiceAnswers& answers, std::unique_ptr<Clock> clock = nullptr);

// Building blocks of both sets, also used alone by tests.
std::unique_ptr<AdService> MakeDesktopAdService();
std::unique_ptr<AdService> MakeTestAdService(const ServiceAnswers& answers);
// `folder` empty keeps everything in memory; `signInFails` scripts the authentication answer.
std::unique_ptr<GameServices> MakeLocalGameServices(const std::string& folder, const Clock* clock, bool signInFails);
std::unique_ptr<AppServices> MakeDesktopAppServices(std::string cacheFolder);
std::unique_ptr<AppServices> MakeTestAppServices(DependencyStatus answer);
std::unique_ptr<ShareSheet> MakeDesktopShareSheet(std::string openerProgram);
std::unique_ptr<ShareSheet> MakeTestShareSheet(bool cancelled);
// Store links ("market://...") open *storePage instead, read at each call.
std::unique_ptr<LinkOpener> MakeDesktopLinkOpener(const std::string* storePage);

// A link opener that only records (and logs) what it was asked to open; for tests.
class RecordingLinkOpener : public LinkOpener {
 public:
  bool Open(const std::string& url) override;
  std::vector<std::string> opened;
};

// The platform's temporary cache folder for this application: $TMPDIR (or the system's
// temporary folder) / "gyrobolt".
std::string DefaultTemporaryCachePath();

// Writes the bytes to the file, replacing it; false (logged) when it cannot be written.
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace gb
