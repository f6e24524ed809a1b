// Timers fired by the main run loop.
//
// A timer keeps its target and user info alive until it is invalidated; a one-shot timer
// invalidates itself after firing. An interval ≤ 0 (or not a number) becomes 0.0001 s.
// On each firing the selector is sent through the runtime to the target — which may be a
// class object — with the timer as its argument ("v@:@"); a method that takes no
// argument ("v@:") is sent without one. A repeating timer that falls behind fires once
// and then keeps its schedule, skipping the fire dates it missed.
#pragma once

#include <functional>
#include <memory>

#include "foundation/NSDate.h"
#include "objc/runtime.h"

class NSTimer : public NSObject {
  OBJC_INTERFACE(NSTimer)

 public:
  // Autoreleased, not scheduled: first fire date is now + interval.
  static NSTimer* timerWithTimeIntervalTargetSelectorUserInfoRepeats(double interval, id target,
                                                                     SEL selector, id userInfo,
                                                                     BOOL repeats);
  // Autoreleased and already scheduled on the current run loop.
  static NSTimer* scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(
      double interval, id target, SEL selector, id userInfo, BOOL repeats);
  // C++ convenience: a timer whose firing runs `block` with the timer.
  static NSTimer* scheduledTimerWithTimeIntervalRepeatsBlock(double interval, BOOL repeats,
                                                             std::function<void(NSTimer*)> block);

  // Sends the message now if the timer is valid; a one-shot timer is then invalidated.
  // A repeating timer keeps its schedule.
  void fire();
  // Stops the timer for good and lets go of target and user info. Safe to call from
  // the timer's own firing and more than once.
  void invalidate();
  BOOL isValid() const { return valid_; }
  // nil once invalidated.
  id userInfo() const { return userInfo_.get(); }
  double timeInterval() const { return interval_; }
  BOOL repeats() const { return repeats_; }
  // The next fire date, as a clock time.
  double fireTime() const { return fireTime_; }
  // Autoreleased.
  NSDate* fireDate() const;
  void setFireDate(NSDate* date);

 private:
  friend class NSRunLoop;
  NSTimer* initWithInterval(double interval, id target, SEL selector, id userInfo, BOOL repeats);
  void fireFromRunLoop(double now);

  std::shared_ptr<NSObject> target_;
  std::shared_ptr<NSObject> userInfo_;
  std::function<void(NSTimer*)> block_;
  SEL selector_ = nullptr;
  double interval_ = 0;
  double fireTime_ = 0;
  BOOL repeats_ = NO;
  BOOL valid_ = YES;
  BOOL scheduled_ = NO;
};
