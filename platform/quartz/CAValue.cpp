#include "quartz/CAValue.h"

#include <cstdio>

OBJC_IMPLEMENTATION(CAValue, NSObject) {
  cls.classMethod<&CAValue::valueWithCGPoint>("valueWithCGPoint:");
  cls.classMethod<&CAValue::valueWithCGSize>("valueWithCGSize:");
  cls.classMethod<&CAValue::valueWithCGRect>("valueWithCGRect:");
  cls.classMethod<&CAValue::valueWithCGAffineTransform>("valueWithCGAffineTransform:");
  cls.classMethod<&CAValue::valueWithCGColor>("valueWithCGColor:");
  cls.method<&CAValue::CGPointValue>("CGPointValue");
  cls.method<&CAValue::CGSizeValue>("CGSizeValue");
  cls.method<&CAValue::CGRectValue>("CGRectValue");
  cls.method<&CAValue::CGAffineTransformValue>("CGAffineTransformValue");
  cls.method<&CAValue::CGColorValue>("CGColorValue");
  cls.method<&CAValue::isEqualToValue>("isEqualToValue:");
}
OBJC_REGISTER(CAValue);

std::shared_ptr<CAValue> CAValue::with(Storage value) {
  auto box = CAValue::alloc();
  box->value_ = value;
  return box;
}

CAValue* CAValue::valueWithCGPoint(CGPoint point) { return autorelease(with(point)); }
CAValue* CAValue::valueWithCGSize(CGSize size) { return autorelease(with(size)); }
CAValue* CAValue::valueWithCGRect(CGRect rect) { return autorelease(with(rect)); }
CAValue* CAValue::valueWithCGAffineTransform(CGAffineTransform transform) {
  return autorelease(with(transform));
}
CAValue* CAValue::valueWithCGColor(CGColor color) { return autorelease(with(color)); }

namespace {
template <class T>
T get(const CAValue::Storage& value) {
  if (const T* held = std::get_if<T>(&value)) return *held;
  if constexpr (std::is_same_v<T, CGAffineTransform>)
    return CGAffineTransform{0, 0, 0, 0, 0, 0};
  else
    return T{};
}
}  // namespace

CGPoint CAValue::CGPointValue() const { return get<CGPoint>(value_); }
CGSize CAValue::CGSizeValue() const { return get<CGSize>(value_); }
CGRect CAValue::CGRectValue() const { return get<CGRect>(value_); }
CGAffineTransform CAValue::CGAffineTransformValue() const { return get<CGAffineTransform>(value_); }
CGColor CAValue::CGColorValue() const { return get<CGColor>(value_); }

BOOL CAValue::isEqualToValue(CAValue* other) const { return other && other->value_ == value_; }

std::string CAValue::description() const {
  char text[200];
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, CGPoint>)
          std::snprintf(text, sizeof text, "NSPoint: {%g, %g}", v.x, v.y);
        else if constexpr (std::is_same_v<T, CGSize>)
          std::snprintf(text, sizeof text, "NSSize: {%g, %g}", v.width, v.height);
        else if constexpr (std::is_same_v<T, CGRect>)
          std::snprintf(text, sizeof text, "NSRect: {{%g, %g}, {%g, %g}}", v.origin.x, v.origin.y,
                        v.size.width, v.size.height);
        else if constexpr (std::is_same_v<T, CGAffineTransform>)
          std::snprintf(text, sizeof text, "CGAffineTransform: {{%g, %g, %g, %g}, {%g, %g}}", v.a,
                        v.b, v.c, v.d, v.tx, v.ty);
        else
          std::snprintf(text, sizeof text, "CGColor: {%g, %g, %g, %g}", v.r, v.g, v.b, v.a);
      },
      value_);
  return text;
}
