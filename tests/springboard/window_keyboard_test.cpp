// The window's keyboard driving the scripted finger on the stock keypad, on a virtual
// clock; and the marker and the list of keys drawn over the window's picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "springboard/host/SBLockScreen.h"
#include "springboard/host/SBPasscodePolicy.h"
#include "springboard/sim/WindowKeyboard.h"

using namespace springboard;

namespace {

FrameKeyEvent character(char c) { return {FrameKeyEvent::Character, c, false}; }
FrameKeyEvent named(FrameKeyEvent::Key k) { return {k, 0, false}; }
std::vector<FrameKeyEvent> typed(const std::string& text) {
  std::vector<FrameKeyEvent> keys;
  for (char c : text) keys.push_back(character(c));
  return keys;
}

class WindowKeyboardTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    HostOptions options;
    options.scale = 1;
    host = std::make_unique<LockScreenHost>(options, *PasscodeVerifier::make("2580"));
    keyboard = std::make_unique<WindowKeyboard>(
        host.get(), [this](const std::string& line) { said.push_back(line); });
    runLoop();
  }
  void TearDown() override {
    keyboard.reset();
    host.reset();
    HostTest::TearDown();
  }
  // Types the keys, then runs the window's loop at 60 frames a second until the finger
  // is done; false when it is still busy after `limit` seconds.
  bool type(const std::vector<FrameKeyEvent>& keys, double limit = 10) {
    quit = !keyboard->handle(keys, Clock::now());
    const double end = Clock::now() + limit;
    while (keyboard->busy()) {
      if (Clock::now() > end) return false;
      Clock::advanceTo(Clock::now() + 1.0 / 60);
      runLoop();
      for (const TouchSample& s : keyboard->due(Clock::now())) {
        host->window()->sendTouch(s.phase, s.location, Clock::now());
        ++touches;
      }
      runLoop();
    }
    return true;
  }
  std::size_t entered() const { return host->lockView()->numberOfEnteredCharacters(); }

  std::unique_ptr<LockScreenHost> host;
  std::unique_ptr<WindowKeyboard> keyboard;
  std::vector<std::string> said;
  int touches = 0;
  bool quit = false;
};

TEST_F(WindowKeyboardTest, DigitsEnterBackspaceClearsAndTheCodeUnlocks) {
  ASSERT_TRUE(type(typed("25")));
  EXPECT_EQ(entered(), 2u);
  EXPECT_EQ(touches, 4);  // a press and a lift for each
  ASSERT_TRUE(type({named(FrameKeyEvent::Backspace)}));
  EXPECT_EQ(entered(), 0u);
  EXPECT_EQ(touches, 8);  // Delete pressed until the dots are empty
  ASSERT_TRUE(type(typed("2580")));
  EXPECT_TRUE(host->isUnlocked());
  EXPECT_TRUE(said.empty()) << said.front();
  EXPECT_FALSE(quit);

  // The home screen has no control to dial on: the finger looks for one a while, then
  // gives the step up and says so.
  runLoop(1);
  const double before = Clock::now();
  const int touchesBefore = touches;
  ASSERT_TRUE(type(typed("5")));
  EXPECT_GE(Clock::now() - before, WindowKeyboard::kWaitForControl);
  EXPECT_EQ(touches, touchesBefore);
  EXPECT_EQ(said, std::vector<std::string>{
                      "finger stopped: the screen shows no control the finger knows"});
}

TEST_F(WindowKeyboardTest, LockingAgainDropsWhatTheFingerStillHadToDo) {
  ASSERT_TRUE(type(typed("l")));  // locked already: nothing to do
  EXPECT_TRUE(said.empty());
  ASSERT_TRUE(type(typed("2580")));
  ASSERT_TRUE(host->isUnlocked());
  // The 9 is queued behind the lock and dropped with the screen it was typed for.
  keyboard->handle(typed("9l"), Clock::now());
  EXPECT_FALSE(keyboard->busy());
  EXPECT_FALSE(host->isUnlocked());
  ASSERT_EQ(said, std::vector<std::string>{"locked"});
  ASSERT_TRUE(type(typed("t2t5t8t0")));
  EXPECT_TRUE(host->isUnlocked()) << ::testing::PrintToString(said);
}

