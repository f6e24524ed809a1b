// View animations on the virtual clock: the model changes at once, the presentation
// moves towards it (additively from 8.0 on, from what was on screen before), and the
// completion reports whether the animations ran to their end.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "quartz/CALayer.h"
#include "uikit/UIColor.h"
#include "uikit/UIDevice.h"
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

TEST_F(ViewAnimation, ReplacedOrRemovedAnimationsFinishWithNoBefore8) {
  UIDevice::currentDevice()->setSystemVersion(NSString::stringWithUTF8String("7.0"));
  struct Restore {
    ~Restore() { UIDevice::currentDevice()->setSystemVersion(nullptr); }
  } restore;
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

// Each block's animations start from nothing a block before it set: a delay, a spring's
// settings, a completion.
TEST_F(ViewAnimation, ABlockTakesNothingFromTheBlocksBeforeIt) {
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      0.2, 0.5, 0,
      [&] {
        view->setCenter({105, 5});
      },
      record());
  run(1);
  ASSERT_EQ(results, std::vector<bool>{true});
  UIView::animateWithDurationAnimations(1.0, [&] { view->setCenter({5, 5}); });
  auto* attached = view->layer()->animationForKey("position");
  ASSERT_NE(attached, nullptr);
  EXPECT_EQ(attached->beginTime(), Clock::now()) << "no delay";
  EXPECT_STREQ(attached->fillMode(), kCAFillModeRemoved);
  EXPECT_FALSE(attached->completion() == nullptr) << "the block's own";
  run(2);
  EXPECT_EQ(results, std::vector<bool>{true}) << "the first block's completion ran once";
}

