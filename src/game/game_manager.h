// GameManager: the game's one controller. It holds the board, the loaded bubble, score,
// lives and chances, the screens and the sounds; almost every rule of the game is one of its
// methods. The methods are defined in the folder of their subsystem:
//   game/controller.cpp     start-up, the per-frame Update, pause and quit
//   game/aiming.cpp         loading and firing a bubble, the difficulty step, Bullet, Frame
//   game/game_flow.cpp      new game, game over, replay
//   game/screens.cpp        dialogs, the back key, the sound switch, going home, sounds
//   board/board.cpp         the board of tiles
//   board/matching.cpp      collecting and popping a group
//   board/drop_off.cpp      bubbles that no longer hang on the outer ring
//   board/growth.cpp        pushing every side one ring inward and laying a new ring
//   board/colours.cpp       colour draws and the shuffle
//   scoring/score.cpp       score, bonus and top score
//   scoring/lives.cpp       lives, hits and shuffle chances, the side buttons
//   scoring/combo_gauge.cpp the combo gauge, its level-up flight, the max-combo burst, the hits label
//   scoring/gun.cpp         gun levels, gun mode, the gun button, the bullet chance, FireGun
//   scoring/laser.cpp       the laser sweep (Laser, LaserHit)
//   scoring/energy.cpp      the energy burst
//   scoring/nuclear.cpp     the nuclear blast
//   progress/saved_state.cpp the lasting progress and the snapshot written to the save store
//   progress/restore.cpp     reading the snapshot back and rebuilding a game in progress
//   progress/missions.cpp    missions, badges, the badge screens and the award sequence
//   services/*.cpp           rewarded adverts and their cooldown, leaderboard, sharing, rating
//
// Everything runs on the main thread: the scene's frame (engine/scene_frame.cpp), timed
// routines (resumed between frames) and tween completion steps. Settings are assigned by the scene builder from
// assets/settings.json before the controller's first frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/notification_hub.h"
#include "core/object_pool.h"
#include "game/input_holds.h"
#include "platform/audio.h"
#include "engine/routine.h"
#include "platform/save_store.h"
#include "engine/scene.h"
#include "progress/daily.h"
#include "progress/replay.h"

namespace gb {

class Bubble;
class Laser;
class AdmobManager;
class GooglePlayManager;

// The kind of a mission step reported with UpdateMissionProgress.
enum class kindOfMission : std::int32_t {
  BUBBLE_POP = 0, IN_THE_AIR = 1, USE_CHANGE = 2, SHOOT_1 = 3, SHOOT_2 = 4, SHOOT_3 = 5, SHOOT_4 = 6,
  OVER_1000 = 7, OVER_5000 = 8, OVER_10000 = 9
};
// The mission kind of each badge; badges beyond the chain count final scores over 10000.
kindOfMission MissionKindOfBadge(int badgeNumber);
struct SavedGame;

// One board cell: world position, row, index in row, and the bubble resting on it.
struct Tile {
  Vec3 pos{0, 0, 0};
  int x = 0;
  int y = 0;
  Bubble* bubble = nullptr;
};

// The screen that is up.
enum class gameStatus { MAIN = 0, PLAY = 1, SETTINGS = 2, BADGES = 3, GET_BADGE = 4, QUIT_GAME = 5, GAME_OVER = 8, EXIT_APP = 9 };
const char* ToString(gameStatus s);

class GameManager : public Component, public NotificationHub {
 public:
  GameManager();
  ~GameManager() override;
  static GameManager* Instance() { return instance; }

  // ---- platform entry points (controller.cpp) ----
  void Awake() override;
  void Start() override;   // the first frame
  void Update() override;  // every frame
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;
  void OnLevelFinishedLoading();
  Routine DelayStart();

  // ---- aiming and firing (aiming.cpp) ----
  void PrimeBubble();
  void LoadBubble(int colour);  // puts a copy of that colour at the launcher as the loaded bubble
  void Fire();
  void SetDifficulty();

  // ---- new game, game over, replay (game_flow.cpp) ----
  // The routines of the game in progress (growths, pop sequences, falls, an advert's payout)
  // are started on their own owner through StartGameRoutine, so that game over and the way
  // home end every one of them with the game; EndGameRoutines does that and empties the
  // game's lists. A routine that must not outlive the game it belongs to is started this way.
  RoutineHandle StartGameRoutine(Routine routine);
  void EndGameRoutines();
  void StartNewGame();
  bool IsGameOver(int x, int y) const;
  void GameOver();
  Routine GameOverAnim();
  void GrayScale(bool on);
  void ReplayButton();
  Routine Replay();

