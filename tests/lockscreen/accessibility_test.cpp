// The dial to a screen reader: what it answers, how it turns, what it dials and clears,
// and what it says, on the lock screen the module has taken over.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "FakeHost.h"
#include "dial/RVCombinationItem.h"
#include "dial/RVCombinationWheel.h"
#include "dial/RVCombinationWheel_p.h"
#include "uikit/UIAccessibility.h"

namespace {

constexpr double kSlice = std::numbers::pi / 5;

// Stands for the screen reader: keeps what is announced.
class Listener : public UIAccessibilityScreenReader {
 public:
  void accessibilityNotificationPosted(UIAccessibilityNotifications notification,
                                       id argument) override {
    auto* text = objc_cast<NSString>(argument);
    if (notification == UIAccessibilityAnnouncementNotification && text)
      heard.push_back(text->str());
  }
  std::vector<std::string> heard;
};

class DialAccessibility : public testing::Test {
 protected:
  void SetUp() override {
    resetHost();
    pool = std::make_unique<AutoreleasePool>();
    screen = makeLockScreen();
    runMainQueue();
    hostJournal().clear();
    dial = static_cast<RVCombinationWheel*>(screen.numberPad->subviews()->lastObject());
    UIAccessibilitySetScreenReader(&listener);
  }
  void TearDown() override {
    UIAccessibilitySetScreenReader(nullptr);
    resetHost();
    screen = LockScreen{};
    pool.reset();
  }
  // Turns the wheel so that it stands `slices` slices on from digit 0 under the needle.
  void turnTo(double slices) {
    dial->wheel()->setTransform(CGAffineTransformMakeRotation(slices * kSlice - kSlice * 2.5));
  }
  RVCombinationItem* item(int digit) {
    return static_cast<RVCombinationItem*>(dial->wheelCombinationItems()->objectAtIndex(digit));
  }
  std::string value() {
    NSString* v = UIAccessibility::value(dial);
    return v ? v->str() : "(nil)";
  }
  double rotation() { return rv_dial::rotationOfTransform(dial->wheel()->transform()); }

