// A window's sound device is opened on a worker once the first frame is up, and taken by the
// frame that finds it ready; until then the game plays into silence. A game that ends in the
// frames between the asking and the taking closes the device it opened, whichever frame that
// is. Run through the application's own set-up, frames and shutdown, in a window of SDL's
// offscreen video with its dummy sound.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/frame.h"
#include "platform/audio.h"

namespace gb {
namespace {

namespace fs = std::filesystem;

class WindowSound : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("gb-window-sound-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A windowed game (not headless) with a save folder of its own.
  void Open(App& app) {
    app.opt.headless = false;
    app.opt.saveDir = dir_.string();
    ASSERT_EQ(gb::Setup(app, true), 0);
  }

  static bool Silent(const App& app) { return dynamic_cast<const NullAudio*>(app.audio.get()) != nullptr; }

  fs::path dir_;
};

TEST_F(WindowSound, TheDeviceOpensAfterTheFirstFrameAndTheSceneThenPlaysIntoIt) {
  App app;
  Open(app);
  EXPECT_TRUE(Silent(app));  // nothing of the sound is opened on the way to the first frame
  app.RunAppFrame(1.0f / 60, {}, true);
  EXPECT_TRUE(Silent(app));  // asked only now: taken from a later frame
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int frames = 1;
  while (Silent(app) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app.RunAppFrame(1.0f / 60, {}, true);
    ++frames;
  }
  ASSERT_FALSE(Silent(app)) << "no sound device after " << frames << " frames";
  EXPECT_EQ(&app.scene->audio(), app.audio.get());
  EXPECT_FALSE(app.soundAhead.valid());
  Shutdown(app);
  // Opened once and closed at the end: the next game opens it again.
  auto again = OpenSdlAudio();
  EXPECT_NE(again, nullptr);
}

TEST_F(WindowSound, AGameEndingBeforeTheDeviceIsTakenClosesIt) {
  // Frames run before the end: none (the device is never asked for), the first (asked, the
  // worker may still be loading), and the few after it, where it is taken or not yet.
  for (int frames : {0, 1, 2, 3, 5}) {
    SCOPED_TRACE("frames run: " + std::to_string(frames));
    {
      App app;
      Open(app);
      for (int f = 0; f < frames; ++f) app.RunAppFrame(1.0f / 60, {}, true);
      app.scene->SendQuit();
      Shutdown(app);
      EXPECT_FALSE(app.soundAhead.valid());
      EXPECT_EQ(app.audio, nullptr);
    }
    // Nothing was left open: a device can be opened at once.
    auto device = OpenSdlAudio();
    EXPECT_NE(device, nullptr);
  }
}

}  // namespace
}  // namespace gb
