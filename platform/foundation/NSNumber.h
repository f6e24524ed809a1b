// A boxed boolean, integer or floating-point number.
#pragma once

#include <memory>
#include <string>

#include "foundation/NSString.h"
#include "objc/runtime.h"

class NSNumber : public NSObject {
  OBJC_INTERFACE(NSNumber)

 public:
  enum class Kind { Bool, Signed, Unsigned, Real };

  // Autoreleased.
  static NSNumber* numberWithBool(BOOL value);
  static NSNumber* numberWithInt(int value);
  static NSNumber* numberWithInteger(NSInteger value);
  static NSNumber* numberWithUnsignedInteger(NSUInteger value);
  static NSNumber* numberWithDouble(double value);
  static NSNumber* numberWithFloat(float value);
  // C++ conveniences: new numbers the caller owns.
  static std::shared_ptr<NSNumber> withBool(BOOL value);
  static std::shared_ptr<NSNumber> withInteger(NSInteger value);
  static std::shared_ptr<NSNumber> withUnsignedInteger(NSUInteger value);
  static std::shared_ptr<NSNumber> withDouble(double value);

  Kind kind() const { return kind_; }
  // "c" for a boolean, "q", "Q" or "d" as the device's objCType.
  const char* objCType() const;
  BOOL boolValue() const;
  int intValue() const;
  NSInteger integerValue() const;
  NSUInteger unsignedIntegerValue() const;
  double doubleValue() const;
  float floatValue() const;
  // Autoreleased.
  NSString* stringValue() const;
  // By numeric value across kinds; NaN orders as the device does, below everything.
  NSComparisonResult compare(NSNumber* other) const;
  BOOL isEqualToNumber(NSNumber* other) const;

  std::string description() const override;

 private:
  Kind kind_ = Kind::Signed;
  long long signed_ = 0;
  unsigned long long unsigned_ = 0;
  double real_ = 0;
};
