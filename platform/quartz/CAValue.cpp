/*
 * Boxes one of five geometry kinds in a variant and does the arithmetic that additive animation
 * needs on such boxes. The object-level sum and difference both go through combine with a sign of
 * +1 or −1; it handles two NSNumbers itself and unwraps two boxes for the variant-level combine,
 * which picks the rule by kind. A pair that cannot be combined comes back as nullopt from the
 * variant level and as nullptr from the object level. A box gets its value in with and is only
 * read afterwards, which is what lets zeroLike share its boxes.
 */
#include "quartz/CAValue.h"

#include <cmath>
#include <cstdio>

#include "foundation/NSNumber.h"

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

// The factories below autorelease this result, while combine and zeroLike keep the owning pointer.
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
  // Asking for the wrong kind is not an error: a box holding a CGSize answers {0, 0} for its
  // point.
  if (const T* held = std::get_if<T>(&value)) return *held;
  // Six explicit zeros, so a mismatch gives a matrix with determinant 0, which can be told from
  // the identity and has no inverse.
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

namespace {

CGPoint add(CGPoint p, CGPoint q, double sign) { return {p.x + sign * q.x, p.y + sign * q.y}; }
CGSize add(CGSize s, CGSize q, double sign) {
  return {s.width + sign * q.width, s.height + sign * q.height};
}
CGRect add(CGRect r, CGRect q, double sign) {
  return {add(r.origin, q.origin, sign), add(r.size, q.size, sign)};
}
// Components are not clamped, because a delta must be able to go negative: 0.2 − 0.5 is −0.3, and
// adding that to 0.5 gives 0.2 again.
CGColor add(CGColor c, CGColor q, double sign) {
  return {c.r + sign * q.r, c.g + sign * q.g, c.b + sign * q.b, c.a + sign * q.a};
}

bool invertible(const CGAffineTransform& t) {
  const double det = t.a * t.d - t.b * t.c;
  // A NaN determinant also compares unequal to 0, so the finite test is what rejects it.
  return std::isfinite(det) && det != 0;
}

// a + sign·b, where adding transforms composes them: sign +1 gives b × a (b acting
// first), sign −1 gives a × b⁻¹.
std::optional<CAValue::Storage> combine(const CAValue::Storage& a, const CAValue::Storage& b,
                                        double sign) {
  // This must come before the visit: it guarantees that std::get<T>(b) below finds the kind held
  // by a and does not throw.
  if (a.index() != b.index()) return std::nullopt;
  return std::visit(
      [&](const auto& x) -> std::optional<CAValue::Storage> {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b);
        if constexpr (std::is_same_v<T, CGAffineTransform>) {
          // With a scaling by 2 and b moving x by 10, x = 0 goes to 10 and then to 20. Addition
          // needs no inverse, so it cannot fail here.
          if (sign > 0) return CGAffineTransformConcat(y, x);
          if (!invertible(y)) return std::nullopt;
          // Composing this result before y gives x × y⁻¹ × y = x, which is how sum undoes
          // difference.
          return CGAffineTransformConcat(x, CGAffineTransformInvert(y));
        } else {
          return add(x, y, sign);
        }
      },
      a);
}

std::shared_ptr<NSObject> combine(id a, id b, double sign) {
  auto* na = objc_cast<NSNumber>(a);
  auto* nb = objc_cast<NSNumber>(b);
  // Both numbers pass through double, so the result is a double whatever the operands held.
  if (na && nb) return NSNumber::withDouble(na->doubleValue() + sign * nb->doubleValue());
  auto* va = objc_cast<CAValue>(a);
  auto* vb = objc_cast<CAValue>(b);
  // A number paired with a box ends here too, since neither pair of casts succeeds for both.
  if (!va || !vb) return nullptr;
  std::optional<CAValue::Storage> made = combine(va->storage(), vb->storage(), sign);
  return made ? CAValue::with(*made) : nullptr;
}

}  // namespace

std::shared_ptr<NSObject> CAValue::sum(id base, id delta) {
  // The delta is returned as the same object, without a check that its kind can be added.
  if (!base) return retain(delta);
  return combine(base, delta, 1);
}

std::shared_ptr<NSObject> CAValue::difference(id value, id base) {
  return combine(value, base, -1);
}

std::optional<CAValue::Storage> CAValue::difference(const Storage& value, const Storage& base) {
  return combine(value, base, -1);
}

std::shared_ptr<NSObject> CAValue::zeroLike(id value) {
  // Boxes cannot change once made: one neutral value of each kind serves every caller.
  static const auto* const zero = new std::shared_ptr<NSObject>(NSNumber::withDouble(0));
  if (objc_cast<NSNumber>(value)) return *zero;
  auto* box = objc_cast<CAValue>(value);
  if (!box) return nullptr;
  // The lambda is instantiated once per kind, so each has its own static box, made on first use.
  // The pointers are never deleted, so the boxes stay valid during static destruction.
  return std::visit(
      [](const auto& x) -> std::shared_ptr<NSObject> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, CGAffineTransform>) {
          static const auto* const identity =
              new std::shared_ptr<NSObject>(CAValue::with(CGAffineTransformIdentity));
          return *identity;
        } else {
          static const auto* const neutral = new std::shared_ptr<NSObject>(CAValue::with(T{}));
          return *neutral;
        }
      },
      box->storage());
}

// Variant equality compares the kind first, so a point {1, 2} differs from a size {1, 2}. A nil
// other gives NO.
BOOL CAValue::isEqualToValue(CAValue* other) const { return other && other->value_ == value_; }

std::string CAValue::description() const {
  // A %g number takes at most 13 characters, so six of them and the longest label fit. It keeps
  // six significant digits, so the text cannot restore the exact value.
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
