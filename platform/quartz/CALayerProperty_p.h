// The values a layer class holds itself, one row each: the key it answers to, the member
// that holds it, and, through the member's type, how it is boxed for key-value access
// (geometry and colours as CAValue, numbers and flags as NSNumber, objects as they are).
// Key-value access, the copy a presentation layer starts from, and the per-key
// presentation value all read the same rows.
#pragma once

#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>

#include "foundation/NSNumber.h"
#include "graphics/CGAffineTransform.h"
#include "graphics/CGColor.h"
#include "graphics/CGGeometry.h"
#include "quartz/CAValue.h"
#include "quartz/CGPath.h"

namespace ca_property {

// A row of class L. A row without a key is copied but not reachable by key; two keys
// naming one member are one property.
template <class L>
struct Row {
  using Member = std::variant<CGRect L::*, CGPoint L::*, CGAffineTransform L::*, CGColor L::*,
                              float L::*, CGFloat L::*, BOOL L::*, std::shared_ptr<NSObject> L::*,
                              std::shared_ptr<CGPath> L::*, const char * L::*>;
  const char* key;
  Member member;
};

template <class L>
const Row<L>* find(std::span<const Row<L>> rows, const char* key) {
  if (!key) return nullptr;
  for (const Row<L>& row : rows)
    if (row.key && std::strcmp(row.key, key) == 0) return &row;
  return nullptr;
}

// The boxed form of a member's value.
inline std::shared_ptr<NSObject> box(const CGRect& v) { return CAValue::with(v); }
inline std::shared_ptr<NSObject> box(const CGPoint& v) { return CAValue::with(v); }
inline std::shared_ptr<NSObject> box(const CGAffineTransform& v) { return CAValue::with(v); }
inline std::shared_ptr<NSObject> box(const CGColor& v) { return CAValue::with(v); }
inline std::shared_ptr<NSObject> box(float v) { return NSNumber::withDouble(v); }
inline std::shared_ptr<NSObject> box(CGFloat v) { return NSNumber::withDouble(v); }
inline std::shared_ptr<NSObject> box(BOOL v) { return NSNumber::withBool(v); }
inline std::shared_ptr<NSObject> box(const std::shared_ptr<NSObject>& v) { return v; }
inline std::shared_ptr<NSObject> box(const std::shared_ptr<CGPath>& v) { return v; }
inline std::shared_ptr<NSObject> box(const char*) { return nullptr; }

// What a member of type T takes from `value`, or nothing when the value is of the wrong
// kind and the member keeps what it holds.
template <class T>
std::optional<T> unbox(id value) {
  if constexpr (std::is_same_v<T, float> || std::is_same_v<T, CGFloat> || std::is_same_v<T, BOOL>) {
    auto* n = objc_cast<NSNumber>(value);
    if (!n) return std::nullopt;
    if constexpr (std::is_same_v<T, float>) return n->floatValue();
    if constexpr (std::is_same_v<T, CGFloat>) return n->doubleValue();
    if constexpr (std::is_same_v<T, BOOL>) return n->boolValue();
  } else if constexpr (std::is_same_v<T, std::shared_ptr<NSObject>>) {
    return retain(value);
  } else if constexpr (std::is_same_v<T, std::shared_ptr<CGPath>>) {
    // nil clears the path; the layer keeps a copy of any other.
    if (!value) return std::shared_ptr<CGPath>();
    auto* path = objc_cast<CGPath>(value);
    if (!path) return std::nullopt;
    return CGPathCreateCopy(path);
  } else if constexpr (std::is_same_v<T, const char*>) {
    return std::nullopt;
  } else {
    auto* v = objc_cast<CAValue>(value);
    const T* held = v ? std::get_if<T>(&v->storage()) : nullptr;
    if (!held) return std::nullopt;
    return *held;
  }
}

template <class L>
std::shared_ptr<NSObject> get(const L& layer, const Row<L>& row) {
  return std::visit([&](auto member) { return box(layer.*member); }, row.member);
}

template <class L>
void set(L& layer, const Row<L>& row, id value) {
  std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(layer.*member)>;
        if (std::optional<T> v = unbox<T>(value)) layer.*member = std::move(*v);
      },
      row.member);
}

// What the row's key answers once `value` is set on a layer where it answered `current`,
// made without a layer. A box already of the member's kind is its own answer.
template <class L>
std::shared_ptr<NSObject> stored(const Row<L>& row, id value,
                                 const std::shared_ptr<NSObject>& current) {
  return std::visit(
      [&](auto member) -> std::shared_ptr<NSObject> {
        using T = std::remove_cvref_t<decltype(std::declval<L&>().*member)>;
        if constexpr (std::is_same_v<T, CGRect> || std::is_same_v<T, CGPoint> ||
                      std::is_same_v<T, CGAffineTransform> || std::is_same_v<T, CGColor>) {
          auto* v = objc_cast<CAValue>(value);
          if (v && std::holds_alternative<T>(v->storage())) return retain(value);
        }
        std::optional<T> v = unbox<T>(value);
        return v ? box(*v) : current;
      },
      row.member);
}

// The row's value unboxed, when it is one a CAValue holds.
template <class L>
bool geometry(const L& layer, const Row<L>& row, CAValue::Storage* out) {
  return std::visit(
      [&](auto member) {
        using T = std::remove_cvref_t<decltype(layer.*member)>;
        if constexpr (std::is_same_v<T, CGRect> || std::is_same_v<T, CGPoint> ||
                      std::is_same_v<T, CGAffineTransform> || std::is_same_v<T, CGColor>) {
          *out = layer.*member;
          return true;
        } else {
          return false;
        }
      },
      row.member);
}

template <class L>
void copy(std::span<const Row<L>> rows, const L& from, L& to) {
  for (const Row<L>& row : rows)
    std::visit([&](auto member) { to.*member = from.*member; }, row.member);
}

}  // namespace ca_property
