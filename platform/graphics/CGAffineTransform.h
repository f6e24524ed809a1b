// Affine transforms of the plane: the matrix [a b 0; c d 0; tx ty 1] acting on points
// as row vectors, so x' = a·x + c·y + tx and y' = b·x + d·y + ty.
//
// Composition reads left to right: CGAffineTransformConcat(t1, t2) applies t1 first.
// Translate/Scale/Rotate(t, …) put the new operation before t, so
//   Translate(Rotate(Translate(I, x, y), a), -x, -y)
// is a rotation by a about (x, y). A positive angle turns +x towards +y, which is
// clockwise on a y-down screen.
#pragma once

#include <cmath>

#include "graphics/CGGeometry.h"
#include "objc/encoding.h"

struct CGAffineTransform {
  CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  friend bool operator==(const CGAffineTransform&, const CGAffineTransform&) = default;
};

template <>
struct objc_struct_encoding<CGAffineTransform> {
  static constexpr const char* value = "{CGAffineTransform=dddddd}";
};

inline constexpr CGAffineTransform CGAffineTransformIdentity{1, 0, 0, 1, 0, 0};

constexpr CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d,
                                                  CGFloat tx, CGFloat ty) {
  return {a, b, c, d, tx, ty};
}
// Inline, as the device's are: every touch sample is converted through them one level of
// the view tree at a time, and the dial maps each of its items through them per event.
inline CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) {
  const CGFloat s = std::sin(angle);
  const CGFloat c = std::cos(angle);
  return {c, s, -s, c, 0, 0};
}
constexpr CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) {
  return {sx, 0, 0, sy, 0, 0};
}
constexpr CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) {
  return {1, 0, 0, 1, tx, ty};
}

constexpr CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2) {
  return {t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
          t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
          t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}
constexpr CGAffineTransform CGAffineTransformTranslate(CGAffineTransform t, CGFloat tx,
                                                       CGFloat ty) {
  return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}
constexpr CGAffineTransform CGAffineTransformScale(CGAffineTransform t, CGFloat sx, CGFloat sy) {
  return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
inline CGAffineTransform CGAffineTransformRotate(CGAffineTransform t, CGFloat angle) {
  return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}

// The inverse; a singular transform (determinant 0) comes back unchanged.
inline CGAffineTransform CGAffineTransformInvert(CGAffineTransform t) {
  const CGFloat det = t.a * t.d - t.b * t.c;
  if (det == 0 || !std::isfinite(det)) return t;
  // Dividing by exactly 1 changes nothing: a transform that neither turns nor scales
  // (determinant 1) is inverted without the six divisions.
  if (det == 1) return {t.d, -t.b, -t.c, t.a, t.c * t.ty - t.d * t.tx, t.b * t.tx - t.a * t.ty};
  return {t.d / det,
          -t.b / det,
          -t.c / det,
          t.a / det,
          (t.c * t.ty - t.d * t.tx) / det,
          (t.b * t.tx - t.a * t.ty) / det};
}

constexpr bool CGAffineTransformEqualToTransform(CGAffineTransform t1, CGAffineTransform t2) {
  return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx &&
         t1.ty == t2.ty;
}
constexpr bool CGAffineTransformIsIdentity(CGAffineTransform t) {
  return CGAffineTransformEqualToTransform(t, CGAffineTransformIdentity);
}

constexpr CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t) {
  return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}
// Sizes ignore the translation; the result may have negative components.
constexpr CGSize CGSizeApplyAffineTransform(CGSize s, CGAffineTransform t) {
  return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}
// The bounding box of the four transformed corners; null stays null.
CGRect CGRectApplyAffineTransform(CGRect rect, CGAffineTransform t);
