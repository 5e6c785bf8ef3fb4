// The scene's side of the outside services: the settings of the missions, the adverts and the
// services; the scene objects of AdmobManager, GooglePlayManager and Share; the house advert
// overlay (which stands in for the advertising network on the desktop and in tests); the local
// leaderboard and achievement screens; the advert offer and cooldown label on the shuffle
// button; and the share, rating, leaderboard and achievement buttons.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/services.h"
#include "art/art.h"
#include "art/badge_art.h"
#include "scene/overlay_kit.h"
#include "services/admob_manager.h"
#include "services/google_play_manager.h"
#include "services/gpgs_ids.h"
#include "services/share.h"

namespace gb {

namespace {

constexpr Color kTextLight = Color::Rgb255(240, 242, 255);
constexpr Color kTextSoft = Color::Rgb255(184, 184, 216);
constexpr Color kAccent = Color::Rgb255(255, 196, 87);

// Puts a comma before each group of three digits counted from the right. The sign is taken off
// first and put back at the end, so it never counts as a digit. With 1234567 (seven digits) commas
// go in before index 1 and index 4, giving 1,234,567.
std::string Grouped(long long v) {
  std::string d = std::to_string(v < 0 ? -v : v), out;
  for (size_t i = 0; i < d.size(); ++i) {
    // The i > 0 test keeps a comma from leading the number when its length is a multiple of three,
    // as with 123.
    if (i > 0 && (d.size() - i) % 3 == 0) out += ',';
    out += d[i];
  }
  return v < 0 ? "-" + out : out;
}

// ---------------------------------------------------------------- the house advert

// The advert overlay: a short animated advert for Gyrobolt itself, with a countdown and a
// close button. The game is frozen while it shows (time scale 0), so it runs on real time.
class HouseAdOverlay : public Component, public AdPresenter {
 public:
  // The pointers are kept, not owned. Root, title, countdown and close caption must not be null,
  // because the methods below use them without a check.
  HouseAdOverlay(SceneObject* root, std::vector<SceneObject*> bubbles, SceneObject* title, SceneObject* countdown,
                 SceneObject* closeCaption, float seconds)
      : root_(root), bubbles_(std::move(bubbles)), title_(title), countdown_(countdown), closeCaption_(closeCaption),
        seconds_(seconds) {}

  // Time goes back to zero and Animate runs at once, so the first picture shown already has its
  // bubbles placed and its countdown written, with nothing left over from an earlier showing.
  void Present(std::function<void()> closed) override {
    closed_ = std::move(closed);
    t_ = 0;
    root_->SetActive(true);
    Animate();
  }
  // Works at any moment, before or after the countdown ends, and hands no result to the callback.
  // The check on the root makes a second call do nothing, so one showing reports its closing once.
  void Dismiss() override {
    if (!root_->activeSelf()) return;
    root_->SetActive(false);
    // The callback is moved out and the field emptied before the call, with the root already
    // hidden. A callback that presents the next advert therefore finds a closed overlay, and the
    // new callback it stores is not wiped afterwards.
    auto done = std::move(closed_);
    closed_ = nullptr;
    if (done) done();
  }
  // The root's active flag is the one record of whether the advert is open; there is no second
  // flag to keep in step.
  bool showing() const override { return root_->activeSelf(); }
  float length() const override { return seconds_; }

  void Update() override {
    if (!showing()) return;
    // Time runs on past seconds_, because the overlay does not close itself: it stays until
    // Dismiss is called.
    t_ += scene().unscaledDeltaTime();
    Animate();
  }

