/*
 * Boxes a boolean, integer or floating-point value behind one class. A with... factory sets kind_
 * and the one field that kind uses, leaving the other fields zero, and the autoreleased
 * numberWith... factories go through those. Readers choose the field by kind_, with Bool and
 * Signed sharing signed_, so a new kind has to be handled in every switch and in compare. Nothing
 * here changes a number once its factory has returned it.
 */
#include "foundation/NSNumber.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

OBJC_IMPLEMENTATION(NSNumber, NSObject) {
  cls.classMethod<&NSNumber::numberWithBool>("numberWithBool:");
  cls.classMethod<&NSNumber::numberWithInt>("numberWithInt:");
  cls.classMethod<&NSNumber::numberWithInteger>("numberWithInteger:");
  cls.classMethod<&NSNumber::numberWithUnsignedInteger>("numberWithUnsignedInteger:");
  cls.classMethod<&NSNumber::numberWithDouble>("numberWithDouble:");
  cls.classMethod<&NSNumber::numberWithFloat>("numberWithFloat:");
  cls.method<&NSNumber::boolValue>("boolValue");
  cls.method<&NSNumber::intValue>("intValue");
  cls.method<&NSNumber::integerValue>("integerValue");
  cls.method<&NSNumber::unsignedIntegerValue>("unsignedIntegerValue");
  cls.method<&NSNumber::doubleValue>("doubleValue");
  cls.method<&NSNumber::floatValue>("floatValue");
  cls.method<&NSNumber::stringValue>("stringValue");
  cls.method<&NSNumber::compare>("compare:");
  cls.method<&NSNumber::isEqualToNumber>("isEqualToNumber:");
}
OBJC_REGISTER(NSNumber);

// A true value is stored as 1, so integerValue and description give 1 for it.
std::shared_ptr<NSNumber> NSNumber::withBool(BOOL value) {
  auto n = alloc();
  n->kind_ = Kind::Bool;
  n->signed_ = value ? 1 : 0;
  return n;
}

std::shared_ptr<NSNumber> NSNumber::withInteger(NSInteger value) {
  auto n = alloc();
  n->kind_ = Kind::Signed;
  n->signed_ = value;
  return n;
}

std::shared_ptr<NSNumber> NSNumber::withUnsignedInteger(NSUInteger value) {
  auto n = alloc();
  n->kind_ = Kind::Unsigned;
  n->unsigned_ = value;
  return n;
}

std::shared_ptr<NSNumber> NSNumber::withDouble(double value) {
  auto n = alloc();
  n->kind_ = Kind::Real;
  n->real_ = value;
  return n;
}

NSNumber* NSNumber::numberWithBool(BOOL value) { return autorelease(withBool(value)); }
// An int is widened into the Signed kind, so it can't be told from numberWithInteger afterwards:
// objCType answers "q" for both.
NSNumber* NSNumber::numberWithInt(int value) { return autorelease(withInteger(value)); }
NSNumber* NSNumber::numberWithInteger(NSInteger value) { return autorelease(withInteger(value)); }
NSNumber* NSNumber::numberWithUnsignedInteger(NSUInteger value) {
  return autorelease(withUnsignedInteger(value));
}
NSNumber* NSNumber::numberWithDouble(double value) { return autorelease(withDouble(value)); }
// The float is widened exactly, which shows in the text: 0.1f describes itself as
// 0.10000000149011612, while floatValue still gives back 0.1f.
NSNumber* NSNumber::numberWithFloat(float value) { return autorelease(withDouble(value)); }

const char* NSNumber::objCType() const {
  switch (kind_) {
    case Kind::Bool:
      return "c";
    case Kind::Signed:
      return "q";
    case Kind::Unsigned:
      return "Q";
    case Kind::Real:
      return "d";
  }
  return "q";
}

namespace {
// A double converted to an integer type, saturating instead of undefined behaviour.
template <class T>
T saturate(double v) {
  // NaN is handled first: it fails both range checks below, and casting it to an integer is
  // undefined.
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  // For a 64-bit signed T the maximum, 2^63 - 1, becomes 2^63 as a double. With >= that value
  // saturates too, so whatever reaches the cast fits T.
  if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}
}  // namespace

BOOL NSNumber::boolValue() const {
  switch (kind_) {
    case Kind::Bool:
    case Kind::Signed:
      return signed_ != 0;
    case Kind::Unsigned:
      return unsigned_ != 0;
    case Kind::Real:
      // Tested as a double, not through integerValue: 0.5 is YES although its integerValue is 0.
      return real_ != 0;
  }
  return NO;
}

