// The game's scene on every screen shape it is checked in: the view keeps the design's width on
// a screen narrower than the design and its height on a wider one, the board stays whole and
// centred, the sky and the dimmers fill the screen, a tap on the board starts the game, every
// control of every screen lies on the screen, is a finger's size and overlaps neither the
// title nor another control, and the edges' controls follow the safe area.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/screen_scale.h"
#include "support/game_fixture.h"

namespace gb::testing {
namespace {

struct Shape {
  int w, h;
  const char* policy;
};
// Phones, a tablet, a phone turned, a desktop window, and the design's own shape.
const Shape kShapes[] = {{720, 1280, "FIXED_WIDTH"}, {390, 844, "FIXED_WIDTH"},   {360, 800, "FIXED_WIDTH"},
                         {412, 915, "FIXED_WIDTH"},  {768, 1024, "FIXED_HEIGHT"}, {844, 390, "FIXED_HEIGHT"},
                         {1280, 720, "FIXED_HEIGHT"}};

std::string Name(const Shape& s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

struct Rect {
  Vec2 min, max;
  bool Overlaps(const Rect& o) const { return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y; }
  bool Inside(const Rect& o) const {
    const float e = 0.5f;
    return min.x >= o.min.x - e && max.x <= o.max.x + e && min.y >= o.min.y - e && max.y <= o.max.y + e;
  }
  Vec2 Size() const { return max - min; }
};

// A game built on a screen of the shape's pixels.
struct ShapedWorld : GameWorld {
  explicit ShapedWorld(const Shape& s, SafeArea safe = {}) {
    screenWidth = s.w;
    screenHeight = s.h;
    scene.SetSafeArea(safe);
    std::string err;
    built = Build(&err);
    EXPECT_TRUE(built) << err;
  }
  ~ShapedWorld() override { game.reset(); }
  bool built = false;

  // Where a button takes presses, in screen pixels.
  Rect HitRect(const SceneObject& o) const {
    const Button* b = const_cast<SceneObject&>(o).button();  // the parts' getters are not const
    const ImageElement* im = const_cast<SceneObject&>(o).image();
    Vec2 size = b && (b->hitSize.x > 0 || b->hitSize.y > 0) ? b->hitSize : im ? im->size : Vec2(0, 0);
    const Vec3 sc = o.LossyScale();
    const Vec2 half = Vec2(std::abs(size.x * sc.x), std::abs(size.y * sc.y)) * 0.5f * scene.OverlayScale();
    const Vec2 c = scene.OverlayToScreen(o.WorldPosition());
    return {c - half, c + half};
  }
  // The shown buttons under a screen's root.
  std::vector<SceneObject*> Buttons(SceneObject* root) const {
    std::vector<SceneObject*> out;
    std::vector<SceneObject*> todo{root};
    while (!todo.empty()) {
      SceneObject* o = todo.back();
      todo.pop_back();
      if (!o->activeInHierarchy()) continue;
      if (o->button() && o->button()->interactable) out.push_back(o);
      for (SceneObject* c : o->children()) todo.push_back(c);
    }
    return out;
  }
  Rect ScreenRect() const { return {Vec2(0, 0), Vec2(static_cast<float>(screenWidth), static_cast<float>(screenHeight))}; }
};

TEST(ScreenShapes, TheViewKeepsTheDesignsWidthOrHeightAndTheDumpSaysSo) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(Name(s));
    ShapedWorld w(s);
    ASSERT_TRUE(w.built);
    const nlohmann::json view = w.game->DumpState()["view"];
    EXPECT_EQ(view["width"], s.w);
    EXPECT_EQ(view["height"], s.h);
    EXPECT_EQ(view["policy"], s.policy);
    // The kept side shows the design's pixels; the other at least as many.
    const Vec2 overlay(view["overlaySize"][0].get<float>(), view["overlaySize"][1].get<float>());
    if (std::string(s.policy) == "FIXED_WIDTH") {
      EXPECT_NEAR(overlay.x, 720, 0.01f);
      EXPECT_GE(overlay.y, 1280 - 0.01f);
    } else {
      EXPECT_NEAR(overlay.y, 1280, 0.01f);
      EXPECT_GE(overlay.x, 720 - 0.01f);
    }
  }
}

// The board's frame on screen, the sky over every pixel, and the dimmers too.
TEST(ScreenShapes, TheBoardIsWholeAndCentredAndTheBackgroundsFillTheScreen) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(Name(s));
    ShapedWorld w(s);
    ASSERT_TRUE(w.built);
    Scene& scene = w.scene;
    SceneObject* frame = scene.FindByName("BoardFrame");
    ASSERT_TRUE(frame && frame->sprite());
    const Vec2 half = frame->sprite()->size * 0.5f;
    const Vec3 c = frame->WorldPosition();
    const Vec2 a = scene.WorldToScreen(c + Vec3(-half.x, half.y, 0)), b = scene.WorldToScreen(c + Vec3(half.x, -half.y, 0));
    EXPECT_TRUE((Rect{a, b}).Inside(w.ScreenRect())) << "board " << a.x << "," << a.y << " .. " << b.x << "," << b.y;
    EXPECT_NEAR((a.x + b.x) * 0.5f, s.w * 0.5f, 1.0f);
    // The sky and the game-over veil cover the whole screen, with room for a shake.
    for (const char* name : {"Sky", "GameOverBackground", "BlackScreenEffect"}) {
      SceneObject* o = scene.FindByName(name);
      ASSERT_TRUE(o && o->sprite()) << name;
      const Vec2 h2 = o->sprite()->size * 0.5f;
      const Vec2 p = scene.WorldToScreen(o->WorldPosition() + Vec3(-h2.x, h2.y, 0));
      const Vec2 q = scene.WorldToScreen(o->WorldPosition() + Vec3(h2.x, -h2.y, 0));
      EXPECT_TRUE(w.ScreenRect().Inside(Rect{p, q})) << name << " " << p.x << "," << p.y << " .. " << q.x << "," << q.y;
    }
    // Every dimmer and flash over the whole overlay.
    for (const char* name : {"SettingsDim", "QuitDim", "BadgesDim", "WhiteScreenEffect", "BlackScreenEffectUI", "RedScreenEffect",
                             "HouseAdSky"}) {
      SceneObject* o = scene.FindByName(name);
      ASSERT_TRUE(o && o->image()) << name;
      const Vec2 h2 = o->image()->size * 0.5f * scene.OverlayScale();
      const Vec2 m = scene.OverlayToScreen(o->WorldPosition());
      EXPECT_TRUE(w.ScreenRect().Inside(Rect{m - h2, m + h2})) << name;
    }
  }
}

