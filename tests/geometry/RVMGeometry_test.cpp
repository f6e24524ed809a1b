/*
 * Pins down the arithmetic of a small geometry kit of lines, quadratics and circles, mostly to the
 * exact double. The functions build on one another: a circle and a line give a quadratic, and
 * solving that gives the x values where they meet. No error codes are involved, so impossible
 * input must come out as NaN or infinity, and the tables spell out which. Changing the order of
 * operations or the precision inside the kit can break these checks even where the mathematics
 * stays the same.
 */
#include "geometry/RVMGeometry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Exact comparison that also accepts NaN for NaN: the kit promises IEEE results, not
// results close to them.
::testing::AssertionResult Same(double expected, double actual) {
  if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
  // Infinities match only with the same sign, but -0 and 0 count as equal here, so a test that
  // cares about the sign of a zero has to use signbit.
  if (expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << expected << " but got " << actual
                                       << " (difference " << actual - expected << ")";
}

// Nil becomes visible text, so a formatter that returns nothing fails the comparison instead of
// crashing the test.
std::string Text(NSString* s) { return s ? std::string(s->UTF8String()) : "(nil)"; }

TEST(RVMGeometryRecords, KeepTheirFieldsInDeclaredMemoryOrder) {
  // Callers outside C++ read these records by layout.
  static_assert(offsetof(RVMCircle, center) == 0);
  // The centre takes two doubles, so the radius follows directly with no padding. These are
  // compile-time checks: a reordered field stops the build.
  static_assert(offsetof(RVMCircle, radius) == 2 * sizeof(double));
  static_assert(offsetof(RVMLine, intercept) == sizeof(double));
  static_assert(offsetof(RVMQuadratic, c) == 2 * sizeof(double));
  static_assert(offsetof(RVMQuadraticRoots, second) == sizeof(double));
  const RVMCircle k = RVMCircleMake(CGPoint{1, -2}, 3);
  EXPECT_EQ(1, k.center.x);
  EXPECT_EQ(-2, k.center.y);
  EXPECT_EQ(3, k.radius);
  // The constructor must store its arguments untouched. -0.0 == 0.0 is true, so only the sign bit
  // can show that the minus survived.
  const RVMLine l = RVMLineMake(-0.0, kNaN);
  EXPECT_TRUE(std::signbit(l.slope));
  EXPECT_TRUE(std::isnan(l.intercept));
}

// A quadratic and its expected roots; first belongs to the plus sign in (-b ± √d) / 2a, which is
// not always the larger root.
struct RootsCase {
  const char* name;
  RVMQuadratic q;
  double first, second;
};

class QuadraticRoots : public ::testing::TestWithParam<RootsCase> {};

// For {1, -3, 2} the discriminant is 9 - 8 = 1, giving (3 + 1) / 2 = 2 first and (3 - 1) / 2 = 1
// second.
TEST_P(QuadraticRoots, FollowThePlusSignFirst) {
  const RootsCase& c = GetParam();
  const RVMQuadraticRoots r = RVMQuadraticSolveRoots(c.q);
  EXPECT_TRUE(Same(c.first, r.first)) << "first";
  EXPECT_TRUE(Same(c.second, r.second)) << "second";
}

// With a = -1 the divisor is -2, so the plus sign gives 4 / -2 = -2, the smaller root, first. With
// a = 0 there is no fallback to the linear solution: {0, 2, -4} gives (-2 + 2) / 0, which is NaN,
// and (-2 - 2) / 0, which is -∞. An infinite b makes -∞ + ∞ = NaN for the first root and leaves -∞
// for the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuadraticRoots,
    ::testing::Values(RootsCase{"two_roots", {1, -3, 2}, 2, 1},
                      RootsCase{"double_root", {1, 2, 1}, -1, -1},
                      RootsCase{"no_real_root", {1, 0, 1}, kNaN, kNaN},
                      RootsCase{"negative_a_puts_smaller_first", {-1, 0, 4}, -2, 2},
                      RootsCase{"zero_a_divides_by_zero", {0, 2, -4}, kNaN, -kInf},
                      RootsCase{"nan_discriminant_flows_through", {kNaN, 1, 1}, kNaN, kNaN},
                      RootsCase{"infinite_b", {1, kInf, 0}, kNaN, -kInf}),
    [](const auto& row) { return std::string(row.param.name); });

