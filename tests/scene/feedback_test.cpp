// The game's reactions to play, seen through the real scene: sparks in the colour of every
// popped bubble, a flash and trail for falling ones, the last life's warning, the spent
// shuffle button. None of them changes the game.
#include "scene/feedback.h"

#include "support/game_fixture.h"
#include "art/art.h"

namespace gb::testing {
namespace {

// True when c is `base` lightened towards white by up to 0.6 (alpha aside).
bool InHue(Color c, Color base) {
  const float k = (c.r - base.r) / std::max(0.01f, 1.0f - base.r);
  if (k < -0.01f || k > 0.6f) return false;
  auto near = [&](float v, float b) { return std::abs(v - (b + (1.0f - b) * k)) < 0.02f; };
  return near(c.g, base.g) && near(c.b, base.b);
}

struct FeedbackPlay : GameFixture {
  void SetUp() override {
    GameFixture::SetUp();
    for (SceneObject* o : scene.objects())
      if (Feedback* f = o->GetComponent<Feedback>()) fb = f;
    ASSERT_NE(fb, nullptr);
    StartGame();
    ClearBoard();
    audio.Clear();
  }
  // A bubble of a colour snapped onto a tile, as a shot would.
  Bubble* Shoot(int colour, const Tile& at) { return SnapShot(colour, at.pos); }
  int Played(const std::string& clip) const {
    int n = 0;
    for (const auto& p : audio.played()) n += p.clip == clip;
    return n;
  }
  Feedback* fb = nullptr;
};

// Sparks of the popped colour fly out from each popped bubble and are gone soon after.
TEST_F(FeedbackPlay, EveryPopBurstsIntoSparksOfItsColour) {
  const int colour = 3;
  Place(0, 0, colour);
  Place(0, 1, colour);
  const Tile& shotTile = gm->TileAt(1, 1);
  const Vec3 around = (gm->TileAt(0, 0).pos + gm->TileAt(0, 1).pos + shotTile.pos) / 3.0f;
  Shoot(colour, shotTile);
  EXPECT_TRUE(fb->LiveSparks().empty());
  size_t most = 0;
  const Color base = art::BubbleBaseColor(colour);
  ASSERT_TRUE(StepUntil([&] {
    const auto live = fb->LiveSparks();
    most = std::max(most, live.size());
    for (SceneObject* s : live) {
      // Near the group, in the bubble's hue (its own colour or a lighter one of it).
      EXPECT_LT(glm::length(s->WorldPosition() - around), 2.0f);
      EXPECT_TRUE(InHue(s->sprite()->color, base));
    }
    return gm->isShootable;
  }, 600));
  EXPECT_GE(most, static_cast<size_t>(2 * Feedback::kBurst)) << "the bursts of three pops overlap";
  StepSeconds(1.0f);
  EXPECT_TRUE(fb->LiveSparks().empty());
}

// A bubble cut off from the outer ring flashes where it came loose and trails on its way.
TEST_F(FeedbackPlay, AFallingBubbleFlashesAndTrails) {
  // Two of colour 1 on the edge, a colour-2 bubble hanging on them from inside.
  Place(0, 0, 1);
  Place(0, 1, 1);
  Place(1, 2, 2);
  Shoot(1, gm->TileAt(1, 1));
  bool flashed = false;
  int trail = 0;
  ASSERT_TRUE(StepUntil([&] {
    for (SceneObject* s : fb->LiveSparks()) {
      flashed = flashed || s->sprite()->sprite == game->sprite("glow");
      trail += s->sprite()->sprite != game->sprite("glow");
    }
    return gm->shuffleChance > gm->initShuffleChance;
  }, 600));
  EXPECT_TRUE(flashed);
  EXPECT_GT(trail, 0);
}

// With one life left the last icon beats and a cue sounds once; a refill ends both.
TEST_F(FeedbackPlay, OneLifeLeftWarnsOnce) {
  SceneObject* last = gm->lives.front();
  gm->life = 2;
  Shoot(0, gm->TileAt(0, 0));  // pops nothing: one life left
  ASSERT_TRUE(StepUntil([&] { return gm->isShootable; }, 120));
  ASSERT_EQ(gm->life, 1);
  Step();
  EXPECT_TRUE(fb->lastLifeWarning());
  EXPECT_EQ(Played("warningSound"), 1);
  float smallest = 10, largest = 0;
  for (int i = 0; i < 60; ++i) {
    Step();
    smallest = std::min(smallest, last->localScale().x);
    largest = std::max(largest, last->localScale().x);
  }
  EXPECT_GT(largest - smallest, 0.15f) << "the last life icon beats";
  EXPECT_EQ(Played("warningSound"), 1) << "the cue sounds once";
  Shoot(2, gm->TileAt(0, 3));  // the last life: the board grows and the lives refill
  ASSERT_TRUE(StepUntil([&] { return gm->life == 5 && !gm->isAddBubbles; }, 600));
  Step();
  EXPECT_FALSE(fb->lastLifeWarning());
  EXPECT_FLOAT_EQ(last->localScale().x, 1.0f);
}

// With the sound off the cue is not heard, but the icon still beats.
TEST_F(FeedbackPlay, TheCueFollowsTheSoundSwitch) {
  gm->isSoundOn = false;
  gm->life = 2;
  Shoot(0, gm->TileAt(0, 0));
  ASSERT_TRUE(StepUntil([&] { return gm->isShootable; }, 120));
  Step(2);
  EXPECT_TRUE(fb->lastLifeWarning());
  EXPECT_EQ(Played("warningSound"), 0);
}

// The shuffle button looks spent with no chance left, and whole again when one comes back.
TEST_F(FeedbackPlay, AnEmptyShuffleButtonLooksEmpty) {
  Step();
  EXPECT_FALSE(fb->shuffleLooksEmpty());
  const Color full = gm->shuffleButton->color();
  while (gm->shuffleChance > 0) {
    gm->TapShuffleButton();
    Step();
  }
  EXPECT_TRUE(fb->shuffleLooksEmpty());
  const Color spent = gm->shuffleButton->color();
  EXPECT_LT(spent.r + spent.g + spent.b, full.r + full.g + full.b - 0.6f);
  gm->shuffleChance = 1;
  gm->UpdateShuffleChance();
  Step();
  EXPECT_FALSE(fb->shuffleLooksEmpty());
  EXPECT_FLOAT_EQ(gm->shuffleButton->color().r, full.r);
  EXPECT_FLOAT_EQ(gm->shuffleButton->color().b, full.b);
}

}  // namespace
}  // namespace gb::testing
