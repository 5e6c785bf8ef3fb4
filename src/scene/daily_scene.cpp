// The daily board's and the replay's screen pieces: the main screen's daily button, a round
// purple button with a calendar glyph like the leaderboard and achievement buttons beside it;
// the top bar's "Daily" and date, shown in place of the top score during a daily game; the
// game-over screen's run of days played in a row, its Watch button and the line that says how a
// watched replay ended; and the veil over a watched game, which takes every tap (a tap doubles
// the speed) and holds the speed and a close button. The controller fills them in
// (progress/daily.cpp, progress/replay.cpp).
#include "scene/daily_scene.h"

#include "art/raster.h"

namespace gb {

namespace {
constexpr Color kTextSoft = Color::Rgb255(184, 184, 216);

// A calendar page in unit coordinates: a frame with a solid header band, two rings above it
// and a grid of six days, as a distance in units (negative inside).
float SdCalendar(Vec2 q) {
  using namespace raster;
  const float outer = SdRoundRect(q, {0.5f, 0.54f}, {0.31f, 0.28f}, 0.07f);
  const float inner = SdRoundRect(q, {0.5f, 0.6f}, {0.245f, 0.175f}, 0.03f);
  float d = Cut(outer, inner);
  d = Union(d, SdCapsule(q, {0.36f, 0.18f}, {0.36f, 0.3f}, 0.045f));
  d = Union(d, SdCapsule(q, {0.64f, 0.18f}, {0.64f, 0.3f}, 0.045f));
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      d = Union(d, SdRoundRect(q, {0.36f + 0.14f * static_cast<float>(c), 0.54f + 0.12f * static_cast<float>(r)}, {0.04f, 0.035f}, 0.01f));
  return d;
}

// White on a faint shadow, as the game's other button glyphs are drawn.
Image CalendarGlyph(int size) {
  using namespace raster;
  const float s = static_cast<float>(size);
  Canvas cv(size, size);
  const float drop = std::max(1.0f, s * 0.025f);
  const auto shadow = [&](Vec2 p) { return SdCalendar((p - Vec2(0, drop)) / s) * s - s * 0.02f; };
  Glow(cv, shadow, Color{0.02f, 0.02f, 0.1f, 0.3f}, s * 0.045f, cv.Full());
  Fill(cv, [&](Vec2 p) { return SdCalendar(p / s) * s; }, Solid{kWhite});
  return cv.ToImage();
}
}  // namespace

void BuildDailyScreens(OverlayKit& kit, GameManager& gm) {
  const Sprite* glyph = kit.upload("iconDaily", [] { return CalendarGlyph(96); });
  if (gm.mainUI)
    // Under the settings button, in the right-hand corner's column: the top row has no room
    // beside the title on a narrow phone.
    kit.MakeButton(*gm.mainUI, "DailyButtonMain", Vec2(290, 404), Vec2(96, 96), kit.get("roundPurple"), "TapDailyButton",
                   [] {
                     if (GameManager* m = GameManager::Instance()) m->TapDailyButton();
                   },
                   glyph, 60)
        .set_edge(edge::kTopRight);
  if (gm.gameUI && gm.topScoreTextPlay) {
    const Vec3 at = gm.topScoreTextPlay->localPosition();
    SceneObject& label = kit.Label(*gm.gameUI, "DailyLabelPlay", Vec2(at.x, at.y), "Daily", 32, kTextSoft, "dailyLabelPlay");
    if (gm.topScoreTextPlay->edge()) label.set_edge(*gm.topScoreTextPlay->edge());  // in the top bar like the label it stands for
    label.SetActive(false);
    gm.daily.playLabel = &label;
  }
  if (gm.topScoreTextGameOver && gm.topScoreTextGameOver->parent()) {
    SceneObject& panel = *gm.topScoreTextGameOver->parent();
    const Vec3 at = gm.topScoreTextGameOver->localPosition();
    SceneObject& streak = kit.Label(panel, "DailyStreak", Vec2(at.x, at.y - 62), "", 28, kTextSoft, "dailyStreak");
    streak.SetActive(false);
    gm.daily.streakLabel = &streak;
  }
  if (!gm.gameOverTexts.empty()) gm.daily.overCaption = gm.gameOverTexts[0];
  auto call = [](void (GameManager::*fn)()) {
    return [fn] {
      if (GameManager* m = GameManager::Instance()) (m->*fn)();
    };
  };

  // ---- the replay ----
  if (gm.gameOverUI) {
    SceneObject& watch = kit.MakeButton(*gm.gameOverUI, "WatchButtonOver", Vec2(0, -450), Vec2(290, 84), kit.get("pillBlue"),
                                        "WatchReplay", call(&GameManager::WatchReplay));
    kit.Label(watch, "WatchCaption", Vec2(0, 0), "WATCH BEST", 30, kWhite);
    watch.SetActive(false);
    gm.replay.watchButtonOver = &watch;
    SceneObject& result = kit.Label(*gm.gameOverUI, "ReplayResult", Vec2(0, 440), "", 26, kTextSoft, "replayResult");
    result.SetActive(false);
    gm.replay.resultLabel = &result;
  }
  SceneObject& veil = kit.Root("ReplayOverlayUI");
  veil.AddImage() = ImageElement{kit.get("white"), kBlack.WithAlpha(0), Vec2(4000, 4000), FillMethod::None, 1, true};
  SceneObject& speed = kit.Label(veil, "ReplaySpeed", Vec2(0, -600), "REPLAY  x1", 34, kTextSoft, "replaySpeed");
  speed.set_edge(edge::kBottom);
  kit.MakeButton(veil, "StopWatchingButton", Vec2(290, 570), Vec2(96, 96), kit.get("roundPurple"), "StopWatching",
                 call(&GameManager::StopWatching), kit.get("iconClose"), 56)
      .set_edge(edge::kTopRight);
  veil.SetActive(false);
  gm.replay.overlay = &veil;
  gm.replay.speedLabel = &speed;
}

}  // namespace gb
