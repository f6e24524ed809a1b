// The whole road of a touch on the lock screen the module has taken over: through the
// window's hit testing and the dial's recognisers to the host's lock view.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "FakeHost.h"
#include "foundation/Clock.h"
#include "uikit/UITouch.h"
#include "uikit/UIWindow.h"

namespace {

constexpr double kSample = 1.0 / 120;  // a finger sampled at 120 Hz

class Touches : public testing::Test {
 protected:
  void SetUp() override {
    resetHost();
    pool = std::make_unique<AutoreleasePool>();
    screen = makeLockScreen(CGRectMake(0, 0, 280, 400));
    window = UIWindow::alloc();
    window->initWithFrame(CGRectMake(0, 0, 280, 400));
    window->addSubview(screen.numberPad.get());
    screen.numberPad->layoutIfNeeded();
    runMainQueue();
    hostJournal().clear();
  }
  void TearDown() override {
    resetHost();
    window->removeFromSuperview();
    window = nullptr;
    screen = LockScreen{};
    pool.reset();
  }

  void touch(UITouchPhase phase, CGPoint p) {
    Clock::advance(kSample);
    window->sendTouch(phase, p, Clock::now());
    runMainQueue();
  }
  // Where a digit's item stands on screen: the dial (side 280, hanging from the top)
  // shows item 0 under the needle at the top and the others counterclockwise from it,
  // 36° apart, at the middle of the ring.
  static CGPoint onRing(double angle, double radius = 100) {
    return {140 + radius * std::cos(angle), 140 - radius * std::sin(angle)};
  }
  static double digitAngle(int digit) {
    return std::numbers::pi / 2 + digit * std::numbers::pi / 5;
  }

  std::unique_ptr<AutoreleasePool> pool;
  LockScreen screen;
  std::shared_ptr<UIWindow> window;
};

TEST_F(Touches, ATapOnADigitEntersItAndNoOldKeyIsPressed) {
  for (int digit : {7, 1}) {
    touch(UITouchPhaseBegan, onRing(digitAngle(digit)));
    touch(UITouchPhaseEnded, onRing(digitAngle(digit)));
  }
  EXPECT_EQ(screen.lockView->entered, "71");
  EXPECT_EQ(hostCallsOf("passcodeLockNumberPad:keyDown:").size(), 2u);
  EXPECT_EQ(screen.numberPad->ownButtonForPointCalls, 0);
}

// Turning on past three full turns clears the entry: six backspaces, whatever was
// entered.
TEST_F(Touches, TurningOnPastThreeFullTurnsClearsTheEntry) {
  touch(UITouchPhaseBegan, onRing(digitAngle(3)));
  touch(UITouchPhaseEnded, onRing(digitAngle(3)));
  ASSERT_EQ(screen.lockView->entered, "3");
  hostJournal().clear();

  double angle = 0;
  touch(UITouchPhaseBegan, onRing(angle));
  while (angle < 3.2 * 2 * std::numbers::pi) {
    angle += 0.05;
    touch(UITouchPhaseMoved, onRing(angle));
  }
  // Taken away rather than lifted, so no digit gets a last chance at the end.
  touch(UITouchPhaseCancelled, onRing(angle));
  EXPECT_EQ(hostCallsOf("passcodeLockNumberPadBackspaceButtonHit:").size(), 6u);
  EXPECT_EQ(hostCallsOf("passcodeLockNumberPad:keyDown:").size(), 0u);
  EXPECT_EQ(screen.lockView->entered, "");
}

}  // namespace
