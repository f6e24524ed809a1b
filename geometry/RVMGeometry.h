// The geometry kit: circles, straight lines and quadratics as plain value records,
// with free functions that build, evaluate, combine, solve and print them.
//
// Every function is pure and takes and returns its values by copy. Nothing is
// checked: degenerate input gives the IEEE results of the arithmetic written beside
// each function — infinities or the quiet NaN — never an error. All arithmetic is in
// double precision except the square root of RVMLineLengthBetweenPoints, which is
// taken in single precision. The functions have C linkage and are exported under
// their own names.
#pragma once

#include <type_traits>

#include "foundation/NSString.h"
#include "graphics/CGGeometry.h"

// (x − center.x)² + (y − center.y)² = radius²
struct RVMCircle {
  CGPoint center;
  double radius;
};

// y = slope · x + intercept. A line parallel to the y axis has no finite form.
struct RVMLine {
  double slope;
  double intercept;
};

// a · x² + b · x + c
struct RVMQuadratic {
  double a;
  double b;
  double c;
};

// `first` takes the plus sign before the square root, `second` the minus sign: with a
// positive `a` the larger root comes first, with a negative one the smaller.
struct RVMQuadraticRoots {
  double first;
  double second;
};

static_assert(std::is_trivially_copyable_v<RVMCircle> && std::is_standard_layout_v<RVMCircle>);
static_assert(sizeof(RVMCircle) == 3 * sizeof(double));

// RVMCircle holds a CGPoint, whose fields have default initialisers, so clang does not
// count it as a C type; it is trivially copyable with C's layout, and is passed and
// returned exactly as the C struct {double, double, double} would be.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

extern "C" {

// --- Circles -----------------------------------------------------------------------------

RVMCircle RVMCircleMake(CGPoint center, double radius);
// Takes v as an x coordinate and answers the y coordinates of the circle on the
// vertical line x = v: first = cy + √(r² − (v − cx)²) (lower on a y-down screen),
// second = cy − √(…); both NaN when the line misses the circle.
RVMQuadraticRoots RVMCircleSolveWithY(RVMCircle k, double v);
// The quadratic in x whose roots are the x coordinates where l meets k; its leading
// coefficient is 1 + slope², so `first` of its roots is the larger x. Not solved here.
RVMQuadratic RVMCircleIntersectionWithRVMLine(RVMCircle k, RVMLine l);
// "(x - %1.2f)^2 + (y - %1.2f)^2 = (%1.2f)^2" with center.x, center.y, radius.
NSString* NSStringFromRVMCircle(RVMCircle k);

// --- Lines -------------------------------------------------------------------------------

RVMLine RVMLineMake(double slope, double intercept);
// slope = (p.y − q.y) / (p.x − q.x); intercept = q.y − q.x · slope (from q). Equal x
// gives an infinite slope, equal points a NaN one.
RVMLine RVMLineMakeWithPoints(CGPoint p, CGPoint q);
double RVMLineSlopeBetweenPoints(CGPoint p, CGPoint q);
// The y at x: intercept + slope · x.
double RVMLineSolveWithX(RVMLine l, double x);
// The x at y: (y − intercept) / slope.
double RVMLineSolveWithY(RVMLine l, double y);
// The distance, with the square root taken in single precision and widened:
// (0, 0)–(1, 1) is 1.4142135381698608, not 1.4142135623730951.
double RVMLineLengthBetweenPoints(CGPoint p, CGPoint q);
// "y = (%1.2f)x + (%1.2f)" with slope, intercept.
NSString* NSStringFromRVMLine(RVMLine l);

// --- Quadratics --------------------------------------------------------------------------

RVMQuadratic RVMQuadraticMake(double a, double b, double c);
// The two real roots, (√Δ − b) / (a + a) and (−b − √Δ) / (a + a); NaN for both when
// Δ < 0. A zero `a` is not special: the quotients are IEEE divisions by zero.
RVMQuadraticRoots RVMQuadraticSolveRoots(RVMQuadratic q);
// Δ = b · b + c · (a · (−4)).
double RVMQuadraticSolveDescriminant(RVMQuadratic q);
// The value at v: c + (b · v + a · (v · v)).
double RVMQuadraticSolveForValue(RVMQuadratic q, double v);
RVMQuadratic RVMQuadraticAdd(RVMQuadratic p, RVMQuadratic q);
// "(%1.2f)x^2 + (%1.2f)x + (%1.2f) = 0" with a, b, c.
NSString* NSStringFromRVMQuadratic(RVMQuadratic q);

}  // extern "C"

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
