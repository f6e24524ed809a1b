#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/NSNumber.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "quartz/CAAnimation.h"
#include "quartz/CALayer.h"
#include "quartz/CAShapeLayer.h"
#include "quartz/CAValue.h"
#include "ring.h"

namespace {

constexpr double kPi = std::numbers::pi;
// The clock's reading when a test begins; times in the tests are offsets from it. As it is not
// zero, a begin time filled in by the layer can be told from zero.
constexpr double kStart = 1000;

// Time stands still unless a test moves it; the run loop turns only when asked.
class AnimationTest : public ::testing::Test {
 protected:
  // The layer already exists at this point, since the fixture's members are initialised before
  // SetUp runs. Animations are attached later and so see virtual time from the start.
  void SetUp() override { Clock::useVirtual(kStart); }
  void TearDown() override {
    // The order matters. Removal queues reports whose callbacks hold a pointer to this fixture, so
    // the run loop must deliver them while the fixture still lives, and the real clock comes back
    // after that.
    layer_->removeAllAnimations();
    NSRunLoop::mainRunLoop()->runUntilIdle();
    Clock::useReal();
  }
  // Moves the clock to `seconds` after the start without turning the run loop.
  static void at(double seconds) { Clock::advance(kStart + seconds - Clock::now()); }
  // Moves there and runs what fell due on the way.
  static void runTo(double seconds) {
    // The run loop takes a length, not a time: from 0.5 s in, a call with 2 runs for 1.5 s. Times
    // within a test must therefore ascend, here as for the function above.
    NSRunLoop::mainRunLoop()->runFor(kStart + seconds - Clock::now());
  }

  // Asks for a presentation at each call, so the answer belongs to the clock's reading at that
  // moment and not to an earlier one.
  double presentedOpacity() const { return layer_->makePresentationLayer()->opacity(); }

  // Both ends are given, so the model's opacity has no part in the value while the fade is active.
  // No timing function is set, which leaves the default curve unless the test picks another.
  std::shared_ptr<CABasicAnimation> fade(double from, double to, double duration) {
    auto a = retain(CABasicAnimation::animationWithKeyPath("opacity"));
    a->setFromValue(NSNumber::numberWithDouble(from));
    a->setToValue(NSNumber::numberWithDouble(to));
    a->setDuration(duration);
    return a;
  }