// The script's design point on the board lands on the same spot of the world in every shape,
// and starts the game; a press on the settings button opens them.
TEST(ScreenShapes, TapsMapThroughTheViewInEveryShape) {
  Vec3 designWorld;
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(Name(s));
    ShapedWorld w(s);
    ASSERT_TRUE(w.built);
    const Vec3 world = w.scene.ScreenToWorld(w.scene.DesignToScreen(Vec2(360, 760)));
    if (s.w == 720) designWorld = world;
    EXPECT_NEAR(world.x, designWorld.x, 1e-3f);
    EXPECT_NEAR(world.y, designWorld.y, 1e-3f);
    w.TapBoard();
    w.Step();
    EXPECT_TRUE(w.gm->playStatus) << "a tap on the board did not start the game";
    ASSERT_TRUE(w.StepUntil([&] { return w.gm->inputAllowed && !w.gm->startingAddBubble && !w.gm->isAddBubbles; }));
    ASSERT_TRUE(w.PressIfShown("Settings"));
    EXPECT_EQ(w.gm->nowGameStatus, gameStatus::SETTINGS);
  }
}

// Each screen's controls: on the screen, a finger's size on the small phone (and by the sides of
// the phone turned), clear of each other and of the title.
TEST(ScreenShapes, EveryControlIsOnTheScreenAFingersSizeAndClearOfTheOthers) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(Name(s));
    ShapedWorld w(s);
    ASSERT_TRUE(w.built);
    GameManager& gm = *w.gm;
    Scene& scene = w.scene;
    SceneObject* title = scene.FindByName("Title");
    // The title's box, bounded: the font's bold capitals are 0.76 of its size wide (the title
    // draws 462 px wide at 76 px), its line lower than 1.2 of it.
    const float font = title->text()->fontSize;
    const Vec2 tsize = Vec2(0.78f * font * static_cast<float>(title->text()->text.size()), 1.2f * font) * scene.OverlayScale();
    const Vec2 tc = scene.OverlayToScreen(title->WorldPosition());
    const Rect titleRect{tc - tsize * 0.5f, tc + tsize * 0.5f};
    auto check = [&](const char* screen, SceneObject* root, bool withTitle) {
      SCOPED_TRACE(screen);
      const auto buttons = w.Buttons(root);
      ASSERT_FALSE(buttons.empty());
      for (size_t i = 0; i < buttons.size(); ++i) {
        const Rect r = w.HitRect(*buttons[i]);
        EXPECT_TRUE(r.Inside(w.ScreenRect())) << buttons[i]->name() << " leaves the screen";
        // CSS pixels of the small phone; on the phone turned, the controls by the sides.
        const bool bySide = buttons[i]->edge() && buttons[i]->edge()->x != 0.5f;
        if (s.w == 360 || (s.h == 390 && bySide)) {
          EXPECT_GE(std::min(r.Size().x, r.Size().y), 44.0f) << buttons[i]->name() << " is " << r.Size().x << "x" << r.Size().y;
        }
        if (withTitle) {
          EXPECT_FALSE(r.Overlaps(titleRect)) << buttons[i]->name() << " touches the title";
        }
        for (size_t k = i + 1; k < buttons.size(); ++k) {
          // The badge and ranking buttons share a place and are never shown together.
          if (buttons[i]->localPosition() == buttons[k]->localPosition() && buttons[i]->parent() == buttons[k]->parent()) continue;
          EXPECT_FALSE(r.Overlaps(w.HitRect(*buttons[k]))) << buttons[i]->name() << " and " << buttons[k]->name();
        }
      }
    };
    check("main", gm.mainUI, true);
    w.Step();
    ASSERT_TRUE(w.PressIfShown("Settings"));
    w.StepSeconds(0.5f);
    check("settings over the main screen", gm.settingsUI, false);
    ASSERT_TRUE(w.PressIfShown("CloseSettings"));
    w.StepSeconds(0.5f);
    w.TapBoard();
    w.Step();
    ASSERT_TRUE(w.StepUntil([&] { return gm.inputAllowed && !gm.startingAddBubble && !gm.isAddBubbles; }));
    gm.shuffleButton->SetLocalPosition(gm.shuffleButtonIniPos);  // shown as with chances left
    gm.gunButton->SetLocalPosition(gm.gunButtonIniPos);          // shown as with the gun charged
    check("play", gm.gameUI, false);
    w.Back();
    w.StepSeconds(0.5f);
    ASSERT_EQ(gm.nowGameStatus, gameStatus::SETTINGS);
    ASSERT_TRUE(w.PressIfShown("TapHomeButton"));
    w.StepSeconds(0.5f);
    check("leave this game?", gm.quitGameUI, false);
    ASSERT_TRUE(w.PressIfShown("TapCloseQuitGameButton"));
    w.StepSeconds(0.5f);
    if (gm.nowGameStatus == gameStatus::SETTINGS) {
      ASSERT_TRUE(w.PressIfShown("CloseSettings"));
    }
    w.StepSeconds(0.5f);
    ASSERT_EQ(gm.nowGameStatus, gameStatus::PLAY);
    gm.GameOver();
    ASSERT_TRUE(w.StepUntil([&] { return gm.inputAllowed && gm.nowGameStatus == gameStatus::GAME_OVER; }));
    w.StepSeconds(1);
    check("game over", gm.gameOverUI, false);
  }
}

