/*
 * Checks how paths are built, transformed, hit-tested and blended, mostly by asking whether chosen
 * points lie inside an outline. Expected values come from simple geometry or from a second path
 * built element by element through another route. The blending tests depend on both outlines
 * having the same shape, and they also reuse paths that already hold elements or have been
 * hit-tested, so stale state would show up as a wrong answer. Angles are in radians with y
 * pointing down, so increasing angles run clockwise on screen.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/NSString.h"
#include "quartz/CGPath.h"
#include "quartz/UIBezierPath.h"
#include "ring.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Reduces a path to its element kinds, so a test can check the structure, such as a joining line,
// apart from the coordinates.
std::vector<CGPathElementType> types(const CGPath& path) {
  std::vector<CGPathElementType> out;
  for (const CGPathElement& e : path.elements()) out.push_back(e.type);
  return out;
}

void expectNear(CGPoint actual, CGPoint expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// --- Arcs -------------------------------------------------------------------------------

TEST(UIBezierPathArcTest, ClockwiseRunsTowardsLargerAnglesDownTheScreen) {
  // The lowest point, (0, 10), is at neither end of the arc. Bounds taken from the end points
  // alone would have no height, so these checks need the extreme points along the sweep.
  auto down = retain(UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
      {0, 0}, 10, 0, kPi, YES));
  auto up = retain(UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
      {0, 0}, 10, 0, kPi, NO));
  // From 0 to π: YES passes (0, 10), below the centre on screen; NO passes (0, -10).
  CGRect lower = down->bounds();
  EXPECT_NEAR(CGRectGetMinY(lower), 0, 1e-12);
  EXPECT_NEAR(CGRectGetMaxY(lower), 10, 1e-12);
  CGRect upper = up->bounds();
  EXPECT_NEAR(CGRectGetMinY(upper), -10, 1e-12);
  EXPECT_NEAR(CGRectGetMaxY(upper), 0, 1e-12);
  // Filled, each open arc is a half disc.
  EXPECT_TRUE(down->containsPoint({0, 5}));
  EXPECT_FALSE(down->containsPoint({0, -5}));
  EXPECT_TRUE(up->containsPoint({0, -5}));
  EXPECT_FALSE(up->containsPoint({0, 5}));
  // The centre is (0, 0) and the end angle is kPi, so the arc stops at (-10, 0). The sine of kPi
  // is about 1e-16 and not exactly 0, hence the tolerance.
  expectNear(down->currentPoint(), {-10, 0});
}

TEST(UIBezierPathArcTest, ShortAndLongWayRoundDependOnTheDirection) {
  // From -0.2 to 0.2 is a small slice when increasing and nearly the whole circle
  // when decreasing.
  auto small = retain(UIBezierPath::bezierPath());
  // Starting at the centre makes each outline a wedge: a line out to the arc, the arc, and a close
  // back to the centre.
  small->moveToPoint({0, 0});
  small->addArcWithCenterRadiusStartAngleEndAngleClockwise({0, 0}, 10, -0.2, 0.2, YES);
  small->closePath();
  auto large = retain(UIBezierPath::bezierPath());
  large->moveToPoint({0, 0});
  // Decreasing from -0.2, the arc reaches the end angle at 0.2 - 2π, about -6.08. It covers all
  // but a 0.4 radian gap around the positive x axis, which is why (9, 0) is outside.
  large->addArcWithCenterRadiusStartAngleEndAngleClockwise({0, 0}, 10, -0.2, 0.2, NO);
  large->closePath();
  EXPECT_TRUE(small->containsPoint({9, 0}));
  EXPECT_FALSE(small->containsPoint({-9, 0}));
  EXPECT_FALSE(large->containsPoint({9, 0}));
  EXPECT_TRUE(large->containsPoint({-9, 0}));
  EXPECT_TRUE(large->containsPoint({0, 9}));
}

TEST(UIBezierPathArcTest, ALineJoinsTheCurrentPointToTheArcStart) {
  auto path = retain(UIBezierPath::bezierPath());
  path->moveToPoint({0, 0});
  // The start angle kPi / 2 puts the arc's first point at (50, 10) and the end angle kPi puts its
  // last at (40, 0). The current point (0, 0) is neither, so a line has to bridge the gap.
  path->addArcWithCenterRadiusStartAngleEndAngleClockwise({50, 0}, 10, kPi / 2, kPi, YES);
  const CGPath& p = path->path();
  ASSERT_EQ(types(p), (std::vector{kCGPathElementMoveToPoint, kCGPathElementAddLineToPoint,
                                   kCGPathElementAddArc}));
  expectNear(p.elements()[1].points[0], {50, 10});  // the arc's start
  expectNear(p.elements()[2].points[0], {40, 0});   // its end, now the current point
  expectNear(path->currentPoint(), {40, 0});

  // Without a current point the arc starts a subpath of its own.
  auto alone = retain(UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
      {50, 0}, 10, kPi / 2, kPi, YES));
  ASSERT_EQ(types(alone->path()), (std::vector{kCGPathElementMoveToPoint, kCGPathElementAddArc}));
  expectNear(alone->path().elements()[0].points[0], {50, 10});
}

TEST(UIBezierPathArcTest, ATurnOrMoreIsAFullCircleEitherWay) {
  for (BOOL clockwise : {YES, NO}) {
    // 3π is one and a half turns and -2π runs against the clockwise flag, yet each must give one
    // whole circle. Taking the end angle modulo a turn would leave nothing for 2π and a half
    // circle for 3π.
    for (double end : {2 * kPi, 3 * kPi, -2 * kPi}) {
      auto circle = retain(UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
          {0, 0}, 10, 0, end, clockwise));
      EXPECT_TRUE(circle->containsPoint({0, 0})) << clockwise << " " << end;
      EXPECT_TRUE(circle->containsPoint({-9.99, 0})) << clockwise << " " << end;
      EXPECT_FALSE(circle->containsPoint({-10.01, 0})) << clockwise << " " << end;
      CGRect box = circle->bounds();
      EXPECT_NEAR(box.size.width, 20, 1e-12);
      EXPECT_NEAR(box.size.height, 20, 1e-12);
    }
  }
}

TEST(UIBezierPathArcTest, AnArcOfManyTurnsIsOneTurn) {
  auto path = CGPathCreateMutable();
  // The sweep of 40π is twenty turns. Kept as it is, it would wind round the centre twenty times,
  // which is an even count; reduced to 2π it is crossed once.
  path->appendArc({{0, 0}, 10, 0, 40 * kPi});
  ASSERT_EQ(path->elements().size(), 2u);
  EXPECT_NEAR(path->elements()[1].arc.endAngle, 2 * kPi, 1e-12);
  EXPECT_TRUE(path->containsPoint({0, 0}));
  EXPECT_TRUE(path->containsPoint({0, -9.9}));
  EXPECT_FALSE(path->containsPoint({0, 10.1}));
}

// --- Building ----------------------------------------------------------------------------

TEST(UIBezierPathTest, ClosePathReturnsToTheSubpathStart) {
  auto path = retain(UIBezierPath::bezierPath());
  path->moveToPoint({1, 2});
  path->addLineToPoint({5, 2});
  path->addLineToPoint({5, 6});
  path->closePath();
  // Closing moves the current point back to (1, 2), the start of the subpath, and not to (5, 6),
  // where the last line ended.
  EXPECT_EQ(path->currentPoint(), (CGPoint{1, 2}));
  // A line after a close starts from there.
  path->addLineToPoint({1, 9});
  EXPECT_EQ(types(path->path()).back(), kCGPathElementAddLineToPoint);
  EXPECT_EQ(path->currentPoint(), (CGPoint{1, 9}));
}

TEST(UIBezierPathTest, ALineNeedsACurrentPoint) {
  auto path = retain(UIBezierPath::bezierPath());
  // With no current point there is nowhere to draw from, so lines and curves are dropped instead
  // of starting at the origin or at their own end point.
  path->addLineToPoint({5, 5});
  path->addCurveToPointControlPoint1ControlPoint2({1, 1}, {2, 2}, {3, 3});
  EXPECT_TRUE(path->isEmpty());
  path->moveToPoint({0, 0});
  path->addLineToPoint({5, 5});
  // Removing the points also clears the current point, so the line that follows is ignored just as
  // on a new path.
  path->removeAllPoints();
  path->addLineToPoint({9, 9});
  EXPECT_TRUE(path->isEmpty());
}

TEST(UIBezierPathTest, AppendPathAddsNoJoiningLine) {
  auto a = retain(UIBezierPath::bezierPathWithRect(CGRectMake(0, 0, 10, 10)));
  auto b = retain(UIBezierPath::bezierPathWithRect(CGRectMake(20, 0, 10, 10)));
  // The count is taken before appending, so it doubles as the index of the first appended element.
  // That element must be a move, since a line there would join the two squares.
  std::size_t before = a->path().elements().size();
  a->appendPath(b.get());
  ASSERT_EQ(a->path().elements().size(), before + b->path().elements().size());
  EXPECT_EQ(a->path().elements()[before].type, kCGPathElementMoveToPoint);
  // Nothing fills the gap between the two squares.
  EXPECT_FALSE(a->containsPoint({15, 5}));
  EXPECT_TRUE(a->containsPoint({25, 5}));
  // Appending a path to itself doubles it.
  a->appendPath(a.get());
  EXPECT_EQ(a->path().elements().size(), 2 * (before + b->path().elements().size()));
}

TEST(UIBezierPathTest, ApplyTransformMovesEveryPointAndKeepsArcsUnderRotation) {
  auto path = retain(UIBezierPath::bezierPath());
  path->moveToPoint({10, 0});
  path->addArcWithCenterRadiusStartAngleEndAngleClockwise({0, 0}, 10, 0, kPi / 2, YES);
  // CGAffineTransformTranslate puts the translation before the existing rotation, so points are
  // moved by 5 first and turned afterwards.
  path->applyTransform(CGAffineTransformTranslate(CGAffineTransformMakeRotation(kPi / 2), 5, 0));
  // (10, 0) → translated (15, 0) → rotated (0, 15); the centre (0, 0) → (0, 5).
  const CGPath& p = path->path();
  // The arc starts exactly at the current point (10, 0), yet the joining line is still recorded,
  // with zero length. The arc is therefore element 2.
  ASSERT_EQ(types(p), (std::vector{kCGPathElementMoveToPoint, kCGPathElementAddLineToPoint,
                                   kCGPathElementAddArc}));
  expectNear(p.elements()[0].points[0], {0, 15});
  expectNear(p.elements()[2].arc.center, {0, 5});
  EXPECT_NEAR(p.elements()[2].arc.startAngle, kPi / 2, 1e-12);
  EXPECT_NEAR(p.elements()[2].arc.endAngle, kPi, 1e-12);
  // The arc's end (0, 10) moves to (5, 10) and then turns to (-10, 5).
  expectNear(path->currentPoint(), {-10, 5});
}

TEST(UIBezierPathTest, ANonUniformScaleTurnsArcsIntoAnEllipse) {
  auto oval = retain(UIBezierPath::bezierPathWithOvalInRect(CGRectMake(0, 0, 200, 100)));
  // Samples the rim about every 0.1 radian, at 1% inside and 1% outside the half-axes of 100 and
  // 50. A coarse approximation of the ellipse would put some of these points on the wrong side.
  for (double t = 0; t < 2 * kPi; t += 0.1) {
    CGPoint in{100 + 0.99 * 100 * std::cos(t), 50 + 0.99 * 50 * std::sin(t)};
    CGPoint out{100 + 1.01 * 100 * std::cos(t), 50 + 1.01 * 50 * std::sin(t)};
    EXPECT_TRUE(oval->containsPoint(in)) << t;
    EXPECT_FALSE(oval->containsPoint(out)) << t;
  }
  // A mirror keeps arcs, turning them the other way.
  auto arc = retain(UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
      {0, 0}, 10, 0, kPi / 2, YES));
  // Mirroring x sends the start (10, 0) to (-10, 0) and leaves the end (0, 10) in place. The sweep
  // has to change direction to join them the short way.
  arc->applyTransform(CGAffineTransformMakeScale(-1, 1));
  ASSERT_EQ(arc->path().elements()[1].type, kCGPathElementAddArc);
  expectNear(arc->currentPoint(), {0, 10});
  // The segment between the chord and the arc, now on the left.
  EXPECT_TRUE(arc->containsPoint({-7, 7}));
  EXPECT_FALSE(arc->containsPoint({7, 7}));
}

TEST(UIBezierPathTest, CurvesCountForContainsPoint) {
  auto path = retain(UIBezierPath::bezierPath());
  path->moveToPoint({0, 0});
  // The end point comes first and the control point second. The curve at its middle has y = 2 ×
  // 0.5 × 0.5 × 100 = 50, half the height of the control point.
  path->addQuadCurveToPointControlPoint({100, 0}, {50, 100});  // reaches y = 50 at x = 50
  path->closePath();
  EXPECT_TRUE(path->containsPoint({50, 49}));
  EXPECT_FALSE(path->containsPoint({50, 51}));
  EXPECT_TRUE(path->containsPoint({10, 1}));
  auto s = retain(UIBezierPath::bezierPath());
  s->moveToPoint({0, 0});
  // The end point is the first argument, (0, 100), so the close runs back along the y axis. At t =
  // 0.5 the two control points weigh 3/8 each, giving x = 75 and y = 37.5 + 12.5 = 50.
  s->addCurveToPointControlPoint1ControlPoint2({0, 100}, {100, 0}, {100, 100});  // x = 75 at y = 50
  s->closePath();
  EXPECT_TRUE(s->containsPoint({74, 50}));
  EXPECT_FALSE(s->containsPoint({76, 50}));
}

TEST(UIBezierPathTest, AHandedOutCGPathDoesNotChangeWithTheObject) {
  auto path = retain(UIBezierPath::bezierPathWithRect(CGRectMake(0, 0, 10, 10)));
  // Holding the shared pointer keeps the old outline alive while the object moves on. The
  // transform must leave the handed-out path where it was, so the two then disagree about (5, 5).
  std::shared_ptr<CGPath> kept = retain(path->CGPath());
  path->applyTransform(CGAffineTransformMakeTranslation(100, 0));
  EXPECT_TRUE(kept->containsPoint({5, 5}));
  EXPECT_FALSE(path->containsPoint({5, 5}));
  EXPECT_TRUE(path->containsPoint({105, 5}));
  // setCGPath copies.
  auto other = retain(UIBezierPath::bezierPath());
  other->setCGPath(kept.get());
  kept->addLineToPoint({50, 50});
  EXPECT_NE(other->path().elements().size(), kept->elements().size());
}

TEST(UIBezierPathTest, BoundsOfAnEmptyPathIsNull) {
  // An empty path has the null rectangle, which differs from a zero rectangle at the origin: a
  // union with null adds nothing, while a zero rectangle would pull the origin in.
  EXPECT_TRUE(CGRectIsNull(retain(UIBezierPath::bezierPath())->bounds()));
  CGRect box =
      retain(UIBezierPath::bezierPathWithRoundedRectCornerRadius(CGRectMake(0, 0, 40, 20), 5))
          ->bounds();
  EXPECT_NEAR(box.origin.x, 0, 1e-12);
  EXPECT_NEAR(box.size.width, 40, 1e-12);
  EXPECT_NEAR(box.size.height, 20, 1e-12);
}

// --- The ring with a notch ------------------------------------------------------------------

struct RingCase {
  const char* what;
  CGPoint point;
  bool inside;
};

// Places a point around the ring's centre (150, 150). As y points down, the angle -π/2 is the top,
// where the notch is: polar(150, -kPi / 2) is (150, 0).
CGPoint polar(double radius, double angle) {
  return {150 + radius * std::cos(angle), 150 + radius * std::sin(angle)};
}

std::vector<RingCase> ringCases() {
  std::vector<RingCase> cases = {
      {"on the ring, below", {150, 280}, true},
      {"on the ring, left", {20, 150}, true},
      {"on the ring, right", {280, 150}, true},
      {"on the ring, under the notch's tip", {150, 50}, true},
      {"on the ring, beside the notch", {168, 5}, true},
      {"centre of the hole", {150, 150}, false},
      {"in the hole near its rim", {217.4, 150}, false},
      {"in the notch, at the rim", {150, 1}, false},
      {"in the notch, near its tip", {150, 21.9}, false},
      {"just past the notch's tip", {150, 22.1}, true},
      {"in the notch, near its edge", {166, 5}, false},
      {"corner top left", {1, 1}, false},
      {"corner top right", {299, 1}, false},
      {"corner bottom left", {1, 299}, false},
      {"corner bottom right", {299, 299}, false},
  };
  // Just inside and just outside both rims, all round (away from the notch at -π/2).
  for (double a : {0.0, kPi / 4, kPi / 2, 3 * kPi / 4, kPi, 5 * kPi / 4, -kPi / 2 + 0.3,
                   -kPi / 2 - 0.3, 0.123456}) {
    // The two angles nearest the top are 0.3 radian off it, about 44 units sideways at the rim,
    // which clears the notch's half width of 22. Each angle then tests both sides of both circles,
    // 0.01 away.
    cases.push_back({"just inside the rim", polar(150 - 0.01, a), true});
    cases.push_back({"just outside the rim", polar(150 + 0.01, a), false});
    cases.push_back({"just outside the hole", polar(67.5 + 0.01, a), true});
    cases.push_back({"just inside the hole", polar(67.5 - 0.01, a), false});
  }
  return cases;
}

class RingContainsPointTest : public ::testing::TestWithParam<bool> {
 protected:
  // GoogleTest makes a new fixture object for each test, so setting the fill rule on this ring
  // cannot leak into the other parameter's run.
  std::shared_ptr<UIBezierPath> ring_ = ringWithNotch(300, 135, 44, 22, kPi / 2);
};

TEST_P(RingContainsPointTest, MatchesTheOutline) {
  // Both rules must give the same answers here. That holds when the hole runs against the rim,
  // making the winding 1 - 1 = 0 while the crossing count is 2, outside under either rule.
  ring_->setUsesEvenOddFillRule(GetParam());
  for (const RingCase& c : ringCases()) {
    EXPECT_EQ(ring_->containsPoint(c.point), c.inside)
        << c.what << " (" << c.point.x << ", " << c.point.y << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(FillRules, RingContainsPointTest, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "EvenOdd" : "NonZero"; });

TEST(RingTest, TheRulesDifferWhenTheHoleRunsTheSameWay) {
  auto ring = retain(UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
      {150, 150}, 150, 0, 2 * kPi, YES));
  ring->appendPath(UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
      {150, 150}, 67.5, 0, 2 * kPi, YES));
  EXPECT_TRUE(ring->containsPoint({150, 150}));  // winding 2
  ring->setUsesEvenOddFillRule(YES);
  // Two crossings make an even count, so the centre is now outside. The point (150, 290) is 140
  // from the centre, within the outer circle alone, and stays inside under this rule.
  EXPECT_FALSE(ring->containsPoint({150, 150}));
  EXPECT_TRUE(ring->containsPoint({150, 290}));
}

TEST(RingTest, ContainsPointThroughTheRuntime) {
  auto ring = ringWithNotch(300, 135, 44, 22, kPi / 2);
  EXPECT_TRUE(send<BOOL>(ring, "containsPoint:"_sel, CGPoint{150, 280}));
  EXPECT_FALSE(send<BOOL>(ring, "containsPoint:"_sel, CGPoint{150, 150}));
  auto made =
      send<UIBezierPath*>(objc_getClass("UIBezierPath"),
                          "bezierPathWithArcCenter:radius:startAngle:endAngle:clockwise:"_sel,
                          CGPoint{0, 0}, 10.0, 0.0, kPi, YES);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->containsPoint({0, 5}));
}

// --- Interpolation -------------------------------------------------------------------------

TEST(PathInterpolationTest, BlendsTwoOutlinesOfTheSameShapeElementByElement) {
  auto normal = ringWithNotch(300, 135, 44, 22, kPi / 2);
  // The grown ring has a notch 44 × 1.4 = 61.6 wide and 22 × 1.25 = 27.5 deep. Only the sizes
  // change, so the elements still pair up one to one.
  auto grown = ringWithNotch(300, 135, 44 * 1.4, 22 * 1.25, kPi / 2);
  const CGPath* a = normal->CGPath();
  const CGPath* b = grown->CGPath();
  ASSERT_TRUE(CGPathHasSameShape(a, b));

  EXPECT_TRUE(CGPathCreateByInterpolatingPaths(a, b, 0)->isEqualToPath(a));
  EXPECT_TRUE(CGPathCreateByInterpolatingPaths(a, b, 1)->isEqualToPath(b));
  auto half = CGPathCreateByInterpolatingPaths(a, b, 0.5);
  ASSERT_EQ(half->elements().size(), a->elements().size());
  for (std::size_t i = 0; i < a->elements().size(); ++i) {
    const CGPathElement& x = a->elements()[i];
    const CGPathElement& y = b->elements()[i];
    const CGPathElement& m = half->elements()[i];
    // Arcs are compared by their angles, since the mean of two arc end points need not lie on the
    // blended arc. A close has no point of its own to compare.
    if (m.type == kCGPathElementAddArc) {
      EXPECT_NEAR(m.arc.startAngle, (x.arc.startAngle + y.arc.startAngle) / 2, 1e-12);
      EXPECT_NEAR(m.arc.endAngle, (x.arc.endAngle + y.arc.endAngle) / 2, 1e-12);
    } else if (m.type != kCGPathElementCloseSubpath) {
      expectNear(m.points[0],
                 {(x.points[0].x + y.points[0].x) / 2, (x.points[0].y + y.points[0].y) / 2});
    }
  }
  // The tip moves from y 22 to 27.5: half-way it is at 24.75.
  EXPECT_FALSE(half->containsPoint({150, 24.5}));
  EXPECT_TRUE(half->containsPoint({150, 25}));
}

// A blend is hit-tested from its elements when first asked; every way of reaching it
// answers as the same outline built directly: the blend itself, a copy made before the
// first test, one blended into a path in use, and one drawn on after blending.
TEST(PathInterpolationTest, ABlendIsHitTestedAsTheSameOutlineBuiltDirectly) {
  auto normal = ringWithNotch(300, 135, 44, 22, kPi / 2);
  auto grown = ringWithNotch(300, 135, 44 * 1.4, 22 * 1.25, kPi / 2);
  const CGPath* a = normal->CGPath();
  const CGPath* b = grown->CGPath();
  auto blend = CGPathCreateByInterpolatingPaths(a, b, 0.3);
  ASSERT_NE(blend, nullptr);
  // Copied before any hit test, so the copy must be able to work out its edges from the elements
  // by itself.
  auto copied = blend->copy();
  auto reused = CGPathCreateMutable();
  reused->addPath(a);
  ASSERT_TRUE(reused->containsPoint({150, 290}));  // its edges are in place before
  // The reused path has already answered a hit test for the first outline. Those edges have to be
  // dropped when the blend replaces the elements, or it would go on answering for the old notch.
  ASSERT_TRUE(CGPathInterpolateInto(reused.get(), a, b, 0.3));
  auto extended = CGPathCreateByInterpolatingPaths(a, b, 0.3);
  // Adds a triangle in the top left corner, left open and clear of the ring: its nearest point to
  // the centre, (20, 20), is about 184 away. Points inside it test the drawn-on part alone.
  extended->moveToPoint({0, 0});
  extended->addLineToPoint({40, 0});
  extended->addLineToPoint({0, 40});
  auto direct = CGPathCreateMutable();
  direct->addPath(blend.get());
  auto directExtended = CGPathCreateMutable();
  directExtended->addPath(extended.get());
  int inside = 0;
  for (double y = -5; y <= 305; y += 7.5) {
    for (double x = -5; x <= 305; x += 7.5) {
      const CGPoint p{x, y};
      const bool expected = direct->containsPoint(p);
      inside += expected;
      EXPECT_EQ(blend->containsPoint(p), expected) << x << ", " << y;
      EXPECT_EQ(copied->containsPoint(p), expected) << x << ", " << y;
      EXPECT_EQ(reused->containsPoint(p), expected) << x << ", " << y;
      EXPECT_EQ(extended->containsPoint(p), directExtended->containsPoint(p)) << x << ", " << y;
    }
  }
  // Guards against agreement by emptiness, as paths that contained nothing would match everywhere.
  // The ring covers roughly 56,000 square units and each sample stands for 56.25, so about a
  // thousand hits are expected.
  EXPECT_GT(inside, 100);
  EXPECT_TRUE(reused->isEqualToPath(blend.get()));
}

// The blend of two outlines is the path the builders make from the blended elements: the
// same elements bit for bit, the same current point, and the same open or closed subpath
// for whatever is drawn on after it. It is so whatever the path blended into held before.
struct BlendCase {
  const char* name;
  std::shared_ptr<CGPath> (*from)();
  std::shared_ptr<CGPath> (*to)();
};

std::shared_ptr<CGPath> fromBezier(const std::shared_ptr<UIBezierPath>& path) {
  // Copying gives the caller a path of its own that does not follow later changes to the object it
  // came from.
  return path->CGPath()->copy();
}

std::shared_ptr<CGPath> circle(CGPoint centre, double radius, double start, double end,
                               bool increasing) {
  auto path = CGPathCreateMutable();
  // An arc of less than a turn is closed by its chord, so this also makes circle segments. With
  // increasing false the angles run downwards, as in the case from 0 to -2π.
  path->addArc(centre, radius, start, end, increasing);
  path->closeSubpath();
  return path;
}

// Two subpaths of curves, the second left open and ending on a quadratic or a cubic.
std::shared_ptr<CGPath> curvesWithAnOpenTail(double k, bool quadLast) {
  // The argument k shifts coordinates and never changes the kinds or the order of the elements, so
  // paths made with different k but the same quadLast can be blended.
  auto path = CGPathCreateMutable();
  path->moveToPoint({10, 10});
  path->addQuadCurveToPoint({60 + k, 10}, {35, -10 * k});
  path->addCurveToPoint({60, 60 + k}, {80 + k, 20}, {80, 40 - k});
  path->closeSubpath();
  path->moveToPoint({100, 100 + k});
  path->addLineToPoint({140 + k, 110});
  if (quadLast)
    path->addQuadCurveToPoint({120, 150 - k}, {150, 130 + k});
  else
    path->addCurveToPoint({120, 150 - k}, {150, 130 + k}, {130 - k, 160});
  return path;
}

std::shared_ptr<CGPath> builtBlend(const CGPath* from, const CGPath* to, double t) {
  // The form of this sum matters: writing it as (1 - t) × a + t × b can round differently, and the
  // bit-for-bit comparison of arcs could then fail.
  auto mix = [t](double a, double b) { return a + (b - a) * t; };
  auto path = CGPathCreateMutable();
  for (std::size_t i = 0; i < from->elements().size(); ++i) {
    const CGPathElement& a = from->elements()[i];
    const CGPathElement& b = to->elements()[i];
    CGPathElement e;
    e.type = a.type;
    // All three points are mixed whatever the element's kind, which avoids a case for each kind; a
    // line or a move just has fewer meaningful ones.
    for (int j = 0; j < 3; ++j)
      e.points[j] = {mix(a.points[j].x, b.points[j].x), mix(a.points[j].y, b.points[j].y)};
    e.arc = {{mix(a.arc.center.x, b.arc.center.x), mix(a.arc.center.y, b.arc.center.y)},
             mix(a.arc.radius, b.arc.radius),
             mix(a.arc.startAngle, b.arc.startAngle),
             mix(a.arc.endAngle, b.arc.endAngle)};
    // Elements go in one at a time through the ordinary builder, so the current point and the open
    // or closed subpath follow from normal drawing and can serve as the reference.
    path->appendElement(e);
  }
  return path;
}

void expectSameElements(const CGPath& actual, const CGPath& expected) {
  // Stops before the loop indexes past the shorter list. An ASSERT returns from this function
  // only, so the calling test carries on with its other checks.
  ASSERT_EQ(actual.elements().size(), expected.elements().size());
  EXPECT_TRUE(actual.isEqualToPath(&expected));
  for (std::size_t i = 0; i < actual.elements().size(); ++i) {
    const CGPathElement& a = actual.elements()[i];
    const CGPathElement& e = expected.elements()[i];
    if (a.type != kCGPathElementAddArc) continue;
    // Bit for bit: a rounding apart in an arc's end would show in the drawing.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.points[0].x),
              std::bit_cast<std::uint64_t>(e.points[0].x))
        << "arc " << i;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.points[0].y),
              std::bit_cast<std::uint64_t>(e.points[0].y))
        << "arc " << i;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.arc.endAngle),
              std::bit_cast<std::uint64_t>(e.arc.endAngle))
        << "arc " << i;
  }
}

class PathBlendTest : public ::testing::TestWithParam<BlendCase> {};

TEST_P(PathBlendTest, IsThePathTheBuildersMakeOfTheBlendedElements) {
  const auto from = GetParam().from();
  const auto to = GetParam().to();
  ASSERT_TRUE(CGPathHasSameShape(from.get(), to.get()));
  // Beyond the two ends and the middle, 1.7 and -0.6 extrapolate. An arc ending at 2 in one path
  // and 5 in the other then ends at 7.1 or 0.2.
  for (double t : {0.0, 0.3, 0.5, 1.0, 1.7, -0.6}) {
    // Adds t to the message of any failure in this pass, which the comparisons below do not print
    // themselves.
    SCOPED_TRACE(t);
    const auto expected = builtBlend(from.get(), to.get(), t);
    // Into a new path, over a blend of the same outline, and over paths of more and of
    // fewer elements than the blend.
    std::vector<std::shared_ptr<CGPath>> targets = {
        CGPathCreateMutable(), CGPathCreateByInterpolatingPaths(from.get(), to.get(), 0.9),
        curvesWithAnOpenTail(3, true), circle({5, 5}, 1, 0, 1, true)};
    for (auto& into : targets) {
      ASSERT_TRUE(CGPathInterpolateInto(into.get(), from.get(), to.get(), t));
      expectSameElements(*into, *expected);
      EXPECT_EQ(into->currentPoint(), expected->currentPoint());
      EXPECT_EQ(into->hasCurrentPoint(), expected->hasCurrentPoint());
      // Drawn on: a line from the current point, and a close back to the subpath's start.
      auto drawnOn = expected->copy();
      for (CGPath* path : {into.get(), drawnOn.get()}) {
        // Equal elements do not prove equal drawing state. A wrong current point would misplace
        // this line, and a wrong subpath start would show in where the close returns.
        path->addLineToPoint({0, 200});
        path->closeSubpath();
      }
      EXPECT_EQ(into->currentPoint(), drawnOn->currentPoint());
      for (double y = -20; y <= 220; y += 9.5)
        for (double x = -20; x <= 320; x += 9.5)
          ASSERT_EQ(into->containsPoint({x, y}), drawnOn->containsPoint({x, y})) << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outlines, PathBlendTest,
    ::testing::Values(
        BlendCase{"notched_rings",
                  [] { return fromBezier(ringWithNotch(300, 135, 44, 22, kPi / 2)); },
                  [] { return fromBezier(ringWithNotch(300, 135, 44 * 1.4, 22 * 1.25, kPi / 2)); }},
        BlendCase{"one_circle_moving",
                  [] {
                    // The angles are the same on both sides, so mixing adds 0 × t and the sweep
                    // stays a full turn while the centre moves, for example to (62, 53) at t =
                    // 0.3.
                    return circle({50, 50}, 30, 0, 2 * kPi, true);
                  },
                  [] {
                    return circle({90, 60}, 30, 0, 2 * kPi, true);
                  }},
        BlendCase{"one_arc_growing",
                  [] {
                    return circle({50, 50}, 30, 0.5, 2, true);
                  },
                  [] {
                    // At t = 1.7 the end angle is 2 + 3 × 1.7 = 7.1, a sweep of 6.6 and more than
                    // a turn. At t = -0.6 it is 0.2, which lies before the start at 0.5.
                    return circle({50, 50}, 30, 0.5, 5, true);
                  }},
        BlendCase{"past_a_turn_when_extrapolated",
                  [] {
                    return circle({50, 50}, 30, 0, -2 * kPi, false);
                  },
                  [] {
                    // At t = -0.6 the end angle becomes -2π - 0.6π = -2.6π, past a full turn in
                    // the decreasing direction, with a radius of 24. At t = 1.7 it shrinks to
                    // -0.3π.
                    return circle({50, 50}, 40, 0, -kPi, false);
                  }},
        BlendCase{"curves_ending_on_a_quadratic", [] { return curvesWithAnOpenTail(0, true); },
                  [] { return curvesWithAnOpenTail(12, true); }},
        BlendCase{"curves_ending_on_a_cubic", [] { return curvesWithAnOpenTail(0, false); },
                  [] { return curvesWithAnOpenTail(12, false); }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PathInterpolationTest, DifferentShapesDoNotBlend) {
  auto ring = ringWithNotch(300, 135, 44, 22, kPi / 2);
  auto square = retain(UIBezierPath::bezierPathWithRect(CGRectMake(0, 0, 10, 10)));
  EXPECT_EQ(CGPathCreateByInterpolatingPaths(ring->CGPath(), square->CGPath(), 0.5), nullptr);
  auto cw = retain(UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
      {0, 0}, 10, 0, 1, YES));
  auto ccw = retain(
      UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise({0, 0}, 10, 0, 1, NO));
  // Both paths are a move and an arc, so the kinds match. The sweeps run in opposite directions,
  // however, and that alone makes the shapes differ.
  EXPECT_EQ(CGPathCreateByInterpolatingPaths(cw->CGPath(), ccw->CGPath(), 0.5), nullptr);
  EXPECT_EQ(CGPathCreateByInterpolatingPaths(nullptr, ccw->CGPath(), 0.5), nullptr);
}

}  // namespace

namespace {

TEST(UIBezierPathTest, NonNumbersInTheOutlineContainNothing) {
  const double nan = std::nan("");
  auto path = retain(UIBezierPath::bezierPath());
  // NaN is placed in a move, a line and an arc's start angle, so it can reach the hit test by each
  // of these routes. Comparisons with NaN are false, so the answer must not depend on one of them
  // succeeding.
  path->moveToPoint({nan, 10});
  path->addLineToPoint({10, nan});
  path->addArcWithCenterRadiusStartAngleEndAngleClockwise({0, 0}, 10, nan, 1, YES);
  path->closePath();
  // A point made of NaN is asked about as well, since the query can be as broken as the outline.
  for (CGPoint p : {CGPoint{0, 0}, CGPoint{5, 5}, CGPoint{nan, nan}})
    EXPECT_FALSE(path->containsPoint(p));
  // Angles far beyond a turn still make a bounded outline.
  auto huge = retain(UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
      {0, 0}, 10, 1e300, 1e300 + 1, YES));
  EXPECT_TRUE(std::isfinite(huge->bounds().size.width));
  EXPECT_FALSE(huge->containsPoint({20, 0}));
}

}  // namespace