  // The factory hands back a plain pointer; retain makes it a shared one that lasts as long as the
  // fixture. It is a shape layer because several tests need a path or stroke values.
  std::shared_ptr<CAShapeLayer> layer_ = retain(CAShapeLayer::layer());
  // Completions append here as they report: true for an end that was reached, false for an
  // animation replaced, removed or lost with its layer. Comparing the whole vector also catches a
  // report made twice.
  std::vector<bool> finished_;
};

TEST_F(AnimationTest, PresentationEvaluatesAtTheClocksNowWhileTheModelStays) {
  layer_->setOpacity(0.5);
  auto a = fade(0, 1, 1);
  // On a linear curve the progress equals the share of time gone by, so after 0.25 s of a one
  // second fade from 0 to 1 the opacity is 0.25.
  a->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
  layer_->addAnimationForKey(a.get(), "fade");
  EXPECT_NEAR(presentedOpacity(), 0, 1e-6);
  at(0.25);
  EXPECT_NEAR(presentedOpacity(), 0.25, 1e-6);
  at(0.8);
  // Opacity is held as a float, which cannot store 0.8 exactly, hence a tolerance here; the
  // model's 0.5 has an exact float and is compared without one.
  EXPECT_NEAR(presentedOpacity(), 0.8, 1e-6);
  EXPECT_EQ(layer_->opacity(), 0.5f);
  // The presentation is a copy of the same class that knows its model.
  CALayer* presentation = layer_->presentationLayer();
  EXPECT_TRUE(presentation->isKindOfClass(CAShapeLayer::class_()));
  EXPECT_EQ(presentation->modelLayer(), layer_.get());
  EXPECT_NE(presentation, layer_.get());
}

TEST_F(AnimationTest, EasesInAndOutByDefault) {
  layer_->addAnimationForKey(fade(0, 1, 1).get(), "fade");
  at(0.25);
  double early = presentedOpacity();
  at(0.5);
  double middle = presentedOpacity();
  at(0.75);
  double late = presentedOpacity();
  // A linear fade would stand at 0.25 here. An ease-in-ease-out curve with control points (0.42,
  // 0) and (0.58, 1) is at about 0.13, so the bound of 0.2 tells the two apart.
  EXPECT_LT(early, 0.2);
  EXPECT_NEAR(middle, 0.5, 1e-6);
  EXPECT_NEAR(early + late, 1, 1e-6);  // symmetric curve
}

TEST_F(AnimationTest, RemovedOnCompletionDetachesThroughTheRunLoop) {
  layer_->setOpacity(0.5);
  auto a = fade(0, 1, 0.2);
  a->setCompletion([this](bool finished) { finished_.push_back(finished); });
  layer_->addAnimationForKey(a.get(), "fade");
  // Passes the end at 0.2 s by moving the clock alone, which separates what depends on time from
  // what depends on the run loop.
  at(0.3);
  // Over, but the run loop has not turned: still attached, the presentation is the model's.
  EXPECT_NE(layer_->animationForKey("fade"), nullptr);
  EXPECT_NEAR(presentedOpacity(), 0.5, 1e-6);
  EXPECT_TRUE(finished_.empty());
  // This turn of the loop does both things left over from the end: it detaches the animation and
  // reports true, once.
  NSRunLoop::mainRunLoop()->runUntilIdle();
  EXPECT_EQ(layer_->animationForKey("fade"), nullptr);
  EXPECT_TRUE(layer_->animationKeys().empty());
  EXPECT_EQ(finished_, std::vector<bool>{true});
}

TEST_F(AnimationTest, FillForwardsKeepsTheEndValueWhileTheModelIsUnchanged) {
  layer_->setOpacity(0.5);
  auto a = fade(0, 1, 0.2);
  // The two settings work as a pair. The fill mode holds the end value after 0.2 s, and staying
  // attached keeps the animation there to supply it; with removal on completion the model's 0.5
  // would show again.
  a->setFillMode(kCAFillModeForwards);
  a->setRemovedOnCompletion(NO);
  a->setCompletion([this](bool finished) { finished_.push_back(finished); });
  layer_->addAnimationForKey(a.get(), "fade");
  runTo(5);
  EXPECT_NE(layer_->animationForKey("fade"), nullptr);
  EXPECT_NEAR(presentedOpacity(), 1, 1e-6);
  EXPECT_EQ(layer_->opacity(), 0.5f);
  // Reaching the end is reported even though the animation stays attached.
  EXPECT_EQ(finished_, std::vector<bool>{true});
  // Removing it later reports nothing more and shows the model again.
  layer_->removeAnimationForKey("fade");
  NSRunLoop::mainRunLoop()->runUntilIdle();
  EXPECT_NEAR(presentedOpacity(), 0.5, 1e-6);
  EXPECT_EQ(finished_, std::vector<bool>{true});
}

// A finished animation that stays attached shows a still value: nothing about it asks
// for another frame, whatever its fill mode, while one that has not begun or not ended
// does, also a spring and one that waits to begin without showing anything yet.
TEST_F(AnimationTest, RunsUntilItsEndAndIsStillOnceEndedWhateverHoldsIt) {
  struct Case {
    const char* what;
    CAMediaTimingFillMode fill;
    bool removed;
    bool spring;
    double begin;  // after the start; 0: when added
    double time;   // asked at, after the start
    bool running;
  };
  const Case cases[] = {
      {"mid-way", kCAFillModeRemoved, true, false, 0, 0.1, true},
      {"at its first instant", kCAFillModeForwards, false, false, 0, 0, true},
      {"just before its end", kCAFillModeForwards, false, false, 0, 0.1999, true},
      {"at its end, held forwards", kCAFillModeForwards, false, false, 0, 0.2, false},
      {"long after, held forwards", kCAFillModeForwards, false, false, 0, 60, false},
      {"long after, held both ways", kCAFillModeBoth, false, false, 0, 60, false},
      {"ended, not yet detached", kCAFillModeRemoved, true, false, 0, 0.3, false},
      {"ended, kept without fill", kCAFillModeRemoved, false, false, 0, 0.3, false},
      {"waiting to begin, showing nothing", kCAFillModeRemoved, false, false, 1, 0.5, true},
      {"waiting to begin, filled backwards", kCAFillModeBackwards, false, false, 1, 0.5, true},
      {"a spring mid-way", kCAFillModeForwards, false, true, 0, 0.1, true},
      {"a spring at rest", kCAFillModeForwards, false, true, 0, 0.25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layer_->removeAllAnimations();
    NSRunLoop::mainRunLoop()->runUntilIdle();
    Clock::useVirtual(kStart);
    std::shared_ptr<CABasicAnimation> a;
    if (c.spring) {
      a = retain(CASpringAnimation::animationWithKeyPath("opacity"));
      a->setFromValue(NSNumber::numberWithDouble(0));
      a->setToValue(NSNumber::numberWithDouble(1));
      a->setDuration(0.2);
    } else {
      a = fade(0, 1, 0.2);
    }
    a->setFillMode(c.fill);
    a->setRemovedOnCompletion(c.removed ? YES : NO);
    if (c.begin > 0) a->setBeginTime(kStart + c.begin);
    layer_->addAnimationForKey(a.get(), "fade");
    at(c.time);
    ASSERT_TRUE(layer_->hasAnimations());
    EXPECT_EQ(layer_->animationForKey("fade")->isRunningAtTime(Clock::now()), c.running);
    EXPECT_EQ(layer_->hasAnimationsRunningAtTime(Clock::now()), c.running);
  }
  // One running animation among still ones is enough.
  layer_->removeAllAnimations();
  NSRunLoop::mainRunLoop()->runUntilIdle();
  Clock::useVirtual(kStart);
  auto held = fade(0, 1, 0.2);
  held->setFillMode(kCAFillModeForwards);
  held->setRemovedOnCompletion(NO);
  layer_->addAnimationForKey(held.get(), "held");
  at(1);
  EXPECT_FALSE(layer_->hasAnimationsRunningAtTime(Clock::now()));
  layer_->addAnimationForKey(fade(1, 0, 0.2).get(), "fade");
  EXPECT_TRUE(layer_->hasAnimationsRunningAtTime(Clock::now()));
  EXPECT_FALSE(layer_->hasAnimationsRunningAtTime(Clock::now() + 0.2));
}

TEST_F(AnimationTest, AddingCopiesAndTheSameKeyReplaces) {
  auto first = fade(0, 1, 1);
  first->setCompletion([this](bool finished) { finished_.push_back(finished); });
  layer_->addAnimationForKey(first.get(), "fade");
  CAAnimation* attached = layer_->animationForKey("fade");
  ASSERT_NE(attached, nullptr);
  // The layer holds its own copy, so a caller may change or reuse the animation it passed in
  // without touching the one that runs.
  EXPECT_NE(attached, first.get());
  first->setDuration(50);  // changes the original, not what is attached
  EXPECT_EQ(attached->duration(), 1);

  auto second = fade(1, 0, 1);
  layer_->addAnimationForKey(second.get(), "fade");
  EXPECT_EQ(layer_->animationKeys(), std::vector<std::string>{"fade"});
  EXPECT_NE(layer_->animationForKey("fade"), attached);
  // The replaced one hears of it through the run loop, not inside addAnimation.
  EXPECT_TRUE(finished_.empty());
  // A single turn is enough to deliver the report of the replacement, which is false because the
  // first fade never reached its end.
  NSRunLoop::mainRunLoop()->runOnce();
  EXPECT_EQ(finished_, std::vector<bool>{false});
  // The clock has not moved since the start, so the second fade also began at 0 and is now
  // half-way. Going from 1 to 0 on a symmetric curve it shows 0.5.
  at(0.5);
  EXPECT_NEAR(presentedOpacity(), 0.5, 1e-6);
  // Its end time passes without another report.
  runTo(2);
  EXPECT_EQ(finished_, std::vector<bool>{false});
}

TEST_F(AnimationTest, RemovalFallsBackToTheModelAndReportsNotFinished) {
  layer_->setOpacity(0.75);
  for (const char* key : {"a", "b"}) {
    // Both ends are 0, so an animation left attached by mistake would show 0 instead of the
    // model's 0.75.
    auto a = fade(0, 0, 1);
    a->setCompletion([this](bool finished) { finished_.push_back(finished); });
    layer_->addAnimationForKey(a.get(), key);
  }
  // Without a key it cannot be removed by name, so the 0.75 checked below also proves that
  // removing all takes the unnamed ones. It has no completion, which is why two reports are
  // expected from three animations.
  layer_->addAnimationForKey(fade(0, 0, 1).get(), nullptr);  // unnamed: not listed
  EXPECT_EQ(layer_->animationKeys(), (std::vector<std::string>{"a", "b"}));
  at(0.5);
  // One animation goes by its key and the other with all the rest, so both ways of removal have to
  // report.
  layer_->removeAnimationForKey("a");
  EXPECT_EQ(layer_->animationKeys(), std::vector<std::string>{"b"});
  layer_->removeAllAnimations();
  EXPECT_TRUE(layer_->animationKeys().empty());
  EXPECT_NEAR(presentedOpacity(), 0.75, 1e-6);
  NSRunLoop::mainRunLoop()->runUntilIdle();
  EXPECT_EQ(finished_, (std::vector<bool>{false, false}));
}

TEST_F(AnimationTest, MissingEndsComeFromTheValueBeneath) {
  layer_->setPosition({10, 10});
  auto a = retain(CABasicAnimation::animationWithKeyPath("position"));
  // Only the end is given, so the start is the model's (10, 10). Half-way to (30, 50) that makes
  // 10 + 20 / 2 = 20 and 10 + 40 / 2 = 30.
  a->setToValue(CAValue::valueWithCGPoint({30, 50}));
  a->setDuration(1);
  layer_->addAnimationForKey(a.get(), "move");
  at(0.5);
  CGPoint p = layer_->makePresentationLayer()->position();
  EXPECT_NEAR(p.x, 20, 1e-9);
  EXPECT_NEAR(p.y, 30, 1e-9);
  // Without any end a by-value adds to what is beneath.
  auto by = retain(CABasicAnimation::animationWithKeyPath("bounds"));
  by->setByValue(CAValue::valueWithCGRect(CGRectMake(0, 0, 100, 0)));
  by->setDuration(1);
  layer_->setBounds(CGRectMake(0, 0, 10, 10));
  layer_->addAnimationForKey(by.get(), "grow");
  at(1.0);  // half-way through the second one
  CGRect b = layer_->makePresentationLayer()->bounds();
  // The by-value adds 100 to the width and nothing to the height: half-way the width is 10 + 100 /
  // 2 = 60, and the height stays at 10.
  EXPECT_NEAR(b.size.width, 60, 1e-9);
  EXPECT_EQ(b.size.height, 10);
}

// Additive animations are deltas on top of what is beneath them, in the order they
// were attached: several blend, a change of the model shows at once, and an absolute
// animation attached later covers them.
TEST_F(AnimationTest, AdditiveAnimationsAddToTheModelAndToEachOther) {
  // Makes an animation a one second linear delta, so that the share of a delta still left can be
  // worked out from the time alone.
  auto linear = [](CABasicAnimation* a) {
    a->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
    a->setDuration(1);
    a->setAdditive(YES);
  };
  auto expectShownAt = [&](double x, double y) {
    const CGPoint p = layer_->makePresentationLayer()->position();
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
  };
  layer_->setPosition({10, 10});
  auto across = retain(CABasicAnimation::animationWithKeyPath("position"));
  linear(across.get());
  across->setFromValue(CAValue::valueWithCGPoint({-100, 0}));
  across->setToValue(CAValue::valueWithCGPoint({0, 0}));
  layer_->addAnimationForKey(across.get(), "across");
  EXPECT_TRUE(static_cast<CABasicAnimation*>(layer_->animationForKey("across"))->isAdditive())
      << "the attached copy keeps it";
  at(0.5);
  auto down = retain(CABasicAnimation::animationWithKeyPath("position"));
  linear(down.get());
  down->setFromValue(CAValue::valueWithCGPoint({0, -40}));  // to nothing: the zero point
  layer_->addAnimationForKey(down.get(), "down");
  at(0.75);
  // The first delta began at 0 and has a quarter left: -100 * 0.25 = -25. The second began at 0.5
  // and has three quarters left: -40 * 0.75 = -30. From the model's (10, 10) this gives (-15,
  // -20).
  expectShownAt(10 - 25, 10 - 30);
  // The clock stands still, so the deltas are the same as before and the shown point moves by just
  // what the model moved.
  layer_->setPosition({20, 20});
  expectShownAt(20 - 25, 20 - 30);

  // Not additive and constant at 300, so whatever still shows of the model or the two deltas
  // beneath would be seen as a difference.
  auto over = retain(CABasicAnimation::animationWithKeyPath("position"));
  over->setFromValue(CAValue::valueWithCGPoint({300, 300}));
  over->setToValue(CAValue::valueWithCGPoint({300, 300}));
  over->setDuration(1);
  layer_->addAnimationForKey(over.get(), "over");
  expectShownAt(300, 300);
  auto nudge = retain(CABasicAnimation::animationWithKeyPath("position"));
  linear(nudge.get());
  // Attached at this very moment, so none of its delta has worn off yet and the full 8 is added to
  // the 300 beneath.
  nudge->setFromValue(CAValue::valueWithCGPoint({8, 0}));
  layer_->addAnimationForKey(nudge.get(), "nudge");
  SCOPED_TRACE("added to the absolute one beneath it");
  expectShownAt(308, 300);
  // The last of the four ends at 1.75 s. The run loop has detached them all by now, which leaves
  // the model's point exactly, with no remainder of a delta.
  runTo(3);
  EXPECT_EQ(layer_->makePresentationLayer()->position(), (CGPoint{20, 20}));
}

// A transform delta acts before the model: a turn about the anchor point of a layer that
// the model moves stays a turn about that point.
TEST_F(AnimationTest, AnAdditiveTransformActsBeforeTheModel) {
  const CGAffineTransform moved = CGAffineTransformMakeTranslation(100, 0);
  layer_->setTransform(moved);
  auto turn = retain(CABasicAnimation::animationWithKeyPath("transform"));
  turn->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
  turn->setDuration(1);
  turn->setAdditive(YES);
  turn->setFromValue(CAValue::valueWithCGAffineTransform(CGAffineTransformMakeRotation(kPi / 2)));
  // For transforms the delta that changes nothing is the identity, not a matrix of zeros, so this
  // turn wears off to the model's own transform.
  turn->setToValue(CAValue::valueWithCGAffineTransform(CGAffineTransformIdentity));
  layer_->addAnimationForKey(turn.get(), "turn");
  for (double t : {0.0, 0.5}) {
    at(t);
    // Concatenation applies its first argument first, so the turn comes before the move and the
    // translation stays (100, 0). The other way round a quarter turn would swing it to (0, 100).
    const CGAffineTransform expected =
        CGAffineTransformConcat(CGAffineTransformMakeRotation(kPi / 2 * (1 - t)), moved);
    const CGAffineTransform shown = layer_->makePresentationLayer()->transform();
    for (auto [got, want] : {std::pair{shown.a, expected.a},
                             {shown.b, expected.b},
                             {shown.c, expected.c},
                             {shown.d, expected.d},
                             {shown.tx, expected.tx},
                             {shown.ty, expected.ty}})
      EXPECT_NEAR(got, want, 1e-9) << "at " << t;
  }
}

// Paths have no sum: an additive path animation shows its outline as an absolute one.
TEST_F(AnimationTest, AnAdditivePathAnimationBlendsAsAnAbsoluteOne) {
  auto normal = ringWithNotch(300, 135, 44, 22, kPi / 2);
  auto grown = ringWithNotch(300, 135, 44 * 1.4, 22 * 1.25, kPi / 2);
  layer_->setValueForKey(normal->CGPath(), "path");
  auto a = retain(CABasicAnimation::animationWithKeyPath("path"));
  a->setDuration(1);
  a->setFromValue(normal->CGPath());
  a->setToValue(grown->CGPath());
  a->setAdditive(YES);
  layer_->addAnimationForKey(a.get(), "grow");
  at(0.5);
  double eased = 0;
  // Takes the progress from the attached animation, so both outlines are blended by the same eased
  // value. If the call failed, eased would stay 0 and the comparison would be with the wrong
  // outline, hence the assertion.
  ASSERT_TRUE(layer_->animationForKey("grow")->progressAtTime(Clock::now(), &eased));
  auto expected = CGPathCreateByInterpolatingPaths(normal->CGPath(), grown->CGPath(), eased);
  auto* shown = objc_cast<CGPath>(layer_->presentationLayer()->valueForKey("path"));
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isEqualToPath(expected.get()));
}

TEST_F(AnimationTest, ADurationOfZeroBecomesAQuarterSecond) {
  auto a = fade(0, 1, 0);
  layer_->addAnimationForKey(a.get(), "fade");
  // Read from the attached animation, which is where the replacement for zero has to show.
  EXPECT_EQ(layer_->animationForKey("fade")->duration(), 0.25);
  // Half of a quarter second. The opacity of 0.5 here proves that the animation really runs on the
  // new duration and does not merely report it.
  at(0.125);
  EXPECT_NEAR(presentedOpacity(), 0.5, 1e-6);
}

TEST_F(AnimationTest, TransformsTurnTheShortWayWithoutShrinking) {
  auto a = retain(CABasicAnimation::animationWithKeyPath("transform"));
  // The two angles are 6 rad apart one way and 2π - 6, about 0.28 rad, the other. Half of the
  // short way is 0.14, and 3 + 0.14 is π.
  a->setFromValue(CAValue::valueWithCGAffineTransform(CGAffineTransformMakeRotation(3.0)));
  a->setToValue(CAValue::valueWithCGAffineTransform(CGAffineTransformMakeRotation(-3.0)));
  a->setDuration(1);
  layer_->addAnimationForKey(a.get(), "turn");
  at(0.5);
  CGAffineTransform t = layer_->makePresentationLayer()->transform();
  // From 3 to -3 rad the short way passes π, not 0; and it stays a pure rotation.
  EXPECT_NEAR(std::atan2(t.b, t.a), kPi, 1e-9);
  // The determinant of a pure rotation is 1. Blending the matrices entry by entry would give cos 3
  // = -0.99 on the diagonal and 0 beside it, a determinant of about 0.98.
  EXPECT_NEAR(t.a * t.d - t.b * t.c, 1, 1e-12);

  auto grow = retain(CABasicAnimation::animationWithKeyPath("transform"));
  grow->setToValue(CAValue::valueWithCGAffineTransform(CGAffineTransformMakeScale(2.2, 2.2)));
  grow->setDuration(1);
  // The scale has no start of its own and takes it from what lies beneath. With the turn out of
  // the way that is the model's identity.
  layer_->removeAllAnimations();
  layer_->addAnimationForKey(grow.get(), "grow");
  at(1.0);
  t = layer_->makePresentationLayer()->transform();
  // The scale was attached at 0.5 s and is half-way at 1.0 s: 1 + (2.2 - 1) / 2 = 1.6.
  EXPECT_NEAR(t.a, 1.6, 1e-9);
  EXPECT_NEAR(t.d, 1.6, 1e-9);
  EXPECT_NEAR(t.b, 0, 1e-12);
}

TEST_F(AnimationTest, PathAnimationBlendsOutlinesFromThePresentation) {
  auto normal = ringWithNotch(300, 135, 44, 22, kPi / 2);
  auto grown = ringWithNotch(300, 135, 44 * 1.4, 22 * 1.25, kPi / 2);
  layer_->setValueForKey(normal->CGPath(), "path");
  auto a = retain(CABasicAnimation::animationWithKeyPath("path"));
  a->setDuration(0.2);
  // Nothing is attached yet, so the presentation gives the model's outline. Starting from what is
  // shown is how an outline can change direction without a jump.
  a->setFromValue(layer_->presentationLayer()->valueForKey("path"));
  a->setToValue(grown->CGPath());
  a->setFillMode(kCAFillModeForwards);
  a->setRemovedOnCompletion(NO);
  layer_->removeAllAnimations();
  layer_->addAnimationForKey(a.get(), "growNeedle");
  at(0.1);
  auto* middle = objc_cast<CGPath>(layer_->presentationLayer()->valueForKey("path"));
  ASSERT_NE(middle, nullptr);
  double eased = 0;
  ASSERT_TRUE(layer_->animationForKey("growNeedle")->progressAtTime(Clock::now(), &eased));
  EXPECT_NEAR(eased, 0.5, 1e-6);  // half-way in time, and ease-in-out is symmetric
  auto expected = CGPathCreateByInterpolatingPaths(normal->CGPath(), grown->CGPath(), eased);
  EXPECT_TRUE(middle->isEqualToPath(expected.get()));
  // Runs well past the end at 0.2 s. The animation stays attached and fills forwards, so the grown
  // outline is still presented while the model keeps the normal one.
  runTo(1);
  auto* end = objc_cast<CGPath>(layer_->presentationLayer()->valueForKey("path"));
  ASSERT_NE(end, nullptr);
  EXPECT_TRUE(end->isEqualToPath(grown->CGPath()));
  EXPECT_TRUE(layer_->path()->isEqualToPath(normal->CGPath()));
}

TEST_F(AnimationTest, APathAnimationFromNoPathEndsOnItsPath) {
  auto ring = ringWithNotch(300, 135, 44, 22, kPi / 2);
  auto a = retain(CABasicAnimation::animationWithKeyPath("path"));
  a->setFromValue(layer_->presentationLayer()->valueForKey("path"));  // nil: no path yet
  a->setToValue(ring->CGPath());
  a->setDuration(0.2);
  a->setFillMode(kCAFillModeForwards);
  a->setRemovedOnCompletion(NO);
  layer_->addAnimationForKey(a.get(), "shrinkNeedle");
  // Neither the animation nor the model has an outline to start from, so at the beginning there is
  // nothing to blend and no path is shown.
  EXPECT_EQ(layer_->presentationLayer()->valueForKey("path"), nil);
  runTo(1);
  auto* shown = objc_cast<CGPath>(layer_->presentationLayer()->valueForKey("path"));
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isEqualToPath(ring->CGPath()));
  // The model never received a path, so the one shown above comes from the filled end of the
  // animation alone.
  EXPECT_EQ(layer_->path(), nullptr);
}

