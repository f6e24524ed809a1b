// A point in time, as seconds since the reference date 2001-01-01 UTC, read from Clock.
#pragma once

#include <memory>

#include "objc/runtime.h"

using NSTimeInterval = double;
// Seconds from 1970-01-01 to the reference date.
inline constexpr NSTimeInterval NSTimeIntervalSince1970 = 978307200.0;

class NSDate : public NSObject {
  OBJC_INTERFACE(NSDate)

 public:
  // Autoreleased; the clock's now.
  static NSDate* date();
  static NSDate* dateWithTimeIntervalSinceNow(NSTimeInterval seconds);
  static NSDate* dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds);
  // C++ convenience: a new date the caller owns.
  KORAVEL_STAND_IN_ONLY static std::shared_ptr<NSDate> at(NSTimeInterval sinceReferenceDate);

  NSDate* initWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds);

  NSTimeInterval timeIntervalSinceReferenceDate() const { return time_; }
  NSTimeInterval timeIntervalSince1970() const { return time_ + NSTimeIntervalSince1970; }
  // self − other: negative when the receiver is earlier. A nil date counts as the
  // reference date.
  NSTimeInterval timeIntervalSinceDate(NSDate* other) const {
    return time_ - (other ? other->time_ : 0.0);
  }
  NSTimeInterval timeIntervalSinceNow() const;
  // Autoreleased.
  NSDate* dateByAddingTimeInterval(NSTimeInterval seconds) const;
  BOOL isEqualToDate(NSDate* other) const;

  // "2001-01-01 00:00:00 +0000", as the device writes it (UTC).
  std::string description() const override;

 private:
  NSTimeInterval time_ = 0;
};
