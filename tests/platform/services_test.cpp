// The outside services' desktop and scripted versions on their own: the scripted answers,
// the RGB screenshot encoding, the local leaderboard kept in files, the share that starts
// the system's handler without a shell, the dependency check on a worker thread, and the
// house advert's notifications.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/png.h"
#include "platform/services.h"
#include "support/log_capture.h"

namespace gb {
namespace {

namespace fs = std::filesystem;

// The process id and test name in the path keep test processes that run side by side out of each
// other's files. The constructor clears whatever an earlier run left under the same name. Declare
// it before the objects that use the directory: locals are destroyed in reverse order, so they
// finish before it is removed.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("gyrobolt-services-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(ServiceAnswers, ListsAreReadAndAWrongWordIsNamed) {
  ServiceAnswers a;
  std::string err;
  ASSERT_TRUE(ParseServiceAnswers("ad-not-loaded,sign-in-fails,share-cancelled", a, &err));
  EXPECT_TRUE(a.adNotLoaded);
  EXPECT_TRUE(a.signInFails);
  EXPECT_TRUE(a.shareCancelled);
  EXPECT_FALSE(a.adFailsToShow);
  ServiceAnswers b;
  // A known word comes first, so the message has to pick out the wrong one instead of quoting the
  // start of the list.
  EXPECT_FALSE(ParseServiceAnswers("ad-closed-early,ad-explodes", b, &err));
  EXPECT_NE(err.find("ad-explodes"), std::string::npos);
}

TEST(ScreenshotPng, IsEightBitRgbWithoutAlphaAndKeepsTheColours) {
  Image img(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      std::uint8_t* p = img.At(x, y);
      // Red changes with the column and green with the row, so swapped axes or channels would show
      // up below; the pixel at (2, 1) is 80, 150, 200.
      p[0] = static_cast<std::uint8_t>(40 * x);
      p[1] = static_cast<std::uint8_t>(100 + 50 * y);
      p[2] = 200;
      p[3] = 17;  // alpha is dropped
    }
  const auto png = EncodePngRgb(img);
  // The PNG signature takes 8 bytes and the IHDR chunk 25, so passing 33 makes the fixed offsets
  // below safe to index.
  ASSERT_GT(png.size(), 33u);
  // IHDR: width and height big-endian at 16 and 20, bit depth at 24, colour type at 25 (2 = RGB).
  EXPECT_EQ(png[19], 3);
  EXPECT_EQ(png[23], 2);
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 2);
  TempDir dir;
  const std::string path = (dir.path / "shot.png").string();
  ASSERT_TRUE(WriteBytes(path, png));
  auto back = ReadPng(path);
  ASSERT_TRUE(back);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(back->At(x, y)[0], img.At(x, y)[0]);
      EXPECT_EQ(back->At(x, y)[1], img.At(x, y)[1]);
      EXPECT_EQ(back->At(x, y)[2], 200);
      // With no alpha in the file the reader has to fill in opaque, so the 17 written above must
      // not come back.
      EXPECT_EQ(back->At(x, y)[3], 255);
    }
  EXPECT_TRUE(EncodePngRgb(Image{}).empty());
}

// Runs the service's queued answers.
void Settle(GameServices& g) {
  // The second poll gives an answer queued during the first its turn.
  g.Poll();
  g.Poll();
}

TEST(LocalGameServices, KeepsTheTenBestScoresWithDatesAcrossRuns) {
  TempDir dir;
  auto clock = MakeFrameClock(DateTime{2026, 12, 22, 18, 0, 0});
  {
    // This scope destroys the first service before another opens the same directory, so the second
    // can know the scores only from the files.
    auto g = MakeLocalGameServices(dir.path.string(), clock.get(), false);
    g->Initialize(true);
    g->Activate();
    g->Authenticate({});
    Settle(*g);
    ASSERT_TRUE(g->IsAuthenticated());
    // Twelve scores go in unsorted. Sorted, they are 700, 700, 300, 50, 20, 7, 6, 5, 4, 3, 2, 1:
    // the equal 700s both stay, 2 and 1 drop off, and index 9 holds 3.
    for (int s : {50, 700, 20, 700, 300, 1, 2, 3, 4, 5, 6, 7}) g->ReportScore(s, "board", {});
    g->ReportProgress("badge1", 100.0);
    g->ReportProgress("badge1", 40.0);  // progress never goes back
  }
  // This one is never initialized or signed in: saved scores and achievements can be read without
  // that.
  auto g = MakeLocalGameServices(dir.path.string(), clock.get(), false);
  const auto scores = g->Scores("board");
  ASSERT_EQ(scores.size(), 10u);
  EXPECT_EQ(scores[0].score, 700);
  EXPECT_EQ(scores[1].score, 700);
  EXPECT_EQ(scores[2].score, 300);
  EXPECT_EQ(scores[9].score, 3);
  EXPECT_EQ(scores[0].when, (DateTime{2026, 12, 22, 18, 0, 0}));
  ASSERT_EQ(g->Achievements().size(), 1u);
  EXPECT_DOUBLE_EQ(g->Achievements()[0].percent, 100.0);
}

