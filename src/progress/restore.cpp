// Rebuilding a game in progress from the save store on the first frame: the sound switch and
// the advert cooldown always, then, when a game was saved in progress, the screens, score,
// colours, chances, lives, gauge and gun, the arrow, every resting bubble on the free tile
// nearest to where it was, the loaded bubble, and either the interrupted weapon fired again
// or one second with the input closed; a growth that was being laid is laid again.
#include <cmath>

#include "board/bubble.h"
#include "game/game_manager.h"
#include "platform/save_store.h"
#include "engine/scene_tweens.h"
#include "progress/saved_game.h"

namespace gb {

namespace {

constexpr Color kNewTopGreen = Color::Rgb255(69, 222, 123);

std::string Quote(const std::string& key) { return "'" + key + "'"; }

}  // namespace

std::optional<SavedGame> ReadSavedGame(SaveStore& store, const SavedGameLimits& limits, std::string* why,
                                       std::vector<std::string>* notes) {
  // The store's own lines about unreadable values are gathered: a snapshot that fails gets
  // one line in all, naming the first key at fault.
  std::vector<std::string> problems;
  store.SetReadProblemSink([&problems](const std::string& line) { problems.push_back(line); });
  struct Restore {
    SaveStore& s;
    ~Restore() { s.SetReadProblemSink({}); }
  } restore{store};

  SavedGame g;
  const auto fail = [&](const std::string& reason) -> std::optional<SavedGame> {
    *why = reason;
    return std::nullopt;
  };
  // A key read without a presence test that is not there (or cannot be read).
  const auto missing = [&](const std::string& key) {
    const bool unreadable = store.Has(key);
    return fail(Quote(key) + (unreadable ? " cannot be read" : " is missing"));
  };
  // A presence-tested value that is there but unreadable reads as absent; say so.
  const auto note = [&] {
    for (std::string& p : problems) notes->push_back(std::move(p));
    problems.clear();
  };
  const auto inRange = [&](const std::optional<int>& v, const std::string& key, int lo, int hi) -> bool {
    if (!v || (*v >= lo && *v <= hi)) return true;
    *why = Quote(key) + " holds " + std::to_string(*v) + ", outside " + std::to_string(lo) + " to " + std::to_string(hi);
    return false;
  };
  constexpr int kMax = std::numeric_limits<int>::max();

  g.startingAddBubble = store.GetBool("startingAddBubble");
  g.startingAddBubbleNum = store.GetInt("startingAddBubbleNum");
  g.nowScore = store.GetInt("nowScore");
  g.shuffleChance = store.GetInt("shuffleChance");
  g.life = store.GetInt("life");
  g.bulletChance = store.GetBool("bulletChance");
  g.gunLevel = store.GetInt("gunLevel");
  note();
  if (!inRange(g.startingAddBubbleNum, "startingAddBubbleNum", 0, limits.openingGrowths)) return std::nullopt;
  if (!inRange(g.nowScore, "nowScore", 0, kMax)) return std::nullopt;
  if (!inRange(g.shuffleChance, "shuffleChance", 0, kMax)) return std::nullopt;
  if (!inRange(g.life, "life", 1, limits.maxLife)) return std::nullopt;
  if (!inRange(g.gunLevel, "gunLevel", 0, limits.gunLevels)) return std::nullopt;

  const auto hits = store.GetInt("hits");
  if (!hits) return missing("hits");
  if (!inRange(hits, "hits", 0, kMax)) return std::nullopt;
  g.hits = *hits;

  if (limits.gunLevels > 0) {
    auto exp = store.GetIntArray("gunExp");
    if (!exp) return missing("gunExp");
    if (static_cast<int>(exp->size()) != limits.gunLevels) {
      return fail("'gunExp' holds " + std::to_string(exp->size()) + " levels, not " + std::to_string(limits.gunLevels));
    }
    for (int e : *exp)
      if (e < 0) return fail("'gunExp' holds " + std::to_string(e) + ", below 0");
    g.gunExp = std::move(*exp);
  }

  struct Flag {
    const char* key;
    bool* field;
  } const flags[] = {
      {"isGun", &g.isGun},         {"isNuclear", &g.isNuclear},       {"isWeapon", &g.isWeapon},
      {"isAddBubbles", &g.isAddBubbles},
  };
  for (const Flag& f : flags) {
    const auto v = store.GetBool(f.key);
    if (!v) return missing(f.key);
    *f.field = *v;
  }
  if (limits.gunLevels > 0) {
    for (const Flag& f : {Flag{"isLaser", &g.isLaser}, Flag{"isEnergy", &g.isEnergy}}) {
      const auto v = store.GetBool(f.key);
      if (!v) return missing(f.key);
      *f.field = *v;
    }
  }

  const auto rotation = store.GetQuat("arrowRotation");
  if (!rotation) return missing("arrowRotation");
  const float len = std::sqrt(rotation->x * rotation->x + rotation->y * rotation->y + rotation->z * rotation->z +
                              rotation->w * rotation->w);
  if (std::fabs(len - 1.0f) > 0.01f) return fail("'arrowRotation' is not a rotation");
  g.arrowRotation = *rotation / len;

  auto pos = store.GetVec3List("savedBubblePos");
  if (!pos) return missing("savedBubblePos");
  auto colours = store.GetIntList("savedBubbleColor");
  if (!colours) return missing("savedBubbleColor");
  if (pos->size() != colours->size()) {
    return fail("'savedBubblePos' holds " + std::to_string(pos->size()) + " bubbles and 'savedBubbleColor' " +
                std::to_string(colours->size()));
  }
  if (static_cast<int>(pos->size()) > limits.tiles) {
    return fail("it holds " + std::to_string(pos->size()) + " bubbles for " + std::to_string(limits.tiles) + " tiles");
  }
  for (int c : *colours) {
    if (c < 0 || c >= limits.colours) return fail("'savedBubbleColor' holds " + std::to_string(c) + ", not a colour");
  }
  g.savedBubblePos = std::move(*pos);
  g.savedBubbleColor = std::move(*colours);

  const auto now = store.GetInt("nowBubbleNum");
  if (!now) return missing("nowBubbleNum");
  if (*now < 0 || *now >= limits.colours) return fail("'nowBubbleNum' holds " + std::to_string(*now) + ", not a colour");
  g.nowBubbleNum = *now;
  return g;
}

// On the first frame, in this order (the steps of a saved game follow the check that a game
// was saved in progress):
//   sound switch, advert cooldown | screens | opening chain | input closed | score and top
//   score | colours (the difficulty step twice) | shuffle chances | gun button | lives |
//   hits, gauge | weapons | arrow | resting bubbles | loaded bubble | weapon fired again, or
//   the detached bubbles dropped and one second without input | the growth laid again
void GameManager::LoadSavedGame() {
  SaveStore* store = scene().store();
  if (store) {
    if (const auto v = store->GetBool("isSoundOn")) {
      isSoundOn = *v;
    } else {
      store->SetBool("isSoundOn", isSoundOn);
    }
  }
  if (soundImage && soundImage->image()) soundImage->image()->sprite = isSoundOn ? soundOnSprite : soundOffSprite;
  ShowSwitches();

  RestoreAdCooldown();  // from the saved start time, on the scene's clock

  if (!playStatus || !savedGame) return;
  const SavedGame g = *savedGame;
  savedGame.reset();

  isMain = false;
  nowGameStatus = gameStatus::PLAY;
  if (mainUI) mainUI->SetActive(false);
  if (gameUI) gameUI->SetActive(true);

  if (g.startingAddBubble) startingAddBubble = *g.startingAddBubble;
  if (g.startingAddBubbleNum) startingAddBubbleNum = *g.startingAddBubbleNum;

  ready = false;
  SetBadge();  // the chosen badge, or the ranking button, on the game screen

  if (g.nowScore) {
    nowScore = *g.nowScore;
  } else if (store) {
    store->SetInt("nowScore", nowScore);
  }
  if (score && score->text()) score->text()->text = std::to_string(nowScore);

  if (!isNewTop && topScore < nowScore) {
    topScore = nowScore;
    isNewTop = true;
    if (topScoreTextPlay) topScoreTextPlay->SetColor(kNewTopGreen);
  }
  if (nowScore >= topScore) topScore = nowScore;
  UpdateTopScore(topScoreTextPlay, isNewTop);
  RestoreDailyGame();

  SetDifficulty();
  SetDifficulty();

  if (g.shuffleChance) shuffleChance = *g.shuffleChance;
  UpdateShuffleChance();
  if (shuffleButton) {
    scene().tweens().KillTarget(shuffleButton->id());
    shuffleButton->SetLocalPosition(shuffleButtonIniPos);
  }

  if (g.bulletChance) bulletChance = *g.bulletChance;
  if (g.gunLevel) gunLevel = *g.gunLevel;
  if (gunButton) {
    scene().tweens().KillTarget(gunButton->id());
    gunButton->SetLocalPosition(bulletChance ? gunButtonIniPos : gunButtonHiddenPos);
  }
  if (bulletChance) SetGunIconAndText();

  if (g.life) life = *g.life;
  for (size_t i = 0; i < lives.size(); ++i)
    if (lives[i]->image()) lives[i]->image()->sprite = static_cast<int>(i) < life ? alive : dead;

  hits = g.hits;
  gunExp = g.gunExp;

  // The gauge: its last-stage look from the level before the top one; filled by the
  // level's experience, or full at the top level once the combo runs.
  const int levels = static_cast<int>(gunMaxExp.size());
  const Sprite* look = nullptr;
  if (gaugeSprite.size() >= 2) look = gaugeSprite[gunLevel < levels - 1 ? 0 : 1];
  if (look && gauge && gauge->image()) gauge->image()->sprite = look;
  if (look && !gaugeEffect.empty() && gaugeEffect[0]->sprite()) gaugeEffect[0]->sprite()->sprite = look;
  if (gauge && gauge->image()) {
    if (gunLevel < levels) {
      const int max = gunMaxExp[static_cast<size_t>(gunLevel)];
      if (max > 0) gauge->image()->fillAmount = static_cast<float>(gunExp[static_cast<size_t>(gunLevel)]) / static_cast<float>(max);
    } else if (hits > 2) {
      gauge->image()->fillAmount = 1;
    }
  }
  // A combo under way (its third popping shot on) shows the gauge, as every such shot left
  // it; otherwise the last miss or the gun has faded it out.
  if (gauge) {
    scene().tweens().KillTarget(gauge->id());
    gauge->SetColor(kWhite.WithAlpha(hits > 2 ? 1.0f : 0.0f));
  }

  isLaser = g.isLaser;
  isEnergy = g.isEnergy;
  isNuclear = g.isNuclear;
  isWeapon = g.isWeapon;
  isGun = g.isWeapon || g.isGun;
  if (isGun) {
    if (arrowSprite) arrowSprite->SetActive(false);
    if (gun) {
      gun->SetLocalScale(Vec3(1, 1, 1));
      gun->SetActive(true);
    }
    if (aim) aim->SetActive(true);
    if (leftButtonEffect) {
      scene().tweens().KillTarget(leftButtonEffect->id());
      leftButtonEffect->SetColor(kWhite.WithAlpha(0.2f));  // the 0 s tween to 0.2: at once
    }
  } else {
    if (arrowSprite) arrowSprite->SetActive(true);
    if (gun) gun->SetActive(false);
    if (aim) aim->SetActive(false);
  }

  if (arrow) arrow->SetLocalRotation(g.arrowRotation);

  // Each saved bubble goes on the free tile nearest to where it was; among equally near
  // tiles the last one in board order wins. With no free tile left it goes back to the pool.
  ObjectPool* pool = ObjectPool::Instance();
  int unplaced = 0;
  for (size_t i = 0; i < g.savedBubblePos.size() && pool; ++i) {
    SceneObject* copy = pool->PopFromPool(g.savedBubbleColor[i], objectPool);
    if (!copy) continue;
    copy->SetWorldPosition(g.savedBubblePos[i]);
    copy->SetActive(true);
    copy->SetContactEnabled(true);
    Bubble* b = copy->GetComponent<Bubble>();
    Tile* choice = nullptr;
    float best = 10000.0f;
    const Vec3 at = copy->WorldPosition();
    for (auto& row : board) {
      for (Tile& t : row) {
        const float d = glm::length(t.pos - at);
        if (d <= best && !t.bubble) {
          choice = &t;
          best = d;
        }
      }
    }
    if (!choice) {
      ++unplaced;
      b->ClearBubbleNull();
      continue;
    }
    copy->SetWorldPosition(choice->pos);
    choice->bubble = b;
    b->tile = choice;
    b->isFixed = true;
  }
  if (unplaced > 0) LogLine("save: " + std::to_string(unplaced) + " saved bubbles found no free tile");

  nowBubbleNum = g.nowBubbleNum;
  bubbleNum = nowBubbleNum;
  if (SceneObject* copy = pool ? pool->PopFromPool(nowBubbleNum, objectPool) : nullptr) {
    copy->SetLocalPosition(Vec3(0, 0, 0));
    copy->SetActive(true);
    copy->SetContactEnabled(false);
    nowBubble = copy;
    if (isGun) {
      copy->GetComponent<Bubble>()->ClearBubbleNull();  // the gun is armed instead
      nowBubble = nullptr;
    }
  }

  if (isWeapon) {
    // The weapon had hit nothing yet: the gun fires it again with the restored level.
    FireGun();
  } else {
    if (isLaser || isEnergy || isNuclear) {
      // The weapon was delivered before the game was left: the charge is spent, the bubble
      // of the remembered colour comes back, and what the weapon cut loose falls.
      if (nowBubble) {
        nowBubble->GetComponent<Bubble>()->ClearBubbleNull();
        nowBubble = nullptr;
      }
      isGun = true;
      UpdateBulletChance();
      ClearAirBubble();
      isLaser = false;
      isEnergy = false;
      isNuclear = false;
    }
    StartGameRoutine(DelayStart());
  }

  // The growth is one of the game's routines: game over and the way home end it.
  isAddBubbles = g.isAddBubbles;
  if (isAddBubbles) StartGameRoutine(AddEdgeBubbles());
}

}  // namespace gb
