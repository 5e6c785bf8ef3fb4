// A game left at a given moment through the real binary (the quit and the background entry
// points of the headless runner) and started again with the same save folder: the rebuilt
// game holds the bubbles that rested on the board, on the same tiles, with the score, lives,
// chances, hits, the loaded bubble and the arrow, and closes the input for one second. The
// moments are found by playing the same seeded game in this process first. The guns' moments
// are made in this process on a store in the same folder, and left by the same quit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "board/bubble.h"
#include "game/game_manager.h"
#include "platform/audio.h"
#include "platform/renderer.h"
#include "platform/save_store.h"
#include "engine/scene.h"
#include "scene/game_scene.h"
#include "support/game_world.h"
#include "support/runner_fixture.h"

namespace gb {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr int kFrames = 3600;

// The taps of the game: start, then a shot every 40 frames.
std::vector<int> TapFrames() {
  std::vector<int> out = {10};
  for (int f = 300; f < kFrames; f += 40) out.push_back(f);
  return out;
}

enum class Moment { BetweenShots, Pop, Fall, Opening, Growth };

const char* Name(Moment m) {
  switch (m) {
    case Moment::BetweenShots: return "BetweenShots";
    case Moment::Pop: return "Pop";
    case Moment::Fall: return "Fall";
    case Moment::Opening: return "Opening";
    case Moment::Growth: return "Growth";
  }
  return "?";
}

// What is going on after a frame has run.
std::set<Moment> MomentsOf(const GameManager& gm, Scene& scene) {
  std::set<Moment> out;
  if (!gm.playStatus) return out;
  if (gm.isAddBubbles) out.insert(gm.startingAddBubble ? Moment::Opening : Moment::Growth);
  if (!gm.matchedBubbles.empty()) out.insert(Moment::Pop);
  int falling = 0, loose = 0;
  for (SceneObject* o : scene.FindActiveWithTag("Bubble")) {
    const Bubble* b = o->GetComponent<Bubble>();
    if (!b || o == gm.nowBubble || (b->tile && b->tile->bubble == b)) continue;  // loaded, or on the board
    ++loose;
    for (const Bubble* n : gm.nonAttachedBubbles) falling += n == b;
  }
  if (falling > 0 && gm.matchedBubbles.empty() && !gm.isAddBubbles && gm.isShootable) out.insert(Moment::Fall);
  if (loose == 0 && gm.isShootable && gm.inputAllowed && !gm.isAddBubbles) out.insert(Moment::BetweenShots);
  return out;
}

// Every badge already won, so that no award screen stops the scripted taps half way through
// the game: the moments looked for here are the board's.
void PlantEveryBadgeWon(SaveStore& store) {
  const int badges = [] {
    std::ifstream f(std::string(GB_ASSET_DIR) + "/settings.json");
    return Json::parse(f)["badges"]["count"].get<int>();
  }();
  store.SetBoolList("badgeProgress", std::vector<bool>(static_cast<size_t>(badges), true));
}

// Plays the seeded game in this process and returns, for each moment, a frame in the middle
// of one (the third frame of the first run of frames that shows it, after the first shots).
std::map<Moment, int> PlayAndFindMoments(std::uint32_t seed) {
  Scene scene(seed);
  NullAudio audio;
  std::unique_ptr<SaveStore> store = MakeMemorySaveStore();
  std::unique_ptr<Renderer> renderer = MakeNullRenderer();
  scene.SetAudio(&audio);
  scene.SetStore(store.get());
  scene.SetScreenSize(720, 1280);
  PlantEveryBadgeWon(*store);
  std::string err;
  auto game = GameScene::Build(scene, *renderer, std::string(GB_ASSET_DIR) + "/settings.json", &err);
  EXPECT_TRUE(game) << err;
  if (!game) return {};
  const GameManager& gm = game->manager();
  std::set<int> taps;
  for (int f : TapFrames()) taps.insert(f);
  std::map<Moment, int> run, found;
  for (int f = 0; f < kFrames && found.size() < 5; ++f) {
    std::vector<InputEvent> events;
    if (taps.count(f)) {
      const Vec2 p = scene.DesignToScreen(Vec2(360, 760));
      events.push_back({InputEvent::Kind::PointerDown, p});
      events.push_back({InputEvent::Kind::PointerUp, p});
    }
    scene.StepScene(1.0f / 60.0f, events);
    scene.EndFrame();
    const auto now = MomentsOf(gm, scene);
    for (Moment m : {Moment::BetweenShots, Moment::Pop, Moment::Fall, Moment::Opening, Moment::Growth}) {
      if (!now.count(m)) {
        run[m] = 0;
        continue;
      }
      // Between shots counts once the first shots are behind, so the board has changed.
      if (m == Moment::BetweenShots && f < 700) continue;
      if (++run[m] == 3 && !found.count(m)) found[m] = f + 1;  // quit before the next frame
    }
  }
  return found;
}

// The first of a few seeds whose game shows every moment, and the frames of its moments.
struct Found {
  std::uint32_t seed = 0;
  std::map<Moment, int> at;
};
const Found& FindMoments() {
  static const Found found = [] {
    Found f;
    for (std::uint32_t seed : {10u, 9u, 7u, 1u, 3u}) {
      f.seed = seed;
      f.at = PlayAndFindMoments(seed);
      if (f.at.size() == 5) break;
    }
    return f;
  }();
  return found;
}

class SaveRestore : public gb_test::Runner {
 protected:
  std::string Run(const std::string& args, int* status) {
    const gb_test::RunResult r = Gyrobolt("--headless " + args);
    *status = r.status;
    return r.output;
  }
  std::string Script(const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    std::ofstream(p) << text;
    return p.string();
  }
  Json Read(const std::string& name) {
    std::ifstream f(dir / name);
    return Json::parse(f)["game"];
  }
  std::string Dump(int frame, const std::string& name) {
    return std::to_string(frame) + " dump " + (dir / name).string() + "\n";
  }