// Same() accepts any NaN, so the bits are compared here. The sign bit must be clear, while x86
// hardware sets it in the NaN it produces for the root of a negative number.
TEST(QuadraticRoots, ANegativeDiscriminantGivesTheCanonicalQuietNaN) {
  const RVMQuadraticRoots r = RVMQuadraticSolveRoots(RVMQuadraticMake(1, 0, 1));
  EXPECT_EQ(0x7FF8000000000000u, std::bit_cast<std::uint64_t>(r.first));
  EXPECT_EQ(0x7FF8000000000000u, std::bit_cast<std::uint64_t>(r.second));
}

TEST(QuadraticArithmetic, DiscriminantValueAndSum) {
  // 2² - 4·1·5 = -16; the next case, 4 - 4 = 0, is the boundary of a double root.
  EXPECT_TRUE(Same(-16, RVMQuadraticSolveDescriminant(RVMQuadraticMake(1, 2, 5))));
  EXPECT_TRUE(Same(0, RVMQuadraticSolveDescriminant(RVMQuadraticMake(1, 2, 1))));
  // 2·2² - 3·2 + 1 = 3.
  EXPECT_TRUE(Same(3, RVMQuadraticSolveForValue(RVMQuadraticMake(2, -3, 1), 2)));
  EXPECT_TRUE(Same(1, RVMQuadraticSolveForValue(RVMQuadraticMake(2, -3, 1), 0)));
  // c + (b·v + a·v²): with a huge v the a-term overflows to infinity on its own.
  EXPECT_TRUE(Same(kInf, RVMQuadraticSolveForValue(RVMQuadraticMake(1, 0, 0), 1e200)));
  const RVMQuadratic s = RVMQuadraticAdd(RVMQuadraticMake(1, 2, 3), RVMQuadraticMake(4, 5, 6));
  EXPECT_TRUE(Same(5, s.a));
  EXPECT_TRUE(Same(7, s.b));
  EXPECT_TRUE(Same(9, s.c));
}

// A circle, the x at which it is cut, and the two y values expected there.
struct CircleAtXCase {
  RVMCircle k;
  double v;
  double first, second;
};

// At x = 3 a circle of radius 5 about the origin gives y = ±√(25 - 9) = ±4. The larger y comes
// first, which is the lower point where y grows downwards; about (10, 20) that is 24, then 16. At
// x = 6 the root is taken of 25 - 36 = -11, hence NaN for both.
TEST(CircleSolveWithY, AnswersTheLowerPointFirstOrNaNOffTheCircle) {
  const CircleAtXCase cases[] = {
      {{{0, 0}, 5}, 3, 4, -4},         {{{0, 0}, 5}, 5, 0, 0},   {{{0, 0}, 5}, 6, kNaN, kNaN},
      {{{10, 20}, 5}, 13, 24, 16},     {{{0, 0}, 5}, -3, 4, -4}, {{{0, 0}, 0}, 0, 0, 0},
      {{{0, 0}, kNaN}, 0, kNaN, kNaN},
  };
  for (const CircleAtXCase& c : cases) {
    const RVMQuadraticRoots r = RVMCircleSolveWithY(c.k, c.v);
    EXPECT_TRUE(Same(c.first, r.first)) << "circle (" << c.k.center.x << ", " << c.k.center.y
                                        << ") r " << c.k.radius << " at x " << c.v;
    EXPECT_TRUE(Same(c.second, r.second)) << "at x " << c.v;
  }
}

// A circle and a line, the quadratic they should form, and its roots where these can be compared
// exactly.
struct IntersectionCase {
  RVMCircle k;
  RVMLine l;
  RVMQuadratic q;
  double first, second;
};

