// The saved state through the real scene: a game left and started again on one store, the
// rebuild of planted snapshots (colours by score, a new top score, two bubbles nearest one
// tile, a weapon that was running or already delivered), snapshots that cannot be rebuilt,
// and the lasting values kept whatever happens to the game in progress.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "board/board_rules.h"
#include "board/bubble.h"
#include "core/object_pool.h"
#include "game/game_manager.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/renderer.h"
#include "platform/save_store.h"
#include "platform/clock.h"
#include "engine/scene.h"
#include "platform/services.h"
#include "scene/game_scene.h"
#include "services/admob_manager.h"
#include "support/log_capture.h"

namespace gb {
namespace {

// A run of the game on a store that outlives it: Restart ends the run as the platform
// would (the quit entry point) and starts a fresh scene on the same store.
class SavedState : public ::testing::Test {
 protected:
  void SetUp() override { Launch(); }
  void TearDown() override { End(false); }

  void Launch() {
    scene = std::make_unique<Scene>(seed++);
    scene->SetAudio(&audio);
    scene->SetStore(store.get());
    scene->SetServices(services.get());
    scene->SetScreenSize(720, 1280);
    std::string err;
    game = GameScene::Build(*scene, *renderer, std::string(GB_ASSET_DIR) + "/settings.json", &err);
    ASSERT_TRUE(game) << err;
    gm = &game->manager();
    Step();  // the first frame
  }
  void End(bool quit) {
    if (quit && scene) scene->SendQuit();
    game.reset();
    scene.reset();
    gm = nullptr;
  }
  void Restart() {
    End(true);
    Launch();
  }
  // Ends the run as a kill leaves it (no save) or as a close does, and starts the next one.
  void KillOrClose(bool kill) {
    if (kill) {
      End(false);
      Launch();
    } else {
      Restart();
    }
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      scene->StepScene(1.0f / 60.0f, pending);
      pending.clear();
      scene->EndFrame();
    }
  }
  void StepSeconds(float seconds) { Step(static_cast<int>(seconds * 60.0f + 0.5f)); }
  template <class F>
  bool StepUntil(F done, int maxFrames = 6000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  void TapBoard() {
    const Vec2 p = scene->DesignToScreen(Vec2(360, 760));
    pending.push_back({InputEvent::Kind::PointerDown, p});
    pending.push_back({InputEvent::Kind::PointerUp, p});
  }
  void StartGame() {
    TapBoard();
    Step();
    ASSERT_TRUE(gm->playStatus);
    ASSERT_TRUE(StepUntil([&] { return !gm->startingAddBubble && !gm->isAddBubbles && gm->inputAllowed; }));
  }
  // The colours of the board, tile by tile (-1 for a free tile).
  std::vector<int> Board() const {
    std::vector<int> out;
    for (const auto& row : gm->board)
      for (const Tile& t : row) out.push_back(t.bubble ? t.bubble->bubbleColor : -1);
    return out;
  }
  int BubblesOnBoard() const {
    int n = 0;
    for (int c : Board()) n += c >= 0;
    return n;
  }
  std::string Label(SceneObject* o) const { return o && o->text() ? o->text()->text : ""; }

  // A snapshot of a game in progress, as a SaveStatus during a game writes it; tests then
  // change what they need before the launch.
  void PlantGame(const std::vector<std::pair<int, int>>& tiles, const std::vector<int>& colours) {
    // Tile positions come from the board, which a scene builds; take them from this run.
    std::vector<Vec3> pos;
    for (const auto& [x, y] : tiles) pos.push_back(gm->TileAt(x, y).pos);
    End(false);
    SaveStore& s = *store;
    s.SetBool("playStatus", true);
    s.SetInt("nowScore", 12);
    s.SetInt("shuffleChance", 2);
    s.SetInt("life", 3);
    s.SetInt("hits", 1);
    s.SetIntArray("gunExp", {0, 0, 0, 0});
    s.SetInt("gunLevel", 0);
    s.SetBool("bulletChance", false);
    s.SetBool("isGun", false);
    s.SetBool("isLaser", false);
    s.SetBool("isEnergy", false);
    s.SetBool("isNuclear", false);
    s.SetBool("isWeapon", false);
    s.SetBool("isAddBubbles", false);
    s.SetBool("startingAddBubble", false);
    s.SetInt("startingAddBubbleNum", 4);
    s.SetQuat("arrowRotation", glm::angleAxis(glm::radians(30.0f), Vec3(0, 0, 1)));
    s.SetVec3List("savedBubblePos", pos);
    s.SetIntList("savedBubbleColor", colours);
    s.SetInt("nowBubbleNum", 2);
  }

  std::unique_ptr<SaveStore> store = MakeMemorySaveStore();
  std::unique_ptr<Renderer> renderer = MakeNullRenderer();
  // The local clock the game reads, as the platform gives it; it moves with the frames.
  std::unique_ptr<Services> services = MakeTestServices(ServiceAnswers{}, MakeFrameClock(DateTime{2027, 1, 1, 0, 2, 0}));
  RecordingAudio audio;
  std::unique_ptr<Scene> scene;
  std::unique_ptr<GameScene> game;
  GameManager* gm = nullptr;
  std::vector<InputEvent> pending;
  std::uint32_t seed = 7;
};

TEST_F(SavedState, AnEmptyStoreStartsOnTheMainScreenAndWritesTheLastingKeys) {
  EXPECT_EQ(gm->nowGameStatus, gameStatus::MAIN);
  EXPECT_EQ(gm->topScore, 0);
  EXPECT_TRUE(gm->isSoundOn);
  EXPECT_EQ(store->GetBool("playStatus"), false);
  EXPECT_EQ(store->GetInt("topScore"), 0);
  EXPECT_EQ(store->GetBoolList("badgeProgress"), std::vector<bool>(static_cast<size_t>(gm->BadgeCount()), false));
  EXPECT_EQ(store->GetInt("chosenBadge"), 0);
  EXPECT_EQ(store->GetInt("missionProgress"), 0);
  EXPECT_EQ(store->GetBool("isSoundOn"), true);
  EXPECT_EQ(store->GetBool("isAdCooldown"), false);
  EXPECT_EQ(store->GetInt("totalPoppedBubbles"), 0);
  EXPECT_FALSE(store->Has("nowScore"));
}

TEST_F(SavedState, AGameLeftBetweenShotsComesBackAsItWas) {
  StartGame();
  for (int shot = 0; shot < 4 && gm->playStatus; ++shot) {
    ASSERT_TRUE(StepUntil([&] { return gm->isShootable && gm->inputAllowed && !gm->isAddBubbles; }));
    TapBoard();
    Step(20);
  }
  ASSERT_TRUE(StepUntil([&] { return gm->isShootable && gm->inputAllowed && !gm->isAddBubbles; }));
  ASSERT_TRUE(gm->playStatus);
  const auto board = Board();
  const int score = gm->nowScore, life = gm->life, chances = gm->shuffleChance, hits = gm->hits;
  const int loaded = gm->nowBubbleNum;
  const float angle = gm->arrow->LocalAngleZ();
  Restart();
  EXPECT_EQ(gm->nowGameStatus, gameStatus::PLAY);
  EXPECT_TRUE(gm->playStatus);
  EXPECT_EQ(Board(), board);
  EXPECT_EQ(gm->nowScore, score);
  EXPECT_EQ(Label(gm->score), std::to_string(score));
  EXPECT_EQ(gm->life, life);
  EXPECT_EQ(gm->shuffleChance, chances);
  EXPECT_EQ(gm->hits, hits);
  EXPECT_EQ(gm->nowBubbleNum, loaded);
  ASSERT_NE(gm->nowBubble, nullptr);
  EXPECT_EQ(gm->nowBubble->GetComponent<Bubble>()->bubbleColor, loaded);
  EXPECT_FALSE(gm->nowBubble->IsContactEnabled());
  EXPECT_NEAR(gm->arrow->LocalAngleZ(), angle, 0.01f);
  EXPECT_TRUE(gm->mainUI && !gm->mainUI->activeInHierarchy());
  EXPECT_TRUE(gm->gameUI && gm->gameUI->activeInHierarchy());
  // One second without input, and the arrow stands still meanwhile.
  EXPECT_FALSE(gm->inputAllowed);
  Step(58);
  EXPECT_FALSE(gm->inputAllowed);
  EXPECT_NEAR(gm->arrow->LocalAngleZ(), angle, 0.01f);
  Step(3);
  EXPECT_TRUE(gm->inputAllowed);
}

TEST_F(SavedState, GoingToTheBackgroundSavesAndComingBackChangesNothing) {
  StartGame();
  scene->SendPause(true);
  EXPECT_EQ(store->GetBool("playStatus"), true);
  const auto saved = store->GetIntList("savedBubbleColor");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(static_cast<int>(saved->size()), BubblesOnBoard());
  const auto board = Board();
  scene->SendPause(false);
  Step();
  EXPECT_EQ(Board(), board);
  EXPECT_TRUE(gm->inputAllowed);
}

// The vibration and fewer-flashes switches are kept like the sound's; until the player has
// chosen, the flashes follow the machine's wish for less motion.
TEST_F(SavedState, TheVibrationAndFlashSwitchesAreKeptAndFollowTheMachineUntilChosen) {
  struct Case {
    const char* name;
    bool prefersLessMotion;
    std::function<void()> choose;  // what the player does before the restart
    bool vibration, fewerFlashes;
  };
  const std::vector<Case> cases = {
      {"nothing chosen", false, [] {}, true, false},
      {"nothing chosen, the machine wants less motion", true, [] {}, true, true},
      {"both switched", false, [this] { gm->SetVibration(); gm->SetReducedFlashing(); }, false, true},
      {"flashes switched back on a machine that wants less motion", true, [this] { gm->SetReducedFlashing(); }, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    End(false);
    store = MakeMemorySaveStore();
    services->prefersReducedMotion = c.prefersLessMotion;
    Launch();
    c.choose();
    scene->SendPause(true);
    Restart();
    EXPECT_EQ(gm->isVibrationOn, c.vibration);
    EXPECT_EQ(gm->isReducedFlashing, c.fewerFlashes);
    ASSERT_NE(gm->vibrationText, nullptr);
    EXPECT_EQ(gm->vibrationText->text()->text, c.vibration ? "ON" : "OFF");
    EXPECT_EQ(gm->flashingText->text()->text, c.fewerFlashes ? "ON" : "OFF");
  }
  services->prefersReducedMotion = false;
}

TEST_F(SavedState, GameOverDropsTheGameAndKeepsTheTopScoreAndTheSoundSwitch) {
  StartGame();
  gm->isSoundOn = false;
  gm->nowScore = 40;
  gm->topScore = 40;
  gm->GameOver();
  EXPECT_EQ(store->GetBool("playStatus"), false);
  EXPECT_EQ(store->GetInt("topScore"), 40);
  EXPECT_EQ(store->GetBool("isSoundOn"), false);
  Restart();
  EXPECT_EQ(gm->nowGameStatus, gameStatus::MAIN);
  EXPECT_FALSE(gm->playStatus);
  EXPECT_EQ(gm->topScore, 40);
  EXPECT_EQ(Label(gm->topScoreTextMain), "Top 40");
  EXPECT_FALSE(gm->isSoundOn);
  EXPECT_EQ(BubblesOnBoard(), 0);
}

TEST_F(SavedState, ScoreSetsTheColoursOfTheRestoredGame) {
  const struct {
    int score;
    int colours;
  } cases[] = {{50, 4}, {100, 5}, {150, 5}, {200, 6}, {250, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    PlantGame({{0, 0}}, {1});
    store->SetInt("nowScore", c.score);
    Launch();
    EXPECT_EQ(gm->bubbleNumRange, c.colours);
    EXPECT_EQ(Label(gm->score), std::to_string(c.score));
  }
}

TEST_F(SavedState, AScoreAboveTheTopScoreResumesAsANewTopInGreen) {
  const struct {
    int top;
    int score;
    bool newTop;
  } cases[] = {{80, 120, true}, {120, 120, false}, {200, 120, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    PlantGame({{0, 0}}, {1});
    store->SetInt("topScore", c.top);
    store->SetInt("nowScore", c.score);
    Launch();
    EXPECT_EQ(gm->isNewTop, c.newTop);
    EXPECT_EQ(gm->topScore, std::max(c.top, c.score));
    EXPECT_EQ(Label(gm->topScoreTextPlay), std::string(c.newTop ? "New Top " : "Top ") + std::to_string(gm->topScore));
    if (c.newTop) {
      EXPECT_EQ(gm->topScoreTextPlay->color(), Color::Rgb255(69, 222, 123));
    }
    EXPECT_EQ(store->GetInt("topScore"), c.top);  // only a game over raises the stored best
  }
}

TEST_F(SavedState, TwoBubblesNearestOneTileTakeItAndTheNextNearest) {
  // Both saved a little off tile (3, 3); the first entry gets it.
  const Vec3 target = gm->TileAt(3, 3).pos;
  std::vector<Vec3> pos = {target + Vec3(0.02f, 0, 0), target + Vec3(-0.01f, 0.01f, 0)};
  PlantGame({}, {});
  store->SetVec3List("savedBubblePos", pos);
  store->SetIntList("savedBubbleColor", {4, 5});
  Launch();
  ASSERT_NE(gm->TileAt(3, 3).bubble, nullptr);
  EXPECT_EQ(gm->TileAt(3, 3).bubble->bubbleColor, 4);
  EXPECT_EQ(BubblesOnBoard(), 2);
  // The second is on the free tile nearest to where it was saved.
  const Tile* second = nullptr;
  for (const auto& row : gm->board)
    for (const Tile& t : row)
      if (t.bubble && t.bubble->bubbleColor == 5) second = &t;
  ASSERT_NE(second, nullptr);
  float nearest = 1e9f;
  for (const auto& row : gm->board)
    for (const Tile& t : row)
      if (&t != &gm->TileAt(3, 3)) nearest = std::min(nearest, glm::length(t.pos - pos[1]));
  EXPECT_NEAR(glm::length(second->pos - pos[1]), nearest, 1e-5f);
  EXPECT_EQ(second->bubble->tile, second);
  EXPECT_TRUE(second->bubble->isFixed);
  EXPECT_TRUE(second->bubble->object().IsContactEnabled());
}

TEST_F(SavedState, AGrowthLeftHalfLaidIsLaidAgainOnTheFreeEdgeTiles) {
  PlantGame({{0, 0}, {0, 1}}, {1, 1});
  store->SetBool("isAddBubbles", true);
  Launch();
  EXPECT_TRUE(gm->isAddBubbles);
  ASSERT_TRUE(StepUntil([&] { return !gm->isAddBubbles; }));
  int edge = 0;
  for (const auto& row : gm->board)
    for (const Tile& t : row)
      if (gm->IsEdgeTile(t)) {
        ++edge;
        EXPECT_NE(t.bubble, nullptr) << t.x << "," << t.y;
      }
  EXPECT_EQ(BubblesOnBoard(), edge);  // nothing was pushed: (0, 0) and (0, 1) stayed
  EXPECT_EQ(gm->TileAt(0, 0).bubble->bubbleColor, 1);
}

TEST_F(SavedState, AnOpeningLeftHalfWayGoesOnToItsFourthGrowth) {
  TapBoard();
  Step();
  ASSERT_TRUE(StepUntil([&] { return gm->startingAddBubbleNum == 2 && gm->isAddBubbles; }));
  Step(5);
  Restart();
  EXPECT_TRUE(gm->startingAddBubble);
  EXPECT_TRUE(gm->isAddBubbles);
  ASSERT_TRUE(StepUntil([&] { return !gm->startingAddBubble && !gm->isAddBubbles; }));
  EXPECT_EQ(gm->startingAddBubbleNum, 4);
  EXPECT_TRUE(gm->inputAllowed);
}

TEST_F(SavedState, ASnapshotThatCannotBeRebuiltIsDroppedWithOneLineAndTheLastingValuesStay) {
  const struct {
    const char* name;
    std::function<void(SaveStore&)> spoil;
    const char* mentions;
  } cases[] = {
      {"lists of different lengths", [](SaveStore& s) { s.SetIntList("savedBubbleColor", {1, 2, 3}); }, "savedBubble"},
      {"more bubbles than tiles",
       [](SaveStore& s) {
         s.SetVec3List("savedBubblePos", std::vector<Vec3>(500, Vec3(0, 0, 0)));
         s.SetIntList("savedBubbleColor", std::vector<int>(500, 1));
       },
       "tiles"},
      {"a colour outside the pool", [](SaveStore& s) { s.SetIntList("savedBubbleColor", {1, 6}); }, "colour"},
      {"a negative colour", [](SaveStore& s) { s.SetIntList("savedBubbleColor", {-1, 2}); }, "colour"},
      {"a loaded colour outside the pool", [](SaveStore& s) { s.SetInt("nowBubbleNum", 9); }, "nowBubbleNum"},
      {"no lives", [](SaveStore& s) { s.SetInt("life", 0); }, "life"},
      {"too many lives", [](SaveStore& s) { s.SetInt("life", 6); }, "life"},
      {"negative shuffle chances", [](SaveStore& s) { s.SetInt("shuffleChance", -2); }, "shuffleChance"},
      {"negative score", [](SaveStore& s) { s.SetInt("nowScore", -5); }, "nowScore"},
      {"opening beyond four growths", [](SaveStore& s) { s.SetInt("startingAddBubbleNum", 9); }, "startingAddBubbleNum"},
      {"hits missing", [](SaveStore& s) { s.Remove("hits"); }, "'hits' is missing"},
      {"hits of another type", [](SaveStore& s) { s.SetBool("hits", true); }, "'hits' cannot be read"},
      {"arrow missing", [](SaveStore& s) { s.Remove("arrowRotation"); }, "arrowRotation"},
      {"arrow not a rotation", [](SaveStore& s) { s.SetQuat("arrowRotation", Quat(0, 0, 0, 0)); }, "arrowRotation"},
      {"weapon flag missing", [](SaveStore& s) { s.Remove("isWeapon"); }, "isWeapon"},
      {"growth flag missing", [](SaveStore& s) { s.Remove("isAddBubbles"); }, "isAddBubbles"},
      {"positions missing", [](SaveStore& s) { s.Remove("savedBubblePos"); }, "savedBubblePos"},
      {"gun experience of the wrong length", [](SaveStore& s) { s.SetIntArray("gunExp", {0, 0, 0}); }, "gunExp"},
      {"negative gun experience", [](SaveStore& s) { s.SetIntArray("gunExp", {0, -1, 0, 0}); }, "gunExp"},
      {"gun experience missing", [](SaveStore& s) { s.Remove("gunExp"); }, "gunExp"},
      {"gun level above the top", [](SaveStore& s) { s.SetInt("gunLevel", 5); }, "gunLevel"},
      {"laser flag missing", [](SaveStore& s) { s.Remove("isLaser"); }, "isLaser"},
      {"loaded bubble missing", [](SaveStore& s) { s.Remove("nowBubbleNum"); }, "nowBubbleNum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlantGame({{0, 0}, {0, 1}}, {1, 2});
    store->SetInt("topScore", 77);
    store->SetBool("isSoundOn", false);
    store->SetBoolList("badgeProgress", std::vector<bool>(16, true));
    store->SetInt("chosenBadge", 3);
    c.spoil(*store);
    LogCapture log;
    Launch();
    EXPECT_EQ(log.Count("cannot be restored"), 1);
    EXPECT_EQ(log.lines().size(), 1u) << log.lines().front();
    EXPECT_EQ(log.Count(c.mentions), 1) << log.lines().front();
    EXPECT_EQ(gm->nowGameStatus, gameStatus::MAIN);
    EXPECT_FALSE(gm->playStatus);
    EXPECT_TRUE(gm->ready);
    EXPECT_NE(gm->nowBubble, nullptr);
    EXPECT_EQ(BubblesOnBoard(), 0);
    EXPECT_EQ(store->GetBool("playStatus"), false);
    EXPECT_EQ(gm->topScore, 77);
    EXPECT_FALSE(gm->isSoundOn);
    EXPECT_EQ(gm->chosenBadge, 3);
    EXPECT_EQ(gm->badgeProgress, std::vector<bool>(16, true));
  }
}

TEST_F(SavedState, UnreadableLastingValuesFallBackOneLineEachAndGoodOnesStay) {
  End(false);
  store->SetBool("playStatus", false);
  store->SetInt("topScore", -3);           // a negative best is no best
  store->SetInt("missionProgress", 5);
  store->SetInt("chosenBadge", -2);        // no badge has a number below 0
  store->SetBoolList("badgeProgress", {true, false, true});  // fewer badges than there are
  store->SetInt("totalPoppedBubbles", 900);
  store->SetBool("isSoundOn", false);
  LogCapture log;
  Launch();
  EXPECT_EQ(gm->topScore, 0);
  EXPECT_EQ(store->GetInt("topScore"), 0);
  EXPECT_EQ(gm->missionProgress, 5);
  EXPECT_EQ(gm->chosenBadge, 0);
  std::vector<bool> badges(16, false);
  badges[0] = badges[2] = true;
  EXPECT_EQ(gm->badgeProgress, badges);
  EXPECT_EQ(store->GetBoolList("badgeProgress"), badges);
  EXPECT_EQ(gm->totalPoppedBubbles, 900);
  EXPECT_FALSE(gm->isSoundOn);
  EXPECT_EQ(log.lines().size(), 3u);
}

TEST_F(SavedState, AStoreThatLostOnlyPlayStatusKeepsItsBadgesAndSoundSwitch) {
  End(false);
  store->SetBoolList("badgeProgress", std::vector<bool>(16, true));
  store->SetInt("chosenBadge", 5);
  store->SetInt("missionProgress", 7);
  store->SetBool("isSoundOn", false);
  Launch();
  EXPECT_EQ(store->GetBoolList("badgeProgress"), std::vector<bool>(16, true));
  EXPECT_EQ(store->GetInt("chosenBadge"), 5);
  EXPECT_EQ(store->GetInt("missionProgress"), 7);
  EXPECT_EQ(store->GetBool("isSoundOn"), false);
  EXPECT_FALSE(gm->isSoundOn);
}

TEST_F(SavedState, ARestoredGameShowsTheChosenBadgeOrTheRankingButton) {
  const struct {
    int won;
    int chosen;
    bool badgeShown;
  } cases[] = {{0, 0, false}, {1, 0, true}, {4, 2, true}, {16, 15, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.won);
    PlantGame({{0, 0}}, {1});
    std::vector<bool> progress(16, false);
    for (int i = 0; i < c.won; ++i) progress[static_cast<size_t>(i)] = true;
    store->SetBoolList("badgeProgress", progress);
    store->SetInt("chosenBadge", c.chosen);
    store->SetInt("missionProgress", 3);
    Launch();
    ASSERT_TRUE(gm->playStatus);
    EXPECT_EQ(gm->badgeButtonInGame->activeInHierarchy(), c.badgeShown);
    EXPECT_EQ(gm->rankingButtonInGame->activeInHierarchy(), !c.badgeShown);
    if (c.badgeShown) {
      EXPECT_EQ(gm->badgeButtonImage->image()->sprite, gm->badgeSprite[static_cast<size_t>(c.chosen)]);
    }
    EXPECT_EQ(gm->missionProgress, 3);
    EXPECT_EQ(gm->badgeProgress, progress);
  }
}

// The player may choose to show no badge: the number of badges, or any number above it.
TEST_F(SavedState, TheChoiceOfNoBadgeSurvivesARestart) {
  for (int none : {16, 40}) {
    SCOPED_TRACE(none);
    End(false);
    store->SetBoolList("badgeProgress", std::vector<bool>(16, true));
    store->SetInt("chosenBadge", none);
    LogCapture log;
    Launch();
    EXPECT_EQ(gm->chosenBadge, none);
    EXPECT_EQ(store->GetInt("chosenBadge"), none);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    PlantGame({{0, 0}}, {1});  // and a game rebuilt with it shows the ranking button
    Launch();
    ASSERT_TRUE(gm->playStatus);
    EXPECT_EQ(gm->chosenBadge, none);
    EXPECT_FALSE(gm->badgeButtonInGame->activeInHierarchy());
    EXPECT_TRUE(gm->rankingButtonInGame->activeInHierarchy());
  }
}

TEST_F(SavedState, TheAdvertCooldownIsRecomputedFromItsStartTime) {
  const struct {
    long long secondsAgo;
    bool cooling;
  } cases[] = {{10, true}, {290, true}, {310, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secondsAgo);
    End(false);
    // On the clock the game reads; the advert was watched in the year before.
    const DateTime t = AddSeconds(services->clock->Now(), -c.secondsAgo);
    store->SetDateTime("adStartTime", t);
    store->SetBool("isAdCooldown", !c.cooling);  // the saved flag itself is never read back
    Launch();
    EXPECT_EQ(gm->isAdCooldown, c.cooling);
  }
}

// A game rebuilt with no shuffle chance left shows the cooldown while it runs, else the offer.
TEST_F(SavedState, ARestoredGameWithoutShuffleChancesShowsTheCooldownOrTheOffer) {
  const struct {
    long long secondsAgo;
    bool cooling;
  } cases[] = {{10, true}, {310, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secondsAgo);
    PlantGame({{0, 0}}, {1});
    store->SetInt("shuffleChance", 0);
    store->SetDateTime("adStartTime", AddSeconds(services->clock->Now(), -c.secondsAgo));
    Launch();
    ASSERT_TRUE(gm->playStatus);
    Step(5);
    EXPECT_EQ(gm->isAdCooldown, c.cooling);
    EXPECT_EQ(gm->cooldownText->activeInHierarchy(), c.cooling);
    bool offer = false;
    for (SceneObject* o : gm->adForShuffle) offer = offer || o->activeInHierarchy();
    EXPECT_EQ(offer, !c.cooling);
  }
}

TEST_F(SavedState, TheGaugeShowsTheSavedLevelAndExperience) {
  // Half of each level's table, from the game's own settings.
  const std::vector<int> max = gm->gunMaxExp;
  ASSERT_EQ(max.size(), 4u);
  const auto half = [&](int level) {
    std::vector<int> e(4, 0);
    e[static_cast<size_t>(level)] = max[static_cast<size_t>(level)] / 2;
    return e;
  };
  const auto fill = [&](int level) {
    return static_cast<float>(max[static_cast<size_t>(level)] / 2) / static_cast<float>(max[static_cast<size_t>(level)]);
  };
  const struct {
    int level;
    std::vector<int> exp;
    int hits;
    float fill;
    int look;
  } cases[] = {
      {0, half(0), 1, fill(0), 0},
      {2, half(2), 1, fill(2), 0},
      {3, half(3), 1, fill(3), 1},      // the last stage before the top
      {4, {0, 0, 0, 0}, 3, 1.0f, 1},   // the top level with a combo running
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    PlantGame({{0, 0}}, {1});
    store->SetInt("gunLevel", c.level);
    store->SetIntArray("gunExp", c.exp);
    store->SetInt("hits", c.hits);
    store->SetBool("bulletChance", c.level > 0);
    Launch();
    EXPECT_EQ(gm->gunLevel, c.level);
    EXPECT_EQ(gm->gunExp, c.exp);
    EXPECT_EQ(gm->bulletChance, c.level > 0);
    // The gauge and the gun button, where the scene has them.
    if (gm->gauge && gm->gauge->image()) {
      EXPECT_FLOAT_EQ(gm->gauge->image()->fillAmount, c.fill);
      if (gm->gaugeSprite.size() >= 2) {
        EXPECT_EQ(gm->gauge->image()->sprite, gm->gaugeSprite[static_cast<size_t>(c.look)]);
      }
    }
    if (gm->gunButton) {
      EXPECT_EQ(gm->gunButton->localPosition(), c.level > 0 ? gm->gunButtonIniPos : gm->gunButtonHiddenPos);
    }
  }
}

TEST_F(SavedState, ArmedGunComesBackArmedWithoutALoadedBubble) {
  PlantGame({{0, 0}}, {1});
  store->SetInt("gunLevel", 1);
  store->SetBool("bulletChance", true);
  store->SetBool("isGun", true);
  Launch();
  EXPECT_TRUE(gm->isGun);
  if (gm->gun) {
    EXPECT_TRUE(gm->gun->activeInHierarchy());
  }
  if (gm->aim) {
    EXPECT_TRUE(gm->aim->activeInHierarchy());
  }
  EXPECT_FALSE(gm->arrowSprite->activeInHierarchy());
  EXPECT_EQ(gm->nowBubble, nullptr);
  EXPECT_FALSE(gm->inputAllowed);  // the one-second block
  Step(62);
  EXPECT_TRUE(gm->inputAllowed);
}

TEST_F(SavedState, AWeaponThatWasRunningIsFiredAgainWithoutTheInputBlock) {
  PlantGame({{0, 0}, {0, 1}, {0, 2}}, {1, 1, 1});
  store->SetInt("gunLevel", 2);
  store->SetBool("bulletChance", true);
  store->SetBool("isGun", true);
  store->SetBool("isWeapon", true);
  store->SetBool("isLaser", true);
  Launch();
  // The sweep is under way again, with its own closed input rather than the one-second block.
  EXPECT_TRUE(gm->isLaser);
  EXPECT_TRUE(gm->isWeapon);
  EXPECT_FALSE(gm->inputAllowed);
  // It ends as a sweep ends: the charge spent, a bubble loaded again, the input open.
  ASSERT_TRUE(StepUntil([&] { return !gm->isLaser && gm->inputAllowed; }));
  EXPECT_FALSE(gm->bulletChance);
  EXPECT_EQ(gm->gunLevel, 0);
  EXPECT_FALSE(gm->isGun);
  EXPECT_NE(gm->nowBubble, nullptr);
}

TEST_F(SavedState, EachLargeWeaponCutOffIsFiredAgain) {
  const struct {
    int level;
    const char* flag;
  } cases[] = {{2, "isLaser"}, {3, "isEnergy"}, {4, "isNuclear"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    PlantGame({{0, 0}, {0, 1}, {0, 2}}, {1, 1, 1});
    store->SetInt("gunLevel", c.level);
    store->SetBool("bulletChance", true);
    store->SetBool("isGun", true);
    store->SetBool("isWeapon", true);
    store->SetBool(c.flag, true);
    Launch();
    const bool* running = c.level == 2 ? &gm->isLaser : c.level == 3 ? &gm->isEnergy : &gm->isNuclear;
    EXPECT_TRUE(*running);
    EXPECT_TRUE(gm->isWeapon);
    EXPECT_FALSE(gm->inputAllowed);  // the weapon's own block, not the one-second one
    if (c.level == 4) continue;      // the blast's end is the nuclear tests' business
    ASSERT_TRUE(StepUntil([&] { return !*running && gm->inputAllowed; }));
    EXPECT_FALSE(gm->bulletChance);
    EXPECT_EQ(gm->gunLevel, 0);
    EXPECT_TRUE(gm->playStatus);
  }
}

TEST_F(SavedState, AWeaponAlreadyDeliveredLeavesTheGunSpentTheLooseBubblesFallingAndOneSecondBlocked) {
  // (0, 0) hangs on the outer ring; (3, 3) hangs on nothing.
  PlantGame({{0, 0}, {3, 3}}, {1, 2});
  store->SetInt("gunLevel", 3);
  store->SetBool("bulletChance", true);
  store->SetBool("isGun", true);
  store->SetBool("isWeapon", false);
  store->SetBool("isEnergy", true);
  store->SetInt("nowBubbleNum", 3);
  Launch();
  EXPECT_FALSE(gm->isEnergy);
  EXPECT_FALSE(gm->isGun);
  EXPECT_FALSE(gm->bulletChance);
  EXPECT_EQ(gm->gunLevel, 0);
  ASSERT_NE(gm->nowBubble, nullptr);
  EXPECT_EQ(gm->nowBubble->GetComponent<Bubble>()->bubbleColor, 3);
  EXPECT_NE(gm->TileAt(0, 0).bubble, nullptr);
  EXPECT_EQ(gm->TileAt(3, 3).bubble, nullptr);  // dropped
  EXPECT_FALSE(gm->inputAllowed);
  Step(58);
  EXPECT_FALSE(gm->inputAllowed);
  Step(4);
  EXPECT_TRUE(gm->inputAllowed);
}

// ---- what the player was given or left, across a kill (the run dropped without a save) and a
// close (the quit entry point) ----

// The advert's chances are saved with its cooldown when the payout begins: a game killed or
// closed at any moment of the payout or after it comes back with all ten and the cooldown.
TEST_F(SavedState, APaidAdvertsChancesSurviveAKillOrACloseAtAnyMoment) {
  const struct {
    bool kill;
    int frames;
  } moments[] = {{true, 0}, {true, 1}, {true, 60}, {true, 119}, {true, 300}, {false, 1}, {false, 60}};
  for (const auto& [kill, frames] : moments) {
    {
      SCOPED_TRACE((kill ? "killed " : "closed ") + std::to_string(frames) + " frames into the payout");
      StartGame();
      gm->shuffleChance = 0;
      gm->UpdateShuffleChance();
      gm->admobManager->GoReward();
      Step(frames);
      KillOrClose(kill);
      ASSERT_TRUE(gm->playStatus);
      EXPECT_EQ(gm->shuffleChance, 10);
      EXPECT_TRUE(gm->isAdCooldown);
      EXPECT_TRUE(StepUntil([&] { return gm->inputAllowed; }, 120));
      EXPECT_EQ(gm->shuffleChance, 10);
      gm->GameOver();  // the next case starts from the main screen
      StepUntil([&] { return gm->inputAllowed; }, 600);
      End(false);
      store->Remove("adStartTime");
      Launch();
    }
  }
}

// Leaving a game saves its end: killed at any moment after the leave (on the way home, on the
// main screen, in the next game's opening) the game left never comes back, and a next game
// saved in its opening comes back with its own counters.
TEST_F(SavedState, AGameLeftStaysLeftAfterAKill) {
  for (const int frames : {7, 40, 100, 160, 260}) {
    SCOPED_TRACE(std::to_string(frames) + " frames after the leave");
    StartGame();
    gm->nowScore = 1234;
    scene->SendPause(true);  // the game left is in the store
    scene->SendPause(false);
    gm->Settings();
    gm->TapHomeButton();
    gm->QuitGame();
    bool tapped = false;
    for (int f = 0; f < frames; ++f) {
      if (!tapped && gm->nowGameStatus == gameStatus::MAIN && gm->inputAllowed) {
        TapBoard();  // the next game
        tapped = true;
      }
      Step();
    }
    End(false);
    Launch();
    if (gm->playStatus) {
      EXPECT_EQ(gm->nowScore, 0) << "the game left came back";
      EXPECT_LE(gm->startingAddBubbleNum, 4);
      ASSERT_TRUE(StepUntil([&] { return !gm->startingAddBubble && !gm->isAddBubbles && gm->inputAllowed; }, 1200));
      // Its opening ends with the four outer rings, not more.
      const int n = gm->boardSize;
      for (const auto& row : gm->board)
        for (const Tile& t : row)
          if (t.bubble) {
            EXPECT_GE(board::Ring(n, board::TileIndex{t.x, t.y}), n - 4) << t.x << "," << t.y;
          }
    } else {
      EXPECT_EQ(gm->nowGameStatus, gameStatus::MAIN);
    }
    End(false);
    store->SetBool("playStatus", false);
    Launch();
  }
}

// The final score's badge is counted with the game-over save and awarded at the next start
// when the game is closed or killed before its award stored it.
TEST_F(SavedState, AScoreBadgeWonAtGameOverSurvivesAKillOrACloseAtAnyMoment) {
  const struct {
    bool kill;
    int frames;
  } moments[] = {{true, 0}, {true, 60}, {true, 160}, {true, 240}, {false, 1}, {false, 160}};
  for (const auto& [kill, frames] : moments) {
    {
      SCOPED_TRACE((kill ? "killed " : "closed ") + std::to_string(frames) + " frames after game over");
      std::vector<bool> won(static_cast<size_t>(gm->BadgeCount()), false);
      for (size_t i = 0; i < 8; ++i) won[i] = true;  // the current mission: a final score over 1000
      gm->badgeProgress = won;
      gm->missionProgress = 0;
      gm->SaveBadges();
      StartGame();
      gm->nowScore = 1500;
      gm->GameOver();
      Step(frames);
      KillOrClose(kill);
      StepSeconds(2.0f);
      EXPECT_TRUE(gm->badgeProgress[8]) << "the badge of the final score is lost";
      EXPECT_EQ(store->GetBoolList("badgeProgress").value_or(std::vector<bool>{}).at(8), true);
      StepUntil([&] { return gm->inputAllowed; }, 600);
      End(false);
      store->SetBool("playStatus", false);
      Launch();
    }
  }
}

// A clock behind the saved reward time (set back, another time zone) restarts the cooldown
// from its whole length: the label counts down from 05:00 at once and ends when it says.
TEST_F(SavedState, TheCooldownLabelTellsTheTimeLeftWhateverTheClock) {
  const struct {
    long long since;   // seconds from the saved reward time to the clock
    const char* label; // the label at once; "" for the offer
    const char* later; // a second later
  } cases[] = {{100, "03:20", "03:19"}, {299, "00:01", ""}, {300, "", ""}, {-3600, "05:00", "04:59"}};
  for (const auto& c : cases) {
    for (const bool restart : {true, false}) {
      SCOPED_TRACE(std::to_string(c.since) + (restart ? " s, across a restart" : " s, while running"));
      const auto offer = [&] {
        bool shown = false;
        for (SceneObject* o : gm->adForShuffle) shown = shown || o->activeInHierarchy();
        return shown;
      };
      const auto check = [&](const char* want) {
        if (*want) {
          EXPECT_TRUE(gm->cooldownText->activeInHierarchy());
          EXPECT_EQ(Label(gm->cooldownText), want);
        } else {
          EXPECT_FALSE(gm->cooldownText->activeInHierarchy());
          EXPECT_TRUE(offer());
        }
      };
      if (restart) {
        PlantGame({{0, 0}}, {1});
        store->SetInt("shuffleChance", 0);
        store->SetDateTime("adStartTime", AddSeconds(services->clock->Now(), -c.since));
        Launch();
        ASSERT_TRUE(gm->playStatus);
      } else {
        StartGame();
        gm->isAdCooldown = true;
        gm->adStartTime = AddSeconds(services->clock->Now(), -c.since);
        gm->shuffleChance = 0;
        gm->UpdateShuffleChance();
      }
      Step();
      check(c.label);
      if (c.since < 0) {
        // The reward time taken as now is saved: a restart goes on counting from it.
        ASSERT_TRUE(store->GetDateTime("adStartTime"));
        EXPECT_GE(SecondsBetween(*store->GetDateTime("adStartTime"), services->clock->Now()), 0);
      }
      StepSeconds(1.0f);
      check(c.later);
      End(false);
      store->SetBool("playStatus", false);
      store->Remove("adStartTime");
      Launch();
    }
  }
}

// A game rebuilt in the middle of a combo shows its gauge as it was left; one rebuilt after a
// miss shows none.
TEST_F(SavedState, TheGaugeOfARestoredGameIsShownAsItWasLeft) {
  const struct {
    int hits;
    float alpha;
  } cases[] = {{0, 0.0f}, {2, 0.0f}, {3, 1.0f}, {7, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hits);
    PlantGame({{0, 0}}, {1});
    store->SetInt("hits", c.hits);
    store->SetIntArray("gunExp", {3, 0, 0, 0});
    Launch();
    Step(5);
    EXPECT_FLOAT_EQ(gm->gauge->color().a, c.alpha);
  }
}

// The growth a game was saved in is laid again as one of the game's routines: the game's end
// stops it.
TEST_F(SavedState, ARestoredGrowthEndsWithItsGame) {
  PlantGame({{0, 0}}, {1});
  store->SetBool("isAddBubbles", true);
  Launch();
  ASSERT_TRUE(gm->isAddBubbles);
  Step(3);
  gm->EndGameRoutines();
  const int laid = BubblesOnBoard();
  Step(120);
  EXPECT_EQ(BubblesOnBoard(), laid) << "the growth went on laying after its game ended";
  EXPECT_TRUE(gm->holds.Empty());
}

TEST(SecondsBetweenTest, CountsAcrossMonthsYearsAndLeapDays) {
  EXPECT_EQ(SecondsBetween({2026, 12, 31, 23, 59, 50}, {2027, 1, 1, 0, 0, 5}), 15);
  EXPECT_EQ(SecondsBetween({2024, 2, 28, 12, 0, 0}, {2024, 3, 1, 12, 0, 0}), 2 * 86400);
  EXPECT_EQ(SecondsBetween({2023, 2, 28, 12, 0, 0}, {2023, 3, 1, 12, 0, 0}), 86400);
  EXPECT_EQ(SecondsBetween({2027, 1, 1, 0, 0, 5}, {2026, 12, 31, 23, 59, 50}), -15);
}

}  // namespace
}  // namespace gb
