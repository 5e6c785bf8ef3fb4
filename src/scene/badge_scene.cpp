// The badge screen (the chosen badge between two turning halos, the current mission with its
// progress bar, the total of popped bubbles, sixteen slots, the no-badge choice and Watch), the
// badge-won screen with its halos, the white flash of the award, and the in-game badge and
// ranking buttons. Layout in design pixels, y up from the screen's centre.
#include <string>

#include "art/badge_art.h"
#include "art/art.h"
#include "scene/overlay_kit.h"

namespace gb {

namespace {
constexpr Color kTextLight = Color::Rgb255(240, 242, 255);
constexpr Color kTextSoft = Color::Rgb255(184, 184, 216);
constexpr Color kAccent = Color::Rgb255(255, 196, 87);
constexpr Color kButtonPurple = Color::Rgb255(128, 92, 214);
constexpr Color kButtonGreen = Color::Rgb255(58, 186, 120);
// Sizes the medals, the slots and their frames, and doubles as the index of the no-badge choice.
// The grid below has four columns, so 16 fills four rows, the last centred at y = -365. A fifth
// row would fall at -490, on top of the three buttons at -480.
constexpr int kBadges = 16;

// Wraps an action on the manager as a tap handler. The manager is looked up at each tap instead of
// being captured, so a tap that finds no instance does nothing. The action is copied into the
// handler and has to be copyable for std::function.
template <class Fn>
std::function<void()> Call(Fn fn) {
  return [fn] {
    if (GameManager* m = GameManager::Instance()) fn(*m);
  };
}
}  // namespace

// Builds the screens hidden and hands the manager pointers to the pieces that change later. The
// shared button sprites are fetched by name with kit.get, while the badge art is drawn and
// uploaded here.
void BuildBadgeScreens(OverlayKit& kit, GameManager& gm, const ScreenRefs& refs) {
  // ---- art ----
  std::vector<const Sprite*> medals;
  // The position in this list is the badge index: medals[i] is uploaded as "badge0" to "badge15"
  // and becomes gm.badgeSprite at the end.
  for (int i = 0; i < kBadges; ++i) medals.push_back(kit.upload("badge" + std::to_string(i), [i] { return art::BadgeMedal(i, 160); }));
  const Sprite* question = kit.upload("questionIcon", [&] { return art::QuestionMark(128); });
  const Sprite* haloGold = kit.upload("haloGold", [&] { return art::Halo(384, 12, Color::Rgb255(255, 214, 120, 0.8f)); });
  const Sprite* haloWhite = kit.upload("haloWhite", [&] { return art::Halo(384, 7, Color{1, 1, 1, 0.55f}); });
  const Sprite* frame = kit.upload("slotFrame", [&] { return art::SlotFrame(128); });
  const Sprite* track = kit.upload("missionTrack", [&] { return art::Gauge(440, 40); });
  const Sprite* fill = kit.upload("missionFill", [&] { return art::GaugeFill(440, 40); });
  const Sprite* roundPurple = kit.get("roundPurple");
  const Sprite* pillBlue = kit.get("pillBlue");
  const Sprite* pillGreen = kit.get("pillGreen");
  const Sprite* white = kit.get("white");
  (void)kButtonPurple;
  (void)kButtonGreen;

  // ---- the in-game badge and ranking buttons, in one place at the top left ----
  if (refs.gameUI) {
    SceneObject& badgeBtn = kit.MakeButton(*refs.gameUI, "BadgeButtonInGame", Vec2(-290, 570), Vec2(96, 96), roundPurple,
                                           "TapBadgeButton", Call([](GameManager& m) { m.TapBadgeButton(); }));
    // The medal is a child picture of its own, so its sprite can change while the round purple
    // background stays.
    SceneObject& badgeImg = kit.Picture(badgeBtn, "BadgeButtonImage", Vec2(0, 0), Vec2(78, 78), medals[0]);
    SceneObject& ranking = kit.MakeButton(*refs.gameUI, "RankingButtonInGame", Vec2(-290, 570), Vec2(96, 96), roundPurple,
                                          "TapRankingButton", Call([](GameManager& m) { m.TapRankingButton(); }),
                                          kit.get("iconRanking"), 60);
    // Both buttons sit at (-290, 570), so only one should be active at a time. The badge button
    // starts hidden and the ranking button keeps the place.
    badgeBtn.SetActive(false);
    badgeBtn.set_edge(edge::kTopLeft);
    ranking.set_edge(edge::kTopLeft);
    gm.badgeButtonInGame = &badgeBtn;
    gm.badgeButtonImage = &badgeImg;
    gm.rankingButtonInGame = &ranking;
  }

  // ---- the badge screen ----
  SceneObject& badgesUI = kit.Root("BadgesUI");
  kit.Dim(badgesUI, "BadgesDim", 0.45f);
  SceneObject& panel = kit.Picture(badgesUI, "BadgesPanel", Vec2(0, -10), Vec2(640, 1080), kit.get("panel"));
  panel.image()->blocksPointer = true;
  kit.Label(panel, "BadgesTitle", Vec2(0, 470), "BADGES", 56, kWhite);
  // The halos and the medal share the centre (0, 330), so a turning halo stays concentric with the
  // badge. Move all three together.
  SceneObject& halo1 = kit.Picture(panel, "Halo1", Vec2(0, 330), Vec2(280, 280), haloGold);
  SceneObject& halo2 = kit.Picture(panel, "Halo2", Vec2(0, 330), Vec2(240, 240), haloWhite);
  SceneObject& nowBadge = kit.Picture(panel, "NowBadgeImage", Vec2(0, 330), Vec2(150, 150), medals[0]);
  SceneObject& missionText = kit.Label(panel, "MissionText", Vec2(0, 200), "", 30, kTextLight, "missionText");
  kit.Picture(panel, "MissionTrack", Vec2(0, 148), Vec2(460, 42), track);
  // Same place and size as the track, so the fill lines up with it. The horizontal fill starts at
  // 0, an empty bar.
  SceneObject& bar = kit.Picture(panel, "MissionProgressImage", Vec2(0, 148), Vec2(460, 42), fill);
  bar.image()->fill = FillMethod::Horizontal;
  bar.image()->fillAmount = 0;
  SceneObject& progress = kit.Label(panel, "ProgressText", Vec2(0, 148), "0 / 0", 24, kWhite, "progressText");
  kit.Label(panel, "TotalPoppedCaption", Vec2(-70, 98), "BUBBLES POPPED", 24, kTextSoft);
  SceneObject& total = kit.Label(panel, "TotalPoppedBubblesText", Vec2(130, 98), "0", 28, kAccent, "totalPoppedBubblesText");

  std::vector<SceneObject*> slots, frames;
  for (int i = 0; i < kBadges; ++i) {
    // Column from i % 4, row from i / 4, which must stay an integer division: cast earlier, each
    // slot would sit lower than its left neighbour. Slot 0 is at (-195, 10), slot 5 at (-65, -115)
    // and slot 15 at (195, -365).
    const Vec2 pos(-195.0f + 130.0f * static_cast<float>(i % 4), 10.0f - 125.0f * static_cast<float>(i / 4));
    // The frame is 120 wide behind a slot of 100, leaving a rim of 10 on each side. Alpha 0 keeps
    // it unseen until its colour is changed.
    SceneObject& f = kit.Picture(panel, "BadgeFrame" + std::to_string(i), pos, Vec2(120, 120), frame, Color{1, 1, 1, 0});
    frames.push_back(&f);
    // The index goes into both the command text and the handler, and the two must agree. It is
    // captured by value because the loop is over by the time of a tap.
    SceneObject& slot = kit.MakeButton(panel, "BadgeSlot" + std::to_string(i), pos, Vec2(100, 100), question,
                                       "TapBadgeButtonInBadgeUI " + std::to_string(i),
                                       Call([i](GameManager& m) { m.TapBadgeButtonInBadgeUI(i); }));
    slot.image()->color = Color{1, 1, 1, 0.2f};
    slots.push_back(&slot);
  }
  // The no-badge choice passes the number of badges, the index of the last frame.
  // The three buttons under the badges are as tall as a finger needs on a small phone; Watch,
  // between them, plays the game that set the top score (shown only when one is recorded).
  SceneObject& noneFrame = kit.Picture(panel, "BadgeFrameNone", Vec2(-196, -480), Vec2(198, 112), white, Color{1, 1, 1, 0});
  // Pushed after the loop so that it lands at index 16, the value the no-badge button passes.
  // There are thus 17 frames but only 16 slots.
  frames.push_back(&noneFrame);
  // LoadBadges keeps a stored choice at or above BadgeCount() as "no badge". That holds for this
  // button only while kBadges is not below BadgeCount(): with 17 badges, 16 would name a real one.
  SceneObject& none = kit.MakeButton(panel, "NoBadgeButton", Vec2(-196, -480), Vec2(176, 96), pillBlue,
                                     "TapBadgeButtonInBadgeUI " + std::to_string(kBadges),
                                     Call([](GameManager& m) { m.TapBadgeButtonInBadgeUI(kBadges); }));
  kit.Label(none, "NoBadgeCaption", Vec2(0, 0), "NO BADGE", 24, kWhite);
  SceneObject& watch = kit.MakeButton(panel, "WatchButtonBadges", Vec2(0, -480), Vec2(176, 96), pillBlue, "WatchReplayFromBadges",
                                      Call([](GameManager& m) { m.WatchReplayFromBadges(); }));
  kit.Label(watch, "WatchBadgesCaption", Vec2(0, 0), "WATCH", 26, kWhite);
  watch.SetActive(false);
  gm.replay.watchButtonBadges = &watch;
  SceneObject& close = kit.MakeButton(panel, "CloseBadgesButton", Vec2(196, -480), Vec2(176, 96), pillGreen,
                                      "TapCloseBadgesButton", Call([](GameManager& m) { m.TapCloseBadgesButton(); }));
  kit.Label(close, "CloseBadgesCaption", Vec2(0, 0), "BACK", 26, kWhite);

  // ---- the badge-won screen ----
  SceneObject& getUI = kit.Root("GetBadgeUI");
  kit.Dim(getUI, "GetBadgeDim", 0.55f);
  kit.Label(getUI, "GetBadgeTitle", Vec2(0, 440), "BADGE WON!", 68, kAccent);
  SceneObject& gh1 = kit.Picture(getUI, "GetBadgeHalo1", Vec2(0, 130), Vec2(620, 620), haloGold);
  SceneObject& gh2 = kit.Picture(getUI, "GetBadgeHalo2", Vec2(0, 130), Vec2(520, 520), haloWhite);
  SceneObject& getImg = kit.Picture(getUI, "GetBadgeImage", Vec2(0, 130), Vec2(280, 280), medals[0]);
  kit.Label(getUI, "GetBadgeCaption", Vec2(0, -150), "MISSION COMPLETE", 28, kTextSoft);
  SceneObject& getText = kit.Label(getUI, "GetBadgeMissionText", Vec2(0, -205), "", 36, kTextLight, "getBadgeMissionText");
  SceneObject& ok = kit.MakeButton(getUI, "CloseGetBadgeButton", Vec2(0, -360), Vec2(320, 112), pillGreen, "CloseGetBadge",
                                   Call([](GameManager& m) { m.CloseGetBadge(); }));
  kit.Label(ok, "CloseGetBadgeCaption", Vec2(0, 0), "GREAT!", 40, kWhite);

  // ---- the white flash of the award, over both ----
  SceneObject& flash = kit.Root("WhiteScreenEffect");
  // Far larger than the layout, so it covers the screen beyond the design area. It is built like
  // the replay veil, which takes taps even at alpha 0, so it has to be inactive when no flash is
  // running.
  flash.AddImage() = ImageElement{white, Color{1, 1, 1, 0}, Vec2(4000, 4000), FillMethod::None, 1, true};

  badgesUI.SetActive(false);
  getUI.SetActive(false);
  flash.SetActive(false);

  // The manager keeps plain addresses of these objects and does not own them through these fields,
  // so they must stay in place as long as it uses them.
  gm.badgesUI = &badgesUI;
  gm.getBadgeUI = &getUI;
  gm.whiteScreenEffect = &flash;
  gm.halo1 = &halo1;
  gm.halo2 = &halo2;
  gm.getBadgeHalo1 = &gh1;
  gm.getBadgeHalo2 = &gh2;
  gm.nowBadgeImage = &nowBadge;
  gm.missionText = &missionText;
  gm.progressText = &progress;
  gm.missionProgressImage = &bar;
  gm.totalPoppedBubblesText = &total;
  // These lists are parallel by badge index; only the frames carry the extra last entry.
  gm.badgeImageUI = slots;
  gm.badgeButtonFrameEffect = frames;
  gm.badgeSprite = medals;
  gm.questionIcon = question;
  gm.getBadgeImage = &getImg;
  gm.getBadgeMissionText = &getText;
}

}  // namespace gb