  // ---- screens, settings, sound and leaving (screens.cpp) ----
  void Settings();
  void CloseSettings();
  SceneObject* BaseScreen() const;  // the screen under a dialog
  void ReturnToBaseScreen();        // shows it again and makes it the game's screen
  void SetSound();
  void SetVibration();       // the vibration switch, beside the sound's
  void SetReducedFlashing(); // softer full-screen flashes of the nuclear blast and energy burst
  void ShowSwitches();       // the switches' captions as the switches stand
  void Vibrate(int ms);      // a short vibration where the machine has one and it is on
  // How long each event vibrates, in milliseconds.
  static constexpr int kVibratePop = 15, kVibrateDrop = 25, kVibrateLifeLost = 40, kVibrateGameOver = 200,
                       kVibrateBullet = 20, kVibrateLaser = 30, kVibrateEnergy = 60, kVibrateNuclear = 150;
  void TapHomeButton();
  void TapCloseQuitGameButton();
  void QuitGame();
  void IsExitApp();
  void TapCloseExitAppButton();
  void QuitExitApp();
  void ExitApp();
  Routine GoHome();
  void HandleBackKey();  // the back-key table
  void PlaySound(const SoundClip* clip, float volume = 1.0f);
  void PlayPopSound();
  void PlayAirBubbleSound();
  void PlayAddShuffleSound();
  void PlayButtonSound();
  void PlayLastSound();
  void PlayGameOverSound();
  void PlayAddLineSound();

  // ---- board (board/*.cpp) ----
  void CreateBoard();
  Tile& TileAt(int x, int y) { return board[static_cast<size_t>(x)][static_cast<size_t>(y)]; }
  bool IsEdgeTile(const Tile& t) const;
  // matching
  void CheckBubbleMatch(int x, int y);
  void AddMatchedBubble(int x, int y);
  Routine ClearBubblePop();
  // drop-off
  void ClearAirBubble();
  void AddAttachedBubble(int x, int y);
  void CheckAttachedBubble(int x, int y);
  Routine ClearBubbleAir(std::vector<Bubble*> list);
  // growth
  void AddBubbles();
  void PushLine1(int rowCount);
  void PushLine2(int rowCount);
  void PushLine3(int rowCount);
  void PushLine4(int rowCount);
  void PushLine5(int rowCount);
  void PushLine6(int rowCount);
  Routine AddEdgeBubbles();
  // colours and shuffle
  int PickRandomBubble();
  void ShuffleBalls();

  // ---- score (scoring/score.cpp) ----
  void RaiseScore();
  void RaisePlusScore();
  void UpdateTopScore(SceneObject* topScoreText, bool isNew);
  Routine HighlightTopScore(SceneObject* topScoreText);
  bool CheckNewTopScore();

  // ---- lives and chances (scoring/lives.cpp) ----
  void UpdateLife(bool matched);
  void UpdateShuffleChance();
  void AddShuffleChanceEffect();
  void TapShuffleButton();
  void ShowShuffleButton();
  void HideShuffleButton();
  void UpdateBulletChance();
  void BulletChanceEffect();

  // ---- combo gauge (scoring/combo_gauge.cpp) ----
  void ComboGauge(bool matched);
  void GetGunAnim();
  void GaugeFilledOut();
  void GaugeFilledOutAnim1();
  void GaugeFilledOutAnim2();
  void DisappearGauge();
  Routine MaxComboEffect();
  void MaxComboEffectFinish();
  void ComboAnim1();
  void ComboAnim2();
  void ComboAnim3();
  Routine ComboAnimFinish();
  void ComboAnim4();
  void PlayFillGaugeSound();
  void PlayComboCompleteSound();
  void PlayMaxComboSound();

  // ---- gun levels and weapon choice (scoring/gun.cpp) ----
  void SetGunLevel(bool matched);
  void TapGunButton();
  void SetGun();
  void FireGun();
  void SetGunIconAndText();
  void ShowGunButton();
  void HideGunButton();
  void PlayGetGunSound();
  void BeginWeapon();
  void PutAwayWeapons();
  void EndBeam();