NSInteger NSNumber::integerValue() const {
  switch (kind_) {
    case Kind::Bool:
    case Kind::Signed:
      return signed_;
    case Kind::Unsigned:
      return static_cast<NSInteger>(unsigned_);  // wraps, as the device does
    case Kind::Real:
      return saturate<NSInteger>(real_);
  }
  return 0;
}

int NSNumber::intValue() const {
  // Only Real saturates: 3e9 gives 2147483647, while the integer 3000000000 keeps its low 32 bits
  // and gives -1294967296.
  if (kind_ == Kind::Real) return saturate<int>(real_);
  return static_cast<int>(integerValue());  // truncates, as the device does
}

NSUInteger NSNumber::unsignedIntegerValue() const {
  switch (kind_) {
    case Kind::Bool:
    case Kind::Signed:
      return static_cast<NSUInteger>(signed_);
    case Kind::Unsigned:
      return unsigned_;
    case Kind::Real:
      // A negative real goes through NSInteger so that it wraps as a negative integer does: -1.5
      // becomes -1 and then the largest NSUInteger. Saturating straight to the unsigned type would
      // give 0.
      return real_ < 0 ? static_cast<NSUInteger>(saturate<NSInteger>(real_))
                       : saturate<NSUInteger>(real_);
  }
  return 0;
}

double NSNumber::doubleValue() const {
  switch (kind_) {
    case Kind::Bool:
    case Kind::Signed:
      return static_cast<double>(signed_);
    case Kind::Unsigned:
      return static_cast<double>(unsigned_);
    case Kind::Real:
      return real_;
  }
  return 0;
}

float NSNumber::floatValue() const { return static_cast<float>(doubleValue()); }

NSString* NSNumber::stringValue() const { return autorelease(NSString::string(description())); }

NSComparisonResult NSNumber::compare(NSNumber* other) const {
  if (!other) throw objc_exception("-[NSNumber compare:]: nil argument");
  auto isInteger = [](const NSNumber* n) { return n->kind_ != Kind::Real; };
  // Integers stay out of the double path because neighbours above 2^53 can round together:
  // 9007199254740993 and 9007199254740992 are the same double.
  if (isInteger(this) && isInteger(other)) {
    // Exact for every pair of 64-bit values, signed or not.
    bool negA = kind_ != Kind::Unsigned && signed_ < 0;
    bool negB = other->kind_ != Kind::Unsigned && other->signed_ < 0;
    // Differing signs are settled before the unsigned comparison below, where a signed -1 would
    // turn into the largest value. Past this point both sides are negative, and so both in
    // signed_, or neither is.
    if (negA != negB) return negA ? NSOrderedAscending : NSOrderedDescending;
    if (negA) {
      return signed_ < other->signed_   ? NSOrderedAscending
             : signed_ > other->signed_ ? NSOrderedDescending
                                        : NSOrderedSame;
    }
    unsigned long long a =
        kind_ == Kind::Unsigned ? unsigned_ : static_cast<unsigned long long>(signed_);
    unsigned long long b = other->kind_ == Kind::Unsigned
                               ? other->unsigned_
                               : static_cast<unsigned long long>(other->signed_);
    return a < b ? NSOrderedAscending : a > b ? NSOrderedDescending : NSOrderedSame;
  }
  double a = doubleValue(), b = other->doubleValue();
  // Comparisons with NaN are false, so without this step the last line would call NaN the same as
  // every number.
  if (std::isnan(a) || std::isnan(b)) {
    if (std::isnan(a) && std::isnan(b)) return NSOrderedSame;
    return std::isnan(a) ? NSOrderedAscending : NSOrderedDescending;
  }
  return a < b ? NSOrderedAscending : a > b ? NSOrderedDescending : NSOrderedSame;
}

// The nil check comes first because compare throws on nil; here nil is simply NO. Kinds are not
// compared, so a boolean YES, the integer 1 and the double 1.0 are all equal.
BOOL NSNumber::isEqualToNumber(NSNumber* other) const {
  return other && compare(other) == NSOrderedSame;
}

std::string NSNumber::description() const {
  switch (kind_) {
    case Kind::Bool:
    case Kind::Signed:
      return std::to_string(signed_);
    case Kind::Unsigned:
      return std::to_string(unsigned_);
    case Kind::Real: {
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", real_);
      // The shortest text that reads back as the same double, as the device prints.
      for (int digits = 1; digits <= 17; ++digits) {
        char shorter[40];
        std::snprintf(shorter, sizeof shorter, "%.*g", digits, real_);
        // Tries one more digit each time until the text parses back to real_. 0.1 stops at one
        // digit with "0.1", where 17 digits would print 0.10000000000000001.
        if (std::strtod(shorter, nullptr) == real_) return shorter;
      }
      // Reached for NaN, which equals nothing, not even itself; any other double reads back within
      // 17 digits.
      return text;
    }
  }
  return "0";
}
