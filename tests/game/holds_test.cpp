// The input gate's holds through the real scene: every sequence that closes the input keeps it
// closed to its own end whatever ends around it (a badge won by a weapon's pops, an advert paid
// out while a weapon runs, a tap just after the gun's bullet), and the overlap table of the
// sequences against each weapon at frame offsets around their ends. After each the launcher
// fires again and its shot lands.
#include <ostream>
#include <string>

#include "support/play_fixture.h"
#include "services/admob_manager.h"

namespace gb::testing {
namespace {

enum class Weapon { NONE, BULLET, LASER, ENERGY, NUCLEAR };
const char* Name(Weapon w) {
  switch (w) {
    case Weapon::NONE: return "Shot";
    case Weapon::BULLET: return "Bullet";
    case Weapon::LASER: return "Laser";
    case Weapon::ENERGY: return "Energy";
    case Weapon::NUCLEAR: return "Nuclear";
  }
  return "?";
}
void PrintTo(Weapon w, std::ostream* os) { *os << Name(w); }

struct HoldPlay : PlayFixture {
  void SetUp() override {
    PlayFixture::SetUp();
    gm->badgeProgress.assign(gm->badgeProgress.size(), false);
    gm->missionProgress = 0;
  }
  // Charges the gun to a level and arms it.
  void ArmGun(int level) {
    gm->gunLevel = level;
    gm->bulletChance = true;
    gm->isGunButtonAvailable = true;
    if (!gm->isGun) gm->SetGun();
  }
  // Fires the weapon (or, for none, the loaded bubble) with a tap handled in the next frame.
  void Fire(Weapon w) {
    if (w == Weapon::NONE) {
      FireAt(60);
      return;
    }
    ArmGun(static_cast<int>(w));
    TapBoard();
    Step();
    ASSERT_TRUE(WeaponOut()) << Name(w) << " did not fire";
  }
  bool BulletOut() const {
    const SceneObject* b = scene.FindByName("Bullet");
    return gm->holds.Holds(Hold::LAUNCHER) || (b && b->activeInHierarchy());
  }
  bool WeaponOut() const { return gm->isLaser || gm->isEnergy || gm->isNuclear || gm->isWeapon || BulletOut(); }
  // The checks of a frame in which the player taps: a weapon still running at its end has kept
  // the input closed, and a bullet out through it has kept the launcher from firing.
  void TapAndCheck(int frame) {
    const bool bulletBefore = BulletOut();
    const bool wasShootable = gm->isShootable;
    if (gm->nowGetBadge && gm->inputAllowed) gm->CloseGetBadge();
    TapBoard();
    Step();
    if (gm->isLaser || gm->isEnergy || gm->isNuclear) {
      EXPECT_FALSE(gm->inputAllowed) << "frame " << frame << ": the input opened while a weapon runs";
    }
    if (bulletBefore && BulletOut() && wasShootable && gm->playStatus) {
      EXPECT_TRUE(gm->isShootable) << "frame " << frame << ": fired into the bullet";
    }
  }
  // Everything settles into play again; then a tap fires the loaded bubble and it lands.
  void ExpectLauncherLives() {
    const bool settled = StepUntil(
        [&] {
          if (gm->nowGetBadge && gm->inputAllowed) gm->CloseGetBadge();
          if (gm->nowGameStatus == gameStatus::SETTINGS && gm->inputAllowed) PressIfShown("CloseSettings");
          if (gm->nowGameStatus == gameStatus::MAIN && gm->inputAllowed) TapBoard();
          if (gm->nowGameStatus == gameStatus::GAME_OVER && gm->inputAllowed) PressIfShown("ReplayButton");
          return gm->playStatus && gm->nowGameStatus == gameStatus::PLAY && gm->inputAllowed && gm->LauncherFree() &&
                 !gm->isGun && !WeaponOut() && gm->nowBubble && gm->nowBubble->activeInHierarchy();
        },
        60 * 30);
    ASSERT_TRUE(settled) << "the launcher never came back: isShootable " << gm->isShootable << ", inputAllowed "
                         << gm->inputAllowed << ", holds " << gm->holds.entries().size() << ", screen "
                         << ToString(gm->nowGameStatus);
    TapBoard();
    Step();
    ASSERT_FALSE(gm->isShootable) << "the launcher did not fire";
    EXPECT_TRUE(StepUntil([&] { return gm->isShootable || !gm->playStatus; }, 600)) << "the shot never landed";
    Step(120);  // its pops and falls end
    if (gm->playStatus) {
      EXPECT_EQ(ActiveBubbles(), BubblesOnBoard() + 1) << "a bubble in play neither loaded nor on the board";
    }
    ExpectPoolConsistent();
  }
};

// A bubble fired one frame or a few after the bullet would meet it in the air: the bullet
// holds the launcher until it is gone, at every arrow angle.
struct BulletThenTap : HoldPlay, ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(BulletThenTap, TheNextShotWaitsForTheBullet) {
  StartGame();
  const auto [offset, angle] = GetParam();
  ArmGun(1);
  AimAt(static_cast<float>(angle));
  TapBoard();
  Step();
  ASSERT_TRUE(BulletOut());
  Step(offset - 1);
  for (int i = 0; i < 3; ++i) TapAndCheck(offset + i);
  ExpectLauncherLives();
}
INSTANTIATE_TEST_SUITE_P(FramesAndAngles, BulletThenTap,
                         ::testing::Combine(::testing::Values(1, 2, 3, 5, 8), ::testing::Values(-150, -90, 0, 45, 90, 170)));

// A badge won by a weapon's own pops: the award ends before the weapon does, and the input
// stays closed until the weapon's end. Taps in every frame, the award closed when it can be.
struct AwardByWeapon : HoldPlay, ::testing::WithParamInterface<Weapon> {};

TEST_P(AwardByWeapon, TheInputWaitsForTheWeapon) {
  StartGame();
  gm->missionProgress = gm->missionMaxValue[0] - 1;  // the next pop wins the first badge
  Fire(GetParam());
  bool awarded = false;
  for (int f = 0; f < 60 * 14 && (WeaponOut() || gm->nowGetBadge); ++f) {
    awarded = awarded || gm->nowGetBadge;
    TapAndCheck(f);
  }
  EXPECT_TRUE(awarded) << "the weapon's pops won no badge";
  ExpectLauncherLives();
}
INSTANTIATE_TEST_SUITE_P(Weapons, AwardByWeapon, ::testing::Values(Weapon::LASER, Weapon::ENERGY, Weapon::NUCLEAR),
                         [](const auto& i) { return std::string(Name(i.param)); });

// An advert closed just before the gun fires a big weapon: the payout starts 0.05 s after the
// close and its end no longer opens the input under the weapon.
struct AdvertThenWeapon : HoldPlay, ::testing::WithParamInterface<std::tuple<Weapon, int>> {};

TEST_P(AdvertThenWeapon, ThePayoutsEndWaitsForTheWeapon) {
  StartGame();
  const auto [weapon, offset] = GetParam();
  ArmGun(static_cast<int>(weapon));
  gm->shuffleChance = 0;
  gm->UpdateShuffleChance();
  gm->adBlock = false;
  gm->admobManager->TapAdForShuffle();
  ASSERT_TRUE(StepUntil([&] { return !scene.ShownButtons("CloseAdvert").empty(); }, 30));
  Press("CloseAdvert");
  Step(offset);
  for (int f = 0; f < 60 * 14 && (f < 200 || WeaponOut() || gm->holds.Holds(Hold::PAYOUT)); ++f) TapAndCheck(f);
  EXPECT_EQ(gm->shuffleChance, 10);
  ExpectLauncherLives();
}
INSTANTIATE_TEST_SUITE_P(FramesAfterTheClose, AdvertThenWeapon,
                         ::testing::Combine(::testing::Values(Weapon::ENERGY, Weapon::NUCLEAR), ::testing::Values(0, 1, 2, 3, 4)),
                         [](const auto& i) {
                           return std::string(Name(std::get<0>(i.param))) + "Frame" + std::to_string(std::get<1>(i.param));
                         });

// ---- the overlap table ----

enum class Sequence { AWARD, GAME_OVER_LIFE, GAME_OVER_SNAP, PAYOUT, RESTORE_DELAY, GROWTH, WAY_HOME, SETTINGS };
const char* Name(Sequence s) {
  switch (s) {
    case Sequence::AWARD: return "Award";
    case Sequence::GAME_OVER_LIFE: return "GameOverByLife";
    case Sequence::GAME_OVER_SNAP: return "GameOverBySnap";
    case Sequence::PAYOUT: return "Payout";
    case Sequence::RESTORE_DELAY: return "RestoreDelay";
    case Sequence::GROWTH: return "Growth";
    case Sequence::WAY_HOME: return "WayHome";
    case Sequence::SETTINGS: return "Settings";
  }
  return "?";
}
void PrintTo(Sequence s, std::ostream* os) { *os << Name(s); }
// Frames from its start to its end, roughly: the sequence is started so that its end falls
// around the weapon's.
int Frames(Sequence s) {
  switch (s) {
    case Sequence::AWARD: return 204;
    case Sequence::PAYOUT: return 120;
    case Sequence::RESTORE_DELAY: return 60;
    case Sequence::WAY_HOME: return 73;
    case Sequence::GROWTH:
    case Sequence::GAME_OVER_LIFE: return 45;
    default: return 0;
  }
}
int Frames(Weapon w) {
  switch (w) {
    case Weapon::LASER: return 107;
    case Weapon::ENERGY: return 307;
    case Weapon::NUCLEAR: return 631;
    default: return 10;
  }
}

struct Overlap : HoldPlay, ::testing::WithParamInterface<std::tuple<Sequence, Weapon, int>> {
  // Every tile but the centre holds a bubble: the next growth pushes one onto the centre.
  void FillAllButCentre() {
    const int c = gm->boardSize - 1;
    for (auto& row : gm->board)
      for (Tile& t : row)
        if (!t.bubble && !(t.x == c && t.y == c)) Place(t.x, t.y, (t.x + t.y) % 4);
  }
  void Begin(Sequence s) {
    switch (s) {
      case Sequence::AWARD: scene.StartRoutine(gm->object(), gm->GetBadge(gm->CurrentBadge())); break;
      case Sequence::GAME_OVER_LIFE:
        // The growth a miss on the last life starts, pushing a bubble onto the centre.
        FillAllButCentre();
        gm->AddBubbles();
        break;
      case Sequence::GAME_OVER_SNAP: {
        const int c = gm->boardSize - 1;
        if (!gm->TileAt(c, c).bubble) SnapShot(0, gm->TileAt(c, c).pos);
        break;
      }
      case Sequence::PAYOUT:
        gm->shuffleChance = 0;
        gm->admobManager->GoReward();
        break;
      case Sequence::RESTORE_DELAY: gm->StartGameRoutine(gm->DelayStart()); break;
      case Sequence::GROWTH: gm->AddBubbles(); break;
      case Sequence::WAY_HOME: scene.StartRoutine(gm->object(), gm->GoHome()); break;
      case Sequence::SETTINGS:
        // Pressed every frame from here: it opens once the input does, and is closed again.
        break;
    }
  }
};

TEST_P(Overlap, NothingFiresThatCannotLandAndTheLauncherLives) {
  StartGame();
  const auto [sequence, weapon, offset] = GetParam();
  Fire(weapon);
  const int start = std::max(0, Frames(weapon) - Frames(sequence) + offset);
  for (int f = 0; f < start; ++f) TapAndCheck(f);
  Begin(sequence);
  for (int f = 0; f < 60 * 14 && (f < 60 || WeaponOut()); ++f) {
    if (sequence == Sequence::SETTINGS && gm->inputAllowed) {
      if (gm->nowGameStatus == gameStatus::PLAY) {
        PressIfShown("Settings");
        continue;
      }
      if (gm->nowGameStatus == gameStatus::SETTINGS) {
        PressIfShown("CloseSettings");
        continue;
      }
    }
    TapAndCheck(start + f);
  }
  ExpectLauncherLives();
}

std::string OverlapName(const ::testing::TestParamInfo<std::tuple<Sequence, Weapon, int>>& i) {
  const int offset = std::get<2>(i.param);
  return std::string(Name(std::get<0>(i.param))) + Name(std::get<1>(i.param)) + (offset < 0 ? "Before" : "After") +
         std::to_string(offset < 0 ? -offset : offset);
}
INSTANTIATE_TEST_SUITE_P(
    Table, Overlap,
    ::testing::Combine(::testing::Values(Sequence::AWARD, Sequence::GAME_OVER_LIFE, Sequence::GAME_OVER_SNAP, Sequence::PAYOUT,
                                         Sequence::RESTORE_DELAY, Sequence::GROWTH, Sequence::WAY_HOME, Sequence::SETTINGS),
                       ::testing::Values(Weapon::NONE, Weapon::BULLET, Weapon::LASER, Weapon::ENERGY, Weapon::NUCLEAR),
                       ::testing::Values(-2, 0, 1, 3)),
    OverlapName);

}  // namespace
}  // namespace gb::testing