// A notch at the top and a home bar at the bottom push the edges' controls inside the safe area.
TEST(ScreenShapes, TheEdgesControlsKeepInsideTheSafeArea) {
  const Shape phone{390, 844, "FIXED_WIDTH"};
  Vec2 settings, tap;
  {
    ShapedWorld plain(phone);
    ASSERT_TRUE(plain.built);
    settings = plain.scene.OverlayToScreen(plain.scene.FindByName("SettingsButtonMain")->WorldPosition());
    tap = plain.scene.OverlayToScreen(plain.scene.FindByName("TapToPlay")->WorldPosition());
  }
  ShapedWorld notched(phone, SafeArea{0, 47, 0, 34});
  ASSERT_TRUE(notched.built);
  const Vec2 settings2 = notched.scene.OverlayToScreen(notched.scene.FindByName("SettingsButtonMain")->WorldPosition());
  const Vec2 tap2 = notched.scene.OverlayToScreen(notched.scene.FindByName("TapToPlay")->WorldPosition());
  EXPECT_NEAR(settings2.y - settings.y, 47, 0.01f);
  EXPECT_NEAR(settings2.x, settings.x, 0.01f);
  EXPECT_NEAR(tap2.y - tap.y, -34, 0.01f);
  // The dialogs stay in the middle.
  EXPECT_EQ(notched.scene.FindByName("SettingsPanel")->WorldPosition(), Vec3(0, 0, 0));
}

// A screen that changes shape while the game runs (a window resized, a phone turned) is filled
// again at once: the camera, the controls and the backgrounds follow.
TEST(ScreenShapes, AScreenThatChangesShapeIsFilledAgain) {
  ShapedWorld w(kShapes[0]);
  ASSERT_TRUE(w.built);
  w.scene.SetScreenSize(844, 390);
  EXPECT_EQ(w.game->DumpState()["view"]["policy"], "FIXED_HEIGHT");
  EXPECT_NEAR(w.scene.camera().orthoSize, 6.4f, 1e-3f);
  const Vec2 settings = w.scene.OverlayToScreen(w.scene.FindByName("SettingsButtonMain")->WorldPosition());
  EXPECT_GT(settings.x, 844 - 60);
  // A control by the side grows with the room beside the board; its place reads back as set.
  SceneObject* shuffle = w.gm->shuffleButton;
  EXPECT_GT(shuffle->LossyScale().x, 1.5f);
  const Vec3 p = shuffle->WorldPosition();
  shuffle->SetWorldPosition(p + Vec3(10, 20, 0));
  EXPECT_NEAR(shuffle->WorldPosition().x, p.x + 10, 1e-3f);
  EXPECT_NEAR(shuffle->WorldPosition().y, p.y + 20, 1e-3f);
  shuffle->SetWorldPosition(p);
  w.scene.SetScreenSize(390, 844);
  EXPECT_EQ(w.game->DumpState()["view"]["policy"], "FIXED_WIDTH");
  const Vec3 world = w.scene.ScreenToWorld(Vec2(0, 0));
  SceneObject* sky = w.scene.FindByName("Sky");
  EXPECT_LE(sky->WorldPosition().x - sky->sprite()->size.x * 0.5f, world.x);
  EXPECT_GE(sky->WorldPosition().y + sky->sprite()->size.y * 0.5f, world.y);
}

}  // namespace
}  // namespace gb::testing