// The shape layer answers "path" of its presentation without making the layer, keeps the
// blends it made and writes a new one over an old one that nobody holds any more. The
// answer must stay what the presentation layer shows, and a blend still held elsewhere
// must never change under its holder.
TEST_F(AnimationTest, PresentedPathAnswersAsThePresentationLayerAndSparesHeldBlends) {
  auto normal = ringWithNotch(300, 135, 44, 22, kPi / 2);
  auto grown = ringWithNotch(300, 135, 44 * 1.4, 22 * 1.25, kPi / 2);
  // Has no start value, so it springs from whatever outline is presented beneath it. Its end is
  // set here because the loop below fills in the basic animations and leaves the spring as it is.
  auto spring = retain(CASpringAnimation::animationWithKeyPath("path"));
  spring->setToValue(normal->CGPath());
  spring->setDuration(0.3);
  struct Step {
    const char* what;
    double time;       // when the change is made, in seconds after the start
    UIBezierPath* to;  // the outline asked for; nil: only look
    bool spring;       // a spring animation instead of a basic one
  };
  // The times are picked against durations of 0.2 s: growing from 0.01 would last until 0.21, so
  // the change at 0.10 meets it mid-way, and so does the one at 0.15. By 0.50 the last growth has
  // ended at 0.35 and is held by its fill.
  const Step steps[] = {
      {"no animation yet", 0.00, nullptr, false},
      {"grow", 0.01, grown.get(), false},
      {"shrink mid-way", 0.10, normal.get(), false},
      {"grow mid-way again", 0.15, grown.get(), false},
      {"grow held at its end", 0.50, nullptr, false},
      {"shrink from the end", 0.60, normal.get(), false},
      {"a spring over it", 0.65, normal.get(), true},
      {"grow after the spring", 1.50, grown.get(), false},
      {"grow mid-way once more", 1.55, nullptr, false},
  };
  layer_->setValueForKey(normal->CGPath(), "path");
  // Every answer is kept with a copy of what it was when given.
  std::vector<std::pair<std::shared_ptr<NSObject>, std::shared_ptr<CGPath>>> held;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    at(step.time);
    if (step.to) {
      // Read before the old animations are removed further down, since afterwards the answer would
      // be the model's outline and the new animation would start with a jump.
      const std::shared_ptr<NSObject> from = layer_->presentationValueForKey("path");
      std::shared_ptr<CABasicAnimation> a =
          step.spring ? spring : retain(CABasicAnimation::animationWithKeyPath("path"));
      // The spring skips this: it must join the running outline animation, not replace it, so
      // nothing is removed and it gets a key of its own.
      if (!step.spring) {
        a->setDuration(0.2);
        a->setFromValue(from.get());
        a->setToValue(step.to->CGPath());
        a->setFillMode(kCAFillModeForwards);
        a->setRemovedOnCompletion(NO);
        layer_->removeAllAnimations();
      }
      layer_->addAnimationForKey(a.get(), step.spring ? "spring" : "outline");
      // Moves 0.04 s into the new animation, a fifth of a basic one, so the answer checked next is
      // a fresh blend and not one of the two ends.
      at(step.time + 0.04);
    }
    const std::shared_ptr<NSObject> fast = layer_->presentationValueForKey("path");
    auto* shown = objc_cast<CGPath>(layer_->presentationLayer()->valueForKey("path"));
    ASSERT_NE(shown, nullptr);
    auto* answer = objc_cast<CGPath>(fast.get());
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->isEqualToPath(shown));
    // A copy is needed to notice a change: if a later blend were written into the kept path,
    // comparing that path with itself would still succeed.
    held.emplace_back(fast, answer->copy());
    // Goes through all earlier answers after each step, because a blend could be overwritten by a
    // step much later than the one that gave it.
    for (const auto& [kept, then] : held)
      EXPECT_TRUE(static_cast<CGPath*>(kept.get())->isEqualToPath(then.get()));
  }
  // Every other key still comes from the presentation layer.
  layer_->addAnimationForKey(fade(0, 1, 1).get(), "fade");
  at(2.0);
  const std::shared_ptr<NSObject> value = layer_->presentationValueForKey("opacity");
  auto* opacity = objc_cast<NSNumber>(value.get());
  ASSERT_NE(opacity, nullptr);
  EXPECT_NEAR(opacity->doubleValue(), presentedOpacity(), 1e-7);
}