  // ---- the weapons (scoring/laser.cpp, energy.cpp, nuclear.cpp) ----
  Routine Laser();
  Routine Energy();
  void PlayEnergySound();
  void SetCameraPosCenter();
  Routine Nuclear();
  void NuclearGoingOn();
  Routine Nuclear2();
  void PlayNuclearSound();
  // The play screen's controls dimmed (alpha 0.2) or hidden (alpha 0), and back to full.
  void DimGameUI(float alpha);
  void RestoreGameUI();

  // ---- saved state (progress/saved_state.cpp, progress/restore.cpp) ----
  // Every write of one SaveStatus lands in the store together or not at all.
  void SaveStatus();
  void SaveBadges();
  void SaveTopScore();
  // Game over: the end of the game in progress, the final score's mission step and the new
  // top score in one save.
  void SaveGameOver();
  void SaveAdReward();
  void LoadStatus();
  void LoadTopScore();
  void LoadBadges();
  void LoadSavedGame();
  // Number of badges; the length of badgeProgress.
  int BadgeCount() const { return badgeCount; }
  void RestoreAdCooldown();  // recomputes the advert cooldown from the saved start time

  // ---- missions and badges (progress/missions.cpp) ----
  void UpdateMissionProgress(kindOfMission mission);  // counts a step and awards a mission reached
  bool CountMissionStep(kindOfMission mission);      // counts only; true when the target is reached
  void AwardReachedMission();
  void CountScoreMissions();  // the final score's steps (game_flow.cpp)
  int CurrentBadge() const;  // the first badge not won; the number of badges when all are won
  void SetBadge();
  void ShowBadges();
  void CloseBadges();
  void TapBadgeButton();
  void TapRankingButton();
  void TapCloseBadgesButton();
  void TapBadgeButtonInBadgeUI(int number);
  void CloseGetBadge();
  Routine GetBadge(int badgeNumber);
  static constexpr int kHaloStepFrames = 3;  // the halos turn in a step every this many frames
  float HaloTurn(float& owed, float share);  // this frame's turn of a halo (0 between its steps)
  Routine RotateHalo1();
  Routine RotateHalo2();
  Routine RotateGetBadgeHalo1();
  Routine RotateGetBadgeHalo2();
  void PlayMissionCompleteSound();

  // ---- the daily board (progress/daily.cpp) ----
  void TapDailyButton();     // the main screen's daily button: starts the day's board
  Routine StartDailyGame();
  void BeginGameKind();      // at a game's start: the day's board (seeded, the arrow upright) or an ordinary one
  void SaveDailyGame();      // with the snapshot of a game: the day of a daily game
  bool SaveDailyGameOver();  // at a daily game's end: the day's best and the run of days; false for another game
  void RestoreDailyGame();   // with a game rebuilt from the save: a daily game keeps its day
  void ShowDailyGameOver();  // the game-over screen's daily best and run of days, or the ordinary labels
  std::string ShareText() const;  // the share text of a daily game's end; empty for the usual one

  // ---- the replay of the best game (progress/replay.cpp) ----
  void BeginRecording(bool loadedBefore);
  void BeginReplayOrRecording(bool loadedBefore);  // at a game's start: recording it, or the watched game's arrow
  void RecordInput(std::vector<int>& list);        // a tap, gun press or shuffle of the game being recorded
  void NoteFinalBoard();                           // the board as the game ends, for the dump
  void SaveReplay();                               // in the game-over save: the record of a new top score or day's best
  std::optional<ReplayRecord> ReadReplay(const std::string& key);  // absent, with one log line, when damaged
  std::string ReplayKeyForScreen() const;
  void ShowWatchButton();
  void WatchReplay();  // the game-over screen's Watch button
  bool StartWatch();   // at the end of the replay button's slide-out: false when no watch was asked
  bool WatchStep(const FrameInput& in);
  void StopWatching();  // the back key or the overlay's close button
  void EndWatch();
  void WatchReplayFromBadges();  // the badge screen's Watch button: the game in progress is set aside
  bool GameAtRest() const;       // nothing of the game in progress moves but the arrow: a save keeps it whole
  Routine SetAsideForWatch();    // the game saved and cleared away, then the watch
  Routine BackToBadges();        // after a watch from the badge screen: the game rebuilt, the badge screen again
  void RecordAdvert(AdvertStep step);  // recording: the rewarded advert's step in this frame
  void RecordDialog(bool opened);      // recording: the settings dialog opened or closed over the game
  void PlayWatchedDialog(bool byBack, int frame);  // watching: the recorded dialog's steps due at this moment of the frame
  void PlayWatchedAdvert();   // watching, in the advert's update instead of the service's: the steps due now
  bool ReplayFast() const { return replay.watching && replay.fast; }  // the app steps two frames a frame
  float ReplayFrameDelta(float dt);  // the length of the frame about to run, as a recorded or watched game has it

