// The combo gauge, the hits label, gun levels and gun mode, played through the real scene:
// shot outcomes go in through UpdateLife (what a settled shot calls), taps and button presses
// through the scene's input.
#include "support/game_fixture.h"

#include "engine/scene_tweens.h"

namespace gb::testing {
namespace {

struct GunGauge : GameFixture {
  void SetUp() override {
    GameFixture::SetUp();
    StartGame();
    audio.Clear();
    gm->hits = 0;
  }
  float Fill() const { return gm->gauge->image()->fillAmount; }
  float GaugeAlpha() const { return gm->gauge->image()->color.a; }
  int Plays(const std::string& clip) const {
    int n = 0;
    for (const auto& p : audio.played()) n += p.clip == clip;
    return n;
  }
  // A popping shot as the match test reports it, then time for its tweens.
  void Hit(float seconds = 0.5f) {
    gm->UpdateLife(true);
    StepSeconds(seconds);
  }
  // Charges the gun to a level at once, as a restored game would, and lets the button slide in.
  void Charge(int level) {
    gm->gunLevel = level;
    gm->bulletChance = true;
    gm->ShowGunButton();
    StepSeconds(0.6f);
  }
};

TEST_F(GunGauge, TwoPoppingShotsDoNothingTheThirdFillsOneStepAndShowsTheHits) {
  Hit();
  Hit();
  EXPECT_EQ(Fill(), 0.0f);
  EXPECT_EQ(GaugeAlpha(), 0.0f);
  EXPECT_EQ(gm->gunExp[0], 0);
  EXPECT_EQ(Plays("fillGaugeSound"), 0);
  EXPECT_FALSE(gm->hitsText->activeInHierarchy());
  gm->UpdateLife(true);
  // The hits label replaces the lives at once and grows to 1.3 over 0.1 s.
  EXPECT_TRUE(gm->hitsText->activeInHierarchy());
  EXPECT_FALSE(gm->lifeObject->activeSelf());
  EXPECT_EQ(gm->hitsText->text()->text, "3 Hits");
  StepSeconds(0.1f);
  EXPECT_NEAR(gm->hitsText->localScale().x, 1.3f, 0.01f);
  StepSeconds(0.35f);
  EXPECT_EQ(GaugeAlpha(), 1.0f);
  EXPECT_NEAR(Fill(), 1.0f / static_cast<float>(gm->gunMaxExp[0]), 1e-4f);
  EXPECT_EQ(gm->gunExp[0], 1);
  EXPECT_EQ(audio.played().back(), (RecordingAudio::Played{"fillGaugeSound", 0.5f}));
  // 0.2 s of growing and shrinking, then 0.7 s more: the lives come back.
  StepSeconds(0.5f);
  EXPECT_FALSE(gm->hitsText->activeInHierarchy());
  EXPECT_TRUE(gm->lifeObject->activeSelf());
}

TEST_F(GunGauge, ALaterPoppingShotKeepsTheHitsLabelUpUntilItsOwnTimeEnds) {
  Hit();
  Hit();
  gm->UpdateLife(true);
  StepSeconds(0.6f);
  gm->UpdateLife(true);  // the first label's finish ends 0.3 s from here
  StepSeconds(0.5f);
  EXPECT_TRUE(gm->hitsText->activeInHierarchy());
  EXPECT_EQ(gm->hitsText->text()->text, "4 Hits");
  StepSeconds(0.5f);
  EXPECT_FALSE(gm->hitsText->activeInHierarchy());
  EXPECT_TRUE(gm->lifeObject->activeSelf());
}

TEST_F(GunGauge, AMissFadesAndEmptiesTheGaugeAndLosesOnlyThisLevelsProgress) {
  struct Case {
    int level, progress;
  };
  for (const Case c : {Case{0, 3}, Case{1, 2}, Case{3, 5}}) {
    SCOPED_TRACE(c.level);
    gm->gunLevel = c.level;
    gm->gunExp[static_cast<size_t>(c.level)] = c.progress;
    gm->hits = 5;
    gm->gauge->SetColor(kWhite);
    gm->gauge->image()->fillAmount = 0.5f;
    gm->gauge->image()->sprite = c.level >= 3 ? gm->gaugeSprite[1] : gm->gaugeSprite[0];  // as the level-up left it
    gm->UpdateLife(false);
    EXPECT_EQ(gm->gunLevel, c.level);
    EXPECT_EQ(gm->gunExp[static_cast<size_t>(c.level)], 0);
    EXPECT_EQ(gm->hits, 0);
    StepSeconds(0.15f);
    EXPECT_GT(GaugeAlpha(), 0.0f);
    EXPECT_LT(GaugeAlpha(), 1.0f);
    StepSeconds(0.2f);
    EXPECT_EQ(GaugeAlpha(), 0.0f);
    EXPECT_EQ(Fill(), 0.0f);
    // The last stage's look stays through a miss.
    EXPECT_EQ(gm->gauge->image()->sprite, c.level >= 3 ? gm->gaugeSprite[1] : gm->gaugeSprite[0]);
  }
}

TEST_F(GunGauge, EachLevelReachedFliesToTheGunButtonWhichSlidesInOnceAndFlashes) {
  const auto& need = gm->gunMaxExp;
  ASSERT_EQ(need.size(), 4u);
  Hit();
  Hit();
  const Vec3 hidden = gm->gunButtonHiddenPos, shown = gm->gunButtonIniPos;
  EXPECT_EQ(gm->gunButton->localPosition(), hidden);
  int counted = 0;
  for (int level = 1; level <= 4; ++level) {
    SCOPED_TRACE(level);
    for (int i = 0; i + 1 < need[static_cast<size_t>(level - 1)]; ++i) Hit(0.45f);
    EXPECT_EQ(gm->gunLevel, level - 1);
    gm->UpdateLife(true);  // the shot that fills the level
    counted += need[static_cast<size_t>(level - 1)];
    EXPECT_EQ(gm->gunLevel, level);
    EXPECT_TRUE(gm->bulletChance);
    EXPECT_EQ(gm->gunExp[static_cast<size_t>(level - 1)], 0);
    // The button starts sliding in with this shot, before the last fill step has finished.
    if (level == 1) {
      Step();
      EXPECT_NE(gm->gunButton->localPosition(), hidden);
      EXPECT_LT(Fill(), 1.0f);
    }
    // The fill ends after 0.4 s; the copy flies for 1.2 s; the flash makes the button
    // unavailable for 0.56 s and then refreshes the icon and text.
    StepSeconds(0.42f);
    EXPECT_TRUE(gm->gaugeEffect[0]->activeSelf());
    EXPECT_NEAR(Fill(), level < 4 ? 0.0f : 1.0f, 1e-4f);
    ASSERT_TRUE(StepUntil([&] { return !gm->isGunButtonAvailable; }, 120));
    EXPECT_FALSE(gm->gaugeEffect[0]->activeSelf());
    EXPECT_EQ(audio.played().back().clip, "getGunSound");
    ASSERT_TRUE(StepUntil([&] { return gm->isGunButtonAvailable; }, 60));
    EXPECT_EQ(gm->gunLevelText->text()->text, level < 4 ? "Lv " + std::to_string(level) : "Max");
    EXPECT_EQ(gm->gunIconImage->image()->sprite, gm->gunIconSprite[static_cast<size_t>(level - 1)]);
    EXPECT_EQ(gm->gunButton->localPosition(), shown);
    // From the level before the top the gauge wears its last-stage look.
    EXPECT_EQ(gm->gauge->image()->sprite, level >= 3 ? gm->gaugeSprite[1] : gm->gaugeSprite[0]);
  }
  EXPECT_EQ(Plays("comboCompleteSound"), 4);
  EXPECT_EQ(Plays("fillGaugeSound"), counted);
}

TEST_F(GunGauge, AtTheTopLevelTheThirdShotFillsAndEveryLaterOnePaysTheMaxComboBurst) {
  gm->gunLevel = 4;
  Hit();
  Hit();
  Hit();
  EXPECT_NEAR(Fill(), 1.0f, 1e-4f);
  EXPECT_EQ(Plays("comboCompleteSound"), 1);
  EXPECT_EQ(Plays("maxComboSound"), 0);
  for (int burst = 1; burst <= 2; ++burst) {
    const int before = gm->nowScore;
    gm->UpdateLife(true);
    EXPECT_EQ(audio.played().back().clip, "maxComboSound");
    EXPECT_TRUE(gm->gaugeEffect[1]->activeSelf());
    EXPECT_EQ(gm->nowScore, before);
    StepSeconds(0.15f);  // a wait of 0.12 s ends on the eighth frame
    EXPECT_EQ(gm->nowScore, before + 5);  // the second ring pays
    EXPECT_EQ(gm->plusScore->text()->text, "+5");
    EXPECT_TRUE(gm->gaugeEffect[2]->activeSelf());
    StepSeconds(0.6f);
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(gm->gaugeEffect[static_cast<size_t>(i)]->activeSelf());
  }
  EXPECT_EQ(gm->gunLevel, 4);
}

TEST_F(GunGauge, TheButtonShowsTheLevelOneLookAtLevelZero) {
  // A charge fired during the level-up flight leaves level 0 before the flash refreshes the button.
  gm->gunLevel = 0;
  gm->SetGunIconAndText();
  EXPECT_EQ(gm->gunIconImage->image()->sprite, gm->gunIconSprite[0]);
  EXPECT_EQ(gm->gunLevelText->text()->text, "Lv 1");
  gm->BulletChanceEffect();
  EXPECT_FALSE(gm->isGunButtonAvailable);
  StepSeconds(0.6f);
  EXPECT_TRUE(gm->isGunButtonAvailable);
}

TEST_F(GunGauge, GunModeOnAndOffBringsBackABubbleOfTheSameColour) {
  Charge(1);
  for (int round = 0; round < 3; ++round) {
    const int colour = gm->nowBubbleNum;
    SceneObject* loaded = gm->nowBubble;
    Press("TapGunButton");
    EXPECT_TRUE(gm->isGun);
    EXPECT_FALSE(loaded->activeSelf());  // back in the pool
    EXPECT_TRUE(gm->gun->activeSelf());
    EXPECT_TRUE(gm->aim->activeSelf());
    EXPECT_FALSE(gm->arrowSprite->activeSelf());
    StepSeconds(0.2f);
    EXPECT_NEAR(gm->leftButtonEffect->image()->color.a, 0.2f, 1e-4f);
    EXPECT_EQ(gm->gun->localScale(), Vec3(1, 1, 1));
    Press("TapShuffleButton");  // a shuffle in gun mode does nothing
    EXPECT_TRUE(gm->isGun);
    Press("TapGunButton");
    EXPECT_FALSE(gm->isGun);
    ASSERT_TRUE(gm->nowBubble->activeSelf());
    EXPECT_EQ(gm->nowBubbleNum, colour);
    EXPECT_EQ(gm->nowBubble->GetComponent<Bubble>()->bubbleColor, colour);
    EXPECT_FALSE(gm->nowBubble->IsContactEnabled());
    EXPECT_TRUE(gm->arrowSprite->activeSelf());
    EXPECT_FALSE(gm->gun->activeSelf());
    StepSeconds(0.2f);
    EXPECT_EQ(gm->leftButtonEffect->image()->color.a, 0.0f);
  }
  ExpectPoolConsistent();
}

TEST_F(GunGauge, TheGunButtonAndTheGunIgnoreTapsWhileItFlashesOrTheGateIsClosed) {
  Charge(1);
  Press("TapGunButton");
  ASSERT_TRUE(gm->isGun);
  // The flash: a tap at the board on any of its frames fires nothing, the button does nothing.
  gm->BulletChanceEffect();
  for (int frame = 0; frame < 30; frame += 6) {
    SCOPED_TRACE(frame);
    TapBoard();
    Step();
    EXPECT_TRUE(gm->bulletChance);
    EXPECT_EQ(Plays("gunSound"), 0);
    Press("TapGunButton");
    EXPECT_TRUE(gm->isGun);
    Step(5);
  }
  ASSERT_TRUE(StepUntil([&] { return gm->isGunButtonAvailable; }, 60));
  gm->inputAllowed = false;
  Press("TapGunButton");
  TapBoard();
  Step();
  EXPECT_TRUE(gm->isGun);
  EXPECT_TRUE(gm->bulletChance);
  gm->inputAllowed = true;
  TapBoard();
  Step();
  EXPECT_FALSE(gm->bulletChance);
  EXPECT_EQ(Plays("gunSound"), 1);
}

}  // namespace
}  // namespace gb::testing
