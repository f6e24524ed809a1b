/*
 * Combines, adjusts and compares rectangles through their edges. Each operation settles null
 * first, since an infinite origin would spoil the edge sums, then standardizes what is left so
 * that origin is the low corner and origin plus size the high one. Results go back from edges to
 * origin and size.
 */
#include "graphics/CGGeometry.h"

#include <algorithm>
#include <cmath>

CGRect CGRectIntegral(CGRect rect) {
  if (CGRectIsNull(rect)) return CGRectNull;
  CGRect r = CGRectStandardize(rect);
  CGFloat x = std::floor(r.origin.x);
  CGFloat y = std::floor(r.origin.y);
  // The far edge is rounded, not the width: x 0.5 with width 1 ends at 1.5, giving 0 to 2.
  CGFloat maxX = std::ceil(r.origin.x + r.size.width);
  CGFloat maxY = std::ceil(r.origin.y + r.size.height);
  return {{x, y}, {maxX - x, maxY - y}};
}

CGRect CGRectUnion(CGRect r1, CGRect r2) {
  // Only null is skipped; an empty rect still counts, so CGRectZero with {10, 10, 5, 5} gives {0,
  // 0, 15, 15}.
  if (CGRectIsNull(r1)) return CGRectStandardize(r2);
  if (CGRectIsNull(r2)) return CGRectStandardize(r1);
  CGRect a = CGRectStandardize(r1);
  CGRect b = CGRectStandardize(r2);
  CGFloat x = std::min(a.origin.x, b.origin.x);
  CGFloat y = std::min(a.origin.y, b.origin.y);
  CGFloat maxX = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
  CGFloat maxY = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
  return {{x, y}, {maxX - x, maxY - y}};
}

CGRect CGRectIntersection(CGRect r1, CGRect r2) {
  if (CGRectIsNull(r1) || CGRectIsNull(r2)) return CGRectNull;
  CGRect a = CGRectStandardize(r1);
  CGRect b = CGRectStandardize(r2);
  CGFloat x = std::max(a.origin.x, b.origin.x);
  CGFloat y = std::max(a.origin.y, b.origin.y);
  CGFloat maxX = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
  CGFloat maxY = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
  // Strict, so rects that merely share an edge give a zero-width or zero-height rect, not null.
  if (maxX < x || maxY < y) return CGRectNull;
  return {{x, y}, {maxX - x, maxY - y}};
}

CGRect CGRectOffset(CGRect rect, CGFloat dx, CGFloat dy) {
  if (CGRectIsNull(rect)) return CGRectNull;
  CGRect r = CGRectStandardize(rect);
  r.origin.x += dx;
  r.origin.y += dy;
  return r;
}

CGRect CGRectInset(CGRect rect, CGFloat dx, CGFloat dy) {
  if (CGRectIsNull(rect)) return CGRectNull;
  CGRect r = CGRectStandardize(rect);
  r.origin.x += dx;
  r.origin.y += dy;
  r.size.width -= 2 * dx;
  r.size.height -= 2 * dy;
  // Tested before anything can standardize the negative size back to a positive one. Width 10 with
  // dx 5 leaves an empty rect; dx 6 leaves -2 and gives null. Negative insets grow the rect.
  if (r.size.width < 0 || r.size.height < 0) return CGRectNull;
  return r;
}

bool CGRectContainsPoint(CGRect rect, CGPoint point) {
  if (CGRectIsNull(rect)) return false;
  CGRect r = CGRectStandardize(rect);
  return point.x >= r.origin.x && point.x < r.origin.x + r.size.width && point.y >= r.origin.y &&
         point.y < r.origin.y + r.size.height;
}

bool CGRectContainsRect(CGRect rect1, CGRect rect2) {
  if (CGRectIsNull(rect1) || CGRectIsNull(rect2)) return false;
  CGRect a = CGRectStandardize(rect1);
  CGRect b = CGRectStandardize(rect2);
  // Far edges may coincide, so a rect contains itself.
  return b.origin.x >= a.origin.x && b.origin.y >= a.origin.y &&
         b.origin.x + b.size.width <= a.origin.x + a.size.width &&
         b.origin.y + b.size.height <= a.origin.y + a.size.height;
}

bool CGRectIntersectsRect(CGRect rect1, CGRect rect2) {
  // The emptiness test also rejects the zero-area overlap of touching rects.
  return !CGRectIsEmpty(CGRectIntersection(rect1, rect2));
}

bool CGRectEqualToRect(CGRect r1, CGRect r2) {
  // Null is judged by origin alone, so two nulls with different sizes are equal.
  if (CGRectIsNull(r1) || CGRectIsNull(r2)) return CGRectIsNull(r1) && CGRectIsNull(r2);
  CGRect a = CGRectStandardize(r1);
  CGRect b = CGRectStandardize(r2);
  return CGPointEqualToPoint(a.origin, b.origin) && CGSizeEqualToSize(a.size, b.size);
}