  std::unique_ptr<AutoreleasePool> pool;
  LockScreen screen;
  RVCombinationWheel* dial = nullptr;
  Listener listener;
};

TEST_F(DialAccessibility, IsOneAdjustableElementWithItsLabelAndHint) {
  EXPECT_TRUE(UIAccessibility::isElement(dial));
  EXPECT_EQ(UIAccessibility::traits(dial), UIAccessibilityTraitAdjustable);
  EXPECT_EQ(UIAccessibility::label(dial)->str(), "Passcode dial");
  EXPECT_EQ(UIAccessibility::hint(dial)->str(),
            "Swipe up or down to turn, double-tap to dial the digit under the needle");
  // The dial speaks for its items and its wheel: none of them is an element of its own.
  EXPECT_FALSE(UIAccessibility::isElement(dial->wheel()));
  for (id i : *dial->wheelCombinationItems()) EXPECT_FALSE(UIAccessibility::isElement(i));
  EXPECT_FALSE(UIAccessibility::isElement(screen.numberPad.get()));
}

// The value is the digit under the needle, wherever the wheel was left.
struct ValueRow {
  double slices;  // the wheel's turn, in slices, from digit 0 under the needle
  const char* value;
};
class DialValue : public DialAccessibility, public testing::WithParamInterface<ValueRow> {};

TEST_P(DialValue, IsTheDigitUnderTheNeedle) {
  turnTo(GetParam().slices);
  EXPECT_EQ(value(), GetParam().value);
  EXPECT_EQ(UIAccessibility::label(dial)->str(), "Passcode dial");
  EXPECT_EQ(UIAccessibility::traits(dial), UIAccessibilityTraitAdjustable);
  EXPECT_EQ(listener.heard, std::vector<std::string>{});  // reading says nothing
}

INSTANTIATE_TEST_SUITE_P(Rotations, DialValue,
                         testing::Values(ValueRow{0, "0"}, ValueRow{3, "3"}, ValueRow{9, "9"},
                                         ValueRow{10, "0"}, ValueRow{-1, "9"}, ValueRow{7.3, "7"},
                                         ValueRow{8.6, "9"}, ValueRow{-12.4, "8"}));

// Increment brings the next digit under the needle, decrement the one before, round the
// ring, one slice at a time with the snap's spring. The new digit is its value, which the
// screen reader speaks by itself: announced as well, it would be heard twice.
class DialAdjust : public DialAccessibility,
                   public testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(DialAdjust, TurnsOneSliceToTheNewDigitWithoutAnnouncingIt) {
  const auto [digit, up] = GetParam();
  dial->snapCombinationItemToNeedleAnimated(item(digit), NO);
  ASSERT_TRUE(dial->wheel()->layer()->animationKeys().empty());
  const double before = rotation();

  if (up)
    UIAccessibility::increment(dial);
  else
    UIAccessibility::decrement(dial);

  const int expected = (digit + (up ? 1 : 9)) % 10;
  EXPECT_EQ(value(), std::to_string(expected));
  EXPECT_EQ(listener.heard, std::vector<std::string>{});
  // The next digit lies counterclockwise of the needle, so it comes round clockwise:
  // a positive turn of one slice, the wheel standing where a snap puts that digit.
  const double turned = std::remainder(rotation() - before, 2 * std::numbers::pi);
  EXPECT_NEAR(turned, up ? kSlice : -kSlice, 1e-6);
  EXPECT_NEAR(std::remainder(rotation() - (expected * kSlice - kSlice * 2.5), 2 * std::numbers::pi),
              0, 1e-6);
  EXPECT_FALSE(dial->wheel()->layer()->animationKeys().empty());  // springing there
  // Turning dials nothing.
  runMainQueue();
  EXPECT_EQ(screen.lockView->entered, "");
  EXPECT_EQ(dial->wheelCombinationSelection()->count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryDigitBothWays, DialAdjust,
                         testing::Combine(testing::Range(0, 10), testing::Bool()));

TEST_F(DialAccessibility, ActivateEntersTheDigitUnderTheNeedleOnce) {
  dial->snapCombinationItemToNeedleAnimated(item(7), NO);
  EXPECT_TRUE(UIAccessibility::activate(dial));
  // As a reversal dials: the item is selected and the key press is queued.
  EXPECT_EQ(dial->wheelCombinationSelection()->count(), 1u);
  EXPECT_EQ(dial->wheelCombinationSelection()->firstObject(), item(7));
  EXPECT_EQ(screen.lockView->entered, "");
  runMainQueue();
  EXPECT_EQ(screen.lockView->entered, "7");
  EXPECT_EQ(hostCallsOf("passcodeLockNumberPad:keyDown:").size(), 1u);
  EXPECT_EQ(hostCallsOf("passcodeLockNumberPad:keyUp:").size(), 1u);
  EXPECT_EQ(screen.numberPad->ownButtonForPointCalls, 0);
  // The wheel stays where it was.
  EXPECT_EQ(value(), "7");
}

// What a person hears while entering a code: the digits the wheel passes, and for each
// one entered only that a digit went in.
TEST_F(DialAccessibility, ActivatingNeverSaysTheDigitEntered) {
  for (int digit : {3, 5, 5, 1}) {
    while (value() != std::to_string(digit)) UIAccessibility::increment(dial);
    listener.heard.clear();
    EXPECT_TRUE(UIAccessibility::activate(dial));
    runMainQueue();
    EXPECT_EQ(listener.heard, std::vector<std::string>{"Digit entered"});
  }
  EXPECT_EQ(screen.lockView->entered, "3551");
}

TEST_F(DialAccessibility, TheClearActionSendsTheSixBackspacesOfAClear) {
  NSArray* actions = UIAccessibility::customActions(dial);
  ASSERT_NE(actions, nullptr);
  ASSERT_EQ(actions->count(), 1u);
  auto* clear = objc_cast<UIAccessibilityCustomAction>(actions->firstObject());
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->name()->str(), "Clear entry");

  UIAccessibility::activate(dial);
  UIAccessibility::activate(dial);
  runMainQueue();
  ASSERT_EQ(screen.lockView->entered, "00");
  hostJournal().clear();
  listener.heard.clear();
  EXPECT_TRUE(clear->perform());
  EXPECT_EQ(screen.lockView->entered, "");
  EXPECT_EQ(hostJournal(),
            std::vector<HostCall>(6, HostCall{"passcodeLockNumberPadBackspaceButtonHit:",
                                              screen.numberPad.get(), nullptr}));
  EXPECT_EQ(listener.heard, std::vector<std::string>{"Entry cleared"});
  EXPECT_EQ(value(), "0");
}

TEST_F(DialAccessibility, WithoutADelegateTheClearActionIsNotDone) {
  NSArray* actions = UIAccessibility::customActions(dial);
  dial->setDelegate(nullptr);
  EXPECT_FALSE(static_cast<UIAccessibilityCustomAction*>(actions->firstObject())->perform());
  EXPECT_EQ(hostJournal(), std::vector<HostCall>{});
  EXPECT_EQ(listener.heard, std::vector<std::string>{});
}

TEST_F(DialAccessibility, ADialWithoutItemsHasNoValueAndDoesNothing) {
  dial->setDataSource(nullptr);
  EXPECT_EQ(value(), "(nil)");
  UIAccessibility::increment(dial);
  UIAccessibility::decrement(dial);
  EXPECT_FALSE(UIAccessibility::activate(dial));
  runMainQueue();
  EXPECT_EQ(hostJournal(), std::vector<HostCall>{});
  EXPECT_EQ(listener.heard, std::vector<std::string>{});
}

// A keypad that takes no touches (locked out) takes nothing from the screen reader
// either: the dial is dimmed, does not turn, dials nothing and clears nothing.
TEST_F(DialAccessibility, ADialThatTakesNoTouchesIsDimmedAndDoesNothing) {
  dial->snapCombinationItemToNeedleAnimated(item(4), NO);
  screen.numberPad->setUserInteractionEnabled(NO);
  EXPECT_EQ(UIAccessibility::traits(dial),
            UIAccessibilityTraitAdjustable | UIAccessibilityTraitNotEnabled);
  EXPECT_EQ(value(), "4");
  UIAccessibility::increment(dial);
  UIAccessibility::decrement(dial);
  EXPECT_EQ(value(), "4");
  EXPECT_FALSE(UIAccessibility::activate(dial));
  auto* clear = static_cast<UIAccessibilityCustomAction*>(
      UIAccessibility::customActions(dial)->firstObject());
  EXPECT_FALSE(clear->perform());
  runMainQueue();
  EXPECT_EQ(hostJournal(), std::vector<HostCall>{});
  EXPECT_EQ(listener.heard, std::vector<std::string>{});

  screen.numberPad->setUserInteractionEnabled(YES);
  EXPECT_EQ(UIAccessibility::traits(dial), UIAccessibilityTraitAdjustable);
  EXPECT_TRUE(UIAccessibility::activate(dial));
  runMainQueue();
  EXPECT_EQ(screen.lockView->entered, "4");
}

TEST_F(DialAccessibility, NothingIsAnnouncedWithoutAScreenReader) {
  UIAccessibilitySetScreenReader(nullptr);
  EXPECT_FALSE(UIAccessibilityIsVoiceOverRunning());
  UIAccessibility::increment(dial);
  UIAccessibility::activate(dial);
  EXPECT_EQ(listener.heard, std::vector<std::string>{});
  // The element works all the same.
  runMainQueue();
  EXPECT_EQ(screen.lockView->entered, "1");
}

}  // namespace
