// The rewarded advert through the real scene: the offer on the shuffle button, the advert that
// freezes the game, the ten chances 0.2 s apart, the cooldown label and its restore, and the
// scripted failures that change nothing but the log.
#include <mutex>

#include "support/game_fixture.h"
#include "platform/log.h"
#include "platform/services.h"
#include "services/admob_manager.h"

namespace gb::testing {
namespace {

class Adverts : public GameFixture {
 protected:
  void SetUp() override {
    services = MakeTestServices(answers);
    scene.SetServices(services.get());
    GameFixture::SetUp();
  }
  // Spends every chance but the given number with shuffles, one per frame.
  void SpendTo(int left) {
    while (gm->shuffleChance > left) {
      gm->TapShuffleButton();
      Step();
    }
  }
  SceneObject* AdScreen() const { return scene.FindByName("HouseAdUI"); }
  bool Shown(SceneObject* o) const { return o && o->activeInHierarchy(); }
  std::string Cooldown() const { return gm->cooldownText->text()->text; }

  ServiceAnswers answers;
  std::unique_ptr<Services> services;
};

TEST_F(Adverts, TheLastChanceStartsTheOfferAndTheFirstThreeSecondsIgnoreTaps) {
  StartGame();
  SpendTo(0);
  EXPECT_TRUE(gm->adBlock);
  EXPECT_FALSE(Shown(gm->shuffleChanceText));
  EXPECT_TRUE(Shown(gm->adForShuffle[0]));
  EXPECT_FALSE(Shown(gm->cooldownText));
  SceneObject* loaded = gm->nowBubble;
  for (int i = 0; i < 5; ++i) {
    Press("TapShuffleButton");
    Step(20);
  }
  EXPECT_FALSE(Shown(AdScreen()));
  EXPECT_EQ(gm->nowBubble, loaded);
  EXPECT_EQ(gm->shuffleChance, 0);
  StepSeconds(1.5f);
  EXPECT_FALSE(gm->adBlock);
  // The pictures take turns: the second shows once the first has turned away (3.5 s).
  EXPECT_FALSE(Shown(gm->adForShuffle[0]));
  EXPECT_TRUE(Shown(gm->adForShuffle[1]));
}

TEST_F(Adverts, WatchingPaysTenChancesAPartAndStartsTheCooldown) {
  StartGame();
  SpendTo(0);
  StepSeconds(3.1f);
  const DateTime before = services->clock->Now();
  Press("TapShuffleButton");
  ASSERT_TRUE(Shown(AdScreen()));
  Step();
  EXPECT_EQ(scene.timeScale(), 0.0f);
  // The game stands still while the advert is on screen.
  const float angle = gm->arrow->LocalAngleZ();
  const double t = scene.time();
  StepSeconds(3.0f);
  EXPECT_EQ(gm->arrow->LocalAngleZ(), angle);
  EXPECT_EQ(scene.time(), t);
  EXPECT_EQ(gm->shuffleChance, 0);
  // The scripted player watches to the end (6 s) and closes it half a second later.
  ASSERT_TRUE(StepUntil([&] { return !Shown(AdScreen()); }, 600));
  EXPECT_EQ(scene.timeScale(), 1.0f);
  ASSERT_TRUE(StepUntil([&] { return gm->shuffleChance > 0; }, 30));
  EXPECT_FALSE(gm->inputAllowed);
  EXPECT_TRUE(gm->isAdCooldown);
  EXPECT_EQ(store->GetBool("isAdCooldown"), true);
  ASSERT_TRUE(store->GetDateTime("adStartTime"));
  EXPECT_EQ(*store->GetDateTime("adStartTime"), gm->adStartTime);
  EXPECT_GE(SecondsBetween(before, gm->adStartTime), 6);
  EXPECT_FALSE(Shown(gm->adForShuffle[0]));
  EXPECT_TRUE(Shown(gm->shuffleChanceText));
  // One more every 0.2 s (12 frames); input is back 2 s after the first.
  for (int n = 2; n <= 10; ++n) {
    Step(12);
    EXPECT_EQ(gm->shuffleChance, n);
  }
  EXPECT_FALSE(gm->inputAllowed);
  Step(12);
  EXPECT_TRUE(gm->inputAllowed);
  EXPECT_EQ(gm->shuffleChance, 10);
}

// The payout belongs to the game it was watched for: a game that ends while the chances are
// still coming (at each frame offset around a chance and the input's return) gets no more of
// them, and its game-over screen keeps the input closed until it has come in; a payout that
// would start after the game pays nothing.
class PayoutAtGameOver : public Adverts, public ::testing::WithParamInterface<int> {};

TEST_P(PayoutAtGameOver, EndsWithTheGame) {
  StartGame();
  SpendTo(0);
  const int offset = GetParam();
  if (offset >= 0) {
    gm->admobManager->GoReward();
    Step(offset);
  }
  gm->GameOver();
  if (offset < 0) gm->admobManager->GoReward();  // an advert closed just after the end
  const int chances = gm->shuffleChance;
  while (gm->holds.Holds(Hold::GAME_OVER)) {
    EXPECT_FALSE(gm->inputAllowed) << "the input opened in the game-over animation";
    Step();
  }
  EXPECT_TRUE(gm->inputAllowed);
  Step(150);
  EXPECT_EQ(gm->shuffleChance, chances);
  EXPECT_EQ(gm->nowGameStatus, gameStatus::GAME_OVER);
  EXPECT_TRUE(gm->inputAllowed);
}
INSTANTIATE_TEST_SUITE_P(FramesIntoThePayout, PayoutAtGameOver, ::testing::Values(-1, 0, 1, 11, 12, 13, 60, 108, 119, 120));

// The advert has the screen: a back press in any frame while it shows (before its opening
// arrives, as it freezes the game, later) opens no dialog under it, and closing it gives back
// a running game.
class AdvertBack : public Adverts, public ::testing::WithParamInterface<int> {};

TEST_P(AdvertBack, OpensNothingUnderTheAdvert) {
  {
    const int offset = GetParam();
    StartGame();
    SpendTo(0);
    StepSeconds(3.1f);
    Press("TapShuffleButton");
    ASSERT_TRUE(Shown(AdScreen()));
    Step(offset);
    Back();
    Step();
    EXPECT_EQ(gm->nowGameStatus, gameStatus::PLAY);
    EXPECT_FALSE(Shown(gm->settingsUI));
    Press("CloseAdvert");
    ASSERT_TRUE(StepUntil([&] { return !Shown(AdScreen()); }, 10));
    Step(2);
    EXPECT_EQ(scene.timeScale(), 1.0f);
    EXPECT_EQ(gm->nowGameStatus, gameStatus::PLAY);
    // Once it is gone the back key is the game's again.
    ASSERT_TRUE(StepUntil([&] { return gm->inputAllowed; }, 300));
    Back();
    Step();
    EXPECT_EQ(gm->nowGameStatus, gameStatus::SETTINGS);
  }
}
INSTANTIATE_TEST_SUITE_P(FramesAfterTheTap, AdvertBack, ::testing::Values(0, 1, 2, 30));

TEST_F(Adverts, DuringTheCooldownTheButtonCountsDownAndATapDoesNothing) {
  StartGame();
  gm->isAdCooldown = true;
  gm->adStartTime = AddSeconds(services->clock->Now(), -10);  // 290 s left
  SpendTo(0);
  EXPECT_TRUE(Shown(gm->cooldownText));
  EXPECT_FALSE(Shown(gm->adForShuffle[0]));
  EXPECT_FALSE(Shown(gm->shuffleChanceText));
  EXPECT_EQ(Cooldown(), "04:50");
  StepSeconds(1.0f);
  EXPECT_EQ(Cooldown(), "04:49");
  Press("TapShuffleButton");
  Step(5);
  EXPECT_FALSE(Shown(AdScreen()));
  EXPECT_EQ(gm->shuffleChance, 0);
  // A chance gained hides the label and stops its ticking.
  gm->shuffleChance = 1;
  gm->UpdateShuffleChance();
  EXPECT_FALSE(Shown(gm->cooldownText));
  EXPECT_TRUE(Shown(gm->shuffleChanceText));
}

TEST_F(Adverts, WhenTheCooldownEndsTheOfferComesBackAtOnce) {
  StartGame();
  gm->isAdCooldown = true;
  gm->adStartTime = AddSeconds(services->clock->Now(), -(gm->cooldownTime - 2));
  SpendTo(0);
  EXPECT_EQ(Cooldown(), "00:02");
  ASSERT_TRUE(StepUntil([&] { return !gm->isAdCooldown; }, 240));
  EXPECT_TRUE(Shown(gm->adForShuffle[0]));
  EXPECT_FALSE(Shown(gm->cooldownText));
  EXPECT_TRUE(gm->adBlock);
}

TEST_F(Adverts, TheRemainingTimeReadsInMinutesAndSeconds) {
  struct Case {
    int elapsed;
    const char* shows;
  };
  const Case cases[] = {{0, "05:00"}, {239, "01:01"}, {241, "00:59"}, {299, "00:01"}, {-3600, "05:00"}};
  StartGame();
  for (const Case& c : cases) {
    gm->isAdCooldown = true;
    gm->adStartTime = AddSeconds(services->clock->Now(), -c.elapsed);
    gm->shuffleChance = 0;
    gm->UpdateShuffleChance();
    EXPECT_EQ(Cooldown(), c.shows) << c.elapsed << " s after the reward";
  }
}

TEST_F(Adverts, TheCooldownIsRecomputedFromTheSavedStartTime) {
  struct Case {
    int savedAgo;
    bool cooling;
  };
  const Case cases[] = {{100, true}, {299, true}, {300, false}, {5000, false}};
  for (const Case& c : cases) {
    store->SetBool("isAdCooldown", !c.cooling);  // the saved flag itself is never read back
    store->SetDateTime("adStartTime", AddSeconds(services->clock->Now(), -c.savedAgo));
    gm->RestoreAdCooldown();
    EXPECT_EQ(gm->isAdCooldown, c.cooling) << c.savedAgo;
  }
  store->Remove("isAdCooldown");
  store->Remove("adStartTime");
  gm->isAdCooldown = true;
  gm->RestoreAdCooldown();
  EXPECT_FALSE(gm->isAdCooldown);
  EXPECT_EQ(store->GetBool("isAdCooldown"), false);
}

// Captures the log lines of one test.
struct LogLines {
  std::mutex m;
  std::vector<std::string> lines;
  LogSink previous;
  LogLines() {
    previous = SetLogSink([this](const std::string& l) {
      std::lock_guard<std::mutex> lock(m);
      lines.push_back(l);
    });
  }
  ~LogLines() { SetLogSink(previous); }
  bool Has(const std::string& part) {
    std::lock_guard<std::mutex> lock(m);
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

class AdvertNotLoaded : public Adverts {
 protected:
  void SetUp() override {
    answers.adNotLoaded = true;
    Adverts::SetUp();
  }
};

TEST_F(AdvertNotLoaded, ATapChangesNothingButTheLog) {
  StartGame();
  SpendTo(0);
  StepSeconds(3.1f);
  LogLines log;
  Press("TapShuffleButton");
  Step(60);
  EXPECT_TRUE(log.Has("advert: not loaded yet"));
  EXPECT_FALSE(Shown(AdScreen()));
  EXPECT_EQ(scene.timeScale(), 1.0f);
  EXPECT_EQ(gm->shuffleChance, 0);
  EXPECT_FALSE(gm->isAdCooldown);
  EXPECT_FALSE(store->Has("adStartTime"));
}

class AdvertFailsToShow : public Adverts {
 protected:
  void SetUp() override {
    answers.adFailsToShow = true;
    Adverts::SetUp();
  }
};

TEST_F(AdvertFailsToShow, ATapChangesNothingButTheLog) {
  StartGame();
  SpendTo(0);
  StepSeconds(3.1f);
  LogLines log;
  Press("TapShuffleButton");
  Step(60);
  EXPECT_TRUE(log.Has("advert: could not show"));
  EXPECT_EQ(scene.timeScale(), 1.0f);
  EXPECT_EQ(gm->shuffleChance, 0);
  EXPECT_FALSE(gm->isAdCooldown);
  EXPECT_TRUE(gm->inputAllowed);
  // A new advert was requested; tapping again tries again.
  ASSERT_TRUE(gm->admobManager->rewardedAd);
  EXPECT_TRUE(gm->admobManager->rewardedAd->IsLoaded());
}

class AdvertClosedEarly : public Adverts {
 protected:
  void SetUp() override {
    answers.adClosedEarly = true;
    Adverts::SetUp();
  }
};

TEST_F(AdvertClosedEarly, StillPaysAllTenChances) {
  StartGame();
  SpendTo(0);
  StepSeconds(3.1f);
  Press("TapShuffleButton");
  ASSERT_TRUE(StepUntil([&] { return !Shown(AdScreen()); }, 600));
  EXPECT_TRUE(StepUntil([&] { return gm->shuffleChance == 10 && gm->inputAllowed; }, 300));
  EXPECT_TRUE(gm->isAdCooldown);
}

}  // namespace
}  // namespace gb::testing
