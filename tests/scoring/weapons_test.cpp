// The four weapons fired through the real scene: a charged gun, gun mode by the button, a tap
// at the board. Each must pop what it should, spend the charge when it should, and leave the
// launcher with the remembered colour, the gun button gone, the gauge empty and input open.
#include <algorithm>
#include <cmath>

#include "platform/services.h"

#include "support/game_fixture.h"

namespace gb::testing {
namespace {

struct GunWeapons : GameFixture {
  void SetUp() override {
    GameFixture::SetUp();
    StartGame();
    ClearBoard();
    StepSeconds(0.1f);
    audio.Clear();
  }
  int Plays(const std::string& clip) const {
    int n = 0;
    for (const auto& p : audio.played()) n += p.clip == clip;
    return n;
  }
  // Tiles straight above the launcher, nearest first.
  std::vector<Tile*> ColumnUp() {
    const Vec3 c = gm->TileAt(gm->boardSize - 1, gm->boardSize - 1).pos;
    std::vector<Tile*> out;
    for (auto& row : gm->board)
      for (Tile& t : row)
        if (std::abs(t.pos.x - c.x) < 0.01f && t.pos.y > c.y + 0.1f) out.push_back(&t);
    std::sort(out.begin(), out.end(), [](Tile* a, Tile* b) { return a->pos.y < b->pos.y; });
    return out;
  }
  // Fills the whole board but the centre, colours cycling so nothing is a group.
  int FillBoard() {
    int n = 0;
    for (auto& row : gm->board)
      for (Tile& t : row)
        if (!gm->IsGameOver(t.x, t.y)) Place(t.x, t.y, (t.x + 2 * t.y) % 4), ++n;
    return n;
  }
  // Charged at a level, gun mode on by the button, the arrow pointing straight up (allowing
  // for the turn of the frame on which the tap is read), then the tap.
  void FireAt(int level) {
    gm->gunLevel = level;
    gm->bulletChance = true;
    gm->ShowGunButton();
    StepSeconds(0.6f);
    remembered = gm->nowBubbleNum;
    Press("TapGunButton");
    ASSERT_TRUE(gm->isGun);
    audio.Clear();
    TapBoard();
    gm->arrow->SetLocalRotation(glm::angleAxis(glm::radians(gm->spinningSpeed / 60.0f), Vec3(0, 0, 1)));
    Step();
  }
  // One weapon fired with the flashes and the vibration as given, on a full board, watched
  // frame by frame until it has put everything away: what its flashes reached and when.
  struct FlashRun {
    int clearedAt = -1, doneAt = -1, beamGone = -1;
    float alarm = 0, spotLow = 1, explosion = 0, darkFirst = -1, beamWidest = 0;
    std::vector<int> vibrations;
  };
  FlashRun FireWithFlashes(bool fewer, bool vibrate, int level) {
    FlashRun r;
    auto* haptics = dynamic_cast<RecordingHaptics*>(scene.services()->haptics.get());
    EXPECT_NE(haptics, nullptr);
    if (!haptics) return r;
    gm->isReducedFlashing = fewer;
    gm->isVibrationOn = vibrate;
    ClearBoard();
    FillBoard();
    haptics->vibrations.clear();
    FireAt(level);
    for (int f = 0; f < 1200 && !(gm->inputAllowed && !gm->isWeapon && !gm->isEnergy && !gm->isNuclear); ++f) {
      r.doneAt = f + 1;
      if (gm->redScreenEffect->activeSelf()) r.alarm = std::max(r.alarm, gm->redScreenEffect->color().a);
      if (gm->redSpot->activeSelf()) r.spotLow = std::min(r.spotLow, gm->redSpotSpriteRenderer->color.a);
      if (gm->explosionEffect->activeSelf()) r.explosion = std::max(r.explosion, gm->explosionEffect->color().a);
      if (gm->blackScreenEffect->activeSelf() && r.darkFirst < 0) r.darkFirst = gm->blackScreenEffect->color().a;
      if (gm->energy->activeSelf()) r.beamWidest = std::max(r.beamWidest, gm->energy->localScale().x);
      if (gm->energy->activeSelf() || gm->blackScreenEffect->activeSelf()) r.beamGone = f + 1;
      if (r.clearedAt < 0 && BubblesOnBoard() < 10) r.clearedAt = f;
      Step();
    }
    r.vibrations = haptics->vibrations;
    StepSeconds(1.0f);
    // The weapon's mission may award a badge: closed, as a player would, before the next.
    if (gm->nowGetBadge && PressIfShown("CloseGetBadge")) StepSeconds(1.0f);
    return r;
  }
  // Until the weapon has put everything away and input is open again.
  bool UntilDone(int maxFrames = 1200) {
    return StepUntil([&] { return gm->inputAllowed && !gm->isWeapon && !gm->isLaser && !gm->isEnergy && !gm->isNuclear; },
                     maxFrames);
  }
  void ExpectSpent() {
    EXPECT_FALSE(gm->bulletChance);
    EXPECT_FALSE(gm->isGun);
    EXPECT_EQ(gm->gunLevel, 0);
    for (int e : gm->gunExp) EXPECT_EQ(e, 0);
    EXPECT_TRUE(gm->inputAllowed);
    ASSERT_NE(gm->nowBubble, nullptr);
    EXPECT_TRUE(gm->nowBubble->activeSelf());
    EXPECT_EQ(gm->nowBubbleNum, remembered);
    EXPECT_TRUE(gm->arrowSprite->activeSelf());
    EXPECT_FALSE(gm->gun->activeSelf());
    EXPECT_FALSE(gm->aim->activeSelf());
    StepSeconds(0.5f);
    EXPECT_EQ(gm->gunButton->localPosition(), gm->gunButtonHiddenPos);
    EXPECT_EQ(gm->gauge->image()->fillAmount, 0.0f);
    EXPECT_EQ(gm->gauge->image()->color.a, 0.0f);
    EXPECT_TRUE(gm->frameCollider->activeSelf());
    EXPECT_EQ(gm->shuffleButton->localPosition(), gm->shuffleButtonIniPos);
    ExpectPoolConsistent();
    ExpectBoardConsistent();
  }
  int remembered = -1;
};

TEST_F(GunWeapons, TheBulletPopsTheFirstBubbleItTouchesAndSpendsTheChargeAtOnce) {
  const auto column = ColumnUp();
  ASSERT_GE(column.size(), 3u);
  // An edge bubble at the far end, a bubble on the way hanging on it; one beside the column.
  for (Tile* t : column) Place(t->x, t->y, 2);
  FireAt(1);
  EXPECT_EQ(Plays("gunSound"), 1);
  EXPECT_FALSE(gm->bulletChance);  // spent on the tap
  ExpectSpent();
  EXPECT_EQ(column[0]->bubble, nullptr);  // the nearest popped
  for (size_t i = 1; i < column.size(); ++i) EXPECT_NE(column[i]->bubble, nullptr);
  EXPECT_EQ(Plays("popSound"), 1);
  StepSeconds(0.5f);
  EXPECT_EQ(gm->nowScore, 1);
}

TEST_F(GunWeapons, TheLaserBurnsThroughALineAndSweeps) {
  const auto column = ColumnUp();
  for (Tile* t : column) Place(t->x, t->y, 1);
  FireAt(2);
  EXPECT_TRUE(gm->isLaser);
  EXPECT_TRUE(gm->isWeapon);
  EXPECT_FALSE(gm->inputAllowed);
  EXPECT_EQ(Plays("laserSound"), 1);
  EXPECT_TRUE(gm->laserCircle->activeSelf());
  EXPECT_FALSE(gm->frameCollider->activeSelf());
  // Charge 0.5 s, then the beam: one bubble after another as each contact circle goes off.
  StepSeconds(0.5f);
  EXPECT_FALSE(gm->laserCircle->activeSelf());
  ASSERT_TRUE(StepUntil([&] { return gm->laser->activeSelf(); }, 5));
  int seen = 0;
  ASSERT_TRUE(StepUntil([&] {
    int gone = 0;
    for (Tile* t : column) gone += t->bubble == nullptr;
    EXPECT_GE(gone, seen);  // never more than one per frame, never back
    EXPECT_LE(gone, seen + 1);
    seen = gone;
    return gone == static_cast<int>(column.size());
  }, 40));
  EXPECT_FALSE(gm->isWeapon);  // the first pop marks the weapon delivered
  EXPECT_TRUE(gm->isLaser);
  // Nothing left in the way: the beam reaches far beyond the screen along the arrow.
  Step(2);
  const Vec3 reach = gm->laserHit->WorldPosition() - gm->laser->WorldPosition();
  EXPECT_GT(glm::length(reach), 50.0f);
  EXPECT_GT(glm::dot(glm::normalize(reach), gm->arrow->WorldRotation() * Vec3(0, 1, 0)), 0.999f);
  ASSERT_TRUE(UntilDone());
  EXPECT_FALSE(gm->laser->activeSelf());
  EXPECT_FALSE(gm->laserHit->activeSelf());
  EXPECT_FALSE(gm->ready);
  ExpectSpent();
}

TEST_F(GunWeapons, TheLaserSpendsTheChargeEvenWhenNothingPops) {
  FireAt(2);
  ASSERT_TRUE(UntilDone());
  EXPECT_EQ(gm->nowScore, 0);
  ExpectSpent();
}

TEST_F(GunWeapons, TheEnergyBurstPopsWhatItCoversDimsTheControlsAndRecentresTheCamera) {
  const auto column = ColumnUp();
  for (Tile* t : column) Place(t->x, t->y, 3);
  // A bubble far off the beam's line stays.
  Tile& aside = gm->TileAt(0, gm->boardSize - 1);
  Place(aside.x, aside.y, 0);
  FireAt(3);
  EXPECT_TRUE(gm->isEnergy);
  EXPECT_EQ(Plays("energySound"), 1);
  // The charge: 1.28 s of particles, 0.64 s of fading.
  StepSeconds(1.0f);
  int particles = 0;
  for (SceneObject* p : gm->energyCircleAround) particles += p->activeSelf();
  EXPECT_GT(particles, 0);
  EXPECT_FALSE(gm->energy->activeSelf());
  // Each 0.04 s step lasts three frames: the burst comes about 2.4 s after the tap.
  ASSERT_TRUE(StepUntil([&] { return gm->energy->activeSelf(); }, 120));
  Step();
  EXPECT_NEAR(gm->lives[0]->image()->color.a, 0.2f, 1e-4f);
  EXPECT_NEAR(gm->gameUIObjects[1]->text()->color.a, 0.1f, 1e-4f);
  EXPECT_TRUE(gm->blackScreenEffect->activeSelf());
  StepSeconds(1.0f);
  for (Tile* t : column) EXPECT_EQ(t->bubble, nullptr) << t->x << "," << t->y;
  ASSERT_TRUE(UntilDone());
  EXPECT_FALSE(gm->energy->activeSelf());
  EXPECT_FALSE(gm->energySub->activeSelf());
  EXPECT_FALSE(gm->blackScreenEffect->activeSelf());
  EXPECT_EQ(gm->lives[0]->image()->color.a, 1.0f);
  EXPECT_EQ(gm->gameUIObjects[1]->text()->color, kWhite);
  ExpectSpent();
  // The shake outlasts the beam and ends with the camera back at the centre.
  StepSeconds(1.5f);
  EXPECT_EQ(scene.camera().position, Vec3(0, 0, -10));
}

TEST_F(GunWeapons, TheArrowStandsStillThroughTheEnergyBurst) {
  FireAt(3);
  const float angle = gm->arrow->LocalAngleZ();
  ASSERT_TRUE(StepUntil([&] { return !gm->isEnergy; }, 600));
  EXPECT_NEAR(gm->arrow->LocalAngleZ(), angle, 1e-3f);
}

TEST_F(GunWeapons, TheNuclearBlastPopsEveryBubbleSilentlyAndPaysThemAsOneBonus) {
  const int placed = FillBoard();
  const int scoreBefore = gm->nowScore;
  FireAt(4);
  EXPECT_TRUE(gm->isNuclear);
  EXPECT_EQ(Plays("nuclearSound"), 1);
  EXPECT_TRUE(gm->redScreenEffect->activeSelf());
  // The alarm (2 s), the fall (2.52 s), then 2 s to the bomb.
  StepSeconds(2.1f);
  EXPECT_TRUE(gm->missile->activeSelf());
  EXPECT_EQ(gm->lives[0]->image()->color.a, 0.0f);
  ASSERT_TRUE(StepUntil([&] { return BubblesOnBoard() == 0; }, 400));
  EXPECT_FALSE(gm->isWeapon);
  StepSeconds(1.0f);
  EXPECT_EQ(gm->nowScore, scoreBefore);  // banked, not paid
  EXPECT_EQ(gm->tempPlusScore, placed);
  ASSERT_TRUE(UntilDone());
  EXPECT_EQ(gm->nowScore, scoreBefore + placed);
  EXPECT_EQ(gm->plusScore->text()->text, "+" + std::to_string(placed));
  EXPECT_EQ(Plays("popSound"), 0);
  EXPECT_FALSE(gm->missile->activeSelf());
  EXPECT_FALSE(gm->redSpot->activeSelf());
  EXPECT_TRUE(gm->explosionEffect->activeSelf());
  ExpectSpent();
  EXPECT_EQ(gm->lives[0]->image()->color.a, 1.0f);
}

// Fewer flashes: the nuclear alarm only tints, the target spot holds still and the explosion
// is a veil; the energy burst's darkening comes in gently and its beam does not throb. The
// weapons keep their times: the board clears on the same frame either way. Each impact
// vibrates, unless the vibration switch is off.
TEST_F(GunWeapons, FewerFlashesSoftenTheNuclearBlastAndKeepItsTimes) {
  const FlashRun blast = FireWithFlashes(false, true, 4), softBlast = FireWithFlashes(true, false, 4);
  EXPECT_NEAR(blast.alarm, 0.5f, 1e-3f);
  EXPECT_LE(softBlast.alarm, 0.15f + 1e-3f);
  EXPECT_NEAR(blast.spotLow, 0.75f, 1e-3f);
  EXPECT_NEAR(softBlast.spotLow, 0.8f, 1e-3f);
  EXPECT_NEAR(blast.explosion, 1.0f, 1e-3f);
  EXPECT_LE(softBlast.explosion, GameManager::kSoftFlashAlpha + 1e-3f);
  EXPECT_EQ(softBlast.clearedAt, blast.clearedAt);
  EXPECT_GE(blast.clearedAt, 0);
  EXPECT_EQ(softBlast.doneAt, blast.doneAt);
  EXPECT_NE(std::find(blast.vibrations.begin(), blast.vibrations.end(), GameManager::kVibrateNuclear), blast.vibrations.end());
  EXPECT_TRUE(softBlast.vibrations.empty());
}

TEST_F(GunWeapons, FewerFlashesSoftenTheEnergyBurstAndKeepItsTimes) {
  const FlashRun burst = FireWithFlashes(false, true, 3), softBurst = FireWithFlashes(true, true, 3);
  EXPECT_NEAR(burst.darkFirst, 0.33f, 1e-3f);
  EXPECT_LT(softBurst.darkFirst, 0.1f);
  EXPECT_NEAR(burst.beamWidest, 2.3f, 0.05f);
  EXPECT_EQ(softBurst.beamGone, burst.beamGone);
  EXPECT_GT(burst.beamGone, 60);
  EXPECT_NE(std::find(burst.vibrations.begin(), burst.vibrations.end(), GameManager::kVibrateEnergy), burst.vibrations.end());
  EXPECT_NE(std::find(softBurst.vibrations.begin(), softBurst.vibrations.end(), GameManager::kVibrateEnergy),
            softBurst.vibrations.end());
}

TEST_F(GunWeapons, TheNuclearBlastOnAnEmptyBoardPaysZero) {
  FireAt(4);
  ASSERT_TRUE(UntilDone());
  EXPECT_EQ(gm->nowScore, 0);
  EXPECT_EQ(gm->plusScore->text()->text, "+0");
  ExpectSpent();
}

TEST_F(GunWeapons, TheButtonAndTapsDoNothingWhileAWeaponRuns) {
  for (int level : {2, 3, 4}) {
    SCOPED_TRACE(level);
    FireAt(level);
    // Presses and taps on a spread of frames while it runs.
    const auto running = [&] { return gm->isLaser || gm->isEnergy || gm->isNuclear; };
    for (int frame = 0; running(); ++frame) {
      if (frame % 7 == 0) Press("TapGunButton");
      if (frame % 11 == 0) TapBoard();
      Step();
      if (!running()) break;
      EXPECT_FALSE(gm->isGun);
      EXPECT_FALSE(gm->inputAllowed);
      EXPECT_EQ(Plays("buttonSound"), 0);
    }
    ASSERT_TRUE(UntilDone());
    ExpectSpent();
    ClearBoard();
  }
}

TEST_F(GunWeapons, TheGunWaitsForTheShotInFlightToComeToRest) {
  // A charge fired while a shot still flies would pop it off the board (bullet, laser, blast)
  // or let it fly out through the switched-off frame (energy): the launcher would never be
  // free again. The tap does nothing until the shot has been resolved.
  for (int level : {1, 2, 3, 4}) {
    SCOPED_TRACE(level);
    gm->gunLevel = level;
    gm->bulletChance = true;
    gm->ShowGunButton();
    StepSeconds(0.6f);
    TapBoard();  // a shot
    Step();
    ASSERT_FALSE(gm->isShootable);
    Press("TapGunButton");
    ASSERT_TRUE(gm->isGun);
    TapBoard();
    Step();
    EXPECT_TRUE(gm->bulletChance);
    EXPECT_FALSE(gm->isWeapon || gm->isLaser || gm->isEnergy || gm->isNuclear);
    ASSERT_TRUE(StepUntil([&] { return gm->isShootable; }, 600));
    TapBoard();
    Step();
    ASSERT_TRUE(UntilDone());
    EXPECT_FALSE(gm->bulletChance);
    StepSeconds(1.0f);
    EXPECT_TRUE(gm->isShootable);
    ExpectPoolConsistent();
    ClearBoard();
  }
}

}  // namespace
}  // namespace gb::testing