  // ---- rewarded adverts, game services, rating (services/*.cpp) ----
  Routine AdForShuffle();
  Routine AdCooldown();
  Routine AdBlock();
  long long CooldownLeft();
  void CheckAppServices();  // the dependency check, last step of the creation
  void TapTopScore();
  void Rating();

  // ---- the input gate (controller.cpp) ----
  // Every sequence that closes the input takes a named hold (game/input_holds.h) and releases
  // its own; inputAllowed is open exactly when no hold but the launcher's remains. The end of
  // the game in progress (game over, the way home) releases every hold the game still had.
  HoldToken TakeHold(Hold h);
  void ReleaseHold(HoldToken& token);
  void ReleaseGameHolds();
  // The launcher can fire: no shot in flight, no bullet out.
  bool LauncherFree() const { return isShootable && !holds.Holds(Hold::LAUNCHER); }
  InputHolds holds;
  HoldToken awardHold, gameOverHold, replayHold, wayHomeHold, weaponHold, launcherHold;
  HoldToken dailyStartHold;  // the daily button's press to its game's start

  // Game Settings
  bool inputAllowed = true;  // derived from the holds: never set it, take a hold
  bool ready = true;
  int pointerId = 0;

  // Pooled Objects
  SceneObject* objectPool = nullptr;
  SceneObject* gameRoutines = nullptr;  // owner of the game's routines, made at creation

  // Arrow and Aim
  SceneObject* arrow = nullptr;
  SceneObject* targetPoint = nullptr;
  SceneObject* arrowSprite = nullptr;
  float spinningSpeed = 100;  // degrees a second: the arrow, and (scaled) the badge halos
  float fireSpeed = 15;
  Vec3 bubbleFiringSize{1, 1, 1};
  int difficultyRaisePoint = 100;
  int bubbleNumRange = 6;
  static constexpr int kNewGameColours = 4;  // the colours a new game deals
  int bubbleNum = 0;
  bool isShootable = true;
  SceneObject* nowBubble = nullptr;
  int nowBubbleNum = 0;

  // Board Settings
  int boardSize = 8;
  float xDistance = 0.45f;
  float yDistance = 0.2598f;
  SceneObject* bubbleStartingPos = nullptr;
  std::vector<std::vector<Tile>> board;

  // Bubble Animation
  Vec3 airBubbleDownDistance{0, -0.35f, 0};

  // Gun and Combo Settings
  std::vector<int> gunMaxExp{6, 8, 10, 12};  // counted shots to leave each level; its length is the top level
  SceneObject* gun = nullptr;
  SceneObject* aim = nullptr;
  SceneObject* gunButton = nullptr;
  std::vector<const Sprite*> gunIconSprite;
  SceneObject* gunIconImage = nullptr;
  SceneObject* gunLevelText = nullptr;
  SceneObject* leftButtonEffect = nullptr;
  // the laser
  SceneObject* laser = nullptr;
  gb::Laser* laserScript = nullptr;
  SceneObject* laserHit = nullptr;
  SceneObject* laserCircle = nullptr;
  SceneObject* frameCollider = nullptr;
  // the energy burst
  SceneObject* energy = nullptr;
  SceneObject* energySub = nullptr;
  SceneObject* energyCircle = nullptr;
  SceneObject* blackScreenEffect = nullptr;
  std::vector<SceneObject*> energyCircleAround;
  float energyShakeStrength = 0.07f;   // world units (7 design pixels)
  float nuclearShakeStrength = 0.06f;  // world units (6 design pixels)
  // the nuclear blast
  SceneObject* missile = nullptr;
  SceneObject* flame = nullptr;
  SceneObject* flare = nullptr;
  SceneObject* crossEffect = nullptr;
  SceneObject* rainbowEffect = nullptr;
  SceneObject* explosionEffect = nullptr;
  SceneObject* redSpot = nullptr;
  SpriteRenderer* redSpotSpriteRenderer = nullptr;
  SceneObject* redScreenEffect = nullptr;
  // The play screen's controls: 0 and 1 carry text labels, 3 and 4 image elements.
  std::vector<SceneObject*> gameUIObjects;
  SceneObject* badgeButtonImage = nullptr;

