// Missions and badges through the real scene: which steps count, the award sequence and its
// timing, the badge screen in its states, choosing a badge, the in-game badge and ranking
// buttons, the score missions at game over, and the game services' buttons.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "support/game_fixture.h"
#include "platform/services.h"
#include "platform/log.h"
#include "services/google_play_manager.h"
#include "services/share.h"
#include "services/gpgs_ids.h"

namespace gb::testing {
namespace {

class Missions : public GameFixture {
 protected:
  // Wins badges 0..n-1 as if they had been won before.
  void WinFirst(int n) {
    for (int i = 0; i < 16; ++i) gm->badgeProgress[static_cast<size_t>(i)] = i < n;
    gm->missionProgress = 0;
    gm->chosenBadge = n > 0 ? n - 1 : 0;
  }
  // Runs the award through to the open gate.
  void FinishAward() {
    ASSERT_TRUE(StepUntil([&] { return gm->nowGetBadge && gm->inputAllowed; }, 600));
  }
  int Sounds(const SoundClip* clip) const {
    return static_cast<int>(std::count_if(audio.played().begin(), audio.played().end(),
                                          [clip](const auto& p) { return clip && p.clip == clip->name; }));
  }
  bool Shown(SceneObject* o) const { return o && o->activeInHierarchy(); }
  Color ColorOf(SceneObject* o) const { return o->image()->color; }
  // Back on the game-over screen a tap on the open board (clear of its buttons) starts
  // nothing: only its buttons act.
  void ExpectTapsOnTheBoardStartNothing() {
    for (const auto& [x, y] : {std::pair{401, 13}, {40, 640}, {680, 1240}, {360, 300}}) {
      ASSERT_TRUE(gm->inputAllowed);
      Tap(static_cast<float>(x), static_cast<float>(y));
      Step(2);
      EXPECT_FALSE(gm->playStatus) << "a tap at " << x << ", " << y;
      EXPECT_EQ(gm->nowGameStatus, gameStatus::GAME_OVER);
    }
  }
};

TEST_F(Missions, AStepCountsOnlyWhenItIsTheCurrentMissionsKind) {
  using K = kindOfMission;
  struct Case {
    int won;  // badges already won; the current one is this number
    K kind;
    int counted;
  };
  const Case cases[] = {
      {0, K::BUBBLE_POP, 1}, {0, K::IN_THE_AIR, 0}, {2, K::IN_THE_AIR, 1}, {2, K::BUBBLE_POP, 0},
      {3, K::USE_CHANGE, 1}, {4, K::SHOOT_1, 1},    {4, K::BUBBLE_POP, 0}, {5, K::SHOOT_2, 1},
      {6, K::SHOOT_3, 1},    {7, K::SHOOT_4, 1},    {8, K::OVER_1000, 1},  {8, K::OVER_5000, 0},
      {11, K::OVER_5000, 1}, {14, K::OVER_10000, 1}, {15, K::BUBBLE_POP, 1}, {15, K::OVER_10000, 0},
  };
  for (const Case& c : cases) {
    WinFirst(c.won);
    gm->UpdateMissionProgress(c.kind);
    // Targets of one step start their award at once; the rest only count.
    const bool reached = c.counted > 0 && gm->missionMaxValue[static_cast<size_t>(c.won)] == 1;
    EXPECT_EQ(gm->missionProgress, c.counted) << "won " << c.won << ", kind " << static_cast<int>(c.kind);
    EXPECT_EQ(gm->nowGetBadge, reached) << "won " << c.won;
    gm->nowGetBadge = false;  // the award is not stepped here
  }
}

TEST_F(Missions, TheStepThatReachesTheTargetStartsOneAwardAndStepsDuringItAreDropped) {
  StartGame();
  WinFirst(1);  // badge 1: pop bubbles
  const int target = gm->missionMaxValue[1];
  gm->missionProgress = target - 1;
  gm->UpdateMissionProgress(kindOfMission::BUBBLE_POP);
  EXPECT_TRUE(gm->nowGetBadge);
  EXPECT_FALSE(gm->inputAllowed);
  EXPECT_EQ(gm->nowGameStatus, gameStatus::GET_BADGE);
  EXPECT_EQ(Sounds(gm->missionCompleteSound), 1);
  // More pops in the first 1.39 s: counted, but dropped when the badge is won.
  StepSeconds(0.5f);
  for (int i = 0; i < 5; ++i) gm->UpdateMissionProgress(kindOfMission::BUBBLE_POP);
  EXPECT_EQ(gm->missionProgress, target + 5);
  EXPECT_EQ(Sounds(gm->missionCompleteSound), 1);  // no second award
  StepSeconds(0.95f);
  EXPECT_TRUE(gm->badgeProgress[1]);
  EXPECT_EQ(gm->missionProgress, 0);
  EXPECT_EQ(gm->chosenBadge, 1);
  EXPECT_TRUE(Shown(gm->getBadgeUI));
  EXPECT_FALSE(Shown(gm->gameUI));
  EXPECT_FLOAT_EQ(scene.grayscale(), 0.8f);
  EXPECT_EQ(gm->getBadgeMissionText->text()->text, gm->missionString[1]);
  EXPECT_EQ(store->GetBoolList("badgeProgress")->at(1), true);
  EXPECT_EQ(store->GetInt("chosenBadge"), 1);
  EXPECT_FALSE(gm->inputAllowed);
  // Input comes back 3.4 s after the step; the screen stays until it is closed.
  FinishAward();
  Press("CloseGetBadge");
  EXPECT_FALSE(gm->nowGetBadge);
  EXPECT_EQ(gm->nowGameStatus, gameStatus::PLAY);
  EXPECT_TRUE(Shown(gm->gameUI));
  EXPECT_FLOAT_EQ(scene.grayscale(), 0.0f);
  EXPECT_TRUE(Shown(gm->badgeButtonInGame));
  EXPECT_FALSE(Shown(gm->rankingButtonInGame));
  EXPECT_EQ(gm->badgeButtonImage->image()->sprite, gm->badgeSprite[1]);
  // Signed in on the first frame, the achievement went out complete.
  const auto ach = scene.services()->games->Achievements();
  ASSERT_EQ(ach.size(), 1u);
  EXPECT_EQ(ach[0].id, GPGSIds::achievement_badge2);
}

// Input reopens in the routine step of the award's last frame; the back key of that frame is
// read before it, so it does nothing, and the back key of any later frame closes the screen.
TEST_F(Missions, BackAroundTheFrameInputReopens) {
  auto award = [&] {
    WinFirst(0);
    gm->missionProgress = gm->missionMaxValue[0] - 1;
    gm->UpdateMissionProgress(kindOfMission::BUBBLE_POP);
  };
  award();
  int opens = 0;
  while (!gm->inputAllowed && opens < 600) {
    Step();
    ++opens;
  }
  ASSERT_TRUE(gm->inputAllowed);
  gm->CloseGetBadge();
  for (int offset : {-2, -1, 0, 1, 2}) {
    SCOPED_TRACE(offset);
    award();
    Step(opens + offset - 1);
    Back();
    Step();
    EXPECT_EQ(gm->nowGetBadge, offset <= 0);
    if (gm->nowGetBadge) {
      ASSERT_TRUE(StepUntil([&] { return gm->inputAllowed; }, 600));
      gm->CloseGetBadge();
    }
    EXPECT_EQ(gm->nowGameStatus, gameStatus::MAIN);
  }
}

TEST_F(Missions, WithEveryBadgeWonNothingCountsAndTheScreenSaysCompleted) {
  StartGame();
  WinFirst(16);
  gm->chosenBadge = 3;
  for (int k = 0; k < 10; ++k) gm->UpdateMissionProgress(static_cast<kindOfMission>(k));
  EXPECT_EQ(gm->missionProgress, 0);
  EXPECT_FALSE(gm->nowGetBadge);
  gm->SetBadge();
  Press("TapBadgeButton");
  EXPECT_EQ(gm->nowGameStatus, gameStatus::BADGES);
  EXPECT_EQ(gm->missionText->text()->text, gm->missionString[16]);
  EXPECT_EQ(gm->progressText->text()->text, "COMPLETED");
  EXPECT_FLOAT_EQ(gm->missionProgressImage->image()->fillAmount, 1.0f);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(gm->badgeImageUI[static_cast<size_t>(i)]->image()->sprite, gm->badgeSprite[static_cast<size_t>(i)]);
    EXPECT_EQ(ColorOf(gm->badgeImageUI[static_cast<size_t>(i)]), kWhite);  // no silhouette
  }
  EXPECT_TRUE(Shown(gm->nowBadgeImage));
  EXPECT_EQ(gm->nowBadgeImage->image()->sprite, gm->badgeSprite[3]);
}

TEST_F(Missions, WithNoBadgeTheRankingButtonShowsAndTheScreenShowsTheFirstSilhouette) {
  StartGame();
  EXPECT_TRUE(Shown(gm->rankingButtonInGame));
  EXPECT_FALSE(Shown(gm->badgeButtonInGame));
  gm->totalPoppedBubbles = 1234567;
  Press("TapRankingButton");
  EXPECT_EQ(gm->nowGameStatus, gameStatus::BADGES);
  EXPECT_TRUE(gm->gameOverStatus);
  EXPECT_EQ(gm->missionText->text()->text, gm->missionString[0]);
  EXPECT_EQ(gm->progressText->text()->text, "0 / " + std::to_string(gm->missionMaxValue[0]));
  EXPECT_EQ(gm->totalPoppedBubblesText->text()->text, "1,234,567");
  EXPECT_EQ(gm->badgeImageUI[0]->image()->sprite, gm->badgeSprite[0]);
  EXPECT_EQ(ColorOf(gm->badgeImageUI[0]), (Color{0, 0, 0, 0.2f}));
  for (int i = 1; i < 16; ++i) {
    EXPECT_EQ(gm->badgeImageUI[static_cast<size_t>(i)]->image()->sprite, gm->questionIcon);
    EXPECT_EQ(ColorOf(gm->badgeImageUI[static_cast<size_t>(i)]), (Color{1, 1, 1, 0.2f}));
  }
  EXPECT_FALSE(Shown(gm->nowBadgeImage));
  EXPECT_EQ(gm->badgeButtonFrameEffect[16]->image()->color.a, 0.30980393f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(gm->badgeButtonFrameEffect[static_cast<size_t>(i)]->image()->color.a, 0.0f);
  // The halos turn while it is open, in a step every few frames that makes up the frames
  // between (so that they turn as fast as ever), the two the opposite ways, and stop when it
  // closes.
  const float a1 = gm->halo1->LocalAngleZ(), a2 = gm->halo2->LocalAngleZ();
  const int frames = 10 * GameManager::kHaloStepFrames;
  int steps = 0;
  for (int i = 0; i < frames; ++i) {
    const float before = gm->halo1->LocalAngleZ();
    Step();
    steps += gm->halo1->LocalAngleZ() != before;
  }
  EXPECT_EQ(steps, 10);
  const float frameTurn = gm->spinningSpeed / 60.0f;
  auto turned = [](float from, float to) { return std::fmod(to - from + 540.0f, 360.0f) - 180.0f; };  // angles kept in 0..360
  EXPECT_NEAR(turned(a1, gm->halo1->LocalAngleZ()), -0.08f * frameTurn * frames, 0.08f * frameTurn * GameManager::kHaloStepFrames);
  EXPECT_NEAR(turned(a2, gm->halo2->LocalAngleZ()), 0.13f * frameTurn * frames, 0.13f * frameTurn * GameManager::kHaloStepFrames);
  Back();
  Step();
  EXPECT_EQ(gm->nowGameStatus, gameStatus::PLAY);
  EXPECT_FALSE(Shown(gm->badgesUI));
  EXPECT_FALSE(gm->gameOverStatus);
  const float stopped = gm->halo1->LocalAngleZ();
  Step(30);
  EXPECT_EQ(gm->halo1->LocalAngleZ(), stopped);
}

TEST_F(Missions, ProgressFiguresAreGroupedByThousands) {
  StartGame();
  WinFirst(13);  // pop 20,000
  gm->missionProgress = 1234;
  gm->SetBadge();
  Press("TapBadgeButton");
  EXPECT_EQ(gm->progressText->text()->text, "1,234 / " + std::string(gm->missionMaxValue[13] == 20000 ? "20,000" : "?"));
  EXPECT_NEAR(gm->missionProgressImage->image()->fillAmount, 1234.0f / static_cast<float>(gm->missionMaxValue[13]), 1e-6);
}

TEST_F(Missions, ChoosingBadgesAndTheNoBadgeSlot) {
  StartGame();
  WinFirst(3);
  gm->SetBadge();
  Press("TapBadgeButton");
  audio.Clear();
  // A slot not won: nothing, not even a sound.
  Press("TapBadgeButtonInBadgeUI 5");
  EXPECT_EQ(gm->chosenBadge, 2);
  EXPECT_TRUE(audio.played().empty());
  // A won badge: chosen, saved at once, on the in-game button.
  Press("TapBadgeButtonInBadgeUI 1");
  EXPECT_EQ(gm->chosenBadge, 1);
  EXPECT_EQ(store->GetInt("chosenBadge"), 1);
  EXPECT_EQ(gm->nowBadgeImage->image()->sprite, gm->badgeSprite[1]);
  EXPECT_EQ(gm->badgeButtonFrameEffect[1]->image()->color.a, 0.30980393f);
  EXPECT_EQ(gm->badgeButtonImage->image()->sprite, gm->badgeSprite[1]);
  EXPECT_EQ(Sounds(gm->buttonSound), 1);
  // No badge: the ranking button is back; the choice waits for the next save.
  Press("TapBadgeButtonInBadgeUI 16");
  EXPECT_EQ(gm->chosenBadge, 16);
  EXPECT_FALSE(Shown(gm->nowBadgeImage));
  EXPECT_EQ(gm->badgeButtonFrameEffect[16]->image()->color.a, 0.30980393f);
  EXPECT_EQ(gm->badgeButtonFrameEffect[1]->image()->color.a, 0.0f);
  EXPECT_EQ(store->GetInt("chosenBadge"), 1);
  Press("TapCloseBadgesButton");
  EXPECT_TRUE(Shown(gm->rankingButtonInGame));
  EXPECT_FALSE(Shown(gm->badgeButtonInGame));
}

TEST_F(Missions, ABadgeWonWhileTheBadgeScreenIsOpenClosesItFirst) {
  StartGame();
  WinFirst(0);
  Press("TapRankingButton");
  ASSERT_TRUE(Shown(gm->badgesUI));
  gm->missionProgress = gm->missionMaxValue[0] - 1;
  gm->UpdateMissionProgress(kindOfMission::BUBBLE_POP);
  EXPECT_FALSE(Shown(gm->badgesUI));
  EXPECT_EQ(gm->nowGameStatus, gameStatus::GET_BADGE);
  FinishAward();
  gm->CloseGetBadge();
  EXPECT_EQ(gm->nowGameStatus, gameStatus::PLAY);
}

TEST_F(Missions, AStepRedrawsAnOpenBadgeScreen) {
  StartGame();
  Press("TapRankingButton");
  gm->UpdateMissionProgress(kindOfMission::BUBBLE_POP);
  EXPECT_EQ(gm->progressText->text()->text, "1 / " + std::to_string(gm->missionMaxValue[0]));
  EXPECT_TRUE(Shown(gm->badgesUI));
}

// The final score counts once per game, nested: 1000 or more, then 5000, then 10000.
TEST_F(Missions, ScoreMissionsAtGameOver) {
  struct Case {
    int score;
    int won;  // the current badge's kind is the one tested
    bool counts;
  };
  const Case cases[] = {
      {999, 8, false},   {1000, 8, true},    {4999, 11, false}, {5000, 11, true},
      {9999, 14, false}, {10000, 14, true},  {10000, 8, true},  {10000, 11, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    if (!gm->playStatus) StartGame();
    WinFirst(c.won);
    gm->nowScore = c.score;
    gm->GameOver();
    ASSERT_TRUE(StepUntil([&] { return gm->inputAllowed; }, 1200));
    EXPECT_EQ(gm->nowGetBadge, c.counts);  // each of these targets is one game
    if (c.counts) {
      FinishAward();
      EXPECT_TRUE(gm->badgeProgress[static_cast<size_t>(c.won)]);
      EXPECT_FALSE(Shown(gm->gameOverUI));
      Press("CloseGetBadge");
      EXPECT_EQ(gm->nowGameStatus, gameStatus::GAME_OVER);
      EXPECT_TRUE(Shown(gm->gameOverUI));
      EXPECT_FLOAT_EQ(scene.grayscale(), 0.8f);
      ExpectTapsOnTheBoardStartNothing();
    }
    Press("ReplayButton");
    ASSERT_TRUE(StepUntil([&] {
      return gm->playStatus && !gm->gameOverStatus && !gm->startingAddBubble && !gm->isAddBubbles && gm->inputAllowed;
    }, 1200));
  }
  // Every finished game went to the leaderboard, low scores too.
  const auto scores = scene.services()->games->Scores(GPGSIds::leaderboard_top_score);
  ASSERT_EQ(scores.size(), 8u);
  EXPECT_EQ(scores.back().score, 999);
}

// A badge won in play leaves the game running under its screen, so the game can end while the
// award plays (a growth reaching the centre): closing it then shows the game-over screen, which
// still ignores taps on the board, and the replay starts a game with a bubble loaded.
TEST_F(Missions, ABadgeClosedOverAGameThatEndedUnderItLeavesTheGameOverScreenAsItWas) {
  for (int offset : {0, 1, 30, 70, 83, 84, 150, 203, 204, 260}) {
    SCOPED_TRACE(offset);
    StartGame();
    WinFirst(0);
    gm->missionProgress = gm->missionMaxValue[0] - 1;
    gm->UpdateMissionProgress(kindOfMission::BUBBLE_POP);
    ASSERT_TRUE(gm->nowGetBadge);
    Step(offset);
    gm->GameOver();
    // The award stays the screen that is up, alone, until it is closed.
    EXPECT_EQ(gm->nowGameStatus, gameStatus::GET_BADGE);
    ASSERT_TRUE(StepUntil([&] { return gm->nowGetBadge && gm->inputAllowed && !gm->playStatus; }, 1200));
    EXPECT_EQ(gm->nowGameStatus, gameStatus::GET_BADGE);
    EXPECT_TRUE(Shown(gm->getBadgeUI));
    EXPECT_FALSE(Shown(gm->gameOverUI));
    if (offset % 2) {
      Back();
      Step();
    } else {
      Press("CloseGetBadge");
    }
    EXPECT_FALSE(gm->nowGetBadge);
    EXPECT_EQ(gm->nowGameStatus, gameStatus::GAME_OVER);
    EXPECT_TRUE(Shown(gm->gameOverUI));
    ExpectTapsOnTheBoardStartNothing();
    Press("ReplayButton");
    ASSERT_TRUE(StepUntil([&] { return gm->playStatus && !gm->isAddBubbles && gm->inputAllowed; }, 1200));
    ASSERT_NE(gm->nowBubble, nullptr);
    EXPECT_TRUE(gm->nowBubble->activeInHierarchy());
  }
}

// A pop that ends under the way home's black screen (a pop frozen by the quit dialog finishes
// there) still counts, but no award starts there: the main screen comes up clear, and the next
// step of the mission awards the badge.
TEST_F(Missions, NoAwardStartsOnTheWayHome) {
  for (int offset : {0, 1, 5, 6, 7, 20, 35}) {
    SCOPED_TRACE(offset);
    StartGame();
    WinFirst(0);
    gm->missionProgress = gm->missionMaxValue[0] - 1;
    gm->QuitGame();
    Step(offset);
    ASSERT_TRUE(gm->goingHome);
    gm->UpdateMissionProgress(kindOfMission::BUBBLE_POP);
    EXPECT_FALSE(gm->nowGetBadge);
    ASSERT_TRUE(StepUntil([&] { return !gm->goingHome && gm->inputAllowed; }, 600));
    EXPECT_EQ(gm->nowGameStatus, gameStatus::MAIN);
    EXPECT_FALSE(Shown(gm->getBadgeUI));
    StartGame();
    gm->UpdateMissionProgress(kindOfMission::BUBBLE_POP);
    EXPECT_TRUE(gm->nowGetBadge);
    FinishAward();
    gm->CloseGetBadge();
    EXPECT_EQ(gm->nowGameStatus, gameStatus::PLAY);
    gm->QuitGame();
    ASSERT_TRUE(StepUntil([&] { return !gm->goingHome && gm->inputAllowed; }, 600));
  }
}

// A growth started with the award (the miss that lost the last life won the badge) ends while
// the award still plays: the award keeps the input until its own end, so its screen can be
// closed only once it has fully come in, and never comes back after the close.
TEST_F(Missions, AGrowthEndingUnderTheAwardDoesNotOpenTheWayOutEarly) {
  StartGame();
  ClearBoard();
  WinFirst(0);
  gm->missionProgress = gm->missionMaxValue[0] - 1;
  gm->UpdateMissionProgress(kindOfMission::BUBBLE_POP);
  gm->AddBubbles();
  int frame = 0;
  for (; frame < 600 && !(gm->inputAllowed && Shown(gm->getBadgeUI)); ++frame) {
    Back();  // the back key of every frame: nothing may close the award before it is done
    Step();
    ASSERT_TRUE(gm->nowGetBadge) << "closed at frame " << frame;
  }
  EXPECT_FALSE(gm->isAddBubbles);
  EXPECT_GE(frame, 203);  // 3.4 s
  Back();
  Step();
  EXPECT_FALSE(gm->nowGetBadge);
  Step(120);
  EXPECT_FALSE(Shown(gm->getBadgeUI));
  EXPECT_EQ(gm->nowGameStatus, gameStatus::PLAY);
}

TEST_F(Missions, TheTopScoreDisplayOnlyClicks) {
  audio.Clear();
  Press("TapTopScore");
  EXPECT_EQ(Sounds(gm->buttonSound), 1);
  EXPECT_EQ(gm->nowGameStatus, gameStatus::MAIN);
  EXPECT_FALSE(gm->playStatus);
  gm->inputAllowed = false;
  gm->TapTopScore();
  EXPECT_EQ(Sounds(gm->buttonSound), 1);
}

// The shipped settings name no page to rate on: no rating button is built.
TEST_F(Missions, NoRatingButtonWithoutAStorePage) {
  Press("Settings");
  EXPECT_FALSE(PressIfShown("Rating"));
  EXPECT_TRUE(PressIfShown("TapShareButton"));
}

// Settings that name the page to rate on.
class MissionsWithStorePage : public Missions {
 protected:
  void SetUp() override {
    nlohmann::json settings = nlohmann::json::parse(std::ifstream(std::string(GB_ASSET_DIR) + "/settings.json"));
    settings["services"]["storePageLink"] = "https://store.test/gyrobolt";
    path = std::filesystem::temp_directory_path() / ("gyrobolt-rating-" + std::to_string(::getpid()) + ".json");
    std::ofstream(path) << settings.dump();
    std::string err;
    ASSERT_TRUE(Build(&err, path.string())) << err;
  }
  void TearDown() override {
    Missions::TearDown();
    std::filesystem::remove(path);
  }
  std::filesystem::path path;
};

TEST_F(MissionsWithStorePage, RatingOpensTheStoreLinkOfThePackageOnlyWithInputOpen) {
  auto* links = dynamic_cast<RecordingLinkOpener*>(scene.services()->links.get());
  ASSERT_NE(links, nullptr);
  Press("Settings");
  audio.Clear();
  gm->inputAllowed = false;
  gm->Rating();
  EXPECT_TRUE(links->opened.empty());
  EXPECT_TRUE(audio.played().empty());
  gm->inputAllowed = true;
  Press("Rating");
  ASSERT_EQ(links->opened.size(), 1u);
  EXPECT_EQ(links->opened[0], "market://details?id=" + gm->packageIdentifier);
  EXPECT_EQ(Sounds(gm->buttonSound), 1);
}

TEST_F(Missions, LeaderboardButtonsShowTheLocalScreensWhenSignedIn) {
  StartGame();
  gm->nowScore = 4321;
  gm->GameOver();
  ASSERT_TRUE(StepUntil([&] { return gm->inputAllowed; }, 1200));
  audio.Clear();
  Press("ShowTopScoreLeaderboardUI");
  EXPECT_EQ(Sounds(gm->buttonSound), 1);
  SceneObject* screen = scene.FindByName("ServiceScreensUI");
  ASSERT_TRUE(Shown(screen));
  EXPECT_EQ(scene.FindByName("ServiceRow0")->text()->text.rfind("1.   4,321   2026-01-01", 0), 0u);
  Press("CloseServiceScreen");
  EXPECT_FALSE(Shown(screen));
  Press("ShowAchievementUI");
  EXPECT_TRUE(Shown(screen));
  EXPECT_EQ(scene.FindByName("ServiceMedal0")->image()->sprite, gm->questionIcon);
}

// The back key closes a leaderboard or achievements screen, as its button does, on the main
// screen and on the game-over screen: no exit dialog opens behind it.
TEST_F(Missions, TheBackKeyClosesTheLeaderboardAndAchievementScreens) {
  const struct {
    bool gameOver;
    const char* button;
  } cases[] = {{false, "ShowLeaderboardUI"}, {false, "ShowAchievementUI"}, {true, "ShowTopScoreLeaderboardUI"},
               {true, "ShowAchievementUI"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    if (c.gameOver && gm->nowGameStatus != gameStatus::GAME_OVER) {
      StartGame();
      gm->GameOver();
    }
    ASSERT_TRUE(StepUntil([&] { return gm->inputAllowed; }, 1200));
    const gameStatus under = gm->nowGameStatus;
    Press(c.button);
    SceneObject* screen = scene.FindByName("ServiceScreensUI");
    ASSERT_TRUE(Shown(screen));
    Back();
    Step();
    EXPECT_FALSE(Shown(screen));
    EXPECT_EQ(gm->nowGameStatus, under);
    EXPECT_FALSE(Shown(gm->exitAppUI));
    // The next back key is the screen's own again.
    Back();
    Step();
    EXPECT_EQ(gm->nowGameStatus, gameStatus::EXIT_APP);
    gm->QuitExitApp();
  }
}

// The scripted services answer that sign-in fails.
class MissionsSignedOut : public Missions {
 protected:
  void SetUp() override {
    ServiceAnswers a;
    a.signInFails = true;
    services = MakeTestServices(a);
    scene.SetServices(services.get());
    Missions::SetUp();
  }
  std::unique_ptr<Services> services;
};

TEST_F(MissionsSignedOut, AScreenButtonWhileSignedOutClicksAndSignsInInstead) {
  Step(2);
  audio.Clear();
  Press("ShowLeaderboardUI");
  Step(2);
  EXPECT_EQ(Sounds(gm->buttonSound), 1);
  EXPECT_FALSE(Shown(scene.FindByName("ServiceScreensUI")));
  // With the gate closed: not even the sound.
  audio.Clear();
  gm->inputAllowed = false;
  gm->googlePlayManager->ShowAchievementUI();
  gm->googlePlayManager->ShowLeaderboardUI();
  gm->googlePlayManager->ShowTopScoreLeaderboardUI();
  EXPECT_TRUE(audio.played().empty());
}

TEST(MissionKinds, BadgesBeyondTheChainCountScoresOverTenThousand) {
  EXPECT_EQ(MissionKindOfBadge(0), kindOfMission::BUBBLE_POP);
  EXPECT_EQ(MissionKindOfBadge(7), kindOfMission::SHOOT_4);
  EXPECT_EQ(MissionKindOfBadge(15), kindOfMission::BUBBLE_POP);
  EXPECT_EQ(MissionKindOfBadge(16), kindOfMission::OVER_10000);
  EXPECT_EQ(MissionKindOfBadge(-1), kindOfMission::OVER_10000);
  EXPECT_EQ(GPGSIds::AchievementOfBadge(16), nullptr);
  EXPECT_EQ(GPGSIds::AchievementOfBadge(15), &GPGSIds::achievement_badge16);
}

}  // namespace
}  // namespace gb::testing

namespace gb::testing {
namespace {

struct Lines {
  std::mutex m;
  std::vector<std::string> lines;
  LogSink previous;
  Lines() {
    previous = SetLogSink([this](const std::string& l) {
      std::lock_guard<std::mutex> lock(m);
      lines.push_back(l);
    });
  }
  ~Lines() { SetLogSink(previous); }
  bool Has(const std::string& part) {
    std::lock_guard<std::mutex> lock(m);
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

// The dependency check answers that something is missing; it only logs.
class MissingDependencies : public GameFixture {
 protected:
  void SetUp() override {
    ServiceAnswers a;
    a.dependencies = DependencyStatus::UnavailableMissing;
    services = MakeTestServices(a);
    scene.SetServices(services.get());
    GameFixture::SetUp();
  }
  Lines log;
  std::unique_ptr<Services> services;
};

TEST_F(MissingDependencies, TheCheckAtCreationOnlyWritesALogLine) {
  services->app.reset();  // waits for the worker's answer
  EXPECT_TRUE(log.Has("Could not resolve all app-services dependencies: UnavailableMissing"));
  EXPECT_EQ(gm->nowGameStatus, gameStatus::MAIN);
  StartGame();
  EXPECT_TRUE(gm->playStatus);
}

TEST_F(MissingDependencies, AShareDoesNothingWhileInputIsClosed) {
  SceneObject* shareObject = scene.FindByName("Share");
  ASSERT_NE(shareObject, nullptr);
  Share* share = shareObject->GetComponent<Share>();
  gm->inputAllowed = false;
  share->TapShareButton();
  Step(3);
  EXPECT_FALSE(log.Has("Share"));
  gm->inputAllowed = true;
  share->TapShareButton();  // no screen to read in this scene: said in the log, nothing shared
  Step(3);
  EXPECT_TRUE(log.Has("Share: the screen could not be read"));
  EXPECT_FALSE(log.Has("Share result"));
}

}  // namespace
}  // namespace gb::testing