// A copy of an attached animation carries its block's completion; once that block is
// over, the copy ending must not finish a later block.
TEST_F(ViewAnimation, ACopyOfAFinishedBlocksAnimationFinishesNoOtherBlock) {
  UIView::animateWithDurationAnimationsCompletion(
      0.2,
      [&] {
        view->setCenter({105, 5});
      },
      record());
  const std::shared_ptr<CAAnimation> copy = view->layer()->animationForKey("position")->copy();
  run(0.3);
  ASSERT_EQ(results, std::vector<bool>{true});
  auto other = CALayer::alloc();
  UIView::animateWithDurationAnimationsCompletion(
      1.0,
      [&] {
        view->setCenter({5, 5});
      },
      record());
  other->addAnimationForKey(copy.get(), "stale");  // began and ended long ago
  run(0.5);
  EXPECT_EQ(results, std::vector<bool>{true}) << "the second block still runs";
  run(0.6);
  EXPECT_EQ(results, (std::vector<bool>{true, true}));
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

// The same sequences on a system with additive view animations and on one without.
struct System {
  const char* version;
  bool additive;
};
void PrintTo(const System& system, std::ostream* out) { *out << "system " << system.version; }

class ViewAnimationOn : public ViewAnimation, public ::testing::WithParamInterface<System> {
 protected:
  void SetUp() override {
    ViewAnimation::SetUp();
    UIDevice::currentDevice()->setSystemVersion(NSString::stringWithUTF8String(GetParam().version));
  }
  void TearDown() override {
    UIDevice::currentDevice()->setSystemVersion(nullptr);
    ViewAnimation::TearDown();
  }
  bool additive() const { return GetParam().additive; }
  static double angle(const CGAffineTransform& t) { return std::atan2(t.b, t.a); }
  static double shownAngle(UIView* v) {
    return angle(v->layer()->makePresentationLayer()->transform());
  }
};

// A dial's wheel: let go at 1.0 rad, it springs to the digit at 0.6 rad (1 s, damping
// 0.5, velocity 20, touches allowed), and 50 ms later the finger turns it on, 0.02 rad a
// touch at 60 Hz, each touch setting the model rotation outside any animation block. A
// second wheel springs alike and is left alone, to tell what the spring alone shows.
TEST_P(ViewAnimationOn, ADragDuringTheSnapSpringIsSeenAtEveryTouch) {
  const double release = 1.0, target = 0.6, step = 0.02;
  auto alone = UIView::alloc();
  alone->initWithFrame({{0, 0}, {10, 10}});
  for (UIView* v : {view.get(), alone.get()})
    v->setTransform(CGAffineTransformMakeRotation(release));
  UIView::
      animateWithDurationDelayUsingSpringWithDampingInitialSpringVelocityOptionsAnimationsCompletion(
          1.0, 0, 0.5, 20, UIViewAnimationOptionAllowUserInteraction,
          [&] {
            for (UIView* v : {view.get(), alone.get()})
              v->setTransform(CGAffineTransformMakeRotation(target));
          },
          record());
  run(0.05);
  double finger = target, shown = shownAngle(view.get());
  for (int touch = 1; touch <= 40; ++touch) {  // 0.67 s, all within the spring
    SCOPED_TRACE("touch " + std::to_string(touch));
    run(1.0 / 60);
    finger += step;
    view->setTransform(CGAffineTransformMakeRotation(finger));
    const double before = shown;
    shown = shownAngle(view.get());
    const double springAlone = shownAngle(alone.get());
    if (additive()) {
      // The finger's rotation with what is left of the spring on top.
      EXPECT_NEAR(shown - finger, springAlone - target, 1e-9);
      EXPECT_GT(std::fabs(shown - before), 1e-4) << "the wheel turns with the touch";
    } else {
      EXPECT_NEAR(shown, springAlone, 1e-9) << "the finger is not seen until the spring ends";
    }
  }
  EXPECT_TRUE(results.empty());
  run(0.4);
  EXPECT_EQ(results, std::vector<bool>{true});
  EXPECT_EQ(view->layer()->makePresentationLayer()->transform(),
            CGAffineTransformMakeRotation(finger))
      << "once the spring is over, exactly where the finger left it";
}

// A move along x, and half-way through a move along y of the same view.
TEST_P(ViewAnimationOn, OverlappingBlocksOfOneProperty) {
  auto move = [&](CGPoint to) {
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        1.0, 0, UIViewAnimationOptionCurveLinear, [&] { view->setCenter(to); }, record());
  };
  move({105, 5});
  run(0.5);
  move({105, 105});
  EXPECT_NEAR(shownCenter().x, 55, 1e-9) << "no jump when the second one starts";
  EXPECT_NEAR(shownCenter().y, 5, 1e-9);
  run(0.25);
  const CGPoint shown = shownCenter();
  const std::size_t attached = view->layer()->animationKeys().size();
  if (additive()) {
    // They blend: x keeps its own course to 105, y is a quarter of its way.
    EXPECT_NEAR(shown.x, 80, 1e-9);
    EXPECT_NEAR(shown.y, 30, 1e-9);
    EXPECT_EQ(attached, 2u);
    EXPECT_NE(view->layer()->animationForKey("position"), nullptr);
  } else {
    // The second one starts from (55, 5) and goes straight for (105, 105).
    EXPECT_NEAR(shown.x, 67.5, 1e-9);
    EXPECT_NEAR(shown.y, 30, 1e-9);
    EXPECT_EQ(attached, 1u);
  }
  run(0.26);
  EXPECT_EQ(results, std::vector<bool>{additive()}) << "the first block, at 1 s or replaced";
  run(0.5);
  EXPECT_EQ(results, (std::vector<bool>{additive(), true}));
  EXPECT_EQ(shownCenter(), (CGPoint{105, 105}));
  EXPECT_TRUE(view->layer()->animationKeys().empty());
}

