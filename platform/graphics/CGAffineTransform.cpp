/*
 * Maps a rectangle through an affine transform by taking the extremes of its four transformed
 * corners, so a rotated rect gives an upright box.
 */
#include "graphics/CGAffineTransform.h"

#include <algorithm>

CGRect CGRectApplyAffineTransform(CGRect rect, CGAffineTransform t) {
  // Null leaves before any arithmetic: its infinite origin times a zero coefficient would give
  // NaN.
  if (CGRectIsNull(rect)) return CGRectNull;
  CGRect r = CGRectStandardize(rect);
  CGPoint corners[4] = {
      CGPointApplyAffineTransform(r.origin, t),
      CGPointApplyAffineTransform({r.origin.x + r.size.width, r.origin.y}, t),
      CGPointApplyAffineTransform({r.origin.x, r.origin.y + r.size.height}, t),
      CGPointApplyAffineTransform({r.origin.x + r.size.width, r.origin.y + r.size.height}, t)};
  CGFloat minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const CGPoint& p : corners) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return {{minX, minY}, {maxX - minX, maxY - minY}};
}
