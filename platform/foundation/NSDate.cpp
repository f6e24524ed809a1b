/*
 * Wraps one number, the seconds since the reference date, as an object. The class methods build
 * their dates through at(), and those that involve "now" read Clock at the moment of the call, so
 * under a virtual clock they follow that clock. Differences and comparisons use the raw number;
 * only description() turns it into calendar fields.
 */
#include "foundation/NSDate.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "foundation/Clock.h"

OBJC_IMPLEMENTATION(NSDate, NSObject) {
  cls.classMethod<&NSDate::date>("date");
  cls.classMethod<&NSDate::dateWithTimeIntervalSinceNow>("dateWithTimeIntervalSinceNow:");
  cls.classMethod<&NSDate::dateWithTimeIntervalSinceReferenceDate>(
      "dateWithTimeIntervalSinceReferenceDate:");
  cls.method<&NSDate::initWithTimeIntervalSinceReferenceDate>(
      "initWithTimeIntervalSinceReferenceDate:");
  cls.method<&NSDate::timeIntervalSinceReferenceDate>("timeIntervalSinceReferenceDate");
  cls.method<&NSDate::timeIntervalSince1970>("timeIntervalSince1970");
  cls.method<&NSDate::timeIntervalSinceDate>("timeIntervalSinceDate:");
  cls.method<&NSDate::timeIntervalSinceNow>("timeIntervalSinceNow");
  cls.method<&NSDate::dateByAddingTimeInterval>("dateByAddingTimeInterval:");
  cls.method<&NSDate::isEqualToDate>("isEqualToDate:");
}
OBJC_REGISTER(NSDate);

std::shared_ptr<NSDate> NSDate::at(NSTimeInterval sinceReferenceDate) {
  auto d = alloc();
  d->initWithTimeIntervalSinceReferenceDate(sinceReferenceDate);
  return d;
}

NSDate* NSDate::date() { return autorelease(at(Clock::now())); }

NSDate* NSDate::dateWithTimeIntervalSinceNow(NSTimeInterval seconds) {
  return autorelease(at(Clock::now() + seconds));
}

NSDate* NSDate::dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) {
  return autorelease(at(seconds));
}

NSDate* NSDate::initWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) {
  time_ = seconds;
  return this;
}

NSTimeInterval NSDate::timeIntervalSinceDate(NSDate* other) const {
  return time_ - (other ? other->time_ : 0.0);
}

// Shrinks as the clock moves on: a date made 5 seconds ahead answers 3 once the clock has advanced
// by 2.
NSTimeInterval NSDate::timeIntervalSinceNow() const { return time_ - Clock::now(); }

NSDate* NSDate::dateByAddingTimeInterval(NSTimeInterval seconds) const {
  return autorelease(at(time_ + seconds));
}

// Compares the doubles exactly, so two dates within the same second can differ and still print
// alike.
BOOL NSDate::isEqualToDate(NSDate* other) const { return other && other->time_ == time_; }

std::string NSDate::description() const {
  // Rounding down keeps times before 1970 in the right second: -0.5 becomes -1, which is 23:59:59,
  // where a plain cast would give 0.
  double since1970 = std::floor(timeIntervalSince1970());
  // Has to come before the cast, whose result is undefined for NaN, infinity or a value that
  // time_t cannot hold.
  if (!std::isfinite(since1970) || std::fabs(since1970) > 1e15) return "(invalid date)";
  std::time_t t = static_cast<std::time_t>(since1970);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &tm);
  return text;
}
