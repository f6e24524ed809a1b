// Type encodings of the values that messages pass.
//
// Every method's encoding is derived from its real C++ signature, never written by
// hand, so a message can check that caller and callee agree before it calls.
// A struct that travels in messages names its encoding once, next to its definition:
//
//   template <> struct objc_struct_encoding<CGPoint> {
//     static constexpr const char* value = "{CGPoint=dd}";
//   };
#pragma once

#include <string>
#include <type_traits>

#include "objc/types.h"

template <class T>
struct objc_struct_encoding;  // specialised by the layer that defines the struct

namespace objc_detail {

template <class T, class = void>
struct has_struct_encoding : std::false_type {};
template <class T>
struct has_struct_encoding<T, std::void_t<decltype(objc_struct_encoding<T>::value)>>
    : std::true_type {};

template <class T>
inline constexpr bool is_object_pointer_v =
    std::is_pointer_v<T>&&
        std::is_base_of_v<NSObject, std::remove_cv_t<std::remove_pointer_t<T>>> &&
    !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, objc_class>;

// The code of one value type, e.g. "d" for double or "@" for any object.
// An enumeration travels as its underlying integer, as it does on the device.
template <class T>
constexpr const char* encode() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_enum_v<U>)
    return encode<std::underlying_type_t<U>>();
  else if constexpr (std::is_void_v<U>)
    return "v";
  else if constexpr (std::is_same_v<U, bool>)
    return "B";
  else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, signed char>)
    return "c";
  else if constexpr (std::is_same_v<U, unsigned char>)
    return "C";
  else if constexpr (std::is_same_v<U, short>)
    return "s";
  else if constexpr (std::is_same_v<U, unsigned short>)
    return "S";
  else if constexpr (std::is_same_v<U, int>)
    return "i";
  else if constexpr (std::is_same_v<U, unsigned int>)
    return "I";
  else if constexpr (std::is_same_v<U, long> || std::is_same_v<U, long long>)
    return "q";
  else if constexpr (std::is_same_v<U, unsigned long> || std::is_same_v<U, unsigned long long>)
    return "Q";
  else if constexpr (std::is_same_v<U, float>)
    return "f";
  else if constexpr (std::is_same_v<U, double>)
    return "d";
  else if constexpr (std::is_same_v<U, Class>)
    return "#";
  else if constexpr (std::is_same_v<U, SEL>)
    return ":";
  else if constexpr (is_object_pointer_v<U>)
    return "@";
  else if constexpr (std::is_same_v<U, const char*>)
    return "*";
  else if constexpr (std::is_same_v<U, void*>)
    return "^v";
  else if constexpr (has_struct_encoding<U>::value)
    return objc_struct_encoding<U>::value;
  else
    static_assert(sizeof(U) == 0, "this type cannot travel in a message");
}

// The canonical type a value travels as: every object pointer as id, every 64-bit
// integer as long or unsigned long. Equal encodings therefore mean equal raw
// function types, which is what makes a checked call well defined.
template <class T, bool = std::is_enum_v<std::remove_cvref_t<T>>>
struct raw {
  using U = std::remove_cvref_t<T>;
  using type = std::conditional_t<
      is_object_pointer_v<U>, id,
      std::conditional_t<
          std::is_same_v<U, long long>, long,
          std::conditional_t<std::is_same_v<U, unsigned long long>, unsigned long,
                             std::conditional_t<std::is_same_v<U, signed char>, char, U>>>>;
};
template <class T>
struct raw<T, true> : raw<std::underlying_type_t<std::remove_cvref_t<T>>> {};
template <class T>
using raw_t = typename raw<T>::type;

// "<return>@:<arg>…" for a method returning R and taking A…
template <class R, class... A>
std::string signatureEncoding() {
  std::string s = encode<R>();
  s += "@:";
  ((s += encode<A>()), ...);
  return s;
}

}  // namespace objc_detail