// The one key followed through the animations must answer what the whole presentation
// layer answers, whatever the key's kind, name or animation: each row animates one key of
// a shape layer (under the key path given) and reads it half-way through.
TEST_F(AnimationTest, EveryKeyPresentedAloneAnswersAsThePresentationLayer) {
  const auto number = [](double v) { return retain(NSNumber::numberWithDouble(v)); };
  const auto value = [](CAValue::Storage v) { return CAValue::with(v); };
  // One object used as the end of the animation and compared by address below, because contents
  // are switched and not blended.
  const auto contents = retain(NSString::stringWithUTF8String("picture"));
  struct Row {
    const char* what;
    const char* keyPath;  // what the animation animates
    const char* key;      // what is read
    // A null start means that the animation gets none, as in the contents row.
    std::shared_ptr<NSObject> from, to;
    bool additive;
  };
  const CGAffineTransform turned = CGAffineTransformMakeRotation(0.7);
  const Row rows[] = {
      {"opacity, stored as a float", "opacity", "opacity", number(0), number(1.0 / 3), false},
      {"hidden, stored as a flag", "hidden", "hidden", number(0), number(1), false},
      {"the transform under its other name", "affineTransform", "transform",
       value(CGAffineTransformIdentity), value(turned), false},
      {"the affine transform under its other name", "transform", "affineTransform",
       value(CGAffineTransformIdentity), value(turned), false},
      {"an additive position", "position", "position", value(CGPoint{10, 0}), value(CGPoint{0, 0}),
       true},
      {"bounds from a value of the wrong kind", "bounds", "bounds", value(CGPoint{1, 2}),
       value(CGPoint{3, 4}), false},
      {"a shape's line width", "lineWidth", "lineWidth", number(1), number(4), false},
      {"a shape's stroke colour", "strokeColor", "strokeColor", value(CGColor{1, 0, 0, 1}),
       value(CGColor{0, 0, 1, 1}), false},
      {"contents, which switch", "contents", "contents", nullptr, contents, false},
      {"a key of no property", "custom", "custom", number(2), number(6), false},
      {"another key than the one read", "opacity", "position", number(0), number(1), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    layer_->removeAllAnimations();
    // Sets the model's values anew for each row, so no row depends on the ones before it. The row
    // that animates opacity but reads position must answer this (5, 5).
    layer_->setValueForKey(CAValue::valueWithCGPoint({5, 5}), "position");
    layer_->setValueForKey(number(3).get(), "custom");
    auto a = retain(CABasicAnimation::animationWithKeyPath(row.keyPath));
    a->setFromValue(row.from.get());
    a->setToValue(row.to.get());
    a->setAdditive(row.additive);
    a->setDuration(1);
    // The clock runs on from row to row, so both animations are given the current time as their
    // common beginning.
    a->setBeginTime(Clock::now());
    layer_->addAnimationForKey(a.get(), "first");
    // A second one of the key beneath which the first one's values are read.
    auto b = retain(CABasicAnimation::animationWithKeyPath(row.keyPath));
    // Has no start and is not additive, so it goes from what the first one shows to the row's end.
    // Both animations therefore take part in the value that is read.
    b->setToValue(row.to.get());
    b->setDuration(4);
    b->setBeginTime(Clock::now());
    layer_->addAnimationForKey(b.get(), "second");
    // Adds 0.6 s to wherever the clock stands. That is 0.6 of the first animation's run and 0.15
    // of the second one's.
    at(Clock::now() - kStart + 0.6);
    const std::shared_ptr<NSObject> alone = layer_->presentationValueForKey(row.key);
    id whole = layer_->presentationLayer()->valueForKey(row.key);
    if (auto* n = objc_cast<NSNumber>(whole)) {
      auto* m = objc_cast<NSNumber>(alone.get());
      ASSERT_NE(m, nullptr);
      // The kind of number must agree too: an opacity or a flag answered as a plain double would
      // have the right value in the wrong type.
      EXPECT_STREQ(m->objCType(), n->objCType());
      // Compared exactly on purpose. The opacity heads for 1/3, which no float holds exactly, so
      // an answer that skipped the layer's rounding to float would differ.
      EXPECT_EQ(m->doubleValue(), n->doubleValue());
    } else if (auto* v = objc_cast<CAValue>(whole)) {
      auto* w = objc_cast<CAValue>(alone.get());
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(w->isEqualToValue(v)) << w->description() << " vs " << v->description();
    } else {
      // What is neither a number nor a boxed value has to be the very same object, or nil on both
      // sides.
      EXPECT_EQ(alone.get(), whole);
    }
  }
}

// A presentation starts from every value of its layer, those no key reaches included.
TEST_F(AnimationTest, APresentationOfAShapeHoldsAllItsValues) {
  // The values from here on differ from Core Animation's usual defaults, such as a line width of 1
  // or a stroke end of 1, so one that was not carried over would be noticed.
  layer_->setFillRule(kCAFillRuleEvenOdd);
  layer_->setLineCap(kCALineCapRound);
  layer_->setLineJoin(kCALineJoinBevel);
  layer_->setMiterLimit(3);
  layer_->setLineWidth(2);
  layer_->setStrokeEnd(0.5);
  layer_->setCornerRadius(4);
  // A key without a property behind it has to reach the presentation as well.
  layer_->setValueForKey(CAValue::valueWithCGPoint({1, 2}), "custom");
  auto* shown = objc_cast<CAShapeLayer>(layer_->presentationLayer());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->fillRule(), kCAFillRuleEvenOdd);
  EXPECT_EQ(shown->lineCap(), kCALineCapRound);
  EXPECT_EQ(shown->lineJoin(), kCALineJoinBevel);
  EXPECT_EQ(shown->miterLimit(), 3);
  EXPECT_EQ(shown->lineWidth(), 2);
  EXPECT_EQ(shown->strokeEnd(), 0.5);
  EXPECT_EQ(shown->cornerRadius(), 4);
  auto* custom = objc_cast<CAValue>(shown->valueForKey("custom"));
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->CGPointValue(), (CGPoint{1, 2}));
}

