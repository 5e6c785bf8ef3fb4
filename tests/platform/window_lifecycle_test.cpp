// The phone's lifecycle events reach the game inside SDL's event filter, as they are posted,
// so that the save is done before the system may stop the process; PollEvents then does not
// report them a second time.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/window.h"

namespace gb {
namespace {

using Kind = InputEvent::Kind;

void Post(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  SDL_PushEvent(&e);
}

TEST(LifecycleTest, BackgroundAndTerminatingReachTheHandlerAsTheyArriveAndOnlyOnce) {
  WindowOptions o;
  o.headless = true;
  o.headlessWidth = o.designWidth = 200;
  o.headlessHeight = o.designHeight = 200;
  o.fontPath = "/nonexistent/font.ttf";
  std::string error;
  auto w = Window::Create(o, &error);
  ASSERT_NE(w, nullptr) << error;
  std::vector<Kind> handled;
  w->SetLifecycleHandler([&handled](Kind k) { handled.push_back(k); });

  Post(SDL_APP_WILLENTERBACKGROUND);
  EXPECT_EQ(handled, std::vector<Kind>{Kind::Background});  // before any poll
  Post(SDL_APP_TERMINATING);
  EXPECT_EQ(handled, (std::vector<Kind>{Kind::Background, Kind::Quit}));

  std::vector<InputEvent> polled;
  w->PollEvents(polled);
  for (const InputEvent& e : polled) {
    EXPECT_NE(e.kind, Kind::Background);
    EXPECT_NE(e.kind, Kind::Quit);
  }
  EXPECT_TRUE(w->minimized());  // nothing is stepped while in the background

  Post(SDL_APP_DIDENTERFOREGROUND);
  polled.clear();
  w->PollEvents(polled);
  ASSERT_EQ(polled.size(), 1u);
  EXPECT_EQ(polled[0].kind, Kind::Foreground);
  EXPECT_EQ(handled.size(), 2u);

  // Without a handler the events come through PollEvents as before.
  w->SetLifecycleHandler({});
  Post(SDL_APP_WILLENTERBACKGROUND);
  polled.clear();
  w->PollEvents(polled);
  ASSERT_EQ(polled.size(), 1u);
  EXPECT_EQ(polled[0].kind, Kind::Background);
}

}  // namespace
}  // namespace gb
