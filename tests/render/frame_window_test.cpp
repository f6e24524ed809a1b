#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "render/FrameWindow.h"

namespace {

// The mouse becomes a finger: a press, drags while pressed, a release; moves with the
// button up and other buttons are not touches.
TEST(FrameWindowTest, TurnsMouseEventsIntoPointerPhases) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::string why;
  auto window = FrameWindow::open("test", 40, 80, &why);
  if (!window) GTEST_SKIP() << "no video driver here: " << why;
  Bitmap frame(40, 80);
  frame.fill(0xff336699);
  window->present(frame);

  auto push = [](Uint32 type, int x, int y, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.x = x;
      e.button.y = y;
      e.button.button = button;
    }
    SDL_PushEvent(&e);
  };
  push(SDL_MOUSEMOTION, 1, 1, 0);                       // not pressed: nothing
  push(SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_RIGHT);  // not the finger
  push(SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_LEFT);
  push(SDL_MOUSEMOTION, 12, 25, 0);
  push(SDL_MOUSEBUTTONUP, 12, 26, SDL_BUTTON_LEFT);
  auto events = window->poll();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].phase, FramePointerEvent::Began);
  EXPECT_EQ(events[0].x, 10);
  EXPECT_EQ(events[1].phase, FramePointerEvent::Moved);
  EXPECT_EQ(events[1].y, 25);
  EXPECT_EQ(events[2].phase, FramePointerEvent::Ended);
  EXPECT_FALSE(window->closeRequested());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  window->poll();
  EXPECT_TRUE(window->closeRequested());
}

// A still window sleeps until the window system has something, and wants its picture
// again after a resize even though no frame changed.
TEST(FrameWindowTest, WaitsForEventsAndAsksForAPictureAfterAResize) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::string why;
  auto window = FrameWindow::open("test", 40, 80, &why);
  if (!window) GTEST_SKIP() << "no video driver here: " << why;
  EXPECT_EQ(window->pixelWidth(), 40);
  EXPECT_EQ(window->pixelHeight(), 80);
  EXPECT_GT(window->refreshRate(), 0);
  EXPECT_TRUE(window->needsPresent());
  Bitmap frame(40, 80);
  window->present(frame);
  window->poll();
  EXPECT_FALSE(window->needsPresent());
  EXPECT_FALSE(window->waitForEvents(0.02));
  SDL_Event resized{};
  resized.type = SDL_WINDOWEVENT;
  resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  SDL_PushEvent(&resized);
  EXPECT_TRUE(window->waitForEvents(5));
  window->poll();
  EXPECT_TRUE(window->needsPresent());
}

}  // namespace
