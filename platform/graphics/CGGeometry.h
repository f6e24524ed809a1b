// Points, sizes and rectangles in points, with the device's helper functions.
//
// Edges, decided once:
// - the Get functions, CGRectIntegral, unions and intersections work on the
//   standardized rect (negative sizes flipped first);
// - CGRectNull (origin at +infinity, size 0) stands for "no rect": its Get
//   functions answer +infinity for min/mid/max and 0 for width/height, CGRectIntegral
//   and CGRectStandardize keep it null, a union with it is the other rect, and an
//   intersection that is empty is null.
#pragma once

#include <cmath>
#include <limits>

#include "objc/encoding.h"

using CGFloat = double;

struct CGPoint {
  CGFloat x = 0;
  CGFloat y = 0;
  friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
  CGFloat width = 0;
  CGFloat height = 0;
  friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
  CGPoint origin;
  CGSize size;
  // Field by field; CGRectEqualToRect compares standardized rects.
  friend bool operator==(const CGRect&, const CGRect&) = default;
};

template <>
struct objc_struct_encoding<CGPoint> {
  static constexpr const char* value = "{CGPoint=dd}";
};
template <>
struct objc_struct_encoding<CGSize> {
  static constexpr const char* value = "{CGSize=dd}";
};
template <>
struct objc_struct_encoding<CGRect> {
  static constexpr const char* value = "{CGRect={CGPoint=dd}{CGSize=dd}}";
};

inline constexpr CGPoint CGPointZero{0, 0};
inline constexpr CGSize CGSizeZero{0, 0};
inline constexpr CGRect CGRectZero{{0, 0}, {0, 0}};
inline constexpr CGRect CGRectNull{
    {std::numeric_limits<CGFloat>::infinity(), std::numeric_limits<CGFloat>::infinity()}, {0, 0}};

constexpr CGPoint CGPointMake(CGFloat x, CGFloat y) { return {x, y}; }
constexpr CGSize CGSizeMake(CGFloat width, CGFloat height) { return {width, height}; }
constexpr CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
  return {{x, y}, {width, height}};
}

// The primitives are inline, as the device's are: hit tests, conversions and the dial's
// measuring read them on every touch sample.
inline bool CGRectIsNull(CGRect rect) {
  return std::isinf(rect.origin.x) && rect.origin.x > 0 && std::isinf(rect.origin.y) &&
         rect.origin.y > 0;
}
// Null, or a zero width or height.
inline bool CGRectIsEmpty(CGRect rect) {
  return CGRectIsNull(rect) || rect.size.width == 0 || rect.size.height == 0;
}
// The same rect with a non-negative width and height.
inline CGRect CGRectStandardize(CGRect rect) {
  if (CGRectIsNull(rect)) return CGRectNull;
  if (rect.size.width < 0) {
    rect.origin.x += rect.size.width;
    rect.size.width = -rect.size.width;
  }
  if (rect.size.height < 0) {
    rect.origin.y += rect.size.height;
    rect.size.height = -rect.size.height;
  }
  return rect;
}

inline CGFloat CGRectGetMinX(CGRect rect) { return CGRectStandardize(rect).origin.x; }
inline CGFloat CGRectGetMidX(CGRect rect) {
  const CGRect r = CGRectStandardize(rect);
  return r.origin.x + r.size.width / 2;
}
inline CGFloat CGRectGetMaxX(CGRect rect) {
  const CGRect r = CGRectStandardize(rect);
  return r.origin.x + r.size.width;
}
inline CGFloat CGRectGetMinY(CGRect rect) { return CGRectStandardize(rect).origin.y; }
inline CGFloat CGRectGetMidY(CGRect rect) {
  const CGRect r = CGRectStandardize(rect);
  return r.origin.y + r.size.height / 2;
}
inline CGFloat CGRectGetMaxY(CGRect rect) {
  const CGRect r = CGRectStandardize(rect);
  return r.origin.y + r.size.height;
}
inline CGFloat CGRectGetWidth(CGRect rect) { return std::fabs(rect.size.width); }
inline CGFloat CGRectGetHeight(CGRect rect) { return std::fabs(rect.size.height); }

// Standardized, origin floored and far edges ceiled: the smallest whole-point rect
// that contains the rect. Null stays null.
CGRect CGRectIntegral(CGRect rect);
CGRect CGRectUnion(CGRect r1, CGRect r2);
CGRect CGRectIntersection(CGRect r1, CGRect r2);
CGRect CGRectOffset(CGRect rect, CGFloat dx, CGFloat dy);
// Moves every edge inwards; a rect that would turn inside out becomes null.
CGRect CGRectInset(CGRect rect, CGFloat dx, CGFloat dy);
// Min edges inclusive, max edges exclusive, as for a pixel grid.
bool CGRectContainsPoint(CGRect rect, CGPoint point);
bool CGRectContainsRect(CGRect rect1, CGRect rect2);
bool CGRectIntersectsRect(CGRect rect1, CGRect rect2);

constexpr bool CGPointEqualToPoint(CGPoint p1, CGPoint p2) { return p1.x == p2.x && p1.y == p2.y; }
constexpr bool CGSizeEqualToSize(CGSize s1, CGSize s2) {
  return s1.width == s2.width && s1.height == s2.height;
}
// Equal once both are standardized; two null rects are equal.
bool CGRectEqualToRect(CGRect r1, CGRect r2);