// Putting y = m·x + b into the circle's equation gives the coefficients 1 + m², 2·(m·(b - cy) -
// cx) and cx² + (b - cy)² - r². For radius 5 about the origin and y = 3 that is 1, 0 and 9 - 25 =
// -16, with roots ±4.
TEST(CircleIntersectionWithLine, FormsTheQuadraticInXWithoutSolvingIt) {
  const IntersectionCase cases[] = {
      {{{0, 0}, 5}, {0, 3}, {1, 0, -16}, 4, -4},
      {{{0, 0}, 5}, {0, 6}, {1, 0, 11}, kNaN, kNaN},
      // The tangent line y = 5 touches once: two equal roots.
      {{{0, 0}, 5}, {0, 5}, {1, 0, 0}, 0, 0},
      // y = x through the centre of the circle about (1, 1) of radius √2.
      {{{1, 1}, std::sqrt(2.0)}, {1, 0}, {2, -4, 2 - std::sqrt(2.0) * std::sqrt(2.0)}, kNaN, kNaN},
  };
  for (const IntersectionCase& c : cases) {
    const RVMQuadratic q = RVMCircleIntersectionWithRVMLine(c.k, c.l);
    EXPECT_TRUE(Same(c.q.a, q.a));
    EXPECT_TRUE(Same(c.q.b, q.b));
    EXPECT_TRUE(Same(c.q.c, q.c));
    // NaN in a row means that the roots are not compared in this loop, not that there are none.
    // The miss and the √2 circle are checked after it.
    if (!std::isnan(c.first)) {
      const RVMQuadraticRoots r = RVMQuadraticSolveRoots(q);
      EXPECT_TRUE(Same(c.first, r.first));
      EXPECT_TRUE(Same(c.second, r.second));
    }
  }
  // The line y = x meets that circle at x = 0 and x = 2, the larger first.
  const RVMQuadraticRoots r = RVMQuadraticSolveRoots(
      RVMCircleIntersectionWithRVMLine(RVMCircleMake({1, 1}, std::sqrt(2.0)), RVMLineMake(1, 0)));
  // In doubles √2·√2 is slightly more than 2, so the constant term is a tiny negative number
  // instead of 0, and the roots need a tolerance.
  EXPECT_NEAR(2, r.first, 1e-7);
  EXPECT_NEAR(0, r.second, 1e-7);
  // A miss gives NaN for both.
  const RVMQuadraticRoots miss =
      RVMQuadraticSolveRoots(RVMCircleIntersectionWithRVMLine({{0, 0}, 5}, {0, 6}));
  EXPECT_TRUE(std::isnan(miss.first));
  EXPECT_TRUE(std::isnan(miss.second));
}

// The slope is (1 - 5) / (0 - 2) = 2, and the intercept from the second point is 5 - 2·2 = 1.
TEST(LineFromPoints, TakesTheInterceptFromTheSecondPoint) {
  RVMLine l = RVMLineMakeWithPoints({0, 1}, {2, 5});
  EXPECT_TRUE(Same(2, l.slope));
  EXPECT_TRUE(Same(1, l.intercept));

  // Vertical: −4 / 0 is −∞, and 5 − 1 · (−∞) is +∞.
  l = RVMLineMakeWithPoints({1, 1}, {1, 5});
  EXPECT_TRUE(Same(-kInf, l.slope));
  EXPECT_FALSE(std::isfinite(l.intercept));

  // Vertical through x = 0: 5 − 0 · ∞ is NaN.
  l = RVMLineMakeWithPoints({0, 1}, {0, 5});
  EXPECT_TRUE(Same(-kInf, l.slope));
  EXPECT_TRUE(std::isnan(l.intercept));

  // The same point twice gives 0 / 0, and the NaN slope carries over into the intercept.
  l = RVMLineMakeWithPoints({3, 3}, {3, 3});
  EXPECT_TRUE(std::isnan(l.slope));
  EXPECT_TRUE(std::isnan(l.intercept));

  // Taken from the second point, the intercept differs from the first point's form in
  // the last bits; this line shows the difference.
  const CGPoint p{0.1, 0.7}, q{0.3, 0.2};
  l = RVMLineMakeWithPoints(p, q);
  EXPECT_TRUE(Same((p.y - q.y) / (p.x - q.x), l.slope));
  EXPECT_TRUE(Same(q.y - q.x * l.slope, l.intercept));
  // Both functions must compute the slope in the same way, down to the last bit.
  EXPECT_TRUE(Same(l.slope, RVMLineSlopeBetweenPoints(p, q)));
}

