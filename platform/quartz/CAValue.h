// A boxed geometry value, for key-value access and animation values: a point, a size,
// a rect, an affine transform or a colour. Numbers travel as NSNumber.
//
// Additive animations need values that add up: numbers, points, sizes, rects and colours
// add component by component, with zero as the neutral value; transforms compose, the
// delta acting before the value it is added to (sum = delta × base), with the identity
// as the neutral value. Paths and other objects do not add.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "graphics/CGAffineTransform.h"
#include "graphics/CGColor.h"
#include "graphics/CGGeometry.h"
#include "objc/runtime.h"

class CAValue : public NSObject {
  OBJC_INTERFACE(CAValue)

 public:
  using Storage = std::variant<CGPoint, CGSize, CGRect, CGAffineTransform, CGColor>;

  // Autoreleased.
  static CAValue* valueWithCGPoint(CGPoint point);
  static CAValue* valueWithCGSize(CGSize size);
  static CAValue* valueWithCGRect(CGRect rect);
  static CAValue* valueWithCGAffineTransform(CGAffineTransform transform);
  static CAValue* valueWithCGColor(CGColor color);
  // A new box the caller owns.
  static std::shared_ptr<CAValue> with(Storage value);

  // Each answers zero values when the box holds another kind.
  CGPoint CGPointValue() const;
  CGSize CGSizeValue() const;
  CGRect CGRectValue() const;
  CGAffineTransform CGAffineTransformValue() const;
  CGColor CGColorValue() const;

  // For two values of a kind that adds (NSNumbers, or boxes of the same kind): the value
  // with `delta` added, and the delta that takes `base` to `value`, so that
  // sum(base, difference(value, base)) is `value` up to rounding. nullptr for kinds that
  // do not add, mixed kinds, and the difference from a transform that cannot be
  // inverted. The sum with a nil `base` is the delta itself.
  static std::shared_ptr<NSObject> sum(id base, id delta);
  static std::shared_ptr<NSObject> difference(id value, id base);
  // The same for two unboxed values: nothing for mixed kinds and a transform base that
  // cannot be inverted.
  static std::optional<Storage> difference(const Storage& value, const Storage& base);
  // The neutral value of `value`'s kind (0, a zero point, the identity…), or nullptr. One
  // box of each kind is shared by every caller: boxes do not change.
  static std::shared_ptr<NSObject> zeroLike(id value);

  const Storage& storage() const { return value_; }
  BOOL isEqualToValue(CAValue* other) const;
  std::string description() const override;

 private:
  Storage value_;
};
