// A real window on an X server without a window manager (a private Xvfb): a fullscreen
// request is never carried out there, and the view must follow the size the window really
// has, not the display's size that SDL reports from then on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"

namespace gb {
namespace {

namespace fs = std::filesystem;

// A private X server for the length of a test, killed by its own process id.
class PrivateXServer {
 public:
  PrivateXServer() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    for (int n = 91; n < 120; ++n)
      if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
        display_ = n;
        break;
      }
    if (display_ < 0) return;
    const std::string name = ":" + std::to_string(display_);
    pid_ = fork();
    if (pid_ == 0) {
      execl("/usr/bin/Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(display_)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~PrivateXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool up() const { return pid_ > 0 && fs::exists("/tmp/.X11-unix/X" + std::to_string(display_)); }
  std::string display() const { return ":" + std::to_string(display_); }

 private:
  int display_ = -1;
  pid_t pid_ = -1;
};

void Pump(Window& w, int frames) {
  std::vector<InputEvent> events;
  for (int i = 0; i < frames; ++i) {
    events.clear();
    w.PollEvents(events);
    w.Present();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST(WindowWithoutAWindowManager, TheViewFollowsTheSizeTheWindowReallyHas) {
  PrivateXServer x;
  if (!x.up()) GTEST_SKIP() << "no Xvfb to run a window on";
  const char* oldDisplay = std::getenv("DISPLAY");
  const std::string keepDisplay = oldDisplay ? oldDisplay : "";
  const char* oldDriver = std::getenv("SDL_VIDEODRIVER");
  const std::string keepDriver = oldDriver ? oldDriver : "";
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  {
    WindowOptions o;
    o.fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::string error;
    auto w = Window::Create(o, &error);
    ASSERT_NE(w, nullptr) << error;
    Pump(*w, 20);
    const int width = w->drawableWidth(), height = w->drawableHeight();
    ASSERT_GT(width, 0);
    ASSERT_LT(width, 1280) << "the window opens smaller than the display";
    const ViewRect view = w->view();
    // Asked for fullscreen, nobody carries it out: the window keeps its size, and so does the view.
    w->SetFullscreen(true);
    Pump(*w, 30);
    EXPECT_EQ(w->drawableWidth(), width);
    EXPECT_EQ(w->drawableHeight(), height);
    EXPECT_EQ(w->view().w, view.w);
    EXPECT_EQ(w->view().h, view.h);
    EXPECT_EQ(w->view().x, view.x);
    EXPECT_EQ(w->view().y, view.y);
    w->SetFullscreen(false);
    Pump(*w, 30);
    EXPECT_EQ(w->drawableWidth(), width);
    EXPECT_EQ(w->drawableHeight(), height);
  }
  if (keepDisplay.empty()) unsetenv("DISPLAY"); else setenv("DISPLAY", keepDisplay.c_str(), 1);
  if (keepDriver.empty()) unsetenv("SDL_VIDEODRIVER"); else setenv("SDL_VIDEODRIVER", keepDriver.c_str(), 1);
}

}  // namespace
}  // namespace gb