TEST_F(WindowKeyboardTest, QuitsHelpsAndLeavesOtherKeysAlone) {
  ASSERT_TRUE(type({named(FrameKeyEvent::Tab), named(FrameKeyEvent::Up), character('x')}));
  EXPECT_EQ(touches, 0);
  EXPECT_FALSE(quit);
  // 't' taps only the digit right after it.
  ASSERT_TRUE(type({character('t'), character('x'), character('2')}));
  EXPECT_EQ(entered(), 1u);
  EXPECT_FALSE(keyboard->helpShown());
  type({character('?')});
  EXPECT_TRUE(keyboard->helpShown());
  type({named(FrameKeyEvent::F1)});
  EXPECT_FALSE(keyboard->helpShown());
  for (FrameKeyEvent k : {character('q'), named(FrameKeyEvent::Escape)}) {
    type({k});
    EXPECT_TRUE(quit);
  }
}

TEST_F(WindowKeyboardTest, TheListOfKeysIsDrawnOverThePictureOnlyWhenShown) {
  Bitmap picture(390, 844);
  picture.fill(0xff808080u);
  const Bitmap before = picture;
  keyboard->drawHelp(picture, 1);
  EXPECT_EQ(picture, before);
  keyboard->handle(typed("?"), Clock::now());
  keyboard->drawHelp(picture, 1);
  EXPECT_GT(compareBitmaps(before, picture, 8).pixelsOverTolerance, 1000u);
  EXPECT_EQ(picture.pixel(5, 5), before.pixel(5, 5));  // outside the list
}

TEST(TouchMarker, ShowsWhileDownAndAMomentAfter) {
  Bitmap picture(100, 100);
  picture.fill(0xff000000u);
  const Bitmap black = picture;
  TouchMarker marker;
  marker.draw(picture, 2, 0);
  EXPECT_EQ(picture, black);  // no touch yet

  marker.touch(UITouchPhaseBegan, CGPointMake(25, 25), 0);
  marker.draw(picture, 2, 1);
  const std::uint32_t centre = picture.pixel(50, 50);
  EXPECT_GT(centre & 0xff, 0x40u);  // light in the middle
  EXPECT_EQ(centre >> 24, 0xffu);
  EXPECT_EQ(picture.pixel(50, 50 + 2 * 16 + 3), 0xff000000u);  // nothing past the edge

  marker.touch(UITouchPhaseEnded, CGPointMake(30, 25), 2);
  EXPECT_TRUE(marker.showsAt(2 + TouchMarker::kAfterLift / 2));
  EXPECT_FALSE(marker.showsAt(2 + TouchMarker::kAfterLift));
  picture = black;
  marker.draw(picture, 2, 3);
  EXPECT_EQ(picture, black);

  // At the picture's corner the dot is cut off, not drawn outside it.
  marker.touch(UITouchPhaseBegan, CGPointMake(0, 0), 4);
  marker.draw(picture, 2, 4);
  EXPECT_NE(picture.pixel(0, 0), 0xff000000u);
  marker.touch(UITouchPhaseMoved, CGPointMake(50, 50), 4);
  marker.draw(picture, 2, 4);
}

TEST(CompositeOver, BlendsPremultipliedAndClipsAtTheEdges) {
  Bitmap picture(4, 1);
  picture.fill(0xff000000u);
  Bitmap over(2, 1);
  over.fill(0x80808080u);              // white at half cover, premultiplied
  compositeOver(picture, over, 3, 0);  // one column off the right edge
  EXPECT_EQ(picture.pixel(2, 0), 0xff000000u);
  EXPECT_EQ(picture.pixel(3, 0), 0xff808080u);
  compositeOver(picture, over, -1, 0);
  EXPECT_EQ(picture.pixel(0, 0), 0xff808080u);
  EXPECT_EQ(picture.pixel(1, 0), 0xff000000u);
}

}  // namespace