  // Plays a game in this process on a save store in the test's save folder, fires the gun at
  // `level`, and leaves by the quit entry point at the first frame where `leaveWhen` holds.
  // False when the game never got there.
  template <class F>
  bool LeaveDuringTheGun(int level, F leaveWhen) {
    fs::create_directories(dir / "save");
    testing::GameWorld w(5);
    w.store = OpenSaveStore((dir / "save").string());
    if (!w.store) return false;
    PlantEveryBadgeWon(*w.store);
    std::string err;
    if (!w.Build(&err)) return false;
    w.TapBoard();
    w.Step();
    if (!w.StepUntil([&] { return !w.gm->startingAddBubble && !w.gm->isAddBubbles && w.gm->inputAllowed; })) return false;
    GameManager& gm = *w.gm;
    gm.gunLevel = level;
    gm.bulletChance = true;
    gm.ShowGunButton();
    w.StepSeconds(0.6f);
    if (!w.PressIfShown("TapGunButton") || !gm.isGun) return false;
    if (level > 1) {
      w.TapBoard();
      w.Step();
    }
    if (!w.StepUntil([&] { return leaveWhen(gm); }, 600)) return false;
    w.scene.SendQuit();
    return true;
  }

  // Leaves the seeded game at frame `at` by `how` ("quit", or "pause" and then running on),
  // starts it again, and checks the rebuilt game against the state it was left in.
  void LeaveAndRestore(std::uint32_t seed, int at, const std::string& how, bool growing) {
    std::string a;
    for (int f : TapFrames())
      if (f < at) a += std::to_string(f) + " tap 360 760\n";
    a += Dump(at - 1, "left.json");
    int frames = at;
    if (how == "quit") {
      a += std::to_string(at) + " quit\n";
      frames = at + 1;
    } else {
      a += std::to_string(at) + " pause\n";
      frames = at + 30;  // it plays on after coming back; the run then simply ends
    }
    {
      fs::create_directories(dir / "save");
      std::unique_ptr<SaveStore> store = OpenSaveStore((dir / "save").string());
      ASSERT_TRUE(store);
      PlantEveryBadgeWon(*store);
    }
    int status = 0;
    std::string out = Run("--seed " + std::to_string(seed) + " --frames " + std::to_string(frames) + " --script " +
                              Script("a.txt", a),
                          &status);
    ASSERT_EQ(status, 0) << out;
    const int bFrames = growing ? 600 : 63;
    const std::string b =
        Dump(0, "b0.json") + Dump(57, "b57.json") + Dump(62, "b62.json") + Dump(bFrames - 1, "bend.json");
    out = Run("--seed 99 --frames " + std::to_string(bFrames) + " --script " + Script("b.txt", b), &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("save:"), std::string::npos) << out;

    const Json left = Read("left.json"), b0 = Read("b0.json");
    ASSERT_TRUE(left["playStatus"].get<bool>());
    EXPECT_TRUE(b0["playStatus"].get<bool>());
    EXPECT_EQ(b0["nowGameStatus"], "PLAY");
    for (const char* k : {"nowScore", "topScore", "isNewTop", "life", "shuffleChance", "hits", "nowBubbleNum",
                          "isGun", "isWeapon", "startingAddBubble", "startingAddBubbleNum"}) {
      EXPECT_EQ(b0[k], left[k]) << k;
    }
    EXPECT_EQ(b0["labels"]["score"], left["labels"]["score"]);
    EXPECT_EQ(b0["labels"]["topScoreTextPlay"], left["labels"]["topScoreTextPlay"]);
    EXPECT_EQ(b0["labels"]["shuffleChanceText"], left["labels"]["shuffleChanceText"]);
    EXPECT_NEAR(b0["arrowAngle"].get<double>(), left["arrowAngle"].get<double>(), 0.01);
    EXPECT_FALSE(b0["ready"].get<bool>());

    std::set<std::tuple<int, int, int>> resting, restored;
    for (const Json& t : left["board"])
      if (t["resting"].get<bool>()) resting.insert({t["x"].get<int>(), t["y"].get<int>(), t["color"].get<int>()});
    for (const Json& t : b0["board"]) restored.insert({t["x"].get<int>(), t["y"].get<int>(), t["color"].get<int>()});
    if (!growing) {
      EXPECT_EQ(restored, resting);
      // One second without input; then play goes on.
      EXPECT_FALSE(b0["inputAllowed"].get<bool>());
      EXPECT_FALSE(Read("b57.json")["inputAllowed"].get<bool>());
      EXPECT_TRUE(Read("b62.json")["inputAllowed"].get<bool>());
    } else {
      // The ring that was being laid is laid again on the free edge tiles.
      for (const auto& t : resting) EXPECT_TRUE(restored.count(t)) << std::get<0>(t) << "," << std::get<1>(t);
      EXPECT_TRUE(b0["isAddBubbles"].get<bool>());
      const Json end = Read("bend.json");
      EXPECT_FALSE(end["isAddBubbles"].get<bool>());
      EXPECT_TRUE(end["inputAllowed"].get<bool>());
    }
  }
};

TEST_F(SaveRestore, AGameLeftAtEachMomentComesBackAsItRested) {
  const Found& found = FindMoments();
  const auto& moments = found.at;
  for (Moment m : {Moment::BetweenShots, Moment::Pop, Moment::Fall, Moment::Opening, Moment::Growth}) {
    SCOPED_TRACE(Name(m));
    ASSERT_TRUE(moments.count(m)) << "the seeded game never shows this moment";
    fs::remove_all(dir / "save");
    LeaveAndRestore(found.seed, moments.at(m), "quit", m == Moment::Opening || m == Moment::Growth);
    if (m == Moment::Opening) {
      // The opening goes on to its fourth growth: the four outer rings are full.
      const Json end = Read("bend.json");
      EXPECT_FALSE(end["startingAddBubble"].get<bool>());
      EXPECT_EQ(end["startingAddBubbleNum"], 4);
      const int n = end["boardSize"];
      EXPECT_EQ(end["board"].size(), static_cast<size_t>(6 * ((n - 1) + (n - 2) + (n - 3) + (n - 4))));
    }
  }
}

TEST_F(SaveRestore, GoingToTheBackgroundSavesTheGameForTheNextStart) {
  const Found& found = FindMoments();
  ASSERT_TRUE(found.at.count(Moment::BetweenShots));
  LeaveAndRestore(found.seed, found.at.at(Moment::BetweenShots), "pause", false);
}

// Each of the four guns, left at its moment and started again by the binary from the same
// folder: a gun armed for the bullet comes back armed with no loaded bubble; a laser, an energy
// burst or a nuclear blast that had hit nothing yet is fired again at once, with its own input
// block and not the one-second one, and ends with the charge spent; one that had already popped
// a bubble comes back delivered: the gun spent, a bubble loaded, one second blocked.
TEST_F(SaveRestore, AGameLeftDuringEachGunComesBackAsThePartsSay) {
  struct Case {
    const char* name;
    int level;
    const char* flag;  // the weapon's own flag in the dump
    bool delivered;    // left after its first pop
  };
  const Case cases[] = {
      {"BulletArmed", 1, "isGun", false},   {"Laser", 2, "isLaser", false},
      {"EnergyBurst", 3, "isEnergy", false}, {"NuclearBlast", 4, "isNuclear", false},
      {"LaserDelivered", 2, "isLaser", true}, {"EnergyBurstDelivered", 3, "isEnergy", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "save");
    const auto flagOf = [&](const GameManager& gm) {
      return c.level == 1 ? gm.isGun : c.level == 2 ? gm.isLaser : c.level == 3 ? gm.isEnergy : gm.isNuclear;
    };
    const bool left = LeaveDuringTheGun(c.level, [&](const GameManager& gm) {
      if (c.level == 1) return gm.isGun;
      return flagOf(gm) && gm.isWeapon != c.delivered;
    });
    ASSERT_TRUE(left) << "the game never reached the moment to leave at";

    const int frames = 1200;
    int status = 0;
    const std::string out =
        Run("--seed 99 --frames " + std::to_string(frames) + " --script " +
                Script("b.txt", Dump(0, "b0.json") + Dump(62, "b62.json") + Dump(frames - 1, "bend.json")),
            &status);
    ASSERT_EQ(status, 0) << out;
    const Json b0 = Read("b0.json"), b62 = Read("b62.json"), end = Read("bend.json");
    ASSERT_TRUE(b0["playStatus"].get<bool>());
    EXPECT_EQ(b0["nowGameStatus"], "PLAY");
    EXPECT_FALSE(b0["inputAllowed"].get<bool>());
    if (c.level == 1) {
      // Armed, as it was left: the gun instead of a loaded bubble, the charge still there.
      EXPECT_TRUE(b0["isGun"].get<bool>());
      EXPECT_TRUE(b0["bulletChance"].get<bool>());
      EXPECT_EQ(b0["gunLevel"], 1);
      EXPECT_TRUE(b62["inputAllowed"].get<bool>());  // the one-second block, then play
      EXPECT_TRUE(end["isGun"].get<bool>());
      continue;
    }
    if (!c.delivered) {
      // Fired again: the weapon runs from the first frame and keeps the input closed past the
      // one second a plain restore would block it for.
      EXPECT_TRUE(b0[c.flag].get<bool>());
      EXPECT_TRUE(b0["isWeapon"].get<bool>());
      if (c.level >= 3) {
        EXPECT_FALSE(b62["inputAllowed"].get<bool>());
      }
    } else {
      EXPECT_FALSE(b0[c.flag].get<bool>());
      EXPECT_FALSE(b0["isWeapon"].get<bool>());
      EXPECT_FALSE(b0["isGun"].get<bool>());
      EXPECT_TRUE(b62["inputAllowed"].get<bool>());
    }
    // Either way the charge ends spent and play goes on.
    EXPECT_FALSE(end[c.flag].get<bool>());
    EXPECT_FALSE(end["isWeapon"].get<bool>());
    EXPECT_FALSE(end["bulletChance"].get<bool>());
    EXPECT_EQ(end["gunLevel"], 0);
    EXPECT_TRUE(end["inputAllowed"].get<bool>());
    EXPECT_TRUE(end["playStatus"].get<bool>());
  }
}

}  // namespace
}  // namespace gb
