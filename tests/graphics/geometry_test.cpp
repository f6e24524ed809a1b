/*
 * Exercises the CGRect functions by comparing results for literal rectangles, with a table for
 * CGRectIntegral and single tests for the rest. Three special forms recur: rectangles with
 * negative sizes, the null rectangle, and empty rectangles that are not null. The == operator
 * compares stored fields while CGRectEqualToRect compares the area described, so the choice
 * between them in an assertion matters.
 */
#include "graphics/CGGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

// Stands outside the unnamed namespace so that argument lookup finds it for CGRect and failures
// print numbers.
static std::ostream& operator<<(std::ostream& os, const CGRect& r) {
  return os << "{" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", "
            << r.size.height << "}";
}

namespace {

struct IntegralCase {
  CGRect in;
  CGRect out;
};

class CGRectIntegralTest : public ::testing::TestWithParam<IntegralCase> {};

TEST_P(CGRectIntegralTest, FloorsTheOriginAndCeilsTheFarEdges) {
  EXPECT_EQ(CGRectIntegral(GetParam().in), GetParam().out) << GetParam().in;
}

// The size comes from the rounded edges, not from rounding the size. In the first case the far
// edges 4.75 and 6.75 become 5 and 7, and taking off the origin (1, 2) leaves 4 by 5. The last
// case has far edges -0.5 and 0.75, which become 0 and 1, so from (-2, -1) the size is 2 by 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, CGRectIntegralTest,
    ::testing::Values(IntegralCase{{{1.25, 2.5}, {3.5, 4.25}}, {{1, 2}, {4, 5}}},
                      // standardized before rounding
                      IntegralCase{{{1.5, 1.5}, {-1, -1}}, {{0, 0}, {2, 2}}},
                      IntegralCase{{{0.5, 0.5}, {0, 0}}, {{0, 0}, {1, 1}}},
                      IntegralCase{{{0, 0}, {200, 120}}, {{0, 0}, {200, 120}}},
                      IntegralCase{{{0, 0}, {199.2, 0.1}}, {{0, 0}, {200, 1}}},
                      // negative coordinates floor away from zero
                      IntegralCase{{{-1.5, -0.25}, {1, 1}}, {{-2, -1}, {2, 2}}}));

TEST(CGRectIntegralTest, NullStaysNull) { EXPECT_TRUE(CGRectIsNull(CGRectIntegral(CGRectNull))); }

TEST(CGRectTest, GettersStandardizeFirst) {
  // Negative sizes extend back from the origin: x covers 10 - 4 = 6 to 10, and y covers 20 - 6 =
  // 14 to 20.
  CGRect flipped = CGRectMake(10, 20, -4, -6);
  EXPECT_EQ(CGRectGetMinX(flipped), 6);
  EXPECT_EQ(CGRectGetMidX(flipped), 8);
  EXPECT_EQ(CGRectGetMaxX(flipped), 10);
  EXPECT_EQ(CGRectGetMinY(flipped), 14);
  EXPECT_EQ(CGRectGetMidY(flipped), 17);
  EXPECT_EQ(CGRectGetMaxY(flipped), 20);
  EXPECT_EQ(CGRectGetWidth(flipped), 4);
  EXPECT_EQ(CGRectGetHeight(flipped), 6);
  EXPECT_TRUE(CGRectEqualToRect(flipped, CGRectMake(6, 14, 4, 6)));
  EXPECT_FALSE(flipped == CGRectMake(6, 14, 4, 6));  // field by field
}

TEST(CGRectTest, NullAndZeroAreDifferent) {
  EXPECT_TRUE(CGRectIsNull(CGRectNull));
  EXPECT_FALSE(CGRectIsNull(CGRectZero));
  EXPECT_TRUE(CGRectIsEmpty(CGRectZero));
  EXPECT_TRUE(CGRectIsEmpty(CGRectNull));
  EXPECT_FALSE(CGRectEqualToRect(CGRectNull, CGRectZero));
  EXPECT_TRUE(CGRectEqualToRect(CGRectNull, CGRectNull));
}

// Null acts as the neutral element of a union, and it is also the answer when two rectangles have
// nothing in common.
TEST(CGRectTest, UnionAndIntersectionHandleNull) {
  CGRect a = CGRectMake(0, 0, 10, 10);
  CGRect b = CGRectMake(5, 5, 10, 10);
  EXPECT_EQ(CGRectUnion(a, CGRectNull), a);
  EXPECT_EQ(CGRectUnion(CGRectNull, b), b);
  EXPECT_EQ(CGRectUnion(a, b), CGRectMake(0, 0, 15, 15));
  EXPECT_EQ(CGRectIntersection(a, b), CGRectMake(5, 5, 5, 5));
  EXPECT_TRUE(CGRectIsNull(CGRectIntersection(a, CGRectMake(20, 20, 1, 1))));
  EXPECT_TRUE(CGRectIntersectsRect(a, b));
  // Edges that only touch share no area.
  EXPECT_FALSE(CGRectIntersectsRect(a, CGRectMake(10, 0, 5, 5)));
}

TEST(CGRectTest, ContainsPointIncludesMinEdgesOnly) {
  CGRect r = CGRectMake(0, 0, 10, 10);
  EXPECT_TRUE(CGRectContainsPoint(r, {0, 0}));
  EXPECT_TRUE(CGRectContainsPoint(r, {9.999, 9.999}));
  EXPECT_FALSE(CGRectContainsPoint(r, {10, 5}));
  EXPECT_FALSE(CGRectContainsPoint(r, {5, 10}));
  EXPECT_FALSE(CGRectContainsPoint(CGRectNull, {0, 0}));
}

TEST(CGRectTest, InsetThatTurnsInsideOutIsNull) {
  // An inset applies to both sides: 10 - 2 × 2 = 6 wide and 10 - 2 × 3 = 4 high. Below, 10 - 2 × 6
  // = -2 must give null, not a flipped rectangle.
  EXPECT_EQ(CGRectInset(CGRectMake(0, 0, 10, 10), 2, 3), CGRectMake(2, 3, 6, 4));
  EXPECT_TRUE(CGRectIsNull(CGRectInset(CGRectMake(0, 0, 10, 10), 6, 0)));
}

}  // namespace
