// View animations on the virtual clock: the model changes at once, the presentation
// moves from what was on screen, and the completion reports whether the animations
// ran to their end.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"
#include "quartz/CALayer.h"
#include "uikit/UIView.h"

namespace {

class ViewAnimation : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::useVirtual(1000);
    NSRunLoop::mainRunLoop()->removeAllPending();
    view = UIView::alloc();
    view->initWithFrame({{0, 0}, {10, 10}});  // centre (5, 5)
  }
  void TearDown() override {
    NSRunLoop::mainRunLoop()->removeAllPending();
    Clock::useReal();
  }
  static void run(double seconds) { NSRunLoop::mainRunLoop()->runFor(seconds); }
  CGPoint shownCenter() const { return view->layer()->makePresentationLayer()->position(); }
  double shownAngle() const {
    CGAffineTransform t = view->layer()->makePresentationLayer()->transform();
    return std::atan2(t.b, t.a);
  }

  // Completion results in the order they arrived.
  std::vector<bool> results;
  UIViewAnimationCompletion record() {
    return [this](BOOL finished) { results.push_back(finished); };
  }

  std::shared_ptr<UIView> view;
};

TEST_F(ViewAnimation, ModelAtOnceThePresentationFollowsTheCurve) {
  struct Case {
    const char* name;
    UIViewAnimationOptions curve;
    double atHalf;  // x shown half-way through a move from 5 to 105
  };
  // Progress at half time: linear 0.5; ease-in below it, ease-out above it, ease-in-out
  // symmetric.
  const Case cases[] = {
      {"linear", UIViewAnimationOptionCurveLinear, 55},
      {"ease in", UIViewAnimationOptionCurveEaseIn, -1},
      {"ease out", UIViewAnimationOptionCurveEaseOut, -2},
      {"ease in out", UIViewAnimationOptionCurveEaseInOut, 55},
  };
  for (const auto& c : cases) {
    SetUp();
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        1.0, 0, c.curve,
        [&] {
          view->setCenter({105, 5});
        },
        record());
    EXPECT_EQ(view->center(), (CGPoint{105, 5})) << c.name;  // model
    EXPECT_EQ(shownCenter(), (CGPoint{5, 5})) << c.name;     // not moved yet
    run(0.5);
    double x = shownCenter().x;
    if (c.atHalf == -1) {
      EXPECT_LT(x, 54) << c.name;
    } else if (c.atHalf == -2) {
      EXPECT_GT(x, 56) << c.name;
    } else {
      EXPECT_NEAR(x, c.atHalf, 1e-6) << c.name;
    }
    EXPECT_TRUE(results.empty()) << c.name;
    run(0.6);
    EXPECT_EQ(shownCenter(), (CGPoint{105, 5})) << c.name;
    EXPECT_EQ(results, std::vector<bool>{true}) << c.name;
    results.clear();
  }
}

TEST_F(ViewAnimation, ReplacedOrRemovedAnimationsFinishWithNo) {
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      1.0, 0, UIViewAnimationOptionCurveLinear,
      [&] {
        view->setCenter({105, 5});
      },
      record());
  run(0.5);
  // A new animation of the same property starts from what is on screen (55, 5).
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      1.0, 0, UIViewAnimationOptionCurveLinear,
      [&] {
        view->setCenter({55, 105});
      },
      record());
  EXPECT_NEAR(shownCenter().x, 55, 1e-6);
  EXPECT_NEAR(shownCenter().y, 5, 1e-6);
  run(0.01);
  EXPECT_EQ(results, std::vector<bool>{false});
  run(0.5);
  EXPECT_NEAR(shownCenter().y, 5 + 100 * 0.51, 1e-6);
  view->layer()->removeAllAnimations();
  run(0.01);
  EXPECT_EQ(results, (std::vector<bool>{false, false}));
  EXPECT_EQ(shownCenter(), (CGPoint{55, 105}));
}

TEST_F(ViewAnimation, OneCompletionForEveryPropertyOfTheBlock) {
  auto other = UIView::alloc();
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      1.0, 0, 0,
      [&] {
        view->setFrame({{20, 20}, {40, 40}});  // bounds and position
        view->setAlpha(0.5);
        other->setTransform(CGAffineTransformMakeScale(2, 2));
      },
      record());
  EXPECT_EQ(view->layer()->animationKeys().size(), 3u);
  EXPECT_EQ(other->layer()->animationKeys().size(), 1u);
  // Removing one of them is enough to report NO, once everything has ended.
  run(0.5);
  other->layer()->removeAllAnimations();
  run(0.1);
  EXPECT_TRUE(results.empty());
  run(0.5);
  EXPECT_EQ(results, std::vector<bool>{false});
}

TEST_F(ViewAnimation, NothingToAnimateStillCompletesOnTheNextTurn) {
  struct Case {
    const char* name;
    double duration;
    CGPoint to;
  };
  const Case cases[] = {
      {"no change", 1.0, {5, 5}},
      {"zero duration", 0, {50, 50}},
      {"negative duration", -1, {60, 60}},
  };
  for (const auto& c : cases) {
    SetUp();
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        c.duration, 0, 0, [&] { view->setCenter(c.to); }, record());
    EXPECT_TRUE(results.empty()) << c.name << ": never inside the call";
    EXPECT_EQ(view->center(), c.to) << c.name;
    EXPECT_TRUE(view->layer()->animationKeys().empty()) << c.name;
    NSRunLoop::mainRunLoop()->runOnce();
    EXPECT_EQ(results, std::vector<bool>{true}) << c.name;
    results.clear();
  }
}

TEST_F(ViewAnimation, ADelayShowsTheOldValueUntilItStarts) {
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      1.0, 0.5, UIViewAnimationOptionCurveLinear,
      [&] {
        view->setCenter({105, 5});
      },
      record());
  EXPECT_EQ(view->center(), (CGPoint{105, 5}));
  run(0.4);
  EXPECT_EQ(shownCenter(), (CGPoint{5, 5}));
  run(0.6);  // half-way
  EXPECT_NEAR(shownCenter().x, 55, 1e-6);
  run(0.6);
  EXPECT_EQ(results, std::vector<bool>{true});
}

TEST_F(ViewAnimation, ASpringOvershootsAndSettlesOnTheModel) {
  const double target = std::numbers::pi / 2;
  UIView::
      animateWithDurationDelayUsingSpringWithDampingInitialSpringVelocityOptionsAnimationsCompletion(
          1.0, 0, 0.5, 20.0, UIViewAnimationOptionAllowUserInteraction,
          [&] { view->setTransform(CGAffineTransformMakeRotation(target)); }, record());
  EXPECT_NEAR(std::atan2(view->transform().b, view->transform().a), target, 1e-12);
  double most = 0;
  for (int i = 0; i < 49; ++i) {
    run(0.02);
    most = std::max(most, shownAngle());
  }
  EXPECT_GT(most, target);  // under-damped: it swings past
  EXPECT_TRUE(results.empty());
  run(0.1);
  EXPECT_NEAR(shownAngle(), target, 1e-9);
  EXPECT_EQ(results, std::vector<bool>{true});
}

TEST_F(ViewAnimation, WithoutAnimationChangesAreNotAnimated) {
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      1.0, 0, 0,
      [&] {
        UIView::performWithoutAnimation([&] { view->setCenter({40, 40}); });
        view->setAlpha(0.25);
      },
      record());
  EXPECT_EQ(view->layer()->animationKeys(), std::vector<std::string>{"opacity"});
  EXPECT_EQ(shownCenter(), (CGPoint{40, 40}));
  EXPECT_EQ(view->alpha(), 0.25);
}

}  // namespace
