// The outline a dial is seen through: a ring of outer diameter `d` and inner
// diameter `di` about (d/2, d/2), with a V notch `w` wide at the rim's tangent and
// `h` deep, pointing at the centre from dial angle `alpha` (counterclockwise on
// screen from +x). The inner circle runs against the outer outline.
#pragma once

#include <cmath>
#include <memory>
#include <numbers>

#include "quartz/UIBezierPath.h"

inline std::shared_ptr<UIBezierPath> ringWithNotch(double d, double di, double w, double h,
                                                   double alpha) {
  const double r = d / 2;
  const CGPoint tip{2 * r - h, r};
  const CGPoint base{2 * r, r + w / 2};
  // Where the notch's lower edge, from base to tip, crosses the rim.
  const double ux = tip.x - base.x, uy = tip.y - base.y;
  const double fx = base.x - r, fy = base.y - r;
  const double qa = ux * ux + uy * uy, qb = 2 * (fx * ux + fy * uy), qc = fx * fx + fy * fy - r * r;
  const double s = (-qb - std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
  const CGPoint lower{base.x + s * ux, base.y + s * uy};
  const CGPoint upper{lower.x, 2 * r - lower.y};
  const double angle = std::atan2(lower.y - r, lower.x - r);

  auto path = retain(UIBezierPath::bezierPath());
  path->moveToPoint(tip);
  path->addLineToPoint(lower);
  path->addArcWithCenterRadiusStartAngleEndAngleClockwise({r, r}, r, angle, -angle, YES);
  path->addLineToPoint(upper);
  path->addLineToPoint(tip);
  path->closePath();
  path->appendPath(UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
      {r, r}, di / 2, 0, 2 * std::numbers::pi, NO));
  CGAffineTransform turn = CGAffineTransformTranslate(
      CGAffineTransformRotate(CGAffineTransformTranslate(CGAffineTransformIdentity, r, r), -alpha),
      -r, -r);
  path->applyTransform(turn);
  return path;
}
