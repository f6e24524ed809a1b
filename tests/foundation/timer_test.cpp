/*
 * Checks when timers fire, what they send and how long they keep their target and user info alive.
 * A recording target is registered with the runtime under selectors; a test schedules a timer on
 * it, moves time with the run loop or the clock, and then reads what the target recorded. Expected
 * times such as 0.5 are absolute, so those tests rely on a clock that reads zero when they start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "fixture.h"
#include "foundation/Clock.h"
#include "foundation/NSDate.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "foundation/NSTimer.h"

// A target that records each firing: the timer it got and the clock time.
class FDTimerTarget : public NSObject {
  OBJC_INTERFACE(FDTimerTarget)

 public:
  // Records before calling the hook, so a firing is on file even when the hook invalidates the
  // timer.
  void tick(NSTimer* timer) {
    fired.push_back(timer);
    times.push_back(Clock::now());
    if (onTick) onTick(timer);
    ++ticksCompleted;  // touches the target after the callback: it must still be alive
  }
  void plainTick() { ++plainTicks; }
  static void classTick(NSTimer* timer) { classTicks.push_back(timer); }

  // Bare pointers kept for identity checks; they do not keep a timer alive.
  std::vector<NSTimer*> fired;
  std::vector<double> times;
  // Optional hook run in the middle of a firing; left empty, it is skipped.
  std::function<void(NSTimer*)> onTick;
  int ticksCompleted = 0;
  int plainTicks = 0;
  // Shared by the whole class because a class method has no instance to record in. It outlives a
  // single test, so a test that reads it must clear it first.
  static std::vector<NSTimer*> classTicks;
};
std::vector<NSTimer*> FDTimerTarget::classTicks;

// The colon in a selector marks an argument: "tick:" and "classTick:" receive the timer,
// "plainTick" receives nothing.
OBJC_IMPLEMENTATION(FDTimerTarget, NSObject) {
  cls.method<&FDTimerTarget::tick>("tick:");
  cls.method<&FDTimerTarget::plainTick>("plainTick");
  cls.classMethod<&FDTimerTarget::classTick>("classTick:");
}
OBJC_REGISTER(FDTimerTarget);

namespace {

class TimerTest : public FoundationTest {
 protected:
  // The test's own reference. Lifetime tests reset it so that the timer is left as the only owner.
  std::shared_ptr<FDTimerTarget> target = FDTimerTarget::alloc();
  // The result is a bare pointer; a test that needs the timer after it has ended wraps it with
  // retain().
  NSTimer* schedule(double interval, BOOL repeats, id info = nil) {
    return NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(
        interval, target.get(), "tick:"_sel, info, repeats);
  }
};

// 0.49 stops just short of the due time. The further 3 seconds would hold six firings of a
// repeating timer, so a count of one proves it stopped.
TEST_F(TimerTest, OneShotFiresOnceWithItselfAndInvalidates) {
  NSTimer* timer = schedule(0.5, NO);
  auto keep = retain(timer);
  loop()->runFor(0.49);
  EXPECT_TRUE(target->fired.empty());
  loop()->runFor(3);
  ASSERT_EQ(target->fired.size(), 1u);
  EXPECT_EQ(target->fired[0], timer);
  EXPECT_EQ(target->times[0], 0.5);
  EXPECT_FALSE(keep->isValid());
}

TEST_F(TimerTest, RepeatingFiresEachIntervalUntilInvalidated) {
  NSTimer* timer = schedule(0.25, YES);
  auto keep = retain(timer);
  loop()->runFor(1.0);
  // Exact comparison works because multiples of 0.25 have no rounding error in binary. The firing
  // at 1.0 shows that runFor includes its end time.
  EXPECT_EQ(target->times, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
  EXPECT_TRUE(keep->isValid());
  send<void>(keep, "invalidate"_sel);
  EXPECT_FALSE(keep->isValid());
  loop()->runFor(1.0);
  EXPECT_EQ(target->fired.size(), 4u);
  // Infinity means that no timer is waiting in the loop.
  EXPECT_EQ(loop()->nextDueTime(), INFINITY);
}

TEST_F(TimerTest, ARepeatingTimerThatFellBehindFiresOnceAndKeepsItsSchedule) {
  NSTimer* timer = schedule(1.0, YES);
  // Jumps past the due times 1, 2 and 3 without running the loop. They collapse into one firing,
  // and the next is 4.0 on the original grid, not 4.5 counted from the late firing.
  Clock::advance(3.5);
  loop()->runUntilIdle();
  EXPECT_EQ(target->fired.size(), 1u);
  EXPECT_EQ(timer->fireTime(), 4.0);
  timer->invalidate();
}

// Weak pointers watch both objects while the inner block drops the test's own references. Firings
// at 1 and 2 must not release them; invalidate() must do so at once, without another turn of the
// loop.
TEST_F(TimerTest, KeepsTargetAndUserInfoAliveUntilInvalidated) {
  std::weak_ptr<NSObject> watchedTarget = target, watchedInfo;
  NSTimer* timer;
  {
    auto info = NSString::string("info");
    watchedInfo = info;
    timer = schedule(1.0, YES, info.get());
    target.reset();
  }
  EXPECT_EQ(timer->userInfo(), watchedInfo.lock().get());
  loop()->runFor(2.5);
  EXPECT_FALSE(watchedTarget.expired());
  EXPECT_FALSE(watchedInfo.expired());
  timer->invalidate();
  EXPECT_TRUE(watchedTarget.expired());
  EXPECT_TRUE(watchedInfo.expired());
  EXPECT_EQ(timer->userInfo(), nullptr);
}

// Nobody calls invalidate() here: the single firing ends the timer and releases both objects.
TEST_F(TimerTest, AOneShotLetsGoOfTargetAndUserInfoAfterFiring) {
  std::weak_ptr<NSObject> watchedTarget = target, watchedInfo;
  {
    auto info = NSString::string("info");
    watchedInfo = info;
    schedule(0.1, NO, info.get());
    target.reset();
  }
  loop()->runFor(0.2);
  EXPECT_TRUE(watchedTarget.expired());
  EXPECT_TRUE(watchedInfo.expired());
}

// The timer has to hold the target for the length of the call, because tick() still increments a
// counter after the hook has invalidated the timer.
TEST_F(TimerTest, InvalidatingFromItsOwnFiringKeepsTheTargetAliveToTheEnd) {
  std::weak_ptr<FDTimerTarget> watched = target;
  target->onTick = [](NSTimer* t) { t->invalidate(); };  // drops the only owner
  schedule(0.1, YES);
  target.reset();
  loop()->runFor(1);
  EXPECT_TRUE(watched.expired());
}

TEST_F(TimerTest, AClassObjectCanBeTheTarget) {
  FDTimerTarget::classTicks.clear();
  NSTimer* timer = NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(
      0.1, FDTimerTarget::class_(), "classTick:"_sel, nil, NO);
  loop()->runFor(0.1);
  ASSERT_EQ(FDTimerTarget::classTicks.size(), 1u);
  EXPECT_EQ(FDTimerTarget::classTicks[0], timer);
}

TEST_F(TimerTest, CreatedByClassMessagesAsTheDeviceSendsThem) {
  auto* timer = send<NSTimer*>(
      NSTimer::class_(), "scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:"_sel,
      0.2, target, "tick:"_sel, nullptr, NO);
  ASSERT_NE(timer, nullptr);
  auto* unscheduled = send<NSTimer*>(NSTimer::class_(),
                                     "timerWithTimeInterval:target:selector:userInfo:repeats:"_sel,
                                     0.2, target, "tick:"_sel, nullptr, NO);
  // An unscheduled timer is not held by the loop, so the test must own it during the run below.
  auto keepUnscheduled = retain(unscheduled);
  loop()->runFor(1);
  EXPECT_EQ(target->fired, (std::vector<NSTimer*>{timer}));
  // Not scheduled until it is added; its first fire date stays the one it was made with.
  loop()->addTimer(unscheduled);
  // The clock already reads 1 and the timer was due at 0.2, so it fires without time moving.
  loop()->runUntilIdle();
  EXPECT_EQ(target->fired.size(), 2u);
  EXPECT_EQ(target->fired.back(), unscheduled);
}

TEST_F(TimerTest, ASelectorWithoutArgumentIsSentWithout) {
  NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(0.1, target.get(),
                                                                       "plainTick"_sel, nil, NO);
  loop()->runFor(0.1);
  EXPECT_EQ(target->plainTicks, 1);
}

// Scheduling accepts the unknown selector; the exception comes only when the timer fires.
TEST_F(TimerTest, ATargetThatDoesNotRespondIsAClearError) {
  NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(0.1, target.get(),
                                                                       "missing:"_sel, nil, NO);
  Clock::advance(0.1);
  EXPECT_THROW(loop()->runOnce(), objc_exception);
}

// NaN compares false with everything, so a plain "not above zero" test would let it through; it
// needs its own handling to end at 0.0001 like the other two.
TEST_F(TimerTest, NonPositiveIntervalsBecomeTheShortest) {
  for (double interval : {0.0, -1.0, std::nan("")}) {
    NSTimer* timer = schedule(interval, NO);
    EXPECT_EQ(timer->timeInterval(), 0.0001) << interval;
    EXPECT_EQ(timer->fireTime(), Clock::now() + 0.0001) << interval;
  }
  loop()->runFor(0.0001);
  EXPECT_EQ(target->fired.size(), 3u);
}

// A manual fire() leaves the repeating timer due at 1.0 but uses up the one-shot. Both were due at
// 1.0, yet only the repeating one adds the third firing.
TEST_F(TimerTest, FireSendsNowAndKeepsARepeatingSchedule) {
  NSTimer* repeating = schedule(1.0, YES);
  repeating->fire();
  EXPECT_EQ(target->fired.size(), 1u);
  EXPECT_TRUE(repeating->isValid());
  EXPECT_EQ(repeating->fireTime(), 1.0);
  NSTimer* once = schedule(1.0, NO);
  auto keepOnce = retain(once);
  send<void>(once, "fire"_sel);
  EXPECT_FALSE(once->isValid());
  once->fire();  // invalid: nothing
  EXPECT_EQ(target->fired.size(), 2u);
  loop()->runFor(1.0);
  EXPECT_EQ(target->fired.size(), 3u);
  repeating->invalidate();
}

TEST_F(TimerTest, SetFireDateMovesTheNextFiring) {
  NSTimer* timer = schedule(1.0, NO);
  timer->setFireDate(NSDate::dateWithTimeIntervalSinceReferenceDate(0.3));
  loop()->runFor(0.3);
  EXPECT_EQ(target->times, (std::vector<double>{0.3}));
}

}  // namespace
