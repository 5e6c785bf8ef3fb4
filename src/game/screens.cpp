// Screens and dialogs: the settings dialog (which freezes play), the sound switch, the quit
// and exit confirmations, the back-key table, the way home through a black screen, and the
// rule by which every sound is played.
#include "board/bubble.h"
#include "game/game_manager.h"
#include "platform/services.h"
#include "engine/scene_tweens.h"

namespace gb {

void GameManager::HandleBackKey() {
  // A leaderboard or achievements screen over the screen that is up: the back key closes it,
  // as its button does.
  if (const auto shown = scene().ShownButtons("CloseServiceScreen"); !shown.empty()) {
    if (Button* b = shown.back()->button(); b && b->onClick) {
      b->onClick();
      return;
    }
  }
  switch (nowGameStatus) {
    case gameStatus::MAIN: IsExitApp(); break;
    case gameStatus::PLAY: Settings(); break;
    case gameStatus::SETTINGS: CloseSettings(); break;
    case gameStatus::QUIT_GAME: TapCloseQuitGameButton(); break;
    case gameStatus::GAME_OVER: IsExitApp(); break;
    case gameStatus::EXIT_APP: QuitExitApp(); break;
    case gameStatus::BADGES: TapCloseBadgesButton(); break;
    case gameStatus::GET_BADGE: CloseGetBadge(); break;
  }
}

// The screen a dialog opens over: the game while one is in progress, else the main screen or
// the game-over screen.
SceneObject* GameManager::BaseScreen() const { return playStatus ? gameUI : isMain ? mainUI : gameOverUI; }

// Closes the grey over the dialog and shows its base screen again, which becomes the screen
// the game is on. The game-over screen stays grey and keeps ignoring taps on the board: a tap
// there would otherwise start a game behind the replay's back.
void GameManager::ReturnToBaseScreen() {
  scene().SetGrayscale(0);
  if (SceneObject* base = BaseScreen()) base->SetActive(true);
  if (playStatus) {
    nowGameStatus = gameStatus::PLAY;
  } else if (isMain) {
    nowGameStatus = gameStatus::MAIN;
  } else {
    scene().SetGrayscale(0.8f);
    nowGameStatus = gameStatus::GAME_OVER;
    gameOverStatus = true;
  }
}

void GameManager::Settings() {
  if (!inputAllowed) return;
  nowGameStatus = gameStatus::SETTINGS;
  gameOverStatus = true;
  PlayButtonSound();
  if (settingsUI) settingsUI->SetActive(true);
  scene().SetGrayscale(0.8f);
  const int c = scene().random().Range(0, 6);
  for (SceneObject* img : bubblesInSettings)
    if (img->image() && static_cast<size_t>(c) < bubbleSprites.size()) img->image()->sprite = bubbleSprites[static_cast<size_t>(c)];
  if (SceneObject* base = BaseScreen()) base->SetActive(false);
  scene().SetTimeScale(0);
  RecordDialog(true);
}

void GameManager::CloseSettings() {
  if (!inputAllowed) return;
  gameOverStatus = false;
  PlayButtonSound();
  if (settingsUI) settingsUI->SetActive(false);
  ReturnToBaseScreen();
  scene().SetTimeScale(1);
  RecordDialog(false);
}

// The click plays after the switch flips, so it is heard only when the sound comes on.
void GameManager::SetSound() {
  isSoundOn = !isSoundOn;
  if (soundImage && soundImage->image()) soundImage->image()->sprite = isSoundOn ? soundOnSprite : soundOffSprite;
  PlayButtonSound();
}

// The other switches answer like the sound's: the click after the flip, the state saved
// with the rest of the status.
void GameManager::SetVibration() {
  isVibrationOn = !isVibrationOn;
  ShowSwitches();
  PlayButtonSound();
  Vibrate(20);
}

void GameManager::SetReducedFlashing() {
  isReducedFlashing = !isReducedFlashing;
  ShowSwitches();
  PlayButtonSound();
}

void GameManager::ShowSwitches() {
  if (vibrationText && vibrationText->text()) vibrationText->text()->text = isVibrationOn ? "ON" : "OFF";
  if (flashingText && flashingText->text()) flashingText->text()->text = isReducedFlashing ? "ON" : "OFF";
}

void GameManager::Vibrate(int ms) {
  if (!isVibrationOn) return;
  if (Services* s = scene().services(); s && s->haptics) s->haptics->Vibrate(ms);
}

void GameManager::TapHomeButton() {
  if (!inputAllowed) return;
  if (playStatus) {
    PlayButtonSound();
    if (settingsUI) settingsUI->SetActive(false);
    if (quitGameUI) quitGameUI->SetActive(true);
    nowGameStatus = gameStatus::QUIT_GAME;
    return;
  }
  const bool overGameOver = !isMain;
  CloseSettings();
  if (overGameOver) scene().StartRoutine(object(), GoHome());
}

void GameManager::TapCloseQuitGameButton() {
  if (!inputAllowed) return;
  PlayButtonSound();
  if (settingsUI) settingsUI->SetActive(true);
  if (quitGameUI) quitGameUI->SetActive(false);
  nowGameStatus = gameStatus::SETTINGS;
}

void GameManager::QuitGame() {
  if (quitGameUI) quitGameUI->SetActive(false);
  CloseSettings();
  scene().StartRoutine(object(), GoHome());
}

void GameManager::IsExitApp() {
  if (!inputAllowed) return;
  nowGameStatus = gameStatus::EXIT_APP;
  gameOverStatus = true;
  PlayButtonSound();
  if (exitAppUI) exitAppUI->SetActive(true);
  scene().SetGrayscale(0.8f);
  if (isMain) {
    if (mainUI) mainUI->SetActive(false);
  } else if (gameOverUI) {
    gameOverUI->SetActive(false);
  }
}

void GameManager::TapCloseExitAppButton() {
  if (!inputAllowed) return;
  QuitExitApp();
}

void GameManager::QuitExitApp() {
  gameOverStatus = false;
  PlayButtonSound();
  if (exitAppUI) exitAppUI->SetActive(false);
  scene().SetGrayscale(0);
  if (isMain) {
    if (mainUI) mainUI->SetActive(true);
    nowGameStatus = gameStatus::MAIN;
  } else {
    if (gameOverUI) gameOverUI->SetActive(true);
    scene().SetGrayscale(0.8f);
    gameOverStatus = true;
    nowGameStatus = gameStatus::GAME_OVER;
  }
}

void GameManager::ExitApp() {
  PlayButtonSound();
  scene().RequestQuit();
}

// The way home, behind a black screen:
//   0.0 s  the way home holds the input, black fades in (0.5 s)
//   0.1 s  the game in progress is abandoned: its growths, pops sequences, falls, weapons and
//          payout end with the holds they had, a shot still flying snaps nowhere, and the store
//          is saved with no game in progress
//   0.6 s  board cleared (with whatever the game left running), main screen shown, top score
//          reloaded, black fades out (0.6 s)
//   0.7 s  fresh game state, a new bubble loaded, back on the main screen
//   1.21 s the way home's hold ends
Routine GameManager::GoHome() {
  wayHomeHold = TakeHold(Hold::WAY_HOME);
  gameOverStatus = true;
  goingHome = true;
  if (blackScreenEffectUI) {
    blackScreenEffectUI->SetActive(true);
    blackScreenEffectUI->SetColor(blackScreenEffectUI->color().WithAlpha(0));
    ColorTo(*blackScreenEffectUI, blackScreenEffectUI->color().WithAlpha(1), 0.5f, TweenOpts{Ease::Linear, {}, {}});
  }
  co_await Wait(0.1f);
  playStatus = false;
  EndGameRoutines();
  SaveStatus();  // the game left is over in the store too: a kill from here on restores nothing
  co_await Wait(0.5f);
  if (!isMain && gameOverUI) gameOverUI->SetActive(false);
  scene().StopRoutine(highlightTopScore);
  isTopScoreHighlighted = false;
  EndGameRoutines();
  DisappearGauge();
  for (SceneObject* o : scene().FindActiveWithTag("Bubble"))
    if (Bubble* b = o->GetComponent<Bubble>()) b->ClearBubbleQuitGame();
  GrayScale(false);
  if (mainUI) mainUI->SetActive(true);
  LoadTopScore();
  UpdateTopScore(topScoreTextMain, false);
  if (blackScreenEffectUI)
    ColorTo(*blackScreenEffectUI, blackScreenEffectUI->color().WithAlpha(0), 0.6f, TweenOpts{Ease::Linear, {}, {}});
  co_await Wait(0.1f);
  StartNewGame();
  PrimeBubble();
  playStatus = false;
  if (mainUI) mainUI->SetActive(true);
  if (gameUI) gameUI->SetActive(false);
  ready = true;
  isMain = true;
  nowGameStatus = gameStatus::MAIN;
  if (shuffleButton) {
    scene().tweens().KillTarget(shuffleButton->id());
    shuffleButton->SetLocalPosition(shuffleButtonHiddenPos);
  }
  co_await Wait(0.51f);
  if (blackScreenEffectUI) blackScreenEffectUI->SetActive(false);
  ReleaseHold(wayHomeHold);
  gameOverStatus = false;
  goingHome = false;
}

void GameManager::PlaySound(const SoundClip* clip, float volume) {
  if (!isSoundOn || !clip) return;
  if (clip->samples.empty() && soundNeeded) soundNeeded(*clip);
  scene().audio().Play(*clip, volume);
}

void GameManager::PlayAddShuffleSound() { PlaySound(addShuffleSound); }
void GameManager::PlayButtonSound() { PlaySound(buttonSound); }
void GameManager::PlayLastSound() { PlaySound(lastSound); }
void GameManager::PlayGameOverSound() { PlaySound(gameOverSound); }

}  // namespace gb