// What is learnt of a layer's animations holds while its version stays: every way the
// attached set changes gives a value never seen before, and looking changes nothing.
TEST_F(AnimationTest, TheAnimationsVersionChangesWithEveryChangeOfWhatIsAttached) {
  struct Step {
    const char* name;
    std::function<void()> act;
    // True if the step must give a new version, false if it must leave the version alone.
    bool changes;
  };
  auto other = retain(CAShapeLayer::layer());
  EXPECT_EQ(layer_->animationsVersion(), 0u) << "a layer that never had an animation";
  auto kept = fade(0, 1, 1);
  // Lets this fade reach its end without being detached, which is the one case where time passing
  // an end must not change the version.
  kept->setRemovedOnCompletion(NO);
  // The steps build on each other. The unnamed fade lasts 3 s, so it outlives the removal of the
  // keyed one and leaves by itself before 3.5 s. The fade that stays is attached at 3.5, ends at
  // 4.5 and is still there at 5 for the removal of all.
  const std::vector<Step> steps = {
      {"add", [&] { layer_->addAnimationForKey(fade(0, 1, 1).get(), "fade"); }, true},
      {"look", [&] { (void)layer_->animationForKey("fade"); }, false},
      {"present", [&] { (void)layer_->presentationLayer(); }, false},
      {"replace under the key", [&] { layer_->addAnimationForKey(fade(1, 0, 1).get(), "fade"); },
       true},
      {"add without a key", [&] { layer_->addAnimationForKey(fade(0, 1, 3).get(), nullptr); },
       true},
      {"remove a missing key", [&] { layer_->removeAnimationForKey("none"); }, false},
      {"remove by key", [&] { layer_->removeAnimationForKey("fade"); }, true},
      {"end and leave", [&] { runTo(3.5); }, true},
      {"add one that stays", [&] { layer_->addAnimationForKey(kept.get(), "kept"); }, true},
      {"end and stay", [&] { runTo(5); }, false},
      {"another layer changes", [&] { other->addAnimationForKey(fade(0, 1, 1).get(), "fade"); },
       false},
      {"remove all", [&] { layer_->removeAllAnimations(); }, true},
      {"remove all of none", [&] { layer_->removeAllAnimations(); }, false},
  };
  // Holds each version met so far, beginning with 0, the version of a layer that never had an
  // animation.
  std::vector<std::uint64_t> seen = {0, other->animationsVersion()};
  for (const Step& step : steps) {
    const std::uint64_t before = layer_->animationsVersion();
    step.act();
    const std::uint64_t now = layer_->animationsVersion();
    if (!step.changes) {
      EXPECT_EQ(now, before) << step.name;
      continue;
    }
    // Being different from the last version is not enough. A counter that came back to an earlier
    // value would let something remembered under that value pass as current.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), now), 0) << step.name;
    seen.push_back(now);
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), other->animationsVersion()), 0)
      << "no two layers share a version";
  // The fixture's clean-up covers its own layer alone, so this one's animation is taken off here.
  other->removeAllAnimations();
}

