// Block timers (category RV on NSTimer) on the virtual clock: how often the block runs,
// and how long the timer keeps it.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"
#include "kit/NSTimer+RV.h"

namespace {

// Time moves only when a test runs the loop, so firing counts are exact. Pending work is cleared
// on both sides of a test because the main run loop is shared, and a leftover timer could call a
// block whose captured locals are gone.
class BlockTimers : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::useVirtual(100);
    NSRunLoop::mainRunLoop()->removeAllPending();
  }
  void TearDown() override {
    NSRunLoop::mainRunLoop()->removeAllPending();
    Clock::useReal();
  }
  static NSRunLoop* loop() { return NSRunLoop::mainRunLoop(); }
};

TEST_F(BlockTimers, RunsOncePerFiringUntilInvalidated) {
  struct Case {
    BOOL repeats;
    double interval;
    double runFor;
    int expected;
  };
  // A repeating timer of 0.25 s fires at 0.25, 0.5, 0.75 and 1.0 within 1.05 s, hence 4. One of
  // 1.0 s has not fired by 0.99, and a zero interval without repeats still fires once.
  for (const Case& c : {Case{NO, 0.25, 2.0, 1}, Case{YES, 0.25, 1.05, 4}, Case{YES, 1.0, 0.99, 0},
                        Case{NO, 0.0, 0.01, 1}}) {
    SCOPED_TRACE(testing::Message() << "repeats " << c.repeats << " every " << c.interval);
    int runs = 0;
    NSTimer* timer;
    {
      AutoreleasePool pool;
      timer = NSTimerRV::scheduledTimerWithTimeIntervalBlockRepeats(
          c.interval, [&runs] { ++runs; }, c.repeats);
      ASSERT_NE(timer, nullptr);
      EXPECT_EQ(timer->repeats(), c.repeats);
    }
    // The run loop keeps a scheduled timer; the pool no longer does.
    loop()->runFor(c.runFor);
    EXPECT_EQ(runs, c.expected);
    // The repeating timers are still scheduled here and their blocks refer to this iteration's
    // counter, so they must go before it does.
    loop()->removeAllPending();
  }
}

TEST_F(BlockTimers, ARepeatingTimerStopsWhenInvalidatedAndLetsGoOfItsBlock) {
  AutoreleasePool pool;
  int runs = 0;
  // The token is a probe for the block's lifetime: the block captures a copy, and the weak pointer
  // tells when the last copy is destroyed.
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watched = token;
  NSTimer* timer = NSTimerRV::scheduledTimerWithTimeIntervalBlockRepeats(
      0.5, [&runs, token] { ++runs; }, YES);
  token.reset();
  // Firings fall at 0.5, 1.0 and 1.5 s.
  loop()->runFor(1.6);
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(watched.expired());  // the timer holds the block, which holds the token
  // Keeping the timer alive shows that invalidation itself gives up the block, rather than the
  // timer's destruction.
  auto keep = retain(timer);
  send(timer, "invalidate"_sel);
  loop()->runFor(2);
  EXPECT_EQ(runs, 3);
  // Autoreleased references may still hold the block, so the pool is drained before the token is
  // checked.
  pool.drain();
  EXPECT_TRUE(watched.expired());
}

TEST_F(BlockTimers, AOneShotTimerLetsGoOfItsBlockAfterItFires) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watched = token;
  std::shared_ptr<NSTimer> timer;
  {
    AutoreleasePool pool;
    timer = retain(NSTimerRV::scheduledTimerWithTimeIntervalBlockRepeats(
        0.1, [token] {}, NO));
  }
  token.reset();
  EXPECT_FALSE(watched.expired());
  {
    // A pool of its own around the firing releases whatever was autoreleased during it, so the
    // token can expire before the checks.
    AutoreleasePool pool;
    loop()->runFor(0.2);
  }
  EXPECT_FALSE(timer->isValid());
  EXPECT_EQ(timer->userInfo(), nullptr);
  EXPECT_TRUE(watched.expired());
}

TEST_F(BlockTimers, AnUnscheduledTimerWaitsForTheRunLoop) {
  AutoreleasePool pool;
  int runs = 0;
  auto timer = retain(NSTimerRV::timerWithTimeIntervalBlockRepeats(
      0.2, [&runs] { ++runs; }, YES));
  loop()->runFor(1);
  EXPECT_EQ(runs, 0);
  timer->fire();  // a manual firing runs the block too, as the selector is sent
  EXPECT_EQ(runs, 1);
  // The loop has already run for 1 s, so the fire date is set afresh from the present. Firings 0.2
  // and 0.4 s later join the manual one to make 3.
  timer->setFireDate(NSDate::dateWithTimeIntervalSinceNow(0.2));
  loop()->addTimer(timer.get());
  loop()->runFor(0.5);
  EXPECT_EQ(runs, 3);
  timer->invalidate();
}

TEST_F(BlockTimers, TheBlockTravelsAsACopyInTheUserInfo) {
  AutoreleasePool pool;
  auto block = NSBlock::withFunction([] {});
  NSTimer* timer = send<NSTimer*>(NSTimer::class_(), "timerWithTimeInterval:block:repeats:"_sel,
                                  1.0, block.get(), NO);
  ASSERT_NE(timer, nullptr);
  id info = timer->userInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->isKindOfClass(NSBlock::class_()));
  // A different object in the user info shows that the timer holds a copy and not the block passed
  // in.
  EXPECT_NE(info, block.get());
  timer->invalidate();
}

TEST_F(BlockTimers, FiringWithoutABlockDoesNothing) {
  AutoreleasePool pool;
  // Sends the firing selector with each kind of unusable input: no user info, user info that is a
  // string, and no timer at all.
  SEL execute = "rvExecuteBlock:"_sel;
  NSTimer* empty = NSTimer::timerWithTimeIntervalTargetSelectorUserInfoRepeats(
      1, NSTimer::class_(), execute, nullptr, NO);
  NSTimer* notABlock = NSTimer::timerWithTimeIntervalTargetSelectorUserInfoRepeats(
      1, NSTimer::class_(), execute, NSString::stringWithUTF8String("text"), NO);
  EXPECT_NO_THROW(empty->fire());
  EXPECT_NO_THROW(notABlock->fire());
  EXPECT_NO_THROW(send(NSTimer::class_(), execute, static_cast<NSTimer*>(nullptr)));
  // A nil block makes a timer that fires without effect.
  NSTimer* nilBlock = send<NSTimer*>(NSTimer::class_(), "timerWithTimeInterval:block:repeats:"_sel,
                                     1.0, static_cast<NSBlock*>(nullptr), NO);
  ASSERT_NE(nilBlock, nullptr);
  EXPECT_EQ(nilBlock->userInfo(), nullptr);
  EXPECT_NO_THROW(nilBlock->fire());
}

}  // namespace
