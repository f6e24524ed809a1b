/*
 * Checks layer geometry, the sublayer tree and key-value access on small layers whose expected
 * results can be worked out by hand. Each test builds its own layers, so no state passes between
 * tests, but within a test the order of calls matters because later checks rely on earlier
 * changes. Geometry set through setters or keys is read back as frames and converted points. The
 * last test repeats some of this through selectors and string-object keys.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "foundation/NSNumber.h"
#include "foundation/NSString.h"
#include "quartz/CALayer.h"
#include "quartz/CAShapeLayer.h"
#include "quartz/CAValue.h"
#include "quartz/UIBezierPath.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Rotations leave rounding behind, since the cosine of kPi / 2 is about 6e-17 rather than 0, so
// converted points are compared within a tolerance.
void expectNear(CGPoint actual, CGPoint expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(CALayerTest, Defaults) {
  auto layer = retain(CALayer::layer());
  EXPECT_EQ(layer->bounds(), CGRectZero);
  EXPECT_EQ(layer->position(), CGPointZero);
  EXPECT_EQ(layer->anchorPoint(), (CGPoint{0.5, 0.5}));
  EXPECT_TRUE(CGAffineTransformIsIdentity(layer->transform()));
  EXPECT_EQ(layer->frame(), CGRectZero);
  EXPECT_EQ(layer->opacity(), 1.0f);
  EXPECT_FALSE(layer->hidden());
  EXPECT_FALSE(layer->masksToBounds());
  EXPECT_EQ(layer->mask(), nullptr);

  auto shape = retain(CAShapeLayer::layer());
  EXPECT_EQ(shape->path(), nullptr);
  EXPECT_EQ(shape->fillColor(), kCGColorBlack);
  EXPECT_STREQ(shape->fillRule(), kCAFillRuleNonZero);
  // With alpha 0 the stroke is invisible, so the default line width of 1 shows nothing until a
  // stroke colour is set.
  EXPECT_EQ(shape->strokeColor().a, 0);
  EXPECT_EQ(shape->lineWidth(), 1);
  EXPECT_EQ(shape->strokeEnd(), 1);
}

TEST(CALayerTest, FrameFollowsPositionAnchorAndTransform) {
  auto layer = retain(CALayer::layer());
  layer->setBounds(CGRectMake(0, 0, 50, 50));
  layer->setPosition({25, 25});
  EXPECT_EQ(layer->frame(), CGRectMake(0, 0, 50, 50));
  layer->setTransform(CGAffineTransformMakeScale(2, 2));
  // Scaling works about the anchor, which stays at the position (25, 25). The 25 units on either
  // side become 50, so the frame runs from -25 to 75.
  EXPECT_EQ(layer->frame(), CGRectMake(-25, -25, 100, 100));
  layer->setTransform(CGAffineTransformIdentity);
  layer->setAnchorPoint({0, 0});
  EXPECT_EQ(layer->frame(), CGRectMake(25, 25, 50, 50));
  // The frame is written back through the current anchor. With the anchor at (0, 0) the position
  // is the frame's own origin; a centred anchor would give (25, 40).
  layer->setFrame(CGRectMake(10, 20, 30, 40));
  EXPECT_EQ(layer->position(), (CGPoint{10, 20}));
  EXPECT_EQ(layer->bounds().size, (CGSize{30, 40}));
}

TEST(CALayerTest, ConvertsPointsThroughEveryTransformOnTheWay) {
  auto root = retain(CALayer::layer());
  root->setBounds(CGRectMake(0, 0, 300, 300));
  auto wheel = retain(CALayer::layer());
  wheel->setBounds(CGRectMake(0, 0, 200, 200));
  wheel->setPosition({150, 150});
  // Rotation is about the wheel's anchor, (100, 100) in its bounds. The item's centre lies (90, 0)
  // from there, which turns into (0, 90) and lands at (150, 240) in the root.
  wheel->setTransform(CGAffineTransformMakeRotation(kPi / 2));
  root->addSublayer(wheel.get());
  auto item = retain(CALayer::layer());
  item->setBounds(CGRectMake(0, 0, 20, 20));
  item->setPosition({190, 100});  // on the wheel's right edge
  wheel->addSublayer(item.get());

  // The wheel turns a quarter clockwise: its right edge is at the bottom of the root.
  expectNear(item->convertPointToLayer({10, 10}, root.get()), {150, 240});
  // A null target gives the root's own coordinates. Applying the root's position and anchor as
  // well would give (0, 90).
  expectNear(item->convertPointToLayer({10, 10}, nullptr), {150, 240});
  expectNear(item->convertPointFromLayer({150, 240}, root.get()), {10, 10});
  expectNear(root->convertPointToLayer({150, 240}, item.get()), {10, 10});
  // The bounds' origin shifts what the layer shows.
  wheel->setBounds(CGRectMake(5, 0, 200, 200));
  // The anchor now sits at x = 5 + 100 = 105 in the wheel's bounds, so the offset to the item
  // shrinks from 90 to 85.
  expectNear(item->convertPointToLayer({10, 10}, root.get()), {150, 235});
}

TEST(CALayerTest, SublayerTreeMovesLayersAndRefusesCycles) {
  auto a = retain(CALayer::layer());
  auto b = retain(CALayer::layer());
  auto x = retain(CALayer::layer());
  auto y = retain(CALayer::layer());
  auto z = retain(CALayer::layer());
  a->addSublayer(x.get());
  a->addSublayer(y.get());
  // The order becomes x, z, y.
  a->insertSublayerBelow(z.get(), y.get());
  ASSERT_EQ(a->sublayers().size(), 3u);
  EXPECT_EQ(a->sublayers()[1].get(), z.get());
  // Inserting a layer that is already a child moves it instead of duplicating it: z, y, x here,
  // then x, z, y after the insertion at index 0.
  a->insertSublayerAbove(x.get(), y.get());
  EXPECT_EQ(a->sublayers().back().get(), x.get());
  a->insertSublayerAtIndex(x.get(), 0);
  EXPECT_EQ(a->sublayers().front().get(), x.get());
  ASSERT_EQ(a->sublayers().size(), 3u);

  b->addSublayer(y.get());  // leaves a
  EXPECT_EQ(y->superlayer(), b.get());
  EXPECT_EQ(a->sublayers().size(), 2u);

  y->addSublayer(b.get());  // b holds y: a cycle, ignored
  EXPECT_EQ(b->superlayer(), nullptr);
  y->addSublayer(y.get());
  EXPECT_TRUE(y->sublayers().empty());

  y->removeFromSuperlayer();
  EXPECT_EQ(y->superlayer(), nullptr);
  EXPECT_TRUE(b->sublayers().empty());
}

TEST(CALayerTest, ALayerThatBecomesAMaskLeavesItsSuperlayer) {
  auto host = retain(CALayer::layer());
  auto other = retain(CALayer::layer());
  auto mask = retain(CAShapeLayer::layer());
  other->addSublayer(mask.get());
  host->setMask(mask.get());
  EXPECT_EQ(host->mask(), mask.get());
  // A mask hangs off its host separately from the sublayer tree, so it has no superlayer even
  // while in use.
  EXPECT_EQ(mask->superlayer(), nullptr);
  EXPECT_TRUE(other->sublayers().empty());
}

TEST(CALayerKeyValueTest, ReadsAndWritesTheDeclaredKeys) {
  auto layer = retain(CAShapeLayer::layer());
  layer->setValueForKey(CAValue::valueWithCGRect(CGRectMake(0, 0, 30, 40)), "bounds");
  layer->setValueForKey(CAValue::valueWithCGPoint({5, 6}), "position");
  layer->setValueForKey(CAValue::valueWithCGAffineTransform(CGAffineTransformMakeScale(2, 3)),
                        "transform");
  // 0.25 is exact in both float and double, which lets the checks below compare with plain
  // equality after the round trip.
  layer->setValueForKey(NSNumber::numberWithDouble(0.25), "opacity");
  EXPECT_EQ(layer->bounds(), CGRectMake(0, 0, 30, 40));
  EXPECT_EQ(layer->position(), (CGPoint{5, 6}));
  EXPECT_EQ(layer->transform(), CGAffineTransformMakeScale(2, 3));
  EXPECT_EQ(layer->opacity(), 0.25f);

  auto* bounds = objc_cast<CAValue>(layer->valueForKey("bounds"));
  ASSERT_NE(bounds, nullptr);
  EXPECT_EQ(bounds->CGRectValue(), CGRectMake(0, 0, 30, 40));
  auto* opacity = objc_cast<NSNumber>(layer->valueForKey("opacity"));
  ASSERT_NE(opacity, nullptr);
  EXPECT_EQ(opacity->doubleValue(), 0.25);

  // A value of the wrong kind leaves the property alone.
  layer->setValueForKey(NSNumber::numberWithDouble(3), "position");
  EXPECT_EQ(layer->position(), (CGPoint{5, 6}));
  // Undeclared keys are kept as given; nil removes them.
  NSNumber* stored = NSNumber::numberWithInt(7);
  layer->setValueForKey(stored, "custom");
  EXPECT_EQ(layer->valueForKey("custom"), stored);
  layer->setValueForKey(nil, "custom");
  EXPECT_EQ(layer->valueForKey("custom"), nil);
}

TEST(CALayerKeyValueTest, SettingThePathCopiesIt) {
  auto layer = retain(CAShapeLayer::layer());
  auto path = retain(UIBezierPath::bezierPathWithRect(CGRectMake(0, 0, 10, 10)));
  CGPath* given = path->CGPath();
  layer->setValueForKey(given, "path");
  ASSERT_NE(layer->path(), nullptr);
  EXPECT_NE(layer->path(), given);
  EXPECT_TRUE(layer->path()->isEqualToPath(given));
  // Changing the caller's path afterwards shows that the layer's copy shares no elements with it.
  given->addLineToPoint({100, 100});
  EXPECT_FALSE(layer->path()->isEqualToPath(given));
  // Reading the key hands back the layer's stored path itself, not another copy.
  EXPECT_EQ(layer->valueForKey("path"), layer->path());
  layer->setValueForKey(nil, "path");
  EXPECT_EQ(layer->path(), nullptr);
}

TEST(CALayerKeyValueTest, WorksThroughTheRuntimeWithStringKeys) {
  auto layer = retain(CALayer::layer());
  send(layer, "setValue:forKey:"_sel, CAValue::valueWithCGPoint({7, 8}),
       NSString::stringWithUTF8String("position"));
  auto* value =
      send<CAValue*>(layer, "valueForKey:"_sel, NSString::stringWithUTF8String("position"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->CGPointValue(), (CGPoint{7, 8}));
  send(layer, "setHidden:"_sel, YES);
  EXPECT_TRUE(send<BOOL>(layer, "isHidden"_sel));
  // The bounds are still empty, so the frame is just the position set through the key, with zero
  // size.
  EXPECT_EQ(send<CGRect>(layer, "frame"_sel), CGRectMake(7, 8, 0, 0));
}

}  // namespace