// A replaced basic animation that nobody else holds is filled in for the next one: it
// must carry the new animation's values alone, and one still held is left as it is.
TEST_F(AnimationTest, AReplacedAnimationTakesTheNextOnesValuesOnly) {
  auto first = fade(0, 1, 1);
  first->setCompletion([this](bool finished) { finished_.push_back(finished); });
  layer_->addAnimationForKey(first.get(), "fade");
  // Holding the first attached copy keeps it from being reused, so its duration of 1 can be
  // checked at the end.
  const std::shared_ptr<CAAnimation> kept = retain(layer_->animationForKey("fade"));
  layer_->removeAllAnimations();
  auto second = fade(0.25, 0.75, 2);
  // The second fade differs from the third in its begin time, duration and both ends, so anything
  // left over from it would show in the checks below.
  second->setBeginTime(kStart + 0.5);
  layer_->addAnimationForKey(second.get(), "fade");
  layer_->removeAllAnimations();  // let go of by the layer alone
  auto third = fade(0.5, 0.5, 4);
  layer_->addAnimationForKey(third.get(), "fade");
  auto* attached = static_cast<CABasicAnimation*>(layer_->animationForKey("fade"));
  ASSERT_NE(attached, nullptr);
  EXPECT_EQ(attached->duration(), 4);
  // The third fade sets no begin time and the clock has not moved, so it gets the start. A
  // leftover of the second one would read half a second later.
  EXPECT_EQ(attached->beginTime(), kStart);
  // Neither the second nor the third fade was given a completion; one found here could have come
  // from an earlier animation alone.
  EXPECT_FALSE(attached->completion());
  EXPECT_EQ(static_cast<NSNumber*>(attached->fromValue())->doubleValue(), 0.5);
  EXPECT_EQ(static_cast<NSNumber*>(attached->toValue())->doubleValue(), 0.5);
  // The one the test held was not touched.
  EXPECT_EQ(kept->duration(), 1);
  NSRunLoop::mainRunLoop()->runUntilIdle();
  // The single report is that of the first fade, removed before its end.
  EXPECT_EQ(finished_, std::vector<bool>{false});
  // Passes the end of the third fade at 4 s, to show that it is detached like an animation that
  // was newly made.
  runTo(5);
  EXPECT_EQ(layer_->animationForKey("fade"), nullptr) << "removed on completion as ever";
  EXPECT_EQ(finished_, std::vector<bool>{false});
}

TEST_F(AnimationTest, AnAnimationOfALayerThatGoesAwayReportsNotFinished) {
  {
    // Declared first and so destroyed last, after the two shared pointers have let go. Draining it
    // releases the factory's own hold on the layer, which can then go away inside this block.
    AutoreleasePool pool;
    auto doomed = retain(CALayer::layer());
    auto a = fade(0, 1, 0.5);
    a->setCompletion([this](bool finished) { finished_.push_back(finished); });
    doomed->addAnimationForKey(a.get(), "fade");
  }
  // The fade would have ended at 0.5 s. Had the layer been kept alive, the report would be true.
  runTo(1);
  EXPECT_EQ(finished_, std::vector<bool>{false});
}

// --- Springs ----------------------------------------------------------------------------

struct SpringCase {
  // Below 1 the spring swings past its end; from 1 upwards, and without a push at the start, it
  // approaches the end from one side.
  double damping;
  double velocity;
  bool overshoots;
};

class SpringTest : public ::testing::TestWithParam<SpringCase> {};

TEST_P(SpringTest, StartsAtZeroSettlesWithinTheDurationAndEndsExactly) {
  const SpringCase& c = GetParam();
  auto spring = retain(CASpringAnimation::animationWithKeyPath("transform"));
  // With a duration of one second, times and shares of the duration are the same number in the
  // checks below.
  spring->setDuration(1);
  spring->setDampingRatio(c.damping);
  spring->setInitialVelocity(c.velocity);
  EXPECT_EQ(spring->springProgress(0), 0);
  // The end is compared exactly: a decaying swing comes close to 1 without settling on it, so the
  // last value has to be 1 itself for the animation not to stop beside its target.
  EXPECT_EQ(spring->springProgress(1), 1);
  EXPECT_EQ(spring->springProgress(2), 1);
  double h = 1e-6;
  // Progress over a tiny time is the slope at the start, which must be the initial velocity. The
  // tolerance grows with it: 0.02 for a velocity of 20, and 0.001 for none.
  EXPECT_NEAR(spring->springProgress(h) / h, c.velocity, 1e-3 * std::max(1.0, c.velocity));
  double peak = 0;
  for (double t = 0; t < 1; t += 0.001) peak = std::max(peak, spring->springProgress(t));
  // The margin of 0.001 keeps rounding near 1 from counting as an overshoot.
  EXPECT_EQ(peak > 1.001, c.overshoots) << peak;
  // In the last fifth of the duration the swing must already be within 2 percent of the end, or
  // the exact last value would be seen as a jump.
  for (double t = 0.8; t < 1; t += 0.01) EXPECT_NEAR(spring->springProgress(t), 1, 0.02) << t;
}

