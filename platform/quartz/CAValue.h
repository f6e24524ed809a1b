// A boxed geometry value, for key-value access and animation values: a point, a size,
// a rect, an affine transform or a colour. Numbers travel as NSNumber.
#pragma once

#include <memory>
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

  const Storage& storage() const { return value_; }
  BOOL isEqualToValue(CAValue* other) const;
  std::string description() const override;

 private:
  Storage value_;
};
