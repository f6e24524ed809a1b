/*
 * Lets a timer run a block by way of the platform's target-and-selector creators. A C++ caller's
 * function is wrapped in an NSBlock and sent to NSTimer as a message; the category method that
 * receives it makes its own copy and gives that to the timer as user info. When the timer fires,
 * executeBlock takes the block back out of the timer and invokes it, so the timer itself carries
 * all the state.
 */
#include "kit/NSTimer+RV.h"

namespace {

// The block copy the timer keeps; nil for a nil block.
std::shared_ptr<NSBlock> copied(NSBlock* block) {
  return block ? NSBlock::withFunction(block->function()) : nullptr;
}

NSTimer* scheduledWithBlock(Class self, SEL, double interval, NSBlock* block, BOOL repeats) {
  // `copy` has to stay in scope until the send returns, because the message carries only the raw
  // pointer from copy.get().
  auto copy = copied(block);
  return send<NSTimer*>(
      self, "scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:"_sel, interval,
      static_cast<id>(self), "rvExecuteBlock:"_sel, static_cast<id>(copy.get()), repeats);
}

NSTimer* unscheduledWithBlock(Class self, SEL, double interval, NSBlock* block, BOOL repeats) {
  auto copy = copied(block);
  return send<NSTimer*>(self, "timerWithTimeInterval:target:selector:userInfo:repeats:"_sel,
                        interval, static_cast<id>(self), "rvExecuteBlock:"_sel,
                        static_cast<id>(copy.get()), repeats);
}

void executeBlock(Class, SEL, NSTimer* timer) {
  id info = send<id>(timer, "userInfo"_sel);
  // The null test comes first because isKindOfClass is called as a C++ member through the pointer,
  // which, unlike a message to nil, needs an object.
  if (info && info->isKindOfClass(NSBlock::class_())) send(info, "invoke"_sel);
}

OBJC_CATEGORY(NSTimer, RV) {
  cls.classFunction<&scheduledWithBlock>("scheduledTimerWithTimeInterval:block:repeats:");
  cls.classFunction<&unscheduledWithBlock>("timerWithTimeInterval:block:repeats:");
  cls.classFunction<&executeBlock>("rvExecuteBlock:");
}

}  // namespace

NSTimer* NSTimerRV::scheduledTimerWithTimeIntervalBlockRepeats(double interval,
                                                               std::function<void()> block,
                                                               BOOL repeats) {
  // An empty function becomes nil here, since calling an empty std::function would throw
  // std::bad_function_call when the timer fires.
  auto wrapped = block ? NSBlock::withFunction(std::move(block)) : nullptr;
  return send<NSTimer*>(NSTimer::class_(), "scheduledTimerWithTimeInterval:block:repeats:"_sel,
                        interval, wrapped.get(), repeats);
}

NSTimer* NSTimerRV::timerWithTimeIntervalBlockRepeats(double interval, std::function<void()> block,
                                                      BOOL repeats) {
  auto wrapped = block ? NSBlock::withFunction(std::move(block)) : nullptr;
  return send<NSTimer*>(NSTimer::class_(), "timerWithTimeInterval:block:repeats:"_sel, interval,
                        wrapped.get(), repeats);
}
