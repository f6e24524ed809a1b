/*
 * Implements timers that deliver either a selector to a target or a call to a block. The factories
 * set up the timer through initWithInterval, and the scheduled ones then add it to the current run
 * loop. fireFromRunLoop moves a repeating timer's date forward and passes on to fire, which
 * delivers the message and invalidates a one-shot timer. invalidate clears valid_, which makes
 * later calls to fire do nothing, and releases what the timer held.
 */
#include "foundation/NSTimer.h"

#include <cmath>
#include <cstring>

#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"

OBJC_IMPLEMENTATION(NSTimer, NSObject) {
  cls.classMethod<&NSTimer::timerWithTimeIntervalTargetSelectorUserInfoRepeats>(
      "timerWithTimeInterval:target:selector:userInfo:repeats:");
  cls.classMethod<&NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats>(
      "scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:");
  cls.method<&NSTimer::fire>("fire");
  cls.method<&NSTimer::invalidate>("invalidate");
  cls.method<&NSTimer::isValid>("isValid");
  cls.method<&NSTimer::userInfo>("userInfo");
  cls.method<&NSTimer::timeInterval>("timeInterval");
  cls.method<&NSTimer::fireDate>("fireDate");
  cls.method<&NSTimer::setFireDate>("setFireDate:");
}
OBJC_REGISTER(NSTimer);

namespace {
constexpr double kShortestInterval = 0.0001;
}

NSTimer* NSTimer::initWithInterval(double interval, id target, SEL selector, id userInfo,
                                   BOOL repeats) {
  // A nil target may come without a selector, which is how the block factory builds its timer.
  if (target && !selector)
    throw objc_exception(
        "+[NSTimer timerWithTimeInterval:target:selector:userInfo:repeats:]: "
        "nil selector");
  interval_ = interval > 0 ? interval : kShortestInterval;  // also for NaN
  target_ = retain(target);
  selector_ = selector;
  userInfo_ = retain(userInfo);
  repeats_ = repeats;
  fireTime_ = Clock::now() + interval_;
  return this;
}

NSTimer* NSTimer::timerWithTimeIntervalTargetSelectorUserInfoRepeats(double interval, id target,
                                                                     SEL selector, id userInfo,
                                                                     BOOL repeats) {
  auto timer = alloc();
  timer->initWithInterval(interval, target, selector, userInfo, repeats);
  return autorelease(timer);
}

NSTimer* NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(
    double interval, id target, SEL selector, id userInfo, BOOL repeats) {
  NSTimer* timer = timerWithTimeIntervalTargetSelectorUserInfoRepeats(interval, target, selector,
                                                                      userInfo, repeats);
  NSRunLoop::currentRunLoop()->addTimer(timer);
  return timer;
}

NSTimer* NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(double interval, BOOL repeats,
                                                             std::function<void(NSTimer*)> block) {
  NSTimer* timer =
      timerWithTimeIntervalTargetSelectorUserInfoRepeats(interval, nil, nullptr, nil, repeats);
  // The block is in place before the run loop learns of the timer.
  timer->block_ = std::move(block);
  NSRunLoop::currentRunLoop()->addTimer(timer);
  return timer;
}

void NSTimer::fire() {
  if (!valid_) return;
  // Target, user info and the timer itself stay alive to the end of the firing even if
  // the message invalidates the timer or drops the last reference to it.
  auto self = retain(this);
  // Copies are needed because invalidate empties the members, and the message may call it.
  auto target = target_;
  auto info = userInfo_;
  auto block = block_;
  // Runs on every way out of fire, an exception included. Being declared last, it is destroyed
  // first, while self still holds the timer; until then a one-shot timer still reports itself
  // valid.
  struct OneShot {
    NSTimer* timer;
    ~OneShot() {
      if (!timer->repeats_) timer->invalidate();
    }
  } oneShot{this};
  if (block) {
    block(this);
  } else if (target) {
    // Looking up through object_getClass also serves a class object as target, whose methods live
    // in its metaclass.
    IMP imp = class_getMethodImplementation(object_getClass(target.get()), selector_);
    if (imp && std::strcmp(imp_getTypeEncoding(imp), "v@:") == 0)
      send<void>(target, selector_);
    else
      send<void>(target, selector_, this);
  }
}

void NSTimer::fireFromRunLoop(double now) {
  if (repeats_) {
    // Keep the schedule: the next fire date is the first one after now.
    double next = fireTime_ + interval_;
    // Jumps over the missed dates in one step. With fireTime_ 10, interval 1 and now 13.5, next is
    // 11 and grows by floor(3.5) = 3 to 14. The loop after it makes up for rounding.
    if (next <= now) next += std::floor((now - next) / interval_ + 1) * interval_;
    while (next <= now) next += interval_;
    // Stored before firing, so a date that the message sets through setFireDate is not
    // overwritten.
    fireTime_ = next;
  }
  fire();
}

void NSTimer::invalidate() {
  if (!valid_) return;
  // Keeps the timer alive while its members are released. lock() gives null, where
  // shared_from_this would throw, if no shared_ptr owns the timer.
  auto self = weak_from_this().lock();
  valid_ = NO;
  // Moved into locals, these are released on return, once the timer is already marked invalid and
  // off the run loop; a destructor that calls back finds it finished.
  auto target = std::move(target_);
  auto info = std::move(userInfo_);
  auto block = std::move(block_);
  if (scheduled_) {
    scheduled_ = NO;
    NSRunLoop::mainRunLoop()->forgetTimer(this);
  }
}

NSDate* NSTimer::fireDate() const {
  return NSDate::dateWithTimeIntervalSinceReferenceDate(fireTime_);
}

void NSTimer::setFireDate(NSDate* date) {
  // A nil date changes nothing. A repeating timer counts its later dates from the new one, since
  // fireFromRunLoop adds the interval to fireTime_.
  if (date) fireTime_ = date->timeIntervalSinceReferenceDate();
}
