#include <gtest/gtest.h>

#include <memory>

#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"
#include "quartz/CAAnimation.h"
#include "quartz/CALayer.h"
#include "quartz/CAShapeLayer.h"
#include "quartz/UIBezierPath.h"
#include "render/LayerRenderer.h"

namespace {

constexpr double kStart = 500;

// A square seen through a shape mask whose outline grows as the dial's needle does: an
// animation that fills forwards and stays attached once it has ended.
struct GrowingMask {
  std::shared_ptr<CALayer> root = CALayer::alloc();
  std::shared_ptr<CALayer> square = CALayer::alloc();
  std::shared_ptr<CAShapeLayer> mask = CAShapeLayer::alloc();

  static UIBezierPath* disc(double radius) {
    return UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
        {40, 40}, radius, 0, 6.283185307179586, YES);
  }

  GrowingMask() {
    root->setFrame(CGRectMake(0, 0, 80, 80));
    square->setFrame(CGRectMake(0, 0, 80, 80));
    square->setBackgroundColor({1, 0.5, 0, 1});
    mask->setFrame(CGRectMake(0, 0, 80, 80));
    mask->setPath(disc(20)->CGPath());
    square->setMask(mask.get());
    root->addSublayer(square.get());
  }

  void grow(double duration, CAMediaTimingFillMode fill, bool removed) {
    auto a = retain(CABasicAnimation::animationWithKeyPath("path"));
    a->setFromValue(disc(20)->CGPath());
    a->setToValue(disc(35)->CGPath());
    a->setDuration(duration);
    a->setFillMode(fill);
    a->setRemovedOnCompletion(removed ? YES : NO);
    mask->addAnimationForKey(a.get(), "grow");
  }
};

class StillFramesTest : public ::testing::Test {
 protected:
  void SetUp() override { Clock::useVirtual(kStart); }
  void TearDown() override {
    NSRunLoop::mainRunLoop()->runUntilIdle();
    Clock::useReal();
  }
  static void at(double seconds) { Clock::advance(kStart + seconds - Clock::now()); }
};

// The renderer asks for frames while the outline grows and for none once it is held at
// its end, while the held end stays what is drawn.
TEST_F(StillFramesTest, AHeldEndedAnimationAsksForNoFrames) {
  GrowingMask scene;
  LayerRenderer renderer;
  renderer.setIncremental(true);
  Bitmap frame;
  renderer.render(scene.root.get(), 2, frame);
  EXPECT_FALSE(renderer.animating());

  scene.grow(0.3, kCAFillModeForwards, false);
  at(0.1);
  renderer.render(scene.root.get(), 2, frame);
  EXPECT_TRUE(renderer.changed());
  EXPECT_TRUE(renderer.animating());

  at(0.3);
  NSRunLoop::mainRunLoop()->runUntilIdle();
  ASSERT_TRUE(scene.mask->hasAnimations());
  renderer.render(scene.root.get(), 2, frame);
  EXPECT_TRUE(renderer.changed()) << "the end value is drawn once";
  EXPECT_FALSE(renderer.animating());

  for (double later : {1.0, 10.0}) {
    at(later);
    renderer.render(scene.root.get(), 2, frame);
    EXPECT_FALSE(renderer.changed()) << later;
    EXPECT_FALSE(renderer.animating()) << later;
  }

  // What is shown is the grown outline, as a model holding it draws it.
  GrowingMask grown;
  grown.mask->setPath(GrowingMask::disc(35)->CGPath());
  LayerRenderer whole;
  Bitmap expected;
  whole.render(grown.root.get(), 2, expected);
  ASSERT_EQ(frame.width(), expected.width());
  ASSERT_EQ(frame.height(), expected.height());
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x)
      ASSERT_EQ(frame.pixel(x, y), expected.pixel(x, y)) << x << "," << y;

  // A new animation of the held one asks for frames again until it ends.
  scene.grow(0.2, kCAFillModeRemoved, true);
  renderer.render(scene.root.get(), 2, frame);
  EXPECT_TRUE(renderer.animating());
  at(10.2);
  renderer.render(scene.root.get(), 2, frame);
  EXPECT_FALSE(renderer.animating()) << "ended, before the run loop detaches it";
}

}  // namespace