TEST(LineSolve, EvaluatesBothWaysWithIEEEDivision) {
  const RVMLine l = RVMLineMake(2, 1);
  EXPECT_TRUE(Same(7, RVMLineSolveWithX(l, 3)));
  EXPECT_TRUE(Same(3, RVMLineSolveWithY(l, 7)));
  // A horizontal line never reaches another height: (5 - 1) / 0 is +∞ and (-5 - 1) / 0 is -∞.
  // Asked for its own height it gives 0 / 0, NaN, as every x would do.
  EXPECT_TRUE(Same(kInf, RVMLineSolveWithY(RVMLineMake(0, 1), 5)));
  EXPECT_TRUE(Same(-kInf, RVMLineSolveWithY(RVMLineMake(0, 1), -5)));
  EXPECT_TRUE(std::isnan(RVMLineSolveWithY(RVMLineMake(0, 1), 1)));
  EXPECT_TRUE(std::isnan(RVMLineSolveWithX(RVMLineMake(kInf, 0), 0)));
}

// The squared distance is narrowed to float before the root, so √2 comes back as
// 1.4142135381698608. For 1e20 the sum 2e40 is beyond the largest float, about 3.4e38, though a
// double would hold it.
TEST(LineLength, TakesTheSquareRootInSinglePrecision) {
  struct {
    CGPoint p, q;
    double length;
  } const cases[] = {
      {{0, 0}, {3, 4}, 5},
      {{0, 0}, {1, 1}, 1.4142135381698608},
      {{3, 4}, {0, 0}, 5},
      {{2, 2}, {2, 2}, 0},
      // The sum overflows single precision and becomes infinite before the root.
      {{0, 0}, {1e20, 1e20}, kInf},
      {{0, 0}, {kNaN, 0}, kNaN},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Same(c.length, RVMLineLengthBetweenPoints(c.p, c.q)))
        << "(" << c.p.x << ", " << c.p.y << ") to (" << c.q.x << ", " << c.q.y << ")";
  }
  // Guards the precision from the other side: a root taken in double would make these equal.
  EXPECT_NE(std::sqrt(2.0), RVMLineLengthBetweenPoints({0, 0}, {1, 1}));
}

// A negative value keeps its own minus behind the fixed sign, as in "y - -2.00", and -0.0 prints
// as -0.00. Rounding is to two decimals, so 0.005000001 becomes 0.01 and 0.004 becomes 0.00.
TEST(Formatters, UsePrintfTwoDecimalsWithoutFoldingSigns) {
  AutoreleasePool pool;
  EXPECT_EQ("y = (2.00)x + (-1.00)", Text(NSStringFromRVMLine({2, -1})));
  EXPECT_EQ("(1.00)x^2 + (-3.00)x + (2.00) = 0", Text(NSStringFromRVMQuadratic({1, -3, 2})));
  EXPECT_EQ("(x - 1.00)^2 + (y - -2.00)^2 = (3.00)^2", Text(NSStringFromRVMCircle({{1, -2}, 3})));
  EXPECT_EQ("y = (inf)x + (nan)", Text(NSStringFromRVMLine({kInf, kNaN})));
  EXPECT_EQ("y = (-0.00)x + (1234567.89)", Text(NSStringFromRVMLine({-0.0, 1234567.891})));
  EXPECT_EQ("(0.01)x^2 + (-0.01)x + (0.00) = 0",
            Text(NSStringFromRVMQuadratic({0.005000001, -0.0051, 0.004})));
}

}  // namespace
