// New game, game over and replay. A game starts with a tap on the main screen or with the
// replay button and ends when a bubble comes to rest on the centre tile: every bubble jumps
// and falls away, time slows for a moment, the picture turns grey and the game-over screen
// comes in piece by piece; replay takes it away in reverse and starts the next game.
#include "board/bubble.h"
#include "game/game_manager.h"
#include "engine/scene_tweens.h"
#include "services/google_play_manager.h"

namespace gb {

namespace {
constexpr Color kLabelGrey = Color::Rgb255(199, 197, 211);
constexpr Color kTopScoreNormal = Color::Rgb255(184, 184, 216);
}  // namespace

RoutineHandle GameManager::StartGameRoutine(Routine routine) {
  return scene().StartRoutine(gameRoutines ? *gameRoutines : object(), std::move(routine));
}

void GameManager::EndGameRoutines() {
  if (gameRoutines) scene().scheduler().StopOwner(gameRoutines->id());
  ReleaseGameHolds();
  PutAwayWeapons();
  chancesOwed = 0;
  matchedBubbles.clear();
  attachedBubbles.clear();
  nonAttachedBubbles.clear();
  shootedBubble = nullptr;
  isAddBubbles = false;
  startingAddBubble = false;
  startingAddBubbleNum = 0;
}

void GameManager::StartNewGame() {
  BeginGameKind();
  nowScore = 0;
  if (score && score->text()) score->text()->text = std::to_string(nowScore);
  life = 5;
  tempPlusScore = 0;
  playStatus = true;
  if (mainUI) mainUI->SetActive(false);
  if (gameUI) gameUI->SetActive(true);
  isGun = false;
  isNuclear = false;
  isWeapon = false;
  for (SceneObject* o : {laserHit, laser, gun, aim})
    if (o) o->SetActive(false);
  if (gunButton) gunButton->SetLocalPosition(gunButtonHiddenPos);
  bulletChance = false;
  gunLevel = 0;
  if (!gaugeEffect.empty() && gaugeEffect[0]->sprite() && !gaugeSprite.empty()) gaugeEffect[0]->sprite()->sprite = gaugeSprite[0];
  for (int& e : gunExp) e = 0;
  if (gauge) gauge->SetColor(kWhite.WithAlpha(0));
  if (arrowSprite) arrowSprite->SetActive(true);
  shuffleChance = initShuffleChance;
  UpdateShuffleChance();
  ShowShuffleButton();
  if (gauge && gauge->image()) gauge->image()->fillAmount = 0;
  for (SceneObject* o : gaugeEffect) o->SetActive(false);
  if (leftButtonEffect) leftButtonEffect->SetColor(kWhite.WithAlpha(0));
  if (rightButtonEffect) rightButtonEffect->SetColor(kWhite.WithAlpha(0));
  bubbleNumRange = kNewGameColours;
  difficultyRaisePoint = 100;
  ready = false;
  for (size_t i = 0; i < lives.size(); ++i)
    if (lives[i]->image()) lives[i]->image()->sprite = static_cast<int>(i) < life ? alive : dead;
  SetBadge();
  isShootable = true;
  LoadTopScore();
  isNewTop = false;
  UpdateTopScore(topScoreTextPlay, false);
  if (topScoreTextPlay) topScoreTextPlay->SetColor(kTopScoreNormal);
  isMain = false;
  nowGameStatus = gameStatus::PLAY;
  if (!goingHome) {
    startingAddBubble = true;
    startingAddBubbleNum = 0;
    AddBubbles();
  }
}

bool GameManager::IsGameOver(int x, int y) const { return x == boardSize - 1 && y == boardSize - 1; }

// Everything of the game ends here: its growths, pop sequences and falls stop, and each
// bubble's own animations give way to its game-over jump. A pop already under way has taken
// its bubble off the board and counted it, so its point is scored at once, before the top
// score is saved: the final score, the game-over screen and the stored top score agree.
void GameManager::GameOver() {
  PlayLastSound();
  Vibrate(kVibrateGameOver);
  scene().Invoke(object(), 0.3f, [this] { PlayGameOverSound(); });
  // The badge screen leaves the game running under it; the game-over screen takes its place.
  if (badgesUI && badgesUI->activeSelf()) CloseBadges();
  if (gameUI) gameUI->SetActive(false);
  EndGameRoutines();
  gameOverHold = TakeHold(Hold::GAME_OVER);
  gameOverStatus = true;
  const std::vector<SceneObject*> bubbles = scene().FindActiveWithTag("Bubble");
  for (SceneObject* o : bubbles)
    if (Bubble* b = o->GetComponent<Bubble>(); b && b->isPopping) RaiseScore();
  NoteFinalBoard();
  for (SceneObject* o : bubbles)
    if (Bubble* b = o->GetComponent<Bubble>()) b->GameOver();
  if (arrowSprite) arrowSprite->SetActive(false);
  HideShuffleButton();
  HideGunButton();
  if (gun) gun->SetActive(false);
  if (aim) aim->SetActive(false);
  DisappearGauge();
  if (topScoreTextPlay) topScoreTextPlay->SetColor(kTopScoreNormal);
  playStatus = false;
  // Under the badge-won screen the award stays the screen that is up (its close and the back
  // key act on it) and the game-over screen comes when it is closed.
  if (!nowGetBadge) nowGameStatus = gameStatus::GAME_OVER;
  // The game in progress is dropped, the final score's mission step counted and the top score
  // kept, in one save; the award of a mission reached plays at the end of the animation.
  SaveGameOver();
  if (replay.watching) EndWatch();  // a watched game saved into memory only; the real store is back
  if (replay.setAside) return;      // a watch from the badge screen: the game set aside comes back instead
  if (googlePlayManager && !daily.isDaily && !replay.justWatched) googlePlayManager->ReportScore(nowScore);
  scene().StartRoutine(object(), GameOverAnim());
}

Routine GameManager::GameOverAnim() {
  Scene& s = scene();
  const std::uint64_t me = object().id();
  co_await Wait(0.1f);
  FloatFromTo(s, me, 0.0f, 0.8f, [&s](float v) { s.SetGrayscale(v); }, 0.35f);
  FloatFromTo(s, me, 1.0f, 0.1f, [&s](float v) { s.SetTimeScale(v); }, 0.15f);
  co_await Wait(0.15f);
  FloatFromTo(s, me, 0.2f, 1.0f, [&s](float v) { s.SetTimeScale(v); }, 0.1f);
  if (gameOverUI && !nowGetBadge) gameOverUI->SetActive(true);
  if (gameOverScore && gameOverScore->text()) gameOverScore->text()->text = std::to_string(nowScore);
  UpdateTopScore(topScoreTextGameOver, isNewTop);
  for (size_t i = 0; i < gameOverObjects.size() && i < gameOverObjectsPos.size(); ++i) {
    const Vec3 p = gameOverObjectsPos[i];
    gameOverObjects[i]->SetWorldPosition(Vec3(p.x, p.y - 1000, p.z));
  }
  for (SceneObject* t : gameOverTexts) t->SetColor(kLabelGrey.WithAlpha(0));
  if (gameOverTexts.size() > 2) gameOverTexts[2]->SetColor(kWhite.WithAlpha(0));
  for (SceneObject* i : gameOverIconImages) i->SetColor(kWhite.WithAlpha(0));
  for (SceneObject* i : gameOverButtonImages) i->SetColor(kWhite.WithAlpha(0));
  if (frameRenderer) ColorTo(*frameRenderer, kWhite.WithAlpha(0.15f), 0.5f);
  if (gameOverBackground) ColorTo(*gameOverBackground, kWhite.WithAlpha(0.65f), 0.5f);
  for (size_t i = 0; i < gameOverObjects.size() && i < gameOverObjectsPos.size(); ++i)
    MoveLocalYTo(*gameOverObjects[i],
                 gameOverObjects[i]->localPosition().y + (gameOverObjectsPos[i].y - gameOverObjects[i]->WorldPosition().y),
                 0.7f, TweenOpts{Ease::OutSine, {}, {}});
  for (SceneObject* t : gameOverTexts) {
    ColorTo(*t, kLabelGrey.WithAlpha(1), 0.5f);
    co_await Wait(0.27f);
  }
  if (gameOverTexts.size() > 2) ColorTo(*gameOverTexts[2], kWhite, 0.5f);
  for (SceneObject* i : gameOverIconImages) {
    ColorTo(*i, kWhite, 0.5f);
    co_await Wait(0.05f);
  }
  for (SceneObject* i : gameOverButtonImages) {
    ColorTo(*i, kWhite, 0.5f);
    co_await Wait(0.05f);
  }
  if (isNewTop) {
    UpdateTopScore(topScoreTextGameOver, true);
    isTopScoreHighlighted = true;
    highlightTopScore = scene().StartRoutine(object(), HighlightTopScore(topScoreTextGameOver));
  } else {
    UpdateTopScore(topScoreTextGameOver, false);
  }
  co_await Wait(0.5f);
  if (!replay.justWatched) AwardReachedMission();
  // A badge being awarded (won here, or won in play just before the end) holds the input on
  // until its award ends.
  ReleaseHold(gameOverHold);
}

void GameManager::CountScoreMissions() {
  if (nowScore < 1000) return;
  CountMissionStep(kindOfMission::OVER_1000);
  if (nowScore < 5000) return;
  CountMissionStep(kindOfMission::OVER_5000);
  if (nowScore >= 10000) CountMissionStep(kindOfMission::OVER_10000);
}

void GameManager::GrayScale(bool on) {
  Scene& s = scene();
  const std::uint64_t me = object().id();
  if (on) {
    FloatFromTo(s, me, 0.0f, 0.8f, [&s](float v) { s.SetGrayscale(v); }, 0.4f);
    if (frameRenderer) ColorTo(*frameRenderer, kWhite.WithAlpha(0.15f), 0.4f);
    if (gameOverBackground) ColorTo(*gameOverBackground, kWhite.WithAlpha(0.65f), 0.4f);
  } else {
    FloatFromTo(s, me, 0.8f, 0.0f, [&s](float v) { s.SetGrayscale(v); }, 0.4f);
    if (frameRenderer) ColorTo(*frameRenderer, kWhite.WithAlpha(0.52f), 0.4f);
    if (gameOverBackground) ColorTo(*gameOverBackground, kWhite.WithAlpha(0.0f), 0.4f);
  }
}

void GameManager::ReplayButton() {
  if (!inputAllowed) return;
  PlayButtonSound();
  replayHold = TakeHold(Hold::REPLAY);
  daily.next = daily.isDaily;  // a daily game's replay plays the day's board again
  scene().StartRoutine(object(), Replay());
}

Routine GameManager::Replay() {
  if (replayButtonEffect) {
    ColorTo(*replayButtonEffect, kWhite.WithAlpha(0.4f), 0.08f, TweenOpts{Ease::Linear, {}, {}});
    co_await Wait(0.08f);
    ColorTo(*replayButtonEffect, kWhite.WithAlpha(0.0f), 0.1f, TweenOpts{Ease::OutQuad, {}, {}});
    co_await Wait(0.1f);
  }
  for (size_t i = 0; i < gameOverObjects.size() && i < gameOverObjectsPos.size(); ++i) {
    SceneObject* o = gameOverObjects[i];
    MoveLocalYTo(*o, o->localPosition().y + (gameOverObjectsPos[i].y + 1000 - o->WorldPosition().y), 1.4f,
                 TweenOpts{Ease::OutSine, {}, {}});
    co_await Wait(0.05f);
  }
  scene().StopRoutine(highlightTopScore);
  isTopScoreHighlighted = false;
  for (SceneObject* t : gameOverTexts) {
    ColorTo(*t, kLabelGrey.WithAlpha(0), 0.3f);
    co_await Wait(0.1f);
  }
  if (gameOverTexts.size() > 2) ColorTo(*gameOverTexts[2], kWhite.WithAlpha(0), 0.3f);
  GrayScale(false);
  for (SceneObject* i : gameOverIconImages) {
    ColorTo(*i, kWhite.WithAlpha(0), 0.3f);
    co_await Wait(0.05f);
  }
  for (SceneObject* i : gameOverButtonImages) {
    ColorTo(*i, kWhite.WithAlpha(0), 0.3f);
    co_await Wait(0.05f);
  }
  if (gameOverUI) gameOverUI->SetActive(false);
  ReleaseHold(replayHold);  // before the opening's first growth takes its own
  if (!StartWatch()) {
    StartNewGame();
    PrimeBubble();
  }
  gameOverStatus = false;
}

}  // namespace gb
