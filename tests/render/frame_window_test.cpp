#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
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

// A frame that differs from the last one only in a box reaches the window in that box
// alone; after a resize the whole frame goes out again, whatever the box.
TEST(FrameWindowTest, ShowsOnlyTheChangedBoxUntilTheWindowNeedsAll) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::string why;
  auto window = FrameWindow::open("test", 40, 80, &why);
  if (!window) GTEST_SKIP() << "no video driver here: " << why;
  const std::uint32_t kBefore = 0xff336699, kAfter = 0xffcc2200;
  Bitmap frame(40, 80);
  frame.fill(kBefore);
  window->present(frame);
  Bitmap shown = window->shown();
  ASSERT_EQ(shown.width(), 40);
  ASSERT_EQ(shown.height(), 80);
  EXPECT_EQ(shown, frame);

  // The box's edges are rounded outwards to whole pixels.
  frame.fill(kAfter);
  window->present(frame, CGRectMake(10.5, 20, 5, 6.25));
  shown = window->shown();
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 10 && x < 16 && y >= 20 && y < 27;
      ASSERT_EQ(shown.pixel(x, y), inside ? kAfter : kBefore) << x << "," << y;
    }
  // Nothing changed: nothing to show.
  window->present(frame, CGRectNull);
  EXPECT_EQ(window->shown().pixel(0, 0), kBefore);

  SDL_Event resized{};
  resized.type = SDL_WINDOWEVENT;
  resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  SDL_PushEvent(&resized);
  window->poll();
  ASSERT_TRUE(window->needsPresent());
  window->present(frame, CGRectMake(0, 0, 1, 1));
  EXPECT_EQ(window->shown(), frame);
}

// A frame of another size than the window is shown whole, centred (scaled to fit when
// it is more than a pixel off in both directions), and the mouse lands on it where it
// points.
TEST(FrameWindowTest, PlacesAFrameOfAnotherSizeAndMapsTheMouseOntoIt) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::string why;
  auto window = FrameWindow::open("test", 40, 80, &why);
  if (!window) GTEST_SKIP() << "no video driver here: " << why;
  struct Case {
    const char* what;
    int width, height;
    int pressX, pressY;      // in the window
    double frameX, frameY;   // where that is on the frame
    int insideX, insideY;    // a window pixel the frame covers
    int outsideX, outsideY;  // and one it leaves black (-1: none)
  };
  const Case cases[] = {
      {"pixel for pixel, a square centred", 40, 40, 5, 30, 5, 10, 20, 20, 20, 10},
      {"a pixel too tall, cropped", 40, 81, 7, 9, 7, 9, 39, 79, -1, -1},
      {"half the size, scaled up", 20, 40, 20, 40, 10, 20, 39, 79, -1, -1},
      {"twice the size, scaled down", 80, 160, 10, 10, 20, 20, 0, 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bitmap frame(c.width, c.height);
    frame.fill(0xff00ff00);
    window->present(frame, CGRectMake(0, 0, 1, 1));
    const Bitmap shown = window->shown();
    EXPECT_EQ(shown.pixel(c.insideX, c.insideY), 0xff00ff00u);
    if (c.outsideX >= 0) {
      EXPECT_EQ(shown.pixel(c.outsideX, c.outsideY), 0xff000000u);
    }
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = c.pressX;
    e.button.y = c.pressY;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    const auto events = window->poll();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_DOUBLE_EQ(events[0].x, c.frameX);
    EXPECT_DOUBLE_EQ(events[0].y, c.frameY);
  }
}

}  // namespace
