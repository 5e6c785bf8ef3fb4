// The controller's start-up and its step of every frame (GameManager::Update, called from the
// scene's frame in engine/scene_frame.cpp): creation (board, lasting progress), the first
// frame (screen positions, a loaded bubble on the main screen), and every frame the turning
// arrow, the tap (start a game or fire) and the back key.
#include "board/bubble.h"
#include "game/game_manager.h"
#include "platform/save_store.h"
#include "services/admob_manager.h"

namespace gb {

GameManager* GameManager::instance = nullptr;

const char* ToString(gameStatus s) {
  switch (s) {
    case gameStatus::MAIN: return "MAIN";
    case gameStatus::PLAY: return "PLAY";
    case gameStatus::SETTINGS: return "SETTINGS";
    case gameStatus::BADGES: return "BADGES";
    case gameStatus::GET_BADGE: return "GET_BADGE";
    case gameStatus::QUIT_GAME: return "QUIT_GAME";
    case gameStatus::GAME_OVER: return "GAME_OVER";
    case gameStatus::EXIT_APP: return "EXIT_APP";
  }
  return "?";
}

GameManager::GameManager() = default;

GameManager::~GameManager() {
  if (instance == this) instance = nullptr;
}

void GameManager::Awake() {
  scene().targetFrameRate = 60;
  scene().keepScreenOn = true;
  if (instance && instance != this) {
    // A second controller destroys itself at once; nothing is loaded or saved.
    scene().Destroy(object());
    return;
  }
  instance = this;
  gameRoutines = &scene().Create("GameRoutines", &object());
  CreateBoard();
  pointerId = 0;
  highlightTopScore = RoutineHandle{};
  highlightAnimationTerm = WaitTime{highlightAnimationTermNum};
  // The lasting progress, and what its fallbacks write, in one save: a first start killed
  // half way leaves the store empty rather than half made.
  SaveStore* store = scene().store();
  if (store) store->BeginBatch();
  LoadStatus();
  LoadTopScore();
  LoadBadges();
  if (store) store->CommitBatch();
  CheckAppServices();
}

void GameManager::OnLevelFinishedLoading() { RemoveRedundancies(); }

void GameManager::Start() {
  scene().StartRoutine(object(), AdCooldown());
  isMain = true;
  ready = false;
  if (playStatus) {
    UpdateTopScore(topScoreTextPlay, false);  // a game saved in progress is rebuilt below
  } else {
    UpdateTopScore(topScoreTextMain, false);
    ready = true;
    // The bubble loaded on the main screen is the first shot of the game a tap starts, so it
    // is drawn from the colours a new game deals.
    bubbleNumRange = kNewGameColours;
    PrimeBubble();
  }
  isGun = false;
  isNuclear = false;
  if (leftButtonEffect) leftButtonEffect->SetColor(kWhite.WithAlpha(0));
  if (rightButtonEffect) rightButtonEffect->SetColor(kWhite.WithAlpha(0));
  if (hitsText) hitsText->SetActive(false);
  if (gunButton) {
    gunButtonIniPos = gunButton->localPosition();
    gunButtonHiddenPos = gunButtonIniPos - Vec3(320, 0, 0);
    gunButton->SetLocalPosition(gunButtonHiddenPos);
  }
  if (shuffleButton) {
    shuffleButtonIniPos = shuffleButton->localPosition();
    shuffleButtonHiddenPos = shuffleButtonIniPos + Vec3(320, 0, 0);
    shuffleButton->SetLocalPosition(shuffleButtonHiddenPos);
  }
  if (gauge && gauge->image()) gauge->image()->fillAmount = 0;
  if (laserHit) laserHit->SetActive(false);
  if (laser) laser->SetActive(false);
  energyCircleAroundPos.clear();
  for (SceneObject* o : energyCircleAround) energyCircleAroundPos.push_back(o->WorldPosition());
  if (plusScore) plusScorePos = plusScore->localPosition();  // kept in its screen's terms: the screen may change shape
  gameOverObjectsPos.clear();
  for (SceneObject* o : gameOverObjects) gameOverObjectsPos.push_back(o->WorldPosition());
  LoadSavedGame();  // the sound switch, the advert cooldown and a game left in progress
  // A mission stored at its target whose badge was not yet stored (the game was closed in the
  // first moments of its award) is awarded now.
  AwardReachedMission();
}

// Every frame, in this order:
//   1. the arrow turns clockwise (scaled time, so it stands still while play is frozen)
//   2. a tap outside the overlay starts a game, or fires the loaded bubble
//   3. the back key acts on the screen that is up
void GameManager::Update() {
  if ((inputAllowed || ready) && arrow) arrow->RotateZ(-(scene().deltaTime() * spinningSpeed));
  const FrameInput& in = scene().input();
  bool tap = in.pointerDown && !scene().IsPointerOverOverlay();
  if (replay.watching) tap = WatchStep(in);  // a replay plays its own taps; the player's change its speed
  if (tap && inputAllowed && !gameOverStatus) {
    if (!playStatus) {
      StartNewGame();
      return;
    }
    RecordInput(replay.recording.taps);
    if (isGun) {
      FireGun();
    } else if (LauncherFree()) {
      isShootable = false;
      Fire();
      PrimeBubble();
    }
  }
  const bool advertUp = admobManager && admobManager->adOnScreen;
  replay.inUpdate = true;
  if (in.backDown && scene().hasBackKey() && inputAllowed && !advertUp) HandleBackKey();
  replay.inUpdate = false;
  if (replay.watching) PlayWatchedDialog(true, static_cast<int>(scene().frame() - replay.watchStart));
}

// Going to the background saves; coming back does nothing (the game goes on as it was).
void GameManager::OnApplicationPause(bool paused) {
  if (paused) SaveStatus();
}

void GameManager::OnApplicationQuit() { SaveStatus(); }

// The second after a game is rebuilt, with the input closed; the game's end releases it too.
Routine GameManager::DelayStart() {
  HoldToken hold = TakeHold(Hold::RESTORE_DELAY);
  co_await Wait(1.0f);
  ReleaseHold(hold);
}

HoldToken GameManager::TakeHold(Hold h) {
  HoldToken t = holds.Take(h);
  inputAllowed = !holds.ClosesGate();
  return t;
}

void GameManager::ReleaseHold(HoldToken& token) {
  holds.Release(token);
  inputAllowed = !holds.ClosesGate();
}

void GameManager::ReleaseGameHolds() {
  holds.ReleaseOwner(HoldOwner::GAME);
  inputAllowed = !holds.ClosesGate();
}

}  // namespace gb
