// The dial's arithmetic without views: angles from points, the rotation held by a
// transform, and the points of the ring outline. The wheel calls these; benchmarks
// and tests use them as the floor of what one drag event must compute.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>

#include "dial/RVAtan2f.h"
#include "geometry/RVMGeometry.h"
#include "graphics/CGAffineTransform.h"
#include "graphics/CGGeometry.h"

namespace rv_dial {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2 * std::numbers::pi;

// The dial angle of p about q: counterclockwise on a y-down screen, 0 to the right.
// The differences are formed in double, narrowed, and the arctangent is taken in
// single precision (correctly rounded), so the limits are ±π rounded to float.
inline double angleFromPointToPoint(CGPoint p, CGPoint q) {
  const float dy = static_cast<float>(q.y - p.y);
  const float dx = static_cast<float>(p.x - q.x);
  return static_cast<double>(atan2fRounded(dy, dx));
}

// The same for the n points pointAt(0) … pointAt(n − 1) about one q, the arctangents
// taken together; out[i] is what angleFromPointToPoint gives for the point i, still as
// the float it is rounded to. Each point goes straight into the differences, without
// being stored on the way.
template <class PointAt>
inline void anglesFromPointsToPoint(PointAt pointAt, std::size_t n, CGPoint q, float* out) {
  constexpr std::size_t kBlock = 16;
  float dy[kBlock], dx[kBlock];
  for (std::size_t start = 0; start < n; start += kBlock) {
    const std::size_t m = n - start < kBlock ? n - start : kBlock;
    for (std::size_t i = 0; i < m; ++i) {
      const CGPoint p = pointAt(start + i);
      dy[i] = static_cast<float>(q.y - p.y);
      dx[i] = static_cast<float>(p.x - q.x);
    }
    atan2fRounded(dy, dx, out + start, m);
  }
}
// For the n points (px[i], py[i]).
inline void anglesFromPointsToPoint(const double* px, const double* py, std::size_t n, CGPoint q,
                                    float* out) {
  anglesFromPointsToPoint([px, py](std::size_t i) { return CGPoint{px[i], py[i]}; }, n, q, out);
}

// The rotation φ of a pure rotation transform, in [−π, π], from its b and a entries.
inline double rotationOfTransform(const CGAffineTransform& t) {
  return static_cast<double>(atan2fRounded(static_cast<float>(t.b), static_cast<float>(t.a)));
}

// The closest-item search over measured angles: each angle f, in order, becomes the best
// when |x − f| (or, with `trySecond`, |x − (2π − f)|) is strictly below the best
// distance, so ties keep the earlier item and a NaN never wins.
struct Closest {
  std::size_t index = 0;
  double distance = 1.7976931348623157e308;  // the starting distance: the largest double
  double angle = 0;
  bool measured = false;
};
inline void searchClosest(const float* angles, std::size_t n, std::size_t firstIndex, double x,
                          bool trySecond, Closest& best) {
  for (std::size_t i = 0; i < n; ++i) {
    const double f = static_cast<double>(angles[i]);
    const double first = std::fabs(x - f);
    if (first < best.distance) best = {firstIndex + i, first, f, true};
    if (trySecond) {
      const double second = std::fabs(x - (kTwoPi - f));
      if (second < best.distance) best = {firstIndex + i, second, f, true};
    }
  }
}

inline double angleSliceForItems(unsigned long n) {
  return n > 0 ? kTwoPi / static_cast<double>(n) : 0;
}

// The ring outline before it is turned to the needle angle: the needle points along
// dial angle 0. Built about (R, R); the arc angles are measured about `mid`, the
// midpoint of the dial's bounds, which is (R, R) once the dial is D × D.
struct NeedleOutline {
  double outerRadius;  // R
  double innerRadius;  // Di / 2
  CGPoint tip;         // T
  CGPoint lowerRim;    // (xa, yl): where the lower notch edge meets the rim
  CGPoint upperRim;    // (xa, yu)
  double arcStart;     // −a1, in the platform's y-down arc convention
  double arcEnd;       // −a2
  // NO when the notch cannot be formed from the answers given (a zero or non-finite
  // diameter, a notch of zero width or depth, one that misses the rim): the outline
  // is then the plain ring, since a notch of no size cuts nothing.
  bool notched;
  // NO when even the plain ring has no finite form (a non-finite diameter).
  bool finite;
};

inline NeedleOutline needleOutline(CGSize needle, double diameter, double innerDiameter,
                                   CGPoint scale, CGPoint mid) {
  NeedleOutline o{};
  const double w = scale.x * needle.width;
  const double h = scale.y * needle.height;
  const double r = diameter * 0.5;
  o.outerRadius = r;
  o.innerRadius = innerDiameter * 0.5;
  o.tip = CGPoint{r + r - h, r};
  const CGPoint base{r + r, w * 0.5 + r};
  const RVMLine lower = RVMLineMakeWithPoints(base, o.tip);
  const RVMCircle rim = RVMCircleMake(CGPoint{r, r}, r);
  const double xa = RVMQuadraticSolveRoots(RVMCircleIntersectionWithRVMLine(rim, lower)).first;
  const RVMQuadraticRoots ys = RVMCircleSolveWithY(rim, xa);
  o.lowerRim = CGPoint{xa, ys.first};
  o.upperRim = CGPoint{xa, ys.second};
  const double a1 = angleFromPointToPoint(o.lowerRim, mid);
  const double a2 = angleFromPointToPoint(o.upperRim, mid);
  o.arcStart = -a1;
  o.arcEnd = -a2;
  o.finite = std::isfinite(r) && std::isfinite(o.innerRadius) && std::isfinite(mid.x) &&
             std::isfinite(mid.y);
  o.notched = o.finite && r > 0 && std::isfinite(o.tip.x) && std::isfinite(xa) &&
              std::isfinite(ys.first) && std::isfinite(ys.second) && ys.first != ys.second &&
              std::isfinite(a1) && std::isfinite(a2) && a1 != a2;
  return o;
}

}  // namespace rv_dial