TEST(LocalGameServices, AnUnreadableFileIsMovedAsideNotOverwritten) {
  TempDir dir;
  // The temporary stream closes at the end of this statement, so the bad content is on disk before
  // the service looks for it.
  std::ofstream(dir.path / "leaderboard.json") << "{ not json";
  LogCapture log;
  auto g = MakeLocalGameServices(dir.path.string(), nullptr, false);
  EXPECT_TRUE(g->Scores("board").empty());
  EXPECT_TRUE(fs::exists(dir.path / "leaderboard.json.corrupt"));
  EXPECT_TRUE(log.Contains("leaderboard.json could not be read"));
}

TEST(LocalGameServices, AFailedSignInKeepsReportsOutAndAnswersFalse) {
  auto g = MakeLocalGameServices("", nullptr, /*signInFails=*/true);
  g->Initialize(true);
  g->Activate();
  // Both start as the opposite of what is expected, so a callback that never runs fails the test.
  bool answered = false, result = true;
  g->Authenticate([&](bool ok) {
    answered = true;
    result = ok;
  });
  Settle(*g);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(result);
  EXPECT_FALSE(g->IsAuthenticated());
  bool reported = true;
  g->ReportScore(10, "board", [&](bool ok) { reported = ok; });
  g->ReportProgress("badge1", 100);
  Settle(*g);
  EXPECT_FALSE(reported);
  EXPECT_TRUE(g->Scores("board").empty());
  EXPECT_TRUE(g->Achievements().empty());
}

TEST(DesktopShareSheet, StartsTheOpenerWithoutAShellAndThePathAsOneArgument) {
  TempDir dir;
  // The opener records its arguments, one per line.
  const fs::path opener = dir.path / "opener.sh";
  // Each argument is appended as its own line, so a path split in two would show as two lines. The
  // stream must be closed before the script is started, since a file still open for writing may
  // refuse to run.
  std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" << (dir.path / "args.txt").string()
                        << "\"; done\n";
  fs::permissions(opener, fs::perms::owner_all);
  // A file name a shell would split and run.
  const std::string path = (dir.path / "my shot;touch pwned.png").string();
  auto share = MakeDesktopShareSheet(opener.string());
  ShareResult result = ShareResult::Shared;
  std::string app = "?";
  bool answered = false;
  share->Share(path, "Gyrobolt!", "My high score : ", [&](ShareResult r, const std::string& a) {
    answered = true;
    result = r;
    app = a;
  });
  // The opener is a separate process that takes its own time, so this polls for up to 500 rounds
  // of 10 ms, about five seconds, and stops at the first answer.
  for (int i = 0; i < 500 && !answered; ++i) {
    share->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(answered);
  EXPECT_EQ(result, ShareResult::Unknown);
  EXPECT_EQ(app, opener.string());
  std::ifstream args(dir.path / "args.txt");
  std::string line;
  std::vector<std::string> got;
  while (std::getline(args, line)) got.push_back(line);
  // One line means that the path went through whole and that neither text given to Share was
  // passed along.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], path);
  // A shell would have cut the name at the semicolon and run the touch in the working directory.
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned.png"));
}

TEST(DesktopShareSheet, AMissingOpenerAnswersNotShared) {
  LogCapture log;
  auto share = MakeDesktopShareSheet("no-such-opener-program");
  ShareResult result = ShareResult::Shared;
  share->Share("/nonexistent/screenshot.png", "s", "t", [&](ShareResult r, const std::string&) { result = r; });
  share->Poll();
  EXPECT_EQ(result, ShareResult::NotShared);
  EXPECT_TRUE(log.Contains("no-such-opener-program was not found"));
}

TEST(AppServices, TheCheckAnswersOnAWorkerThread) {
  const DependencyStatus answers[] = {DependencyStatus::Available, DependencyStatus::UnavailableMissing};
  for (DependencyStatus want : answers) {
    // The worker writes these two without a lock; they are read only after the service's
    // destructor has returned.
    std::thread::id where;
    DependencyStatus got = DependencyStatus::UnavailableOther;
    {
      auto app = MakeTestAppServices(want);
      app->CheckAndFixDependenciesAsync([&](DependencyStatus s) {
        where = std::this_thread::get_id();
        got = s;
      });
    }  // the destructor waits for the check
    EXPECT_EQ(got, want);
    // A default thread id would differ from this thread too, so it is the status check above that
    // proves the callback ran.
    EXPECT_NE(where, std::this_thread::get_id());
  }
  EXPECT_STREQ(ToString(DependencyStatus::UnavailableMissing), "UnavailableMissing");
}

// A presenter that shows nothing and lets the test close it.
class FakeAdScreen : public AdPresenter {
 public:
  void Present(std::function<void()> closed) override {
    closed_ = std::move(closed);
    shown = true;
  }
  void Dismiss() override {
    if (!shown) return;
    // Cleared before the callback, so closed_ sees the screen as gone and a second Dismiss does
    // nothing.
    shown = false;
    if (closed_) closed_();
  }
  bool showing() const override { return shown; }
  float length() const override { return 5; }
  bool shown = false;

 private:
  std::function<void()> closed_;
};

struct AdLog {
  std::vector<std::string> events;
  RewardedAdEvents Events() {
    // The lambdas hold this, so the log must stay in place and outlive any advert that can still
    // notify it.
    return RewardedAdEvents{[this] { events.push_back("opening"); }, [this] { events.push_back("failed"); },
                            [this] { events.push_back("closed"); }};
  }
};

// Steps the advert service `seconds` of real time at 60 frames a second.
void RunAd(AdService& ads, float seconds) {
  // Adding a half rounds to the nearest frame, so 0.2 seconds gives 12 polls even if the float
  // product falls just short.
  for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f); ++i) ads.Poll(1.0f / 60.0f);
}