// Each animatable property is animated from a to b (1 s, linear); half-way it is set to
// c outside any block. A quarter of a second later an additive system shows c with a
// quarter of (a − b) still on top; a system without shows three quarters of a → b.
TEST_P(ViewAnimationOn, EveryAnimatablePropertyShowsAChangeMadeDuringItsAnimation) {
  using Read = std::function<std::vector<double>(const CALayer&)>;
  struct Row {
    const char* name;
    std::function<void(UIView*, int)> set;  // value 0 (a), 1 (b) or 2 (c)
    Read read;
    std::vector<double> additive, absolute;
  };
  auto grey = [](double r, double g, double b) {
    return UIColor::colorWithRedGreenBlueAlpha(r, g, b, 1);
  };
  const Row rows[] = {
      {"center",
       [](UIView* v, int i) {
         const CGPoint p[] = {{5, 5}, {105, 5}, {105, 55}};
         v->setCenter(p[i]);
       },
       [](const CALayer& l) {
         return std::vector<double>{l.position().x, l.position().y};
       },
       {80, 55},
       {80, 5}},
      {"bounds",
       [](UIView* v, int i) {
         const CGSize s[] = {{10, 10}, {50, 30}, {20, 20}};
         v->setBounds({{0, 0}, s[i]});
       },
       [](const CALayer& l) {
         return std::vector<double>{l.bounds().origin.x, l.bounds().origin.y, l.bounds().size.width,
                                    l.bounds().size.height};
       },
       {0, 0, 10, 15},
       {0, 0, 40, 25}},
      {"alpha",
       [](UIView* v, int i) {
         const double alphas[] = {1, 0.2, 0.6};
         v->setAlpha(alphas[i]);
       },
       [](const CALayer& l) { return std::vector<double>{l.opacity()}; },
       {0.8},
       {0.4}},
      {"background colour",
       [&](UIView* v, int i) {
         UIColor* c[] = {grey(0.2, 0.2, 0.2), grey(0.6, 0.6, 0.6), grey(0.8, 0.4, 0.4)};
         v->setBackgroundColor(c[i]);
       },
       [](const CALayer& l) {
         const CGColor c = l.backgroundColor();
         return std::vector<double>{c.r, c.g, c.b, c.a};
       },
       {0.7, 0.3, 0.3, 1},
       {0.5, 0.5, 0.5, 1}},
      {"transform",
       [](UIView* v, int i) {
         const double scales[] = {1, 3, 2};
         const double s = scales[i];
         v->setTransform(CGAffineTransformMakeScale(s, s));
       },
       [](const CALayer& l) {
         return std::vector<double>{l.transform().a, l.transform().d};
       },
       {2.0 * (1.0 / 3 + 2.0 / 3 * 0.75), 2.0 * (1.0 / 3 + 2.0 / 3 * 0.75)},
       {2.5, 2.5}},
      // A zero scale has no inverse to take a difference with: absolute on any system.
      {"transform to a zero scale",
       [](UIView* v, int i) {
         const double scales[] = {1, 0, 0.5};
         const double s = scales[i];
         v->setTransform(CGAffineTransformMakeScale(s, s));
       },
       [](const CALayer& l) {
         return std::vector<double>{l.transform().a, l.transform().d};
       },
       {0.25, 0.25},
       {0.25, 0.25}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    AutoreleasePool pool;
    row.set(view.get(), 0);
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        1.0, 0, UIViewAnimationOptionCurveLinear, [&] { row.set(view.get(), 1); }, record());
    run(0.5);
    row.set(view.get(), 2);
    run(0.25);
    const std::vector<double> shown = row.read(*view->layer()->makePresentationLayer());
    const std::vector<double>& expected = additive() ? row.additive : row.absolute;
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], expected[i], 1e-6);
    run(0.3);
    EXPECT_EQ(row.read(*view->layer()->makePresentationLayer()), row.read(*view->layer()))
        << "the model once the animation is over";
    EXPECT_EQ(results, std::vector<bool>{true});
    results.clear();
  }
}

INSTANTIATE_TEST_SUITE_P(Systems, ViewAnimationOn,
                         ::testing::Values(System{"10.3", true}, System{"8.0", true},
                                           System{"7.0", false}),
                         [](const ::testing::TestParamInfo<System>& param) {
                           std::string name = param.param.version;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return "system_" + name;
                         });

}  // namespace