 private:
  // Bubbles circle the launcher and pop in turn; the title breathes; the countdown ticks.
  void Animate() {
    const float n = static_cast<float>(bubbles_.size());
    for (size_t i = 0; i < bubbles_.size(); ++i) {
      // Spreads the bubbles evenly over a full turn, 60 degrees apart for six of them, and turns
      // the ring by 1.1 radians a second, about 5.7 seconds a round.
      const float a = t_ * 1.1f + 6.2831853f * static_cast<float>(i) / n;
      const float r = 150.0f + 18.0f * std::sin(t_ * 2.0f + static_cast<float>(i));
      // The 90 is the height of the launcher picture in BuildServiceScreens; move both together or
      // the ring loses its centre. The radius swings between 132 and 168.
      bubbles_[i]->SetLocalPosition(Vec3(r * std::cos(a), 90 + r * std::sin(a), 0));
      // Each bubble's cycle lasts 1.25 seconds (1 / 0.8) and is shifted by its share of the ring,
      // so six bubbles pop about 0.2 seconds apart. At time zero the furthest phase is 5/6, just
      // under 0.85, so the advert opens with all six whole.
      const float phase = std::fmod(t_ * 0.8f + static_cast<float>(i) / n, 1.0f);
      // The last 0.15 of the cycle is the pop: the scale grows from 1 to 1.6 while the alpha below
      // falls from 1 to 0. Then the phase wraps and the bubble is back at full strength and normal
      // size.
      const float s = phase > 0.85f ? 1.0f + (phase - 0.85f) * 4.0f : 1.0f;
      bubbles_[i]->SetLocalScale(Vec3(s, s, 1));
      bubbles_[i]->SetColor(kWhite.WithAlpha(phase > 0.85f ? 1.0f - (phase - 0.85f) / 0.15f : 1.0f));
    }
    const float k = 1.0f + 0.04f * std::sin(t_ * 3.0f);
    title_->SetLocalScale(Vec3(k, k, 1));
    // Rounding up shows a started second as a whole one: 5 seconds with 1.5 gone leaves 3.5 and
    // shows 4. The small amount taken off keeps a rounding error in the summed time from showing
    // one second too many. Past the end the value is zero or negative, which the tests below treat
    // alike.
    const int left = static_cast<int>(std::ceil(seconds_ - t_ - 1e-4f));
    // The number of shuffles is part of the text and is not read from the settings, so it must be
    // changed by hand if the reward changes.
    if (countdown_->text()) countdown_->text()->text = left > 0 ? "Reward in " + std::to_string(left) : "Reward ready: +10 shuffles";
    if (closeCaption_->text()) closeCaption_->text()->text = left > 0 ? "SKIP" : "CLOSE";
  }

  SceneObject* root_;
  std::vector<SceneObject*> bubbles_;
  SceneObject* title_;
  SceneObject* countdown_;
  SceneObject* closeCaption_;
  // Length of the countdown in real seconds, which the settings reader limits to 1 to 60.
  float seconds_;
  float t_ = 0;
  // Called when the showing ends; empty while no advert is waiting to be closed.
  std::function<void()> closed_;
};

// ---------------------------------------------------------------- leaderboard and achievements

class ServiceScreens : public Component, public GameServicesPresenter {
 public:
  // medals and medalSprites go by the same index, the badge number, so there must be a sprite for
  // every medal that can be shown as won.
  ServiceScreens(SceneObject* root, SceneObject* title, std::vector<SceneObject*> rows, std::vector<SceneObject*> medals,
                 std::vector<const Sprite*> medalSprites, const Sprite* question)
      : root_(root), title_(title), rows_(std::move(rows)), medals_(std::move(medals)),
        medalSprites_(std::move(medalSprites)), question_(question) {}

  // Pours the entries of all boards into one list and ranks them together; the board names are not
  // shown. The list fills the rows there are, and lower scores beyond the last row are left out.
  void ShowLeaderboards(const std::vector<std::pair<std::string, std::vector<LeaderboardEntry>>>& boards) override {
    Open("TOP SCORES");
    std::vector<LeaderboardEntry> entries;
    for (const auto& b : boards) entries.insert(entries.end(), b.second.begin(), b.second.end());
    // The stable sort keeps entries of equal score in the order in which the boards delivered
    // them.
    std::stable_sort(entries.begin(), entries.end(), [](const LeaderboardEntry& a, const LeaderboardEntry& b) { return a.score > b.score; });
    // Goes over the rows, not the entries, so a short list still shows every place: with three
    // scores the fourth row reads "4.   -".
    for (size_t i = 0; i < rows_.size(); ++i) {
      // Open has just hidden every row, so each one has to be switched on again here.
      rows_[i]->SetActive(true);
      std::string line;
      if (i < entries.size()) {
        char date[32];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", entries[i].when.year, entries[i].when.month, entries[i].when.day);
        line = std::to_string(i + 1) + ".   " + Grouped(entries[i].score) + "   " + date;
      } else {
        line = std::to_string(i + 1) + ".   -";
      }
      if (rows_[i]->text()) rows_[i]->text()->text = line;
    }
  }
  // Shows every medal, won or not. A badge counts as won when an entry with its identifier stands
  // at 100 percent; one with no identifier or no matching entry gets the faded question mark.
  void ShowAchievements(const std::vector<AchievementState>& achievements) override {
    Open("ACHIEVEMENTS");
    for (size_t i = 0; i < medals_.size(); ++i) {
      const std::string* id = GPGSIds::AchievementOfBadge(static_cast<int>(i));
      bool done = false;
      for (const auto& a : achievements) done = done || (id && a.id == *id && a.percent >= 100.0);
      medals_[i]->SetActive(true);
      if (medals_[i]->image()) {
        medals_[i]->image()->sprite = done ? medalSprites_[i] : question_;
        medals_[i]->image()->color = done ? kWhite : kWhite.WithAlpha(0.35f);
      }
    }
  }
  void Close() { root_->SetActive(false); }