TEST(HouseAdvert, ScriptedAnswersDeliverTheirNotifications) {
  struct Case {
    const char* answers;
    bool loads;
    std::vector<std::string> events;
    float closedAfter;  // seconds on screen before "closed", when it closes
  };
  const Case cases[] = {
      {"", true, {"opening", "closed"}, 5.5f},
      {"ad-closed-early", true, {"opening", "closed"}, 1.0f},
      {"ad-fails-to-show", true, {"failed"}, 0},
      {"ad-not-loaded", false, {"failed"}, 0},
  };
  for (const Case& c : cases) {
    ServiceAnswers answers;
    std::string err;
    ASSERT_TRUE(ParseServiceAnswers(c.answers, answers, &err)) << err;
    auto ads = MakeTestAdService(answers);
    FakeAdScreen screen;
    ads->SetPresenter(&screen);
    AdLog log;
    auto ad = ads->CreateRewardedAd("unit", log.Events());
    EXPECT_FALSE(ad->IsLoaded());
    ads->Load(*ad);
    ads->Poll(1.0f / 60.0f);
    EXPECT_EQ(ad->IsLoaded(), c.loads) << c.answers;
    // Show is called even when the load failed, because that is what has to produce "failed" in
    // the last case.
    ad->Show();
    ads->Poll(1.0f / 60.0f);
    if (c.closedAfter > 0) {
      EXPECT_TRUE(screen.shown) << c.answers;
      // Brackets the closing time: still up 0.1 s before it, gone 0.1 s after. For 5.5 that is 324
      // polls, then 12 more.
      RunAd(*ads, c.closedAfter - 0.1f);
      EXPECT_TRUE(screen.shown) << c.answers << ": closed too early";
      RunAd(*ads, 0.2f);
    }
    EXPECT_FALSE(screen.shown) << c.answers;
    EXPECT_EQ(log.events, c.events) << c.answers;
    // The screen is destroyed before the service, which was declared first, so the service must
    // let go of it here.
    ads->SetPresenter(nullptr);
  }
}

TEST(HouseAdvert, OnTheDesktopThePlayerClosesItAndItShowsOnlyOnce) {
  auto ads = MakeDesktopAdService();
  FakeAdScreen screen;
  ads->SetPresenter(&screen);
  AdLog log;
  auto ad = ads->CreateRewardedAd("unit", log.Events());
  ads->Load(*ad);
  ads->Poll(0.016f);
  ASSERT_TRUE(ad->IsLoaded());
  ad->Show();
  RunAd(*ads, 60);  // it waits for the player however long the countdown is
  EXPECT_TRUE(screen.shown);
  // Stands in for the player closing the advert, which gives "closed"; the Show after it must add
  // "failed" and no second "opening".
  screen.Dismiss();
  ad->Show();  // the same advert again: it was used up
  ads->Poll(0.016f);
  EXPECT_EQ(log.events, (std::vector<std::string>{"opening", "closed", "failed"}));
  ads->SetPresenter(nullptr);
}

TEST(HouseAdvert, AnAdvertDroppedWhileLoadingIsForgotten) {
  auto ads = MakeTestAdService(ServiceAnswers{});
  AdLog log;
  {
    // The advert dies at the end of this scope while its load is still pending in the service,
    // which lives on and is polled afterwards.
    auto ad = ads->CreateRewardedAd("unit", log.Events());
    ads->Load(*ad);
  }  // replaced by a new request before it loaded
  ads->Poll(0.016f);  // must not touch the dropped advert (ASan watches)
  EXPECT_TRUE(log.events.empty());
}

}  // namespace
}  // namespace gb