INSTANTIATE_TEST_SUITE_P(Cases, SpringTest,
                         ::testing::Values(SpringCase{0.5, 20, true}, SpringCase{0.5, 0, true},
                                           SpringCase{1, 0, false}, SpringCase{2, 0, false},
                                           SpringCase{0.2, 0, true}));

// The spring against a numerical integration of the damped oscillator it stands for,
// x'' = −2ζω₀x' − ω₀²x from x = 1, x' = −v₀ (x is what is left of the distance), with
// the frequency the animation chose: the curve follows the oscillator until the end of
// the duration, where the jump to the end is within the settling rule, and the swing
// stays within it after; nor is the spring needlessly stiff, still outside the rule at
// half the duration.
TEST(SpringSettling, FollowsTheOscillatorAndHasSettledAtTheEnd) {
  const double dampings[] = {0.01, 0.2, 0.5, 0.9, 0.99, 0.999, 1, 1.001, 1.5, 3};
  const double velocities[] = {0, 20, 100, -20};
  const double durations[] = {0.3, 1};
  for (double zeta : dampings) {
    for (double v0 : velocities) {
      for (double duration : durations) {
        auto spring = retain(CASpringAnimation::animationWithKeyPath("transform"));
        spring->setDuration(duration);
        spring->setDampingRatio(zeta);
        spring->setInitialVelocity(v0);
        const double w0 = spring->naturalFrequency();
        const std::string name = "ζ " + std::to_string(zeta) + ", v₀ " + std::to_string(v0) + ", " +
                                 std::to_string(duration) + " s";
        ASSERT_GT(w0, 0) << name;
        // Classic fourth-order Runge–Kutta over three durations.
        const int steps = 60000;
        const double h = 3 * duration / steps;
        double x = 1, v = -v0;
        auto accel = [&](double px, double pv) { return -2 * zeta * w0 * pv - w0 * w0 * px; };
        double worstBefore = 0, tailAfter = 0, tailFromHalf = 0;
        for (int i = 0; i <= steps; ++i) {
          const double t = i * h;
          if (t < duration)
            worstBefore = std::max(worstBefore, std::abs(1 - spring->springProgress(t) - x));
          if (t >= duration) tailAfter = std::max(tailAfter, std::abs(x));
          if (t >= duration / 2) tailFromHalf = std::max(tailFromHalf, std::abs(x));
          const double k1x = v, k1v = accel(x, v);
          const double k2x = v + h / 2 * k1v, k2v = accel(x + h / 2 * k1x, v + h / 2 * k1v);
          const double k3x = v + h / 2 * k2v, k3v = accel(x + h / 2 * k2x, v + h / 2 * k2v);
          const double k4x = v + h * k3v, k4v = accel(x + h * k3x, v + h * k3v);
          x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
          v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
        }
        EXPECT_LT(worstBefore, 1e-6) << name;
        EXPECT_LE(tailAfter, 1e-3) << name;
        EXPECT_GT(tailFromHalf, 1e-3) << name;
      }
    }
  }
}

// Through critical damping the spring changes little for a little change of damping: the
// frequency and the curve by a fraction of a percent, as the oscillator itself does, not
// by the tenths a separate rule on each side of it gave.
TEST(SpringSettling, IsContinuousThroughCriticalDamping) {
  for (double v0 : {0.0, 20.0, 100.0}) {
    auto curve = [&](double zeta) {
      auto spring = retain(CASpringAnimation::animationWithKeyPath("transform"));
      spring->setDuration(0.5);
      spring->setDampingRatio(zeta);
      spring->setInitialVelocity(v0);
      return spring;
    };
    auto below = curve(0.999), at = curve(1), above = curve(1.001);
    EXPECT_NEAR(below->naturalFrequency() / at->naturalFrequency(), 1, 1e-2) << v0;
    EXPECT_NEAR(above->naturalFrequency() / at->naturalFrequency(), 1, 1e-2) << v0;
    for (double t = 0; t < 0.5; t += 0.005) {
      EXPECT_NEAR(below->springProgress(t), at->springProgress(t), 1e-2) << v0 << " at " << t;
      EXPECT_NEAR(above->springProgress(t), at->springProgress(t), 1e-2) << v0 << " at " << t;
    }
  }
}

TEST_F(AnimationTest, ASpringOnALayerRunsItsCompletion) {
  auto spring = retain(CASpringAnimation::animationWithKeyPath("transform"));
  spring->setFromValue(CAValue::valueWithCGAffineTransform(CGAffineTransformMakeRotation(0)));
  spring->setToValue(CAValue::valueWithCGAffineTransform(CGAffineTransformMakeRotation(1)));
  spring->setDuration(1);
  spring->setDampingRatio(0.5);
  spring->setCompletion([this](bool finished) { finished_.push_back(finished); });
  layer_->addAnimationForKey(spring.get(), "transform");
  at(0.3);
  CGAffineTransform t = layer_->makePresentationLayer()->transform();
  // Turning from 0 to 1 rad makes the angle equal to the progress, so the angle read back can be
  // compared with the curve directly.
  EXPECT_NEAR(std::atan2(t.b, t.a), spring->springProgress(0.3), 1e-9);
  runTo(1.5);
  EXPECT_EQ(finished_, std::vector<bool>{true});
  // The spring has been detached on completion, and the model's transform was never set, so the
  // identity shows again.
  EXPECT_TRUE(CGAffineTransformIsIdentity(layer_->makePresentationLayer()->transform()));
}

// The numbers a box holds, in order.
std::vector<double> components(NSObject* value) {
  auto* box = objc_cast<CAValue>(value);
  // Plain numbers are not boxed as a CAValue and give an empty list too, so a caller has to deal
  // with them first.
  if (!box) return {};
  // The last branch takes whatever kind is left as a colour. A new kind without r, g, b and a
  // would fail to compile here until it gets its own branch.
  return std::visit(
      [](const auto& v) -> std::vector<double> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, CGPoint>)
          return {v.x, v.y};
        else if constexpr (std::is_same_v<T, CGSize>)
          return {v.width, v.height};
        else if constexpr (std::is_same_v<T, CGRect>)
          return {v.origin.x, v.origin.y, v.size.width, v.size.height};
        else if constexpr (std::is_same_v<T, CGAffineTransform>)
          return {v.a, v.b, v.c, v.d, v.tx, v.ty};
        else
          return {v.r, v.g, v.b, v.a};
      },
      box->storage());
}

