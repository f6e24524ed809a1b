/*
 * Does the arithmetic of circles, lines and quadratics on values alone, with no state kept between
 * calls. Quadratics are the common form: both circle calculations expand their squared terms into
 * RVMQuadratic records and combine the coefficients. RVMCircleSolveWithY goes on to the roots
 * itself, while the line intersection stops at the quadratic, which the caller passes to
 * RVMQuadraticSolveRoots.
 */
#include "geometry/RVMGeometry.h"

#include <cmath>
#include <limits>

// The order of every operation below is part of the result: the kit promises the
// exact IEEE values of these formulas, so nothing is rearranged or fused.

extern "C" {

RVMCircle RVMCircleMake(CGPoint center, double radius) { return RVMCircle{center, radius}; }

RVMQuadraticRoots RVMCircleSolveWithY(RVMCircle k, double v) {
  const RVMQuadratic p = RVMQuadraticMake(1, k.center.x * -2, k.center.x * k.center.x);
  const RVMQuadratic q = RVMQuadraticMake(1, k.center.y * -2, k.center.y * k.center.y);
  const double e = RVMQuadraticSolveForValue(p, v);
  // The x part, already a number, joins the constant term. For centre (0, 0), radius 5 and v = 3,
  // e is 9 and the constant 9 - 25 = -16, so the roots are 4 and -4.
  return RVMQuadraticSolveRoots(RVMQuadraticMake(q.a, q.b, (q.c + e) - k.radius * k.radius));
}

RVMQuadratic RVMCircleIntersectionWithRVMLine(RVMCircle k, RVMLine l) {
  const double cx = k.center.x;
  const double m = l.slope;
  const RVMQuadratic p = RVMQuadraticMake(1, cx * -2, cx * cx);
  // Measuring the intercept from the centre turns the y part into (m · x + d)². For y = x + 1 and
  // a circle of radius 5 at the origin the result is 2, 2, -24, with roots 3 and -4.
  const double d = l.intercept - k.center.y;
  const RVMQuadratic q = RVMQuadraticMake(m * m, (m * d) + (m * d), d * d);
  const RVMQuadratic s = RVMQuadraticAdd(p, q);
  return RVMQuadraticMake(s.a, s.b, s.c - k.radius * k.radius);
}

// The minus signs are fixed text, so a centre x of -3 prints as "(x - -3.00)^2".
NSString* NSStringFromRVMCircle(RVMCircle k) {
  return NSString::stringWithFormat("(x - %1.2f)^2 + (y - %1.2f)^2 = (%1.2f)^2", k.center.x,
                                    k.center.y, k.radius);
}

RVMLine RVMLineMake(double slope, double intercept) { return RVMLine{slope, intercept}; }

RVMLine RVMLineMakeWithPoints(CGPoint p, CGPoint q) {
  const double slope = RVMLineSlopeBetweenPoints(p, q);
  // For a vertical line the infinity spreads: (1, 2) and (1, 0) give slope +∞ and intercept -∞,
  // and solving that line at x = 1 gives NaN.
  return RVMLineMake(slope, q.y - q.x * slope);
}

double RVMLineSlopeBetweenPoints(CGPoint p, CGPoint q) { return (p.y - q.y) / (p.x - q.x); }

double RVMLineSolveWithX(RVMLine l, double x) { return l.intercept + l.slope * x; }

double RVMLineSolveWithY(RVMLine l, double y) { return (y - l.intercept) / l.slope; }

double RVMLineLengthBetweenPoints(CGPoint p, CGPoint q) {
  const double dy = p.y - q.y;
  const double dx = p.x - q.x;
  const double s = dy * dy + dx * dx;
  // The cast selects the float overload of std::sqrt, so the sum is rounded before the root is
  // taken; points 1e-23 apart measure 0.
  return static_cast<double>(std::sqrt(static_cast<float>(s)));
}

NSString* NSStringFromRVMLine(RVMLine l) {
  return NSString::stringWithFormat("y = (%1.2f)x + (%1.2f)", l.slope, l.intercept);
}

RVMQuadratic RVMQuadraticMake(double a, double b, double c) { return RVMQuadratic{a, b, c}; }

RVMQuadraticRoots RVMQuadraticSolveRoots(RVMQuadratic q) {
  const double delta = RVMQuadraticSolveDescriminant(q);
  // A NaN discriminant fails this test but still yields NaN roots through the square root. Zero
  // passes on too and gives the same root twice.
  if (delta < 0) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    return RVMQuadraticRoots{nan, nan};
  }
  const double r = std::sqrt(delta);
  return RVMQuadraticRoots{(r - q.b) / (q.a + q.a), (-q.b - r) / (q.a + q.a)};
}

double RVMQuadraticSolveDescriminant(RVMQuadratic q) { return q.b * q.b + q.c * (q.a * -4); }

double RVMQuadraticSolveForValue(RVMQuadratic q, double v) {
  return q.c + (q.b * v + q.a * (v * v));
}

RVMQuadratic RVMQuadraticAdd(RVMQuadratic p, RVMQuadratic q) {
  return RVMQuadratic{p.a + q.a, p.b + q.b, p.c + q.c};
}

NSString* NSStringFromRVMQuadratic(RVMQuadratic q) {
  return NSString::stringWithFormat("(%1.2f)x^2 + (%1.2f)x + (%1.2f) = 0", q.a, q.b, q.c);
}

}  // extern "C"
