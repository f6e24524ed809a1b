// Immutable UTF-8 strings, with printf-style formatting and comparison.
#pragma once

#include <cstdarg>
#include <memory>
#include <string>

#include "objc/runtime.h"

using NSComparisonResult = NSInteger;
inline constexpr NSComparisonResult NSOrderedAscending = -1;
inline constexpr NSComparisonResult NSOrderedSame = 0;
inline constexpr NSComparisonResult NSOrderedDescending = 1;

using NSStringCompareOptions = NSUInteger;
inline constexpr NSStringCompareOptions NSCaseInsensitiveSearch = 1;
inline constexpr NSStringCompareOptions NSLiteralSearch = 2;
inline constexpr NSStringCompareOptions NSBackwardsSearch = 4;
inline constexpr NSStringCompareOptions NSAnchoredSearch = 8;
inline constexpr NSStringCompareOptions NSNumericSearch = 0x40;
inline constexpr NSStringCompareOptions NSDiacriticInsensitiveSearch = 0x80;
inline constexpr NSStringCompareOptions NSWidthInsensitiveSearch = 0x100;
inline constexpr NSStringCompareOptions NSForcedOrderingSearch = 0x200;
inline constexpr NSStringCompareOptions NSRegularExpressionSearch = 0x400;

class NSString : public NSObject {
  OBJC_INTERFACE(NSString)

 public:
  // C++ convenience: a new string the caller owns.
  static std::shared_ptr<NSString> string(std::string text);
  // Autoreleased; nil for a null pointer.
  static NSString* stringWithUTF8String(const char* text);
  // printf rules plus %@, the description of an NSObject* ("(null)" for nil).
  // Every C conversion (d i u o x X c s f F e E g G a A p, with flags, width, precision,
  // `*`, and the length modifiers hh h l ll q j z t L) is formatted as printf would.
  // %C and %S take a UTF-16 unit and a NUL-terminated UTF-16 string. %n writes nothing.
  // Positional arguments (%1$d) are not supported and are copied out literally.
  // Autoreleased; nil for a null format.
  static NSString* stringWithFormat(const char* format, ...);
  // The formatting itself, for wrappers that take a va_list (CFLog). The list is copied,
  // so the caller's list is left as it was.
  static std::string formatted(const char* format, va_list args);

  NSString* initWithUTF8String(const char* text);

  const char* UTF8String() const { return text_.c_str(); }
  const std::string& str() const { return text_; }
  // In UTF-16 code units, as the device counts.
  NSUInteger length() const;
  // NO for nil.
  BOOL isEqualToString(NSString* other) const;
  NSComparisonResult compare(NSString* other) const { return compareOptions(other, 0); }
  // Honours NSCaseInsensitiveSearch (ASCII letters) and NSNumericSearch (runs of digits
  // compare by value, so "9" < "10"). Without NSNumericSearch characters compare by code
  // point. A nil argument orders after nothing: the receiver is Descending.
  NSComparisonResult compareOptions(NSString* other, NSStringCompareOptions options) const;
  BOOL hasPrefix(NSString* prefix) const;
  BOOL hasSuffix(NSString* suffix) const;
  // Autoreleased.
  NSString* stringByAppendingString(NSString* other) const;
  double doubleValue() const;
  NSInteger integerValue() const;
  int intValue() const;
  BOOL boolValue() const;

  std::string description() const override { return text_; }

 private:
  std::string text_;
};
