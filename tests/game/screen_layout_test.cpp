// Where things sit on the screen and in which order they appear: nothing of the background
// reads as an icon or is cut by the screen's edge, dialogs hide the arrow whichever way it
// points, and the game-over screen's replay caption never shows before its button.
#include "support/game_fixture.h"

namespace gb::testing {
namespace {

using ScreenLayout = GameFixture;

struct Rect {
  Vec2 min, max;
  bool Overlaps(const Rect& o) const { return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y; }
  bool Inside(const Rect& o) const { return min.x >= o.min.x && max.x <= o.max.x && min.y >= o.min.y && max.y <= o.max.y; }
};

// The rectangle an overlay image covers, in screen pixels.
Rect OnScreen(Scene& scene, SceneObject& o) {
  const Vec2 c = scene.OverlayToScreen(o.WorldPosition());
  const Vec2 half = o.image()->size * 0.5f;  // the fixture's screen is the design's size
  return {c - half, c + half};
}

TEST_F(ScreenLayout, NoGlintOfTheSkyUnderAnIconOrAcrossTheScreensEdge) {
  SceneObject* sky = scene.FindByName("Sky");
  ASSERT_TRUE(sky && sky->sprite() && sky->sprite()->sprite);
  const Vec2 skyPx = sky->sprite()->sprite->pixelSize;
  const Vec2 skySize = sky->sprite()->size;  // world units
  // A glint's cross, from sky pixels to screen pixels.
  auto cross = [&](const art::Glint& g) {
    const Vec2 u = g.centre / skyPx - 0.5f;
    const Vec3 world = sky->WorldPosition() + Vec3(u.x * skySize.x, -u.y * skySize.y, 0);
    const Vec2 c = scene.WorldToScreen(world);
    const Vec2 reach = scene.WorldToScreen(world + Vec3(g.reach / skyPx.x * skySize.x, 0, 0)) - c;
    return Rect{c - Vec2(reach.x), c + Vec2(reach.x)};
  };
  const auto& glints = game->skyGlints();
  ASSERT_GE(glints.size(), 3u) << "the sky should still glint somewhere";
  const Rect screen{Vec2(0, 0), Vec2(720, 1280)};
  std::vector<SceneObject*> icons = gm->lives;
  icons.push_back(gm->shuffleButton);
  gm->gameUI->SetActive(true);  // positions of the game screen
  for (const art::Glint& g : glints) {
    const Rect r = cross(g);
    EXPECT_TRUE(r.Inside(screen) || !r.Overlaps(screen)) << "glint at " << r.min.x << ", " << r.min.y << " is cut by the edge";
    for (SceneObject* icon : icons)
      EXPECT_FALSE(r.Overlaps(OnScreen(scene, *icon))) << "glint at " << r.min.x << ", " << r.min.y << " under " << icon->name();
  }
}

// Whichever way the arrow points, its picture stays under the dialog's panel.
TEST_F(ScreenLayout, EveryDialogCoversTheArrowsWholeTurn) {
  SceneObject* arrowSprite = gm->arrowSprite;
  const SpriteRenderer* r = arrowSprite->sprite();
  const Vec3 local = arrowSprite->localPosition();
  const float reach = glm::length(Vec2(r->size.x * 0.5f, local.y + r->size.y * 0.5f));  // world units
  const Vec3 centre = gm->arrow->WorldPosition();
  for (const char* name : {"QuitPanel", "ExitPanel", "SettingsPanel"}) {
    SceneObject* panel = scene.FindByName(name);
    ASSERT_NE(panel, nullptr) << name;
    panel->parent()->SetActive(true);
    const Rect covered = OnScreen(scene, *panel);
    for (int deg = 0; deg < 360; deg += 5) {
      const float a = glm::radians(static_cast<float>(deg));
      const Vec2 tip = scene.WorldToScreen(centre + Vec3(std::cos(a), std::sin(a), 0) * reach);
      EXPECT_TRUE(tip.x > covered.min.x && tip.x < covered.max.x && tip.y > covered.min.y && tip.y < covered.max.y)
          << name << ": the arrow pointing at " << deg << " degrees pokes out at " << tip.x << ", " << tip.y;
    }
    panel->parent()->SetActive(false);
  }
}

// Through the whole game-over animation the caption is never more visible than its button.
TEST_F(ScreenLayout, ReplayCaptionAppearsWithItsButtonNotBefore) {
  StartGame();
  SceneObject* button = scene.FindByName("ReplayButton");
  SceneObject* caption = scene.FindByName("ReplayCaption");
  ASSERT_TRUE(button && caption);
  gm->GameOver();
  bool shown = false;
  for (int frame = 0; frame < 60 * 6 && !(shown && gm->inputAllowed); ++frame) {
    Step();
    if (!caption->activeInHierarchy()) continue;
    shown = true;
    EXPECT_LE(caption->color().a, button->color().a + 1e-4f) << "frame " << frame;
  }
  ASSERT_TRUE(gm->inputAllowed);
  EXPECT_FLOAT_EQ(caption->color().a, 1.0f);
  EXPECT_FLOAT_EQ(button->color().a, 1.0f);
}

}  // namespace
}  // namespace gb::testing
