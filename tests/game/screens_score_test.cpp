// Screens and dialogs, the back key, the sound switch, going home, the score and top score.
#include "support/game_fixture.h"
#include "platform/services.h"

namespace gb::testing {
namespace {

using Screens = GameFixture;

TEST_F(Screens, BackKeyDuringAGameFreezesPlayAndResumesIt) {
  StartGame();
  Back();
  Step();
  EXPECT_EQ(gm->nowGameStatus, gameStatus::SETTINGS);
  EXPECT_FLOAT_EQ(scene.timeScale(), 0.0f);
  EXPECT_TRUE(gm->settingsUI->activeInHierarchy());
  EXPECT_FALSE(gm->gameUI->activeInHierarchy());
  EXPECT_NEAR(scene.grayscale(), 0.8f, 1e-6f);
  const float angle = gm->arrow->LocalAngleZ();
  Step(30);
  EXPECT_FLOAT_EQ(gm->arrow->LocalAngleZ(), angle);  // the arrow stands still
  TapBoard();
  Step();
  EXPECT_TRUE(gm->isShootable);  // a tap behind the dialog fires nothing
  Back();
  Step();
  EXPECT_EQ(gm->nowGameStatus, gameStatus::PLAY);
  EXPECT_FLOAT_EQ(scene.timeScale(), 1.0f);
  EXPECT_TRUE(gm->gameUI->activeInHierarchy());
  EXPECT_NEAR(scene.grayscale(), 0.0f, 1e-6f);
}

TEST_F(Screens, TransitionTable) {
  struct Step_ {
    const char* action;  // a handler to press, or "back"
    gameStatus after;
    float timeScale;
  };
  // From the main screen: settings and back, home only closes, exit dialog and back.
  const Step_ fromMain[] = {
      {"Settings", gameStatus::SETTINGS, 0},       {"CloseSettings", gameStatus::MAIN, 1},
      {"Settings", gameStatus::SETTINGS, 0},       {"TapHomeButton", gameStatus::MAIN, 1},
      {"back", gameStatus::EXIT_APP, 1},           {"TapCloseExitAppButton", gameStatus::MAIN, 1},
      {"back", gameStatus::EXIT_APP, 1},           {"back", gameStatus::MAIN, 1},
  };
  for (const Step_& s : fromMain) {
    if (std::string(s.action) == "back") {
      Back();
      Step();
    } else {
      Press(s.action);
    }
    EXPECT_EQ(gm->nowGameStatus, s.after) << s.action;
    EXPECT_FLOAT_EQ(scene.timeScale(), s.timeScale) << s.action;
  }
  EXPECT_FALSE(gm->playStatus);
  EXPECT_TRUE(gm->mainUI->activeInHierarchy());
}

TEST_F(Screens, HomeDuringAGameAsksFirstAndThenGoesHome) {
  StartGame();
  Press("Settings");
  Press("TapHomeButton");
  EXPECT_EQ(gm->nowGameStatus, gameStatus::QUIT_GAME);
  EXPECT_FLOAT_EQ(scene.timeScale(), 0.0f);
  Press("TapCloseQuitGameButton");
  EXPECT_EQ(gm->nowGameStatus, gameStatus::SETTINGS);
  EXPECT_FLOAT_EQ(scene.timeScale(), 0.0f);  // still frozen
  Press("TapHomeButton");
  gm->topScore = 999;  // a higher score of the abandoned game is dropped
  Press("QuitGame");
  EXPECT_FLOAT_EQ(scene.timeScale(), 1.0f);
  ASSERT_TRUE(StepUntil([&] { return !gm->goingHome; }, 600));
  EXPECT_EQ(gm->nowGameStatus, gameStatus::MAIN);
  EXPECT_FALSE(gm->playStatus);
  EXPECT_TRUE(gm->isMain);
  EXPECT_TRUE(gm->inputAllowed);
  EXPECT_EQ(BubblesOnBoard(), 0);
  ASSERT_NE(gm->nowBubble, nullptr);
  EXPECT_TRUE(gm->nowBubble->activeInHierarchy());
  EXPECT_EQ(gm->topScore, store->GetInt("topScore").value_or(0));
  EXPECT_EQ(gm->topScoreTextMain->text()->text, "Top " + std::to_string(gm->topScore));
  EXPECT_FALSE(gm->blackScreenEffectUI->activeInHierarchy());
  EXPECT_EQ(gm->shuffleButton->localPosition(), gm->shuffleButtonHiddenPos);
  ExpectPoolConsistent();
  // And the next tap starts a fresh game.
  TapBoard();
  Step();
  EXPECT_TRUE(gm->playStatus);
}

TEST_F(Screens, SoundSwitchClicksOnlyWhenItComesOn) {
  Press("Settings");
  audio.Clear();
  Press("SetSound");
  EXPECT_FALSE(gm->isSoundOn);
  EXPECT_TRUE(audio.played().empty());
  EXPECT_EQ(gm->soundImage->image()->sprite, gm->soundOffSprite);
  Press("SetSound");
  EXPECT_TRUE(gm->isSoundOn);
  ASSERT_EQ(audio.played().size(), 1u);
  EXPECT_EQ(audio.played()[0].clip, "buttonSound");
  EXPECT_FLOAT_EQ(audio.played()[0].volume, 1.0f);
  // The switch is kept with the lasting progress.
  gm->isSoundOn = false;
  scene.SendPause(true);
  EXPECT_EQ(store->GetBool("isSoundOn"), std::optional<bool>(false));
}

// The vibration and fewer-flashes switches beside the sound's: each press flips its switch
// and its caption, clicks, and is kept with the lasting progress; the vibration switch
// answers with a short buzz when it comes on, and off it silences every vibration.
TEST_F(Screens, TheVibrationAndFlashSwitchesFlipShowAndAreKept) {
  auto* haptics = dynamic_cast<RecordingHaptics*>(scene.services()->haptics.get());
  ASSERT_NE(haptics, nullptr);
  struct Case {
    const char* handler;
    bool GameManager::*field;
    SceneObject* GameManager::*caption;
    const char* key;
  };
  for (const Case& c : {Case{"SetVibration", &GameManager::isVibrationOn, &GameManager::vibrationText, "isVibrationOn"},
                        Case{"SetReducedFlashing", &GameManager::isReducedFlashing, &GameManager::flashingText, "isReducedFlashing"}}) {
    SCOPED_TRACE(c.handler);
    Press("Settings");
    const bool before = gm->*c.field;
    for (int press = 1; press <= 2; ++press) {
      audio.Clear();
      haptics->vibrations.clear();
      Press(c.handler);
      const bool now = press == 1 ? !before : before;
      EXPECT_EQ(gm->*c.field, now);
      ASSERT_NE(gm->*c.caption, nullptr);
      EXPECT_EQ((gm->*c.caption)->text()->text, now ? "ON" : "OFF");
      ASSERT_EQ(audio.played().size(), 1u);
      EXPECT_EQ(audio.played()[0].clip, "buttonSound");
      const bool buzzes = c.field == &GameManager::isVibrationOn && now;
      EXPECT_EQ(haptics->vibrations.size(), buzzes ? 1u : 0u);
      scene.SendPause(true);
      EXPECT_EQ(store->GetBool(c.key), std::optional<bool>(now));
      scene.SendPause(false);
    }
    Press("CloseSettings");
    Step();
  }
  // Off, nothing vibrates: not a lost life, not the game over.
  haptics->vibrations.clear();
  gm->isVibrationOn = false;
  StartGame();
  gm->UpdateLife(false);
  gm->GameOver();
  EXPECT_TRUE(haptics->vibrations.empty());
  gm->isVibrationOn = true;
}

// Vibrations on the events a player feels: a lost life and the game over.
TEST_F(Screens, ALostLifeAndTheGameOverVibrate) {
  auto* haptics = dynamic_cast<RecordingHaptics*>(scene.services()->haptics.get());
  ASSERT_NE(haptics, nullptr);
  StartGame();
  haptics->vibrations.clear();
  gm->UpdateLife(false);
  EXPECT_EQ(haptics->vibrations, std::vector<int>{GameManager::kVibrateLifeLost});
  gm->GameOver();
  EXPECT_EQ(haptics->vibrations, (std::vector<int>{GameManager::kVibrateLifeLost, GameManager::kVibrateGameOver}));
}

TEST_F(Screens, ExitAppClosesTheApplication) {
  Back();
  Step();
  Press("ExitApp");
  EXPECT_TRUE(scene.quitRequested());
}

using Score = GameFixture;

TEST_F(Score, TopScoreFollowsTheScoreOncePassed) {
  StartGame();
  gm->topScore = 2;
  gm->RaiseScore();
  gm->RaiseScore();
  EXPECT_FALSE(gm->isNewTop);  // equal is not a new top
  EXPECT_EQ(gm->topScoreTextPlay->text()->text, "Top 2");
  gm->RaiseScore();
  EXPECT_TRUE(gm->isNewTop);
  EXPECT_EQ(gm->topScoreTextPlay->text()->text, "New Top 3");
  EXPECT_EQ(gm->topScoreTextPlay->color(), Color::Rgb255(69, 222, 123));
  gm->RaiseScore();
  EXPECT_EQ(gm->topScore, 4);
  EXPECT_EQ(gm->score->text()->text, "4");
  EXPECT_EQ(gm->topScoreTextPlay->text()->text, "New Top 4");
}

TEST_F(Score, BonusFloatsUpAndRestartsWhenRepeated) {
  StartGame();
  gm->RaisePlusScore();
  EXPECT_EQ(gm->nowScore, 5);
  EXPECT_EQ(gm->plusScore->text()->text, "+5");
  StepSeconds(0.35f);
  EXPECT_GT(gm->plusScore->WorldPosition().y, gm->plusScorePos.y);
  gm->RaisePlusScore();
  EXPECT_EQ(gm->plusScore->WorldPosition(), gm->plusScorePos);
  EXPECT_EQ(gm->nowScore, 10);
  StepSeconds(0.8f);
  EXPECT_NEAR(gm->plusScore->WorldPosition().y, gm->plusScorePos.y + 100, 1e-3f);
  EXPECT_NEAR(gm->plusScore->color().a, 0.0f, 1e-4f);
  // While the nuclear blast runs, points are banked and paid out as one bonus.
  gm->isNuclear = true;
  gm->RaiseScore();
  gm->RaiseScore();
  EXPECT_EQ(gm->nowScore, 10);
  gm->RaisePlusScore();
  EXPECT_EQ(gm->plusScore->text()->text, "+2");
  EXPECT_EQ(gm->nowScore, 12);
  EXPECT_FALSE(gm->isNuclear);
}

TEST_F(Score, HighlightCyclesUntilItsLabelIsHidden) {
  gm->highlightAnimationTerm = WaitTime{0.1f};
  gm->isTopScoreHighlighted = true;
  gm->gameOverUI->SetActive(true);
  SceneObject* label = gm->topScoreTextGameOver;
  gm->highlightTopScore = scene.StartRoutine(gm->object(), gm->HighlightTopScore(label));
  EXPECT_EQ(label->color(), Color::Rgb255(255, 99, 116));
  Step(7);  // a wait started between frames counts from the next one
  EXPECT_EQ(label->color(), Color::Rgb255(252, 224, 126));
  gm->gameOverUI->SetActive(false);
  StepSeconds(0.6f);  // the rest of the cycle, then the test before the next one ends it
  EXPECT_FALSE(scene.scheduler().IsRunning(gm->highlightTopScore));
}

}  // namespace
}  // namespace gb::testing