// The arithmetic additive animations rest on: the difference of two values, added back
// to the second, gives the first; kinds that do not add have neither.
TEST(CAValueArithmetic, TheDifferenceAddedToTheBaseGivesTheValueBack) {
  // The rows below keep plain pointers to autoreleased objects, so the pool has to outlive them;
  // this test has no fixture to provide anything.
  AutoreleasePool pool;
  struct Row {
    const char* name;
    id value;
    id base;
  };
  // Turned and moved at once, so a wrong order of multiplication shows both in the matrix and in
  // the translation.
  const CGAffineTransform turnedAndMoved =
      CGAffineTransformTranslate(CGAffineTransformMakeRotation(0.7), 30, -4);
  const Row rows[] = {
      {"number", NSNumber::numberWithDouble(0.25), NSNumber::numberWithDouble(1)},
      {"point", CAValue::valueWithCGPoint({3, -4}), CAValue::valueWithCGPoint({10, 20})},
      {"size", CAValue::valueWithCGSize({3, 4}), CAValue::valueWithCGSize({30, 1})},
      {"rect", CAValue::valueWithCGRect({{1, 2}, {3, 4}}),
       CAValue::valueWithCGRect({{-5, 6}, {70, 8}})},
      {"colour", CAValue::valueWithCGColor({0.1, 0.2, 0.3, 1}),
       CAValue::valueWithCGColor({0.9, 0.5, 0, 0.5})},
      {"transform", CAValue::valueWithCGAffineTransform(turnedAndMoved),
       CAValue::valueWithCGAffineTransform(CGAffineTransformMakeScale(2, -0.5))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // For the point this is (3, -4) - (10, 20) = (-7, -24), and adding it to the base gives (3,
    // -4) back. For transforms the difference takes the inverse of the base, so the base must have
    // one; this scale does, despite its mirroring.
    std::shared_ptr<NSObject> delta = CAValue::difference(row.value, row.base);
    ASSERT_NE(delta, nullptr);
    std::shared_ptr<NSObject> back = CAValue::sum(row.base, delta.get());
    ASSERT_NE(back, nullptr);
    // A value's difference from itself must be the neutral one of its kind: zeros for points and
    // the like, the identity for a transform.
    std::shared_ptr<NSObject> none = CAValue::difference(row.value, row.value);
    std::shared_ptr<NSObject> zero = CAValue::zeroLike(row.value);
    if (auto* n = objc_cast<NSNumber>(row.value)) {
      EXPECT_NEAR(static_cast<NSNumber*>(back.get())->doubleValue(), n->doubleValue(), 1e-12);
      EXPECT_TRUE(
          static_cast<NSNumber*>(none.get())->isEqualToNumber(static_cast<NSNumber*>(zero.get())));
      // Numbers are finished here, since the lists compared below would be empty for them.
      continue;
    }
    const std::vector<double> want = components(row.value), got = components(back.get());
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12);
    const std::vector<double> noneAt = components(none.get()), zeroAt = components(zero.get());
    ASSERT_EQ(noneAt.size(), zeroAt.size());
    for (std::size_t i = 0; i < zeroAt.size(); ++i) EXPECT_NEAR(noneAt[i], zeroAt[i], 1e-12);
  }
}

TEST(CAValueArithmetic, KindsThatDoNotAddHaveNoDifference) {
  AutoreleasePool pool;
  auto ring = ringWithNotch(300, 135, 44, 22, kPi / 2);
  id point = CAValue::valueWithCGPoint({1, 2});
  // Scaling x by 0 makes the determinant 0. Such a transform can be a value but not a base,
  // because just the base has to be inverted.
  id flat = CAValue::valueWithCGAffineTransform(CGAffineTransformMakeScale(0, 1));
  id turn = CAValue::valueWithCGAffineTransform(CGAffineTransformMakeRotation(1));
  EXPECT_EQ(CAValue::difference(turn, flat), nullptr) << "a singular base has no inverse";
  EXPECT_NE(CAValue::difference(flat, turn), nullptr) << "a singular value has a difference";
  // The same two numbers in a point and a size still do not combine: the kinds must agree, not
  // merely the count of components.
  EXPECT_EQ(CAValue::difference(point, CAValue::valueWithCGSize({1, 2})), nullptr);
  EXPECT_EQ(CAValue::difference(point, NSNumber::numberWithDouble(1)), nullptr);
  EXPECT_EQ(CAValue::difference(ring->CGPath(), ring->CGPath()), nullptr);
  EXPECT_EQ(CAValue::zeroLike(ring->CGPath()), nullptr);
  // The same object comes back, not an equal one.
  EXPECT_EQ(CAValue::sum(nullptr, point).get(), point) << "nothing beneath: the delta alone";
}

// Curves whose x slope is steep, flat at an end, flat at both, or nearly flat inside,
// where Newton's method needs bisection to finish.
struct CurveCase {
  const char* name;
  // The two inner control points; the curve's ends are fixed at (0, 0) and (1, 1). The x values
  // must stay within 0 to 1 so that x(s) never falls, while y may leave that range, as 1.56 does
  // below.
  double c1x, c1y, c2x, c2y;
};

class TimingCurveTest : public ::testing::TestWithParam<CurveCase> {};

// The curve's y at x found by plain bisection of x(s), one step at a time.
double bisectedCurve(const CurveCase& c, double x) {
  // One coordinate of the curve at s. The start is 0 and drops out of the sum, and the end is 1
  // and leaves s cubed.
  auto bezier = [](double p1, double p2, double s) {
    double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
  };
  double lo = 0, hi = 1;
  // Each step halves the interval, so it falls below 1e-12 after 40 steps; 60 is merely an upper
  // limit. Keeping the half that holds x relies on x(s) never falling.
  for (int steps = 0; steps < 60 && hi - lo > 1e-12; ++steps) {
    const double mid = 0.5 * (lo + hi);
    (bezier(c.c1x, c.c2x, mid) < x ? lo : hi) = mid;
  }
  return bezier(c.c1y, c.c2y, 0.5 * (lo + hi));
}

TEST_P(TimingCurveTest, GivesTheBisectedValueOnADenseSweep) {
  const CurveCase& c = GetParam();
  auto f = CAMediaTimingFunction::with(c.c1x, c.c1y, c.c2x, c.c2y);
  constexpr int kSteps = 100000;
  // Gathers the largest error over all 100001 samples, both ends included, so a bad curve gives
  // one failure with its worst value instead of thousands.
  double worst = 0;
  for (int i = 0; i <= kSteps; ++i) {
    const double x = static_cast<double>(i) / kSteps;
    worst = std::max(worst, std::fabs(f->evaluate(x) - bisectedCurve(c, x)));
  }
  EXPECT_LE(worst, 1e-9);
  EXPECT_NEAR(f->evaluate(-0.5), bisectedCurve(c, 0), 1e-9) << "x below 0 clamps";
  EXPECT_NEAR(f->evaluate(1.5), bisectedCurve(c, 1), 1e-9) << "x above 1 clamps";
}

// FlatInside has an x slope of 3(1 - 2s)², which is 0 at s = 0.5, so a Newton step there would
// divide by nothing. SteepY has x = s³, so y rises from 0 like three times the cube root of x. The
// names become parts of test names and must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Curves, TimingCurveTest,
                         ::testing::Values(CurveCase{"Linear", 0, 0, 1, 1},
                                           CurveCase{"EaseIn", 0.42, 0, 1, 1},
                                           CurveCase{"EaseOut", 0, 0, 0.58, 1},
                                           CurveCase{"EaseInEaseOut", 0.42, 0, 0.58, 1},
                                           CurveCase{"Default", 0.25, 0.1, 0.25, 1},
                                           CurveCase{"NearlyFlatEnds", 0.001, 0, 0.999, 1},
                                           CurveCase{"FlatInside", 1, 0, 0, 1},
                                           CurveCase{"Overshoot", 0.34, 1.56, 0.64, 1},
                                           CurveCase{"SteepY", 0, 1, 0, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
