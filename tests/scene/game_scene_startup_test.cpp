// The start-up's work left for after the first frame: the sounds are named and silent when the
// scene is built and made in the frames after the first, or at once when one is about to play;
// the pictures of what the main screen does not show likewise, or when one is first drawn.
// Whatever frame a tap, a press or the back key lands in, and whether the work runs each frame
// or never, the game plays the same frames and the same sound as a start that had it all.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "art/art.h"
#include "art/art_cache.h"
#include "art/sounds.h"
#include "support/game_world.h"

namespace gb::testing {
namespace {

enum class Input { TapBoard, Settings, Back };

// A game whose start-up work runs as the application runs it (after each frame, one job at a
// time), or never (only what is needed now), or all before the first frame.
enum class Work { EachFrame, Never, AllAtOnce };

struct StartWorld : GameWorld {
  // Without a cache folder nothing is read from a file: the sounds are made in this run.
  StartWorld(Work w, bool cached) : work(w), dir(StartupCacheDir()) {
    if (!cached) SetStartupCacheDir("");
    audio.StartMixing();
    std::string err;
    EXPECT_TRUE(Build(&err)) << err;
    if (work == Work::AllAtOnce) game->FinishStartupWork();
    AfterFrame();
  }
  ~StartWorld() override {
    game.reset();
    SetStartupCacheDir(dir);
  }
  void AfterFrame() {
    if (work == Work::EachFrame) game->RunStartupWork(0);
  }
  void Frame() {
    Step();
    AfterFrame();
  }
  void Give(Input in) {
    if (in == Input::TapBoard) TapBoard();
    if (in == Input::Back) Back();
    if (in == Input::Settings) {
      auto shown = scene.ShownButtons("Settings");
      ASSERT_FALSE(shown.empty());
      Click(*shown.back());
    }
  }
  // The frames' dumps with the input given at frame `at` and a tap on the board 100 frames
  // later (a shot, once the game is on), over 240 frames.
  std::vector<std::string> Play(Input in, int at) {
    std::vector<std::string> dumps;
    for (int f = 0; f < 240; ++f) {
      if (f == at) Give(in);
      if (f == at + 100) TapBoard();
      Frame();
      dumps.push_back(std::to_string(scene.frame()) + game->DumpState().dump());
    }
    return dumps;
  }
  Work work;
  std::string dir;
};

TEST(StartupWork, TheSoundsAreNamedAndSilentUntilMadeAfterTheFirstFrame) {
  StartWorld w(Work::Never, false);
  const auto& names = GameSoundNames();
  ASSERT_EQ(w.game->sounds().size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(w.game->sounds()[i].name, names[i]);
    EXPECT_TRUE(w.game->sounds()[i].samples.empty()) << names[i];
  }
  EXPECT_FALSE(w.game->startupWorkDone());
  w.game->FinishStartupWork();
  const std::vector<SoundClip> made = SynthesizeGameSounds();
  ASSERT_EQ(w.game->sounds().size(), made.size());
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(w.game->sounds()[i].name, made[i].name);
    EXPECT_EQ(w.game->sounds()[i].samples, made[i].samples) << made[i].name;
  }
}

// The pictures the main screen does not show (the gun's, the badges') wait too; one shown before
// its turn is made as it is first drawn, and the work then passes it by.
TEST(StartupWork, APictureNotYetMadeIsMadeWhenItIsFirstDrawn) {
  StartWorld w(Work::Never, true);
  for (const char* name : {"gun", "gaugeTrack", "gunIcon4", "badge3", "haloGold", "iconDaily"}) {
    ASSERT_NE(w.game->sprite(name), nullptr) << name;
    EXPECT_TRUE(w.game->sprite(name)->later) << name;
    EXPECT_FALSE(w.game->sprite(name)->texture.valid()) << name;
  }
  for (const char* name : {"sky", "bubble0", "arrow", "iconSettings", "roundPurple"})
    EXPECT_FALSE(w.game->sprite(name)->later) << name << " is on the main screen";
  SceneObject* gun = w.scene.FindByName("Gun");
  ASSERT_NE(gun, nullptr);
  gun->SetActive(true);
  w.scene.Draw(*w.renderer, ViewRect{0, 0, w.screenWidth, w.screenHeight}, w.screenWidth, w.screenHeight);
  EXPECT_FALSE(w.game->sprite("gun")->later);
  EXPECT_TRUE(w.game->sprite("gun")->texture.valid());
  EXPECT_EQ(w.game->sprite("gun")->pixelSize, Vec2(64, 112));
  EXPECT_TRUE(w.game->sprite("gaugeTrack")->later) << "not drawn, not made";
  w.game->FinishStartupWork();
  for (const char* name : {"gaugeTrack", "gunIcon4", "badge3", "haloGold", "iconDaily"}) {
    EXPECT_FALSE(w.game->sprite(name)->later) << name;
    EXPECT_TRUE(w.game->sprite(name)->texture.valid()) << name;
  }
}

// A first start makes the main screen's pictures side by side on workers, as the scene is built
// or ahead of it (as the application does while its window opens, with the sounds after them),
// or ahead of it a few at a time (as a browser page does, which has no workers): each picture is
// kept in the start-up cache under its own name, as its maker makes it alone, each sound is the
// one made alone, and a start from that file has them all.
TEST(StartupWork, AFirstStartKeepsEachMainScreenPictureAsItsMakerMakesIt) {
  namespace fs = std::filesystem;
  const std::vector<SoundClip> sounds = SynthesizeGameSounds();
  enum class Ahead { No, OnWorkers, InSteps };
  for (Ahead ahead : {Ahead::No, Ahead::OnWorkers, Ahead::InSteps}) {
    SCOPED_TRACE(ahead == Ahead::No          ? "made as the scene is built"
                 : ahead == Ahead::OnWorkers ? "made ahead of the build"
                                             : "made ahead of the build, one picture a call");
    const fs::path dir = fs::temp_directory_path() / ("gb_first_start_art_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::string before = StartupCacheDir();
    SetStartupCacheDir(dir.string());
    const std::string settingsPath = std::string(GB_ASSET_DIR) + "/settings.json";
    if (ahead == Ahead::OnWorkers) GameScene::MakeArtAhead(settingsPath);
    if (ahead == Ahead::InSteps) {
      int calls = 1;
      while (GameScene::StepArtAhead(settingsPath, 0.0)) ++calls;  // no time: one picture a call
      EXPECT_GT(calls, 30);
      EXPECT_FALSE(GameScene::StepArtAhead(settingsPath, 0.0)) << "made, and not yet taken: nothing more";
    }
    std::string settingsText;
    int rings = 0;
    {
      StartWorld first(Work::AllAtOnce, true);
      settingsText = first.game->settings().dump();
      rings = first.game->settings()["board"]["boardSize"].get<int>();
      ASSERT_EQ(first.game->sounds().size(), sounds.size());
      for (size_t i = 0; i < sounds.size(); ++i) EXPECT_EQ(first.game->sounds()[i].samples, sounds[i].samples) << sounds[i].name;
    }
    ASSERT_TRUE(WaitForStartupCacheWrite());
    const StartupCache::Identity id = StartupCache::IdentityFor(settingsText);
    ASSERT_FALSE(id.key.empty());
    {
      StartupCache kept(dir.string(), id.key, id.fileName);
      ASSERT_TRUE(kept.loaded());
      auto notMade = [] {
        ADD_FAILURE() << "a main screen picture missing from the file";
        return Image(1, 1);
      };
      const struct {
        const char* name;
        std::function<Image()> make;
      } pictures[] = {
          {"boardBack", [rings] { return art::BoardBackground(512, 584, rings); }},
          {"bubble0", [] { return art::Bubble(0, 128); }},
          {"bubble5", [] { return art::Bubble(5, 128); }},
          {"white", [] { return art::WhitePixel(); }},
          {"boardFrame", [] { return art::BoardFrame(512, 584, 10); }},
          {"panel", [] { return art::Panel(560, 640, 48); }},
          {"panelSmall", [] { return art::Panel(560, 480, 48); }},
          {"pillRed", [] { return art::PillButton(320, 112, Color::Rgb255(226, 84, 96)); }},
          {"iconSettings", [] { return art::IconImage(art::Icon::Settings, 96); }},
          {"iconShare", [] { return art::IconImage(art::Icon::Share, 96); }},
      };
      for (const auto& p : pictures) {
        const Image& got = kept.Picture(p.name, notMade);
        const Image want = p.make();
        EXPECT_EQ(got.width, want.width) << p.name;
        EXPECT_EQ(got.rgba, want.rgba) << p.name;
      }
      for (int c : {0, 3, 5}) {
        const auto& got = kept.Pictures("pop" + std::to_string(c), [] {
          ADD_FAILURE() << "pop frames missing from the file";
          return std::vector<Image>{};
        });
        const auto want = art::BubblePop(c, 128, 5);
        ASSERT_EQ(got.size(), want.size()) << "pop" << c;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rgba, want[i].rgba) << "pop" << c << " frame " << i;
      }
    }
    {
      StartWorld again(Work::AllAtOnce, true);
      for (const char* name : {"bubble2", "pop4_3", "panel", "iconShare", "sky"}) {
        ASSERT_NE(again.game->sprite(name), nullptr) << name;
        EXPECT_TRUE(again.game->sprite(name)->texture.valid()) << name;
      }
    }
    SetStartupCacheDir(before);
    fs::remove_all(dir);
  }
}

TEST(StartupWork, InputInTheFirstFramesPlaysTheSameWhenTheWorkIsLeftForLater) {
  struct Case {
    Input in;
    int at;
    Work work;
  } cases[] = {
      {Input::TapBoard, 0, Work::EachFrame}, {Input::TapBoard, 1, Work::Never}, {Input::TapBoard, 3, Work::EachFrame},
      {Input::Settings, 0, Work::Never},     {Input::Settings, 2, Work::EachFrame}, {Input::Back, 1, Work::EachFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("input " + std::to_string(static_cast<int>(c.in)) + " at frame " + std::to_string(c.at) + ", work " +
                 std::to_string(static_cast<int>(c.work)));
    // One game at a time: the controller is the only one of its kind.
    std::vector<std::string> expected;
    std::vector<RecordingAudio::Played> expectedPlays;
    std::vector<float> expectedSound;
    {
      StartWorld whole(Work::AllAtOnce, true);
      expected = whole.Play(c.in, c.at);
      expectedPlays = whole.audio.played();
      expectedSound = whole.audio.mixed();
    }
    StartWorld later(c.work, false);
    const std::vector<std::string> got = later.Play(c.in, c.at);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t f = 0; f < got.size(); ++f) ASSERT_EQ(got[f], expected[f]) << "frame " << f;
    EXPECT_EQ(later.audio.played(), expectedPlays);
    EXPECT_FALSE(expectedPlays.empty()) << "something played";
    EXPECT_EQ(later.audio.mixed(), expectedSound) << "the same sound, made when it was needed";
    if (c.work == Work::EachFrame) {
      // What is left waits only on its workers, which a loaded machine may not have finished
      // within the 240 frames: it ends once they are done.
      for (int i = 0; i < 3000 && !later.game->startupWorkDone(); ++i) {
        later.game->RunStartupWork(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_TRUE(later.game->startupWorkDone());
    }
  }
}

}  // namespace
}  // namespace gb::testing
