// The game's state for the headless dump: every run-time field of the controller under its
// own name, the arrow's angle, the occupied tiles, the settings in force, the pool's counts
// and the text of every shown label.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "board/bubble.h"
#include "core/object_pool.h"
#include "core/screen_scale.h"
#include "platform/services.h"
#include "scene/game_scene.h"
#include "services/gpgs_ids.h"

namespace gb {

namespace {
// A vector goes out as a bare [x, y, z] array, so whoever reads the dump picks components by
// position, not by key.
nlohmann::json V3(Vec3 v) { return nlohmann::json::array({v.x, v.y, v.z}); }
// A tile is identified by its board coordinates, because a pointer would differ from run to run.
// No tile gives JSON null, which can't be confused with the tile at [0, 0].
nlohmann::json TileRef(const Tile* t) {
  if (!t) return nullptr;
  return nlohmann::json::array({t->x, t->y});
}
// Starting from array() makes an empty list come out as [] rather than null. Null entries are kept
// as null, so the dumped list has the same length and order as the vector.
nlohmann::json Tiles(const std::vector<Tile*>& list) {
  nlohmann::json a = nlohmann::json::array();
  for (const Tile* t : list) a.push_back(TileRef(t));
  return a;
}
}  // namespace

// Missions, badges, the advert cooldown and what the outside services hold.
static void DumpProgressAndServices(const GameManager& g, nlohmann::json& j) {
  j["badgeProgress"] = g.badgeProgress;
  j["daily"] = {{"isDaily", g.daily.isDaily}, {"day", g.daily.day}, {"best", g.daily.best}, {"streak", g.daily.streak},
                {"newBest", g.daily.newBest}};
  j["replay"] = {{"watching", g.replay.watching}, {"fast", g.replay.fast}, {"result", g.replay.result},
                 {"recording", g.replay.recordingOn}, {"lastBoard", g.replay.lastBoard},
                 {"watchedFinalScore", g.replay.watched.finalScore}};
  j["chosenBadge"] = g.chosenBadge;
  j["missionProgress"] = g.missionProgress;
  j["currentBadge"] = g.CurrentBadge();
  j["nowGetBadge"] = g.nowGetBadge;
  j["isAdCooldown"] = g.isAdCooldown;
  // A time that FormatDateTime gives no value for is written as an empty string, so the key is
  // present either way.
  j["adStartTime"] = FormatDateTime(g.adStartTime).value_or("");
  j["adBlock"] = g.adBlock;
  j["cooldownTime"] = g.cooldownTime;
  // A missing button and an inactive one both read false here; the dump doesn't tell them apart.
  j["badgeButtonInGame"] = g.badgeButtonInGame && g.badgeButtonInGame->activeSelf();
  j["rankingButtonInGame"] = g.rankingButtonInGame && g.rankingButtonInGame->activeSelf();
  nlohmann::json offers = nlohmann::json::array();
  for (const SceneObject* o : g.adForShuffle) offers.push_back(o->activeInHierarchy());
  j["adForShuffle"] = offers;
  // Begins as an object so that "services" is {} when the scene has no services. Below, a key is
  // added only if its service exists: no "leaderboard" key means no games service, while [] means
  // the service returned no scores.
  nlohmann::json svc = nlohmann::json::object();
  if (Services* s = g.scene().services()) {
    if (s->clock) svc["now"] = FormatDateTime(s->clock->Now()).value_or("");
    if (s->games) {
      svc["signedIn"] = s->games->IsAuthenticated();
      nlohmann::json scores = nlohmann::json::array();
      for (const LeaderboardEntry& e : s->games->Scores(GPGSIds::leaderboard_top_score))
        scores.push_back({{"score", e.score}, {"date", FormatDateTime(e.when).value_or("")}});
      svc["leaderboard"] = scores;
      nlohmann::json ach = nlohmann::json::object();
      // Keyed by achievement id, so if an id came twice the later percentage would replace the
      // earlier one.
      for (const AchievementState& a : s->games->Achievements()) ach[a.id] = a.percent;
      svc["achievements"] = ach;
    }
    // Only the recording implementations keep a history to dump. With any other implementation, or
    // none, the cast yields null and the key is left out.
    if (auto* rec = dynamic_cast<RecordingLinkOpener*>(s->links.get())) svc["linksOpened"] = rec->opened;
    if (auto* rec = dynamic_cast<RecordingHaptics*>(s->haptics.get())) svc["vibrations"] = rec->vibrations;
  }
  j["services"] = svc;
}

nlohmann::json GameScene::DumpState() const {
  const GameManager& g = *manager_;
  // Starts as null and becomes an object at the first keyed assignment. The default nlohmann
  // object keeps its keys sorted, so moving an assignment doesn't move its key in the output.
  nlohmann::json j;
  j["inputAllowed"] = g.inputAllowed;
  nlohmann::json holds = nlohmann::json::array();
  for (const InputHolds::Entry& e : g.holds.entries()) holds.push_back(ToString(e.hold));
  j["holds"] = holds;  // in the order they were taken
  j["ready"] = g.ready;
  j["pointerId"] = g.pointerId;
  j["spinningSpeed"] = g.spinningSpeed;
  j["fireSpeed"] = g.fireSpeed;
  j["difficultyRaisePoint"] = g.difficultyRaisePoint;
  j["bubbleNumRange"] = g.bubbleNumRange;
  j["bubbleNum"] = g.bubbleNum;
  j["isShootable"] = g.isShootable;
  // Both branches are wrapped in json because the conditional operator needs a common type for a
  // string and a null.
  j["nowBubble"] = g.nowBubble ? nlohmann::json(g.nowBubble->name()) : nlohmann::json(nullptr);
  j["nowBubbleNum"] = g.nowBubbleNum;
  j["boardSize"] = g.boardSize;
  j["nowScore"] = g.nowScore;
  j["topScore"] = g.topScore;
  j["tempPlusScore"] = g.tempPlusScore;
  j["isNewTop"] = g.isNewTop;
  j["isTopScoreHighlighted"] = g.isTopScoreHighlighted;
  j["plusScorePos"] = V3(g.plusScorePos);
  j["playStatus"] = g.playStatus;
  j["gameOverStatus"] = g.gameOverStatus;
  nlohmann::json gop = nlohmann::json::array();
  for (Vec3 p : g.gameOverObjectsPos) gop.push_back(V3(p));
  j["gameOverObjectsPos"] = gop;
  j["nowGameStatus"] = ToString(g.nowGameStatus);
  j["isMain"] = g.isMain;
  j["goingHome"] = g.goingHome;
  j["isSoundOn"] = g.isSoundOn;
  j["isVibrationOn"] = g.isVibrationOn;
  j["isReducedFlashing"] = g.isReducedFlashing;
  // Null has two meanings here: there is no shot bubble, or there is one but it has no tile.
  j["shootedBubble"] = g.shootedBubble ? TileRef(g.shootedBubble->tile) : nlohmann::json(nullptr);
  j["matchedBubbles"] = Tiles(g.matchedBubbles);
  j["attachedBubbles"] = Tiles(g.attachedBubbles);
  // Unlike the two lists above, only the number of bubbles is written, not their tiles.
  j["nonAttachedBubbles"] = static_cast<int>(g.nonAttachedBubbles.size());
  j["startingAddBubble"] = g.startingAddBubble;
  j["startingAddBubbleNum"] = g.startingAddBubbleNum;
  j["isAddBubbles"] = g.isAddBubbles;
  j["life"] = g.life;
  j["hits"] = g.hits;
  j["shuffleChance"] = g.shuffleChance;
  j["initShuffleChance"] = g.initShuffleChance;
  j["shuffleButtonIniPos"] = V3(g.shuffleButtonIniPos);
  j["shuffleButtonHiddenPos"] = V3(g.shuffleButtonHiddenPos);
  j["totalPoppedBubbles"] = g.totalPoppedBubbles;
  j["isNuclear"] = g.isNuclear;
  j["isWeapon"] = g.isWeapon;
  j["isGun"] = g.isGun;
  // Writes its keys into this same object, so they sit at the top level beside the fields here,
  // and a name used in both places would be overwritten.
  DumpProgressAndServices(g, j);
  j["isLaser"] = g.isLaser;
  // Energy() sets this together with isWeapon and clears isGun when the burst starts, then clears
  // it just before EndBeam(). A dump taken during the burst therefore shows isEnergy true.
  j["isEnergy"] = g.isEnergy;
  // Also the index into gunExp and gunMaxExp while a level is being filled. With three entries in
  // gunMaxExp, levels 0 to 2 are being filled and 3 is the top level, where there is no entry to
  // read.
  j["gunLevel"] = g.gunLevel;
  j["gunExp"] = g.gunExp;
  j["gunMaxExp"] = g.gunMaxExp;
  j["bulletChance"] = g.bulletChance;
  j["isGunButtonAvailable"] = g.isGunButtonAvailable;
  j["gunButtonIniPos"] = V3(g.gunButtonIniPos);
  j["gunButtonHiddenPos"] = V3(g.gunButtonHiddenPos);
  // fillAmount is the value drawn at this moment. ComboGauge tweens each step over 0.4 s, so with
  // gunMaxExp at 4 a dump during the first step can show anything between 0 and 0.25. lastStage is
  // true while the image uses the sprite GetGunAnim sets for the last level before the top; the
  // size test must come before the [1] access.
  j["gauge"] = g.gauge && g.gauge->image()
                   ? nlohmann::json{{"fillAmount", g.gauge->image()->fillAmount}, {"alpha", g.gauge->image()->color.a},
                                    {"lastStage", g.gaugeSprite.size() > 1 && g.gauge->image()->sprite == g.gaugeSprite[1]}}
                   : nlohmann::json(nullptr);
  // count() is checked first because at() throws for an event that has no entry, and operator[]
  // would insert one, which a const manager doesn't allow. No entry reads as 0 listeners.
  j["listeners"] = {{"ANIMATE_DONE", g.Listeners.count(EVENT_TYPE::ANIMATE_DONE) ? g.Listeners.at(EVENT_TYPE::ANIMATE_DONE).size() : 0},
                    {"NUCLEAR_BOMB", g.Listeners.count(EVENT_TYPE::NUCLEAR_BOMB) ? g.Listeners.at(EVENT_TYPE::NUCLEAR_BOMB).size() : 0}};
  j["arrowAngle"] = g.arrow ? g.arrow->LocalAngleZ() : 0.0f;
  j["timeScale"] = scene_->timeScale();
  j["grayscale"] = scene_->grayscale();
  {
    // The screen the game fills: its pixels, which of the design's sides it keeps whole, the
    // overlay's visible size in design pixels and the safe area's insets.
    const SafeArea& safe = scene_->safeArea();
    const Vec2 overlay = scene_->OverlaySize();
    // The inner braces hold plain numbers, so they become arrays: overlaySize is [x, y] and
    // safeArea is [left, top, right, bottom]. The policy reads "none" when there is no screen
    // scale.
    j["view"] = {{"width", scene_->screenWidth()},
                 {"height", scene_->screenHeight()},
                 {"policy", screenScale_ ? ScreenScale::PolicyName(screenScale_->scalePolicy) : "none"},
                 {"orthoSize", scene_->camera().orthoSize},
                 {"overlaySize", {overlay.x, overlay.y}},
                 {"safeArea", {safe.left, safe.top, safe.right, safe.bottom}}};
  }

  // Tiles without a bubble are skipped, so an empty board is [] and a reader must use each entry's
  // x and y, not its index. A bubble still animating is listed too, with resting false.
  nlohmann::json boardJson = nlohmann::json::array();
  for (const auto& row : g.board)
    for (const Tile& t : row)
      if (t.bubble) {
        // resting: what a save keeps of it (on the board, not being laid, popped or dropped)
        const bool resting = t.bubble->object().activeInHierarchy() && t.bubble->object().IsContactEnabled() &&
                             t.bubble->isFixed && !t.bubble->isAnimating;
        boardJson.push_back({{"x", t.x}, {"y", t.y}, {"color", t.bubble->bubbleColor}, {"resting", resting}});
      }
  j["board"] = boardJson;

  // Stays [] when no pool instance exists. Each entry's idle count is the length of its poolList
  // at this moment.
  nlohmann::json pool = nlohmann::json::array();
  if (ObjectPool* p = ObjectPool::Instance()) {
    for (const PooledObject& e : p->objectPool)
      pool.push_back({{"poolItemNum", e.poolItemNum}, {"name", e.name}, {"made", e.made}, {"idle", e.poolList.size()}});
  }
  j["pool"] = pool;

  // Only labels that are active in the hierarchy and have a text component get a key. A missing
  // key thus means not shown, while a shown label with no words has an empty string.
  nlohmann::json labels = nlohmann::json::object();
  for (const auto& [field, obj] : labels_)
    if (obj->activeInHierarchy() && obj->text()) labels[field] = obj->text()->text;
  j["labels"] = labels;
  j["settings"] = settings();
  return j;
}

}  // namespace gb