  // Gauge
  std::vector<SceneObject*> gaugeEffect;  // 0 the level-up copy, 1-3 the max-combo rings
  SceneObject* gauge = nullptr;
  std::vector<const Sprite*> gaugeSprite;  // 0 ordinary, 1 the last stage
  SceneObject* hitsText = nullptr;

  // UI
  SceneObject* mainUI = nullptr;
  SceneObject* gameUI = nullptr;
  SceneObject* gameOverUI = nullptr;
  SceneObject* settingsUI = nullptr;
  SceneObject* quitGameUI = nullptr;
  SceneObject* exitAppUI = nullptr;
  std::vector<const Sprite*> bubbleSprites;
  std::vector<SceneObject*> bubblesInSettings;
  SceneObject* blackScreenEffectUI = nullptr;

  // Score
  SceneObject* score = nullptr;
  SceneObject* plusScore = nullptr;
  SceneObject* topScoreTextMain = nullptr;
  SceneObject* topScoreTextPlay = nullptr;
  float highlightAnimationTermNum = 0.12f;

  // Lives and chances
  std::vector<SceneObject*> lives;
  const Sprite* alive = nullptr;
  const Sprite* dead = nullptr;
  SceneObject* lifeObject = nullptr;
  int initShuffleChance = 3;
  SceneObject* shuffleChanceText = nullptr;
  SceneObject* shuffleButton = nullptr;
  SceneObject* rightButtonEffect = nullptr;

  // Game Over
  SceneObject* gameOverScore = nullptr;
  SceneObject* topScoreTextGameOver = nullptr;
  std::vector<SceneObject*> gameOverObjects;
  std::vector<SceneObject*> gameOverTexts;
  std::vector<SceneObject*> gameOverIconImages;
  std::vector<SceneObject*> gameOverButtonImages;
  SceneObject* replayButtonEffect = nullptr;
  SceneObject* frameRenderer = nullptr;
  SceneObject* gameOverBackground = nullptr;

  // Sound. The clips may still be silent placeholders in the first frames (they are made after
  // the first frame): a clip about to play that is not made yet is handed to soundNeeded, which
  // makes it at once.
  std::function<void(const SoundClip&)> soundNeeded;
  const SoundClip* popSound = nullptr;
  const SoundClip* shootSound = nullptr;
  const SoundClip* adhereSound = nullptr;
  const SoundClip* airBubbleSound = nullptr;
  const SoundClip* addShuffleSound = nullptr;
  const SoundClip* buttonSound = nullptr;
  const SoundClip* lastSound = nullptr;
  const SoundClip* gameOverSound = nullptr;
  const SoundClip* addLineSound = nullptr;
  const SoundClip* fillGaugeSound = nullptr;
  const SoundClip* comboCompleteSound = nullptr;
  const SoundClip* getGunSound = nullptr;
  const SoundClip* maxComboSound = nullptr;
  const SoundClip* gunSound = nullptr;
  const SoundClip* laserSound = nullptr;
  const SoundClip* energySound = nullptr;
  const SoundClip* nuclearSound = nullptr;

  // Settings
  const Sprite* soundOnSprite = nullptr;
  const Sprite* soundOffSprite = nullptr;
  SceneObject* soundImage = nullptr;
  SceneObject* vibrationText = nullptr;  // "ON" / "OFF" on the switches
  SceneObject* flashingText = nullptr;

  // User Data Saved (run-time state from here on)
  int nowScore = 0;
  int topScore = 0;
  int tempPlusScore = 0;
  bool isNewTop = false;
  bool isTopScoreHighlighted = false;
  RoutineHandle highlightTopScore;
  WaitTime highlightAnimationTerm{0.12f};
  Vec3 plusScorePos{0, 0, 0};

  bool playStatus = false;
  bool gameOverStatus = false;
  std::vector<Vec3> gameOverObjectsPos;

  gameStatus nowGameStatus = gameStatus::MAIN;
  bool isMain = false;
  bool goingHome = false;
  bool isSoundOn = true;
  bool isVibrationOn = true;
  bool isReducedFlashing = false;  // until saved, the machine's wish for less motion
  static constexpr float kSoftFlashAlpha = 0.3f;  // the nuclear explosion's, with fewer flashes