 private:
  // Rows and medals share the same panel, so both sets are hidden here and the caller switches on
  // the one it needs. Without this, going from one screen to the other would leave the old content
  // behind the new.
  void Open(const std::string& title) {
    root_->SetActive(true);
    if (title_->text()) title_->text()->text = title;
    for (SceneObject* r : rows_) r->SetActive(false);
    for (SceneObject* m : medals_) m->SetActive(false);
  }
  SceneObject* root_;
  SceneObject* title_;
  std::vector<SceneObject*> rows_;
  std::vector<SceneObject*> medals_;
  std::vector<const Sprite*> medalSprites_;
  const Sprite* question_;
};

// Moves the local clock on with every frame's real time (a clock fixed at the start of the run).
class ClockDriver : public Component {
 public:
  void Update() override {
    // Unscaled time keeps the clock moving while the game is frozen at time scale 0. Without
    // services or a clock there is nothing to move and the frame is skipped.
    if (Services* s = scene().services(); s && s->clock) s->clock->Advance(scene().unscaledDeltaTime());
  }
};

// Follows a dotted path through nested objects: "ads.cooldownTime" looks up "ads", then
// "cooldownTime" inside it. Gives null when a step is missing or its parent is not an object. The
// result points into root, so it is good only as long as root lives and is not changed.
const nlohmann::json* Find(const nlohmann::json& root, const std::string& path) {
  const nlohmann::json* j = &root;
  size_t start = 0;
  // The "or equal" lets a path that ends in a dot look up an empty key, and so normally fail,
  // instead of returning the parent object.
  while (start <= path.size()) {
    const size_t dot = path.find('.', start);
    const std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // This has to come before the lookup below, since indexing a constant JSON object by a key it
    // lacks is undefined behaviour.
    if (!j->is_object() || !j->contains(part)) return nullptr;
    j = &(*j)[part];
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return j;
}

}  // namespace

// Checks the fields one after another and stops at the first bad one. Values read before it have
// already been stored, so after an error the settings are only partly filled in.
// BuildServiceScreens looks up several of these fields without a null check, so this must have
// succeeded on the same root first.
std::string ReadProgressAndServiceSettings(const nlohmann::json& root, GameManager& gm) {
  // Reads one required text. The output is written only when the field is good, so an error leaves
  // the old value in place.
  auto text = [&](const std::string& path, std::string& out) -> std::string {
    const nlohmann::json* j = Find(root, path);
    if (!j) return "field '" + path + "' is missing";
    if (!j->is_string() || j->get<std::string>().empty()) return "field '" + path + "' must be a text that is not empty";
    out = j->get<std::string>();
    return "";
  };
  // Missions: sixteen targets, one text per badge and one more for when every badge is won.
  const nlohmann::json* texts = Find(root, "missions.texts");
  if (!texts) return "field 'missions.texts' is missing";
  if (!texts->is_array() || texts->size() != 17) return "field 'missions.texts' must be a list of 17 texts";
  // Emptied first, so that reading the settings again replaces the texts instead of adding a
  // second set after them.
  gm.missionString.clear();
  for (const auto& t : *texts) {
    if (!t.is_string() || t.get<std::string>().empty()) return "field 'missions.texts' must hold texts that are not empty";
    gm.missionString.push_back(t.get<std::string>());
  }
  const nlohmann::json* targets = Find(root, "missions.targets");
  if (!targets) return "field 'missions.targets' is missing";
  if (!targets->is_array() || targets->size() != 16) return "field 'missions.targets' must be a list of 16 whole numbers";
  gm.missionMaxValue.clear();
  for (const auto& t : *targets) {
    // The type test comes first because get throws on a value such as a text. A number written as
    // 5.0 is refused too. The upper limit fits an int, so the cast below loses nothing.
    if (!t.is_number_integer() || t.get<long long>() < 1 || t.get<long long>() > 100000000)
      return "field 'missions.targets' must hold whole numbers from 1 to 100000000";
    gm.missionMaxValue.push_back(static_cast<int>(t.get<long long>()));
  }
  const nlohmann::json* cd = Find(root, "ads.cooldownTime");
  if (!cd) return "field 'ads.cooldownTime' is missing";
  if (!cd->is_number_integer() || cd->get<long long>() < 1 || cd->get<long long>() > 86400)
    return "field 'ads.cooldownTime' must be a whole number of seconds from 1 to 86400";
  gm.cooldownTime = static_cast<int>(cd->get<long long>());
  const nlohmann::json* len = Find(root, "ads.houseAdSeconds");
  if (!len) return "field 'ads.houseAdSeconds' is missing";
  // Unlike the cooldown, this may be a fraction such as 7.5. Putting the range in the positive and
  // negating it also refuses a value that is not a number.
  if (!len->is_number() || !(len->get<double>() >= 1 && len->get<double>() <= 60))
    return "field 'ads.houseAdSeconds' must be from 1 to 60";
  // Takes a value that is only checked here; BuildServiceScreens reads it again once it has
  // created the AdmobManager that holds it.
  std::string unused;
  if (auto e = text("ads.rewardedAdUnitId", unused); !e.empty()) return e;
  if (auto e = text("services.packageIdentifier", gm.packageIdentifier); !e.empty()) return e;
  // The page the rating button opens: none (empty) hides the button; else a web address.
  const nlohmann::json* store = Find(root, "services.storePageLink");
  if (!store) return "field 'services.storePageLink' is missing";
  if (!store->is_string()) return "field 'services.storePageLink' must be a text";
  // rfind with position 0 is a "starts with" test, so only the beginning of the link is checked.
  // The link itself is stored later, by BuildServiceScreens.
  if (const std::string link = store->get<std::string>();
      !link.empty() && link.rfind("https://", 0) != 0 && link.rfind("http://", 0) != 0)
    return "field 'services.storePageLink' must be empty or a web address (https://...)";
  if (auto e = text("services.leaderboard_top_score", GPGSIds::leaderboard_top_score); !e.empty()) return e;
  const nlohmann::json* ach = Find(root, "services.achievements");
  if (!ach) return "field 'services.achievements' is missing";
  if (!ach->is_array() || ach->size() != 16) return "field 'services.achievements' must be a list of 16 identifiers";
  // The position in the list is the badge number. ShowAchievements asks for identifiers by the
  // same number, so reordering the list would light the wrong medals.
  for (int i = 0; i < 16; ++i) {
    const auto& a = (*ach)[static_cast<size_t>(i)];
    if (!a.is_string() || a.get<std::string>().empty()) return "field 'services.achievements' must hold texts that are not empty";
    *GPGSIds::AchievementOfBadge(i) = a.get<std::string>();
  }
  return "";
}

// Builds everything hidden or idle and joins it to the controller and the services. A null entry
// in refs just leaves out the controls meant for that place. The shared pictures fetched with get,
// and the controller's badge sprites and question icon, must be ready before this runs.
void BuildServiceScreens(OverlayKit& kit, GameManager& gm, const ScreenRefs& refs, const nlohmann::json& root) {
  Scene& scene = kit.scene;
  const Sprite* roundBlue = kit.get("roundBlue");
  const Sprite* roundGreen = kit.get("roundGreen");
  const Sprite* roundPurple = kit.get("roundPurple");
  const Sprite* pillGreen = kit.get("pillGreen");
  const Sprite* white = kit.get("white");
  // Makes a click handler that looks up the controller when the button is pressed, not while
  // building, and does nothing if it or its manager is absent. The parameter is a plain function
  // pointer, so the lambdas passed in cannot capture anything.
  auto onGooglePlay = [](void (*fn)(GooglePlayManager&)) {
    return [fn] {
      if (GameManager* m = GameManager::Instance(); m && m->googlePlayManager) fn(*m->googlePlayManager);
    };
  };
  // The same late lookup for a member function of the controller itself.
  auto onGame = [](void (GameManager::*fn)()) {
    return [fn] {
      if (GameManager* m = GameManager::Instance()) (m->*fn)();
    };
  };

  // ---- the components on their own scene objects ----
  scene.Create("LocalClock").AddComponent<ClockDriver>();
  SceneObject& adsObject = scene.Create("AdmobManager");
  AdmobManager& admob = adsObject.AddComponent<AdmobManager>();
  admob.rewardedAdUnitId = Find(root, "ads.rewardedAdUnitId")->get<std::string>();
  gm.admobManager = &admob;
  SceneObject& gpObject = scene.Create("GooglePlayManager");
  gm.googlePlayManager = &gpObject.AddComponent<GooglePlayManager>();
  SceneObject& shareObject = scene.Create("Share");
  Share& share = shareObject.AddComponent<Share>();
  // The handlers outlive this function, so they hold a copy of this pointer and not a reference to
  // a local variable.
  Share* sharePtr = &share;
  auto onShare = [sharePtr] { sharePtr->TapShareButton(); };

  // ---- the advert offer and the cooldown label on the shuffle button ----
  if (refs.shuffleButton) {
    const Sprite* video = kit.upload("offerVideo", [&] { return art::OfferVideo(96); });
    const Sprite* bubbles = kit.upload("offerBubbles", [&] { return art::OfferBubbles(96); });
    // Both offer pictures lie on the same spot and start hidden; the controller receives them as a
    // pair, in this order.
    SceneObject& o1 = kit.Picture(*refs.shuffleButton, "AdForShuffle0", Vec2(44, 44), Vec2(64, 64), video);
    SceneObject& o2 = kit.Picture(*refs.shuffleButton, "AdForShuffle1", Vec2(44, 44), Vec2(64, 64), bubbles);
    o1.SetActive(false);
    o2.SetActive(false);
    gm.adForShuffle = {&o1, &o2};
    // The countdown on a dark backing, under the button; both show and hide together.
    SceneObject& cooldown = kit.Picture(*refs.shuffleButton, "CooldownText", Vec2(-10, 92), Vec2(116, 42), white,
                                        Color{0, 0, 0, 0.5f});
    cooldown.AddText() = TextLabel{"05:00", 28, kAccent, 0.5f, 0.5f};
    kit.registerLabel("cooldownText", &cooldown);
    cooldown.SetActive(false);
    gm.cooldownText = &cooldown;
  }

  // ---- share, rating, leaderboard and achievement buttons ----
  const bool rates = !Find(root, "services.storePageLink")->get<std::string>().empty();
  if (refs.gameOverUI) {
    // One row, spaced evenly over the buttons there are (no rating button without its page).
    const float y = -320;
    // Must equal the number of MakeButton calls in this block, or the row is no longer centred.
    const int count = rates ? 4 : 3;
    int slot = 0;
    // Each call hands out the next place, so it is called exactly once per button, in order from
    // left to right. Four buttons land at -195, -65, 65 and 195; three at -130, 0 and 130.
    auto x = [&] { return 130.0f * (static_cast<float>(slot++) - static_cast<float>(count - 1) * 0.5f); };
    kit.MakeButton(*refs.gameOverUI, "ShareButtonOver", Vec2(x(), y), Vec2(104, 104), roundBlue, "TapShareButton", onShare,
                   kit.get("iconShare"), 60);
    if (rates)
      kit.MakeButton(*refs.gameOverUI, "RatingButtonOver", Vec2(x(), y), Vec2(104, 104), roundGreen, "Rating",
                     onGame(&GameManager::Rating), kit.get("iconStar"), 60);
    kit.MakeButton(*refs.gameOverUI, "TopScoreLeaderboardButton", Vec2(x(), y), Vec2(104, 104), roundPurple,
                   "ShowTopScoreLeaderboardUI", onGooglePlay([](GooglePlayManager& g) { g.ShowTopScoreLeaderboardUI(); }),
                   kit.get("iconRanking"), 60);
    kit.MakeButton(*refs.gameOverUI, "AchievementButtonOver", Vec2(x(), y), Vec2(104, 104), roundPurple, "ShowAchievementUI",
                   onGooglePlay([](GooglePlayManager& g) { g.ShowAchievementUI(); }), kit.get("iconBadge"), 60);
  }
  if (refs.settingsPanel) {
    // As large as the main screen's round buttons: a finger's size on a small phone.
    kit.MakeButton(*refs.settingsPanel, "ShareButtonSettings", Vec2(rates ? -60 : 0, -150), Vec2(96, 96), roundBlue, "TapShareButton",
                   onShare, kit.get("iconShare"), 58);
    if (rates)
      kit.MakeButton(*refs.settingsPanel, "RatingButtonSettings", Vec2(60, -150), Vec2(96, 96), roundGreen, "Rating",
                     onGame(&GameManager::Rating), kit.get("iconStar"), 58);
  }
  if (refs.mainUI) {
    // In the top-left corner, one above the other: beside each other the inner one touched the title.
    kit.MakeButton(*refs.mainUI, "LeaderboardButtonMain", Vec2(-290, 570), Vec2(96, 96), roundPurple, "ShowLeaderboardUI",
                   onGooglePlay([](GooglePlayManager& g) { g.ShowLeaderboardUI(); }), kit.get("iconRanking"), 60)
        .set_edge(edge::kTopLeft);
    kit.MakeButton(*refs.mainUI, "AchievementButtonMain", Vec2(-290, 404), Vec2(96, 96), roundPurple, "ShowAchievementUI",
                   onGooglePlay([](GooglePlayManager& g) { g.ShowAchievementUI(); }), kit.get("iconBadge"), 60)
        .set_edge(edge::kTopLeft);
  }
  if (refs.topScoreMain) {
    // An object that already exists becomes a button here, so there is no button picture from
    // MakeButton and the touch area is given by hand.
    Button& b = refs.topScoreMain->AddButton();
    b.handler = "TapTopScore";
    b.onClick = onGame(&GameManager::TapTopScore);
    b.hitSize = Vec2(260, 88);  // a finger's height on a small phone
  }

  // ---- the local leaderboard and achievement screens ----
  SceneObject& svcUI = kit.Root("ServiceScreensUI");
  kit.Dim(svcUI, "ServiceDim", 0.55f);
  SceneObject& svcPanel = kit.Picture(svcUI, "ServicePanel", Vec2(0, 0), Vec2(600, 900), kit.get("panel"));
  svcPanel.image()->blocksPointer = true;
  SceneObject& svcTitle = kit.Label(svcPanel, "ServiceTitle", Vec2(0, 380), "TOP SCORES", 52, kWhite);
  std::vector<SceneObject*> rows;
  // Ten rows 58 pixels apart, from 290 down to -232, which keeps the last one above the close
  // button. The first row, the best score, has the accent colour.
  for (int i = 0; i < 10; ++i)
    rows.push_back(&kit.Label(svcPanel, "ServiceRow" + std::to_string(i), Vec2(0, 290.0f - 58.0f * static_cast<float>(i)), "", 30,
                              i == 0 ? kAccent : kTextLight));
  std::vector<SceneObject*> medals;
  // A grid of four by four: the remainder picks the column and the quotient the row, so medal 5
  // sits in column 1, row 1, at (-65, 120). The sprite stays null until ShowAchievements chooses
  // one.
  for (int i = 0; i < 16; ++i)
    medals.push_back(&kit.Picture(svcPanel, "ServiceMedal" + std::to_string(i),
                                  Vec2(-195.0f + 130.0f * static_cast<float>(i % 4), 250.0f - 130.0f * static_cast<float>(i / 4)),
                                  Vec2(104, 104), nullptr));
  // Built with an empty click function, because the component it must call needs the finished rows
  // and medals and does not exist yet. The function is filled in below.
  SceneObject& svcClose = kit.MakeButton(svcPanel, "CloseServiceScreenButton", Vec2(0, -360), Vec2(320, 112), pillGreen,
                                         "CloseServiceScreen", {});
  kit.Label(svcClose, "CloseServiceCaption", Vec2(0, 0), "CLOSE", 40, kWhite);
  // The component gets its own copy of the badge sprites, so later changes to the controller's
  // list do not reach this screen.
  ServiceScreens& screens = svcUI.AddComponent<ServiceScreens>(&svcUI, &svcTitle, rows, medals, gm.badgeSprite, gm.questionIcon);
  ServiceScreens* screensPtr = &screens;
  svcClose.button()->onClick = [screensPtr] { screensPtr->Close(); };
  svcUI.SetActive(false);

  // ---- the house advert, over everything ----
  SceneObject& adUI = kit.Root("HouseAdUI");
  // Much larger than the 720 by 1280 sky picture, so a screen of another shape shows this dark
  // colour beyond the sky's edges.
  adUI.AddImage() = ImageElement{white, Color::Rgb255(12, 14, 38, 0.97f), Vec2(4000, 4000), FillMethod::None, 1, true};
  kit.Picture(adUI, "HouseAdSky", Vec2(0, 0), Vec2(720, 1280), kit.get("sky"));
  kit.Label(adUI, "HouseAdTag", Vec2(-250, 590), "AD", 28, kTextSoft).set_edge(edge::kTopLeft);
  kit.Picture(adUI, "HouseAdGlow", Vec2(0, 90), Vec2(520, 520), kit.get("glow"), Color::Rgb255(120, 140, 255, 0.35f));
  kit.Picture(adUI, "HouseAdLauncher", Vec2(0, 90), Vec2(120, 120), kit.get("launcher"));
  // All six start at the centre; Animate gives them their places when the advert is presented.
  std::vector<SceneObject*> adBubbles;
  for (int i = 0; i < 6; ++i)
    adBubbles.push_back(&kit.Picture(adUI, "HouseAdBubble" + std::to_string(i), Vec2(0, 0), Vec2(86, 86),
                                     kit.get("bubble" + std::to_string(i))));
  SceneObject& adTitle = kit.Label(adUI, "HouseAdTitle", Vec2(0, 420), "GYROBOLT", 92, kAccent);
  kit.Label(adUI, "HouseAdLine1", Vec2(0, -190), "Time the shot. Pop the board.", 36, kTextLight);
  kit.Label(adUI, "HouseAdLine2", Vec2(0, -240), "Sixteen badges to win.", 30, kTextSoft);
  SceneObject& adCount = kit.Label(adUI, "HouseAdCountdown", Vec2(0, -380), "", 34, kWhite, "houseAdCountdown");
  // As with the service screen, the click function waits until the overlay component exists.
  SceneObject& adClose = kit.MakeButton(adUI, "HouseAdCloseButton", Vec2(0, -500), Vec2(320, 112), pillGreen, "CloseAdvert", {});
  adClose.set_edge(edge::kBottom);
  SceneObject& adCloseCaption = kit.Label(adClose, "HouseAdCloseCaption", Vec2(0, 0), "SKIP", 40, kWhite);
  const float seconds = static_cast<float>(Find(root, "ads.houseAdSeconds")->get<double>());
  HouseAdOverlay& overlay = adUI.AddComponent<HouseAdOverlay>(&adUI, adBubbles, &adTitle, &adCount, &adCloseCaption, seconds);
  HouseAdOverlay* overlayPtr = &overlay;
  adClose.button()->onClick = [overlayPtr] { overlayPtr->Dismiss(); };
  // Starts hidden, which also means not showing: Update and Dismiss do nothing until Present is
  // called.
  adUI.SetActive(false);

  // Connected last, when both screens are complete. Each service is optional; without one, its
  // screen is still built but nothing is set to present it. The services get pointers to
  // components of the scene, so these must live as long as the services may use them.
  if (Services* s = scene.services()) {
    s->storePageLink = Find(root, "services.storePageLink")->get<std::string>();
    if (s->ads) s->ads->SetPresenter(&overlay);
    if (s->games) s->games->SetPresenter(&screens);
  }
}

}  // namespace gb
