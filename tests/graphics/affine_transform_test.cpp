/*
 * Checks 2D affine transforms: how they are built, chained, inverted and compared, and what they
 * do to points and rectangles. The recurring question is order, since concatenation applies its
 * first argument first, while translate, scale and rotate put the new step before the transform
 * they are given. Results that pass through sine or cosine are compared with a tolerance, the rest
 * mostly exactly.
 */
#include "graphics/CGAffineTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// The tolerance is needed because π is rounded: the cosine of π/2 comes out near 6e-17, not 0.
void expectNear(CGPoint actual, CGPoint expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// With row vectors x' = a·x + c·y + tx and y' = b·x + d·y + ty, so (1, 0) lands on (a, b) and (0,
// 1) on (c, d).
TEST(CGAffineTransformTest, MakeFunctionsFollowTheRowVectorMatrix) {
  CGAffineTransform r = CGAffineTransformMakeRotation(kPi / 2);
  // A positive angle turns +x towards +y: clockwise on the y-down screen.
  expectNear(CGPointApplyAffineTransform({1, 0}, r), {0, 1});
  expectNear(CGPointApplyAffineTransform({0, 1}, r), {-1, 0});
  EXPECT_EQ(CGAffineTransformMakeScale(2, 3), (CGAffineTransform{2, 0, 0, 3, 0, 0}));
  EXPECT_EQ(CGAffineTransformMakeTranslation(4, 5), (CGAffineTransform{1, 0, 0, 1, 4, 5}));
}

TEST(CGAffineTransformTest, ConcatAppliesTheFirstTransformFirst) {
  CGAffineTransform scale = CGAffineTransformMakeScale(2, 2);
  CGAffineTransform move = CGAffineTransformMakeTranslation(10, 0);
  // (1, 1) is doubled to (2, 2) and then moved to (12, 2). The other order moves to (11, 1) first
  // and doubles that to (22, 2).
  expectNear(CGPointApplyAffineTransform({1, 1}, CGAffineTransformConcat(scale, move)), {12, 2});
  expectNear(CGPointApplyAffineTransform({1, 1}, CGAffineTransformConcat(move, scale)), {22, 2});
}

// The added step meets the point first: (1, 1) moves to (11, 1), then the given scale makes it
// (22, 2).
TEST(CGAffineTransformTest, TranslateScaleAndRotateActBeforeTheGivenTransform) {
  CGAffineTransform scale = CGAffineTransformMakeScale(2, 2);
  expectNear(CGPointApplyAffineTransform({1, 1}, CGAffineTransformTranslate(scale, 10, 0)),
             {22, 2});
  CGAffineTransform move = CGAffineTransformMakeTranslation(10, 0);
  expectNear(CGPointApplyAffineTransform({1, 1}, CGAffineTransformScale(move, 2, 3)), {12, 3});
  expectNear(CGPointApplyAffineTransform({1, 0}, CGAffineTransformRotate(move, kPi / 2)), {10, 1});
}

struct AboutPointCase {
  CGPoint center;
  double angle;
  CGPoint in;
  CGPoint out;
};

class RotationAboutPointTest : public ::testing::TestWithParam<AboutPointCase> {};

// Since the step added last acts first, the calls read backwards: shift the centre to the origin,
// turn, shift back. For the first row (200, 100) becomes (100, 0), turns to (0, 100) and ends at
// (100, 200).
TEST_P(RotationAboutPointTest, TranslateRotateTranslateTurnsAboutTheCentre) {
  const AboutPointCase& c = GetParam();
  CGAffineTransform m = CGAffineTransformTranslate(
      CGAffineTransformRotate(
          CGAffineTransformTranslate(CGAffineTransformIdentity, c.center.x, c.center.y), c.angle),
      -c.center.x, -c.center.y);
  expectNear(CGPointApplyAffineTransform(c.in, m), c.out);
  // The centre itself must not move, whatever the angle.
  expectNear(CGPointApplyAffineTransform(c.center, m), c.center);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RotationAboutPointTest,
    ::testing::Values(AboutPointCase{{100, 100}, kPi / 2, {200, 100}, {100, 200}},
                      // the needle's turn: -π/2 brings the right of the dial to the top
                      AboutPointCase{{150, 150}, -kPi / 2, {300, 150}, {150, 0}},
                      AboutPointCase{{0, 0}, kPi, {3, 4}, {-3, -4}},
                      AboutPointCase{{10, -5}, 2 * kPi, {7, 1}, {7, 1}}));

TEST(CGAffineTransformTest, InvertUndoesAndLeavesSingularAlone) {
  CGAffineTransform t = CGAffineTransformTranslate(
      CGAffineTransformScale(CGAffineTransformMakeRotation(0.7), 2, 0.5), 3, -4);
  CGAffineTransform round = CGAffineTransformConcat(t, CGAffineTransformInvert(t));
  EXPECT_NEAR(round.a, 1, 1e-12);
  EXPECT_NEAR(round.b, 0, 1e-12);
  EXPECT_NEAR(round.c, 0, 1e-12);
  EXPECT_NEAR(round.d, 1, 1e-12);
  EXPECT_NEAR(round.tx, 0, 1e-12);
  EXPECT_NEAR(round.ty, 0, 1e-12);
  // The determinant is 1·4 - 2·2 = 0, so no inverse exists and the input comes back unchanged.
  // Callers get no other sign of failure.
  CGAffineTransform singular{1, 2, 2, 4, 5, 6};
  EXPECT_EQ(CGAffineTransformInvert(singular), singular);
}

TEST(CGAffineTransformTest, IdentityAndEquality) {
  EXPECT_TRUE(CGAffineTransformIsIdentity(CGAffineTransformIdentity));
  EXPECT_TRUE(CGAffineTransformIsIdentity(CGAffineTransformMakeScale(1, 1)));
  // Identity is tested exactly; even a shift of 1e-9 counts as a change.
  EXPECT_FALSE(CGAffineTransformIsIdentity(CGAffineTransformMakeTranslation(0, 1e-9)));
  EXPECT_TRUE(CGAffineTransformEqualToTransform(CGAffineTransformMakeRotation(0),
                                                CGAffineTransformIdentity));
}

// The corners go to (0, 0), (√2, √2), (0, 2√2) and (-√2, √2), so the box starts at x = -√2 and is
// 2√2 wide and high.
TEST(CGAffineTransformTest, RectGoesToTheBoundingBoxOfItsCorners) {
  CGRect r =
      CGRectApplyAffineTransform(CGRectMake(0, 0, 2, 2), CGAffineTransformMakeRotation(kPi / 4));
  EXPECT_NEAR(r.origin.x, -std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(r.origin.y, 0, 1e-12);
  EXPECT_NEAR(r.size.width, 2 * std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(r.size.height, 2 * std::sqrt(2.0), 1e-12);
  // A mirror still gives a standardized rect.
  EXPECT_EQ(CGRectApplyAffineTransform(CGRectMake(1, 1, 2, 3), CGAffineTransformMakeScale(-1, 1)),
            CGRectMake(-3, 1, 2, 3));
  // The null rect has an infinite origin, and multiplying that by the matrix zeros would give NaN,
  // so it must be passed through as it is.
  EXPECT_TRUE(CGRectIsNull(CGRectApplyAffineTransform(CGRectNull, CGAffineTransformIdentity)));
}

}  // namespace