  Bubble* shootedBubble = nullptr;
  std::vector<Tile*> matchedBubbles;
  WaitTime popTime{0.08f};
  std::vector<Tile*> attachedBubbles;
  std::vector<Bubble*> nonAttachedBubbles;

  bool startingAddBubble = false;
  int startingAddBubbleNum = 0;
  bool isAddBubbles = false;
  WaitTime addTime{0.01f};

  int life = 5;
  int hits = 0;
  int shuffleChance = 0;
  Vec3 shuffleButtonIniPos{0, 0, 0};
  Vec3 shuffleButtonHiddenPos{0, 0, 0};

  int totalPoppedBubbles = 0;
  bool isNuclear = false;  // set only by the nuclear blast; keeps pops silent and banks points
  bool isWeapon = false;   // a laser, energy burst or nuclear blast fired and nothing popped yet
  bool isGun = false;      // gun mode: a tap fires the gun instead of the loaded bubble
  bool isLaser = false;
  bool isEnergy = false;
  static constexpr float kLaserSweepSpeed = 1000;  // degrees a second the arrow adds in the laser's sweep
  bool laserSweeping = false;
  std::vector<int> gunExp = std::vector<int>(4, 0);  // as long as gunMaxExp; only the current level's is non-zero
  int gunLevel = 0;        // 0 no charge .. gunMaxExp.size() the top level
  bool bulletChance = false;
  bool isGunButtonAvailable = true;  // cleared while the gun button's highlight flashes
  Vec3 gunButtonIniPos{0, 0, 0};
  Vec3 gunButtonHiddenPos{0, 0, 0};
  std::vector<Vec3> energyCircleAroundPos;

  // Badges (their meaning comes with the missions)
  int badgeCount = 16;  // setting "badges.count"
  std::vector<bool> badgeProgress;
  int chosenBadge = 0;
  int missionProgress = 0;

  // Ads
  bool isAdCooldown = false;
  DateTime adStartTime;
  int cooldownTime = 300;
  int chancesOwed = 0;  // chances of the payout under way not yet shown; saved as paid

  // Saved state: the arrow and the resting bubbles as the last SaveStatus found them, and
  // the snapshot read at creation, checked, waiting for the first frame to rebuild it.
  Quat arrowRotation{1, 0, 0, 0};
  std::vector<Vec3> savedBubblePos;
  std::vector<int> savedBubbleColor;
  std::shared_ptr<const SavedGame> savedGame;

  // Badges (settings, then run-time state)
  std::vector<SceneObject*> badgeButtonFrameEffect;
  std::vector<std::string> missionString;
  std::vector<int> missionMaxValue;
  std::vector<const Sprite*> badgeSprite;
  std::vector<SceneObject*> badgeImageUI;
  SceneObject* missionText = nullptr;
  SceneObject* progressText = nullptr;
  SceneObject* totalPoppedBubblesText = nullptr;
  SceneObject* getBadgeMissionText = nullptr;
  const Sprite* questionIcon = nullptr;
  SceneObject* nowBadgeImage = nullptr;
  SceneObject* missionProgressImage = nullptr;
  SceneObject* getBadgeImage = nullptr;
  SceneObject* whiteScreenEffect = nullptr;
  SceneObject* halo1 = nullptr;
  SceneObject* halo2 = nullptr;
  SceneObject* getBadgeHalo1 = nullptr;
  SceneObject* getBadgeHalo2 = nullptr;
  SceneObject* badgeButtonInGame = nullptr;
  SceneObject* rankingButtonInGame = nullptr;
  SceneObject* badgesUI = nullptr;
  SceneObject* getBadgeUI = nullptr;
  const SoundClip* missionCompleteSound = nullptr;
  bool nowGetBadge = false;
  RoutineHandle halo1Routine, halo2Routine, getBadgeHalo1Routine, getBadgeHalo2Routine;

  // Ads (settings, then run-time state)
  SceneObject* cooldownText = nullptr;
  std::vector<SceneObject*> adForShuffle;
  AdmobManager* admobManager = nullptr;
  bool adBlock = false;
  WaitTime oneMinute{1.0f};  // the tick of the cooldown label: one second
  RoutineHandle adForShuffleRoutine, adCooldownRoutine;

  // The daily board
  DailyRun daily;
  // The replay of the best game
  ReplayRun replay;

  // Google Play
  GooglePlayManager* googlePlayManager = nullptr;
  std::string packageIdentifier;  // the store's identifier of the game, for the rating link

 private:
  static GameManager* instance;
};

}  // namespace gb
