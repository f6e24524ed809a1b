// Affine transforms of the plane: the matrix [a b 0; c d 0; tx ty 1] acting on points
// as row vectors, so x' = a·x + c·y + tx and y' = b·x + d·y + ty.
//
// Composition reads left to right: CGAffineTransformConcat(t1, t2) applies t1 first.
// Translate/Scale/Rotate(t, …) put the new operation before t, so
//   Translate(Rotate(Translate(I, x, y), a), -x, -y)
// is a rotation by a about (x, y). A positive angle turns +x towards +y, which is
// clockwise on a y-down screen.
#pragma once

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
CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle);
CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy);
CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty);

CGAffineTransform CGAffineTransformTranslate(CGAffineTransform t, CGFloat tx, CGFloat ty);
CGAffineTransform CGAffineTransformScale(CGAffineTransform t, CGFloat sx, CGFloat sy);
CGAffineTransform CGAffineTransformRotate(CGAffineTransform t, CGFloat angle);
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2);
// The inverse; a singular transform (determinant 0) comes back unchanged.
CGAffineTransform CGAffineTransformInvert(CGAffineTransform t);

bool CGAffineTransformIsIdentity(CGAffineTransform t);
bool CGAffineTransformEqualToTransform(CGAffineTransform t1, CGAffineTransform t2);

CGPoint CGPointApplyAffineTransform(CGPoint point, CGAffineTransform t);
// Sizes ignore the translation; the result may have negative components.
CGSize CGSizeApplyAffineTransform(CGSize size, CGAffineTransform t);
// The bounding box of the four transformed corners; null stays null.
CGRect CGRectApplyAffineTransform(CGRect rect, CGAffineTransform t);
