#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "foundation/Clock.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "foundation/NSTimer.h"

namespace {

class RunLoopTest : public FoundationTest {
 protected:
  std::vector<std::string> ran;
  std::function<void()> record(const std::string& what) {
    return [this, what] { ran.push_back(what); };
  }
};

TEST_F(RunLoopTest, TurnRunsOperationsThenTimersThenCallbacks) {
  // Scheduled in the opposite order to the one a turn runs them in.
  loop()->scheduleAt(0, record("callback"));
  NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(0.5, NO,
                                                      [this](NSTimer*) { ran.push_back("timer"); });
  NSOperationQueue::mainQueue()->addOperationWithBlock(record("operation"));
  Clock::advance(0.5);
  EXPECT_TRUE(loop()->runOnce());
  EXPECT_EQ(ran, (std::vector<std::string>{"operation", "timer", "callback"}));
  EXPECT_FALSE(loop()->runOnce());
}

TEST_F(RunLoopTest, OperationsRunFirstInFirstOutAndNeverInsideTheQueuingCall) {
  auto* queue = NSOperationQueue::mainQueue();
  queue->addOperationWithBlock([&] {
    ran.push_back("first");
    queue->addOperationWithBlock(record("queued by first"));
    ran.push_back("first done");
  });
  queue->addOperationWithBlock(record("second"));
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(queue->operationCount(), 2u);
  loop()->runOnce();
  // What an operation queues waits for the next turn.
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "first done", "second"}));
  EXPECT_EQ(queue->operationCount(), 1u);
  loop()->runOnce();
  EXPECT_EQ(ran.back(), "queued by first");
  EXPECT_EQ(queue->operationCount(), 0u);
}

// The queue is a ring that grows: a backlog larger than it, queued while it has
// wrapped round, still runs in the order queued, and each block lets go of what it
// captured once it has run (or is dropped).
TEST_F(RunLoopTest, OperationsKeepTheirOrderAcrossTheQueuesGrowthAndReleaseTheirCaptures) {
  auto* queue = NSOperationQueue::mainQueue();
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  // Past the first slots, so that the ring wraps before it grows.
  for (int i = 0; i < 5; ++i) queue->addOperationWithBlock(record("warm " + std::to_string(i)));
  loop()->runOnce();
  ran.clear();
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    const std::string what = "op " + std::to_string(i);
    expected.push_back(what);
    if (i == 7) {
      // Larger than a block kept in place: on the heap, and freed all the same.
      std::array<char, 200> big{};
      queue->addOperationWithBlock([this, what, big, held] { ran.push_back(what + big.data()); });
    } else {
      queue->addOperationWithBlock([this, what, held] { ran.push_back(what); });
    }
  }
  queue->addOperationWithBlock(std::function<void()>());  // empty: ignored
  EXPECT_EQ(queue->operationCount(), 40u);
  held.reset();
  EXPECT_FALSE(watch.expired());
  loop()->runOnce();
  EXPECT_EQ(ran, expected);
  EXPECT_TRUE(watch.expired());

  auto dropped = std::make_shared<int>(0);
  watch = dropped;
  queue->addOperationWithBlock([dropped] {});
  dropped.reset();
  loop()->removeAllPending();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(queue->operationCount(), 0u);
}

TEST_F(RunLoopTest, CallbacksRunByDueTimeThenSchedulingOrder) {
  loop()->scheduleAt(0.2, record("late"));
  loop()->scheduleAt(0.1, record("early 1"));
  loop()->scheduleAt(0.1, record("early 2"));
  auto cancelled = loop()->scheduleAt(0.1, record("cancelled"));
  loop()->cancel(cancelled);
  loop()->cancel(cancelled);  // twice is harmless
  Clock::advance(0.1);
  loop()->runUntilIdle();
  EXPECT_EQ(ran, (std::vector<std::string>{"early 1", "early 2"}));
  Clock::advance(0.1);
  loop()->runUntilIdle();
  EXPECT_EQ(ran.back(), "late");
}

TEST_F(RunLoopTest, ACallbackCanCancelALaterOneOfTheSameTurn) {
  NSRunLoop::CallbackId second = 0;
  loop()->scheduleAt(0, [&] {
    ran.push_back("first");
    loop()->cancel(second);
  });
  second = loop()->scheduleAt(0, record("second"));
  loop()->runUntilIdle();
  EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
}

TEST_F(RunLoopTest, RunForStopsTheClockAtEachDueTime) {
  std::vector<double> at;
  for (double t : {0.3, 0.1, 0.25}) loop()->scheduleAt(t, [&] { at.push_back(Clock::now()); });
  loop()->runFor(0.26);
  EXPECT_EQ(at, (std::vector<double>{0.1, 0.25}));
  EXPECT_EQ(Clock::now(), 0.26);
  EXPECT_EQ(loop()->nextDueTime(), 0.3);
  loop()->runFor(1);
  EXPECT_EQ(at.back(), 0.3);
  EXPECT_EQ(loop()->nextDueTime(), std::numeric_limits<double>::infinity());
}

// A clock's minute, rescheduling itself as the lock screen's does.
struct MinuteClock {
  std::vector<double> shown;
  void schedule() {
    const double next = (std::floor(Clock::now() / 60) + 1) * 60;
    NSRunLoop::mainRunLoop()->scheduleLazilyAt(next, [this] {
      shown.push_back(Clock::now());
      schedule();
    });
  }
};

TEST_F(RunLoopTest, ALazyCallbackDoesNotStopTheClockButRunsAtTheNextStop) {
  MinuteClock clock;
  clock.schedule();
  loop()->scheduleAt(150, record("exact"));
  EXPECT_EQ(loop()->nextDueTime(), 60);
  EXPECT_EQ(loop()->nextExactDueTime(), 150);

  loop()->runFor(1e9);  // idle years: one step, not one per minute
  EXPECT_EQ(ran, (std::vector<std::string>{"exact"}));
  EXPECT_EQ(clock.shown, (std::vector<double>{150, 1e9}));
  EXPECT_EQ(Clock::now(), 1e9);
  EXPECT_EQ(loop()->nextDueTime(), 1e9 + 20);

  loop()->runFor(30);  // due on the way, run at the end of the span
  EXPECT_EQ(clock.shown.back(), 1e9 + 30);
  loop()->runUntilIdle();
  EXPECT_EQ(clock.shown.size(), 3u);
}

// The loop keeps the room of callbacks that ran or were cancelled for later ones: a
// later one must be only what it was scheduled as.
TEST_F(RunLoopTest, ACallbackInTheRoomOfAnEarlierOneIsOnlyItself) {
  loop()->scheduleLazilyAt(10, record("lazy"));
  const NSRunLoop::CallbackId cancelled = loop()->scheduleAt(20, record("cancelled"));
  loop()->runFor(15);
  loop()->cancel(cancelled);
  const NSRunLoop::CallbackId exact = loop()->scheduleAt(30, record("exact"));
  const NSRunLoop::CallbackId other = loop()->scheduleAt(40, record("other"));
  EXPECT_NE(exact, cancelled);
  EXPECT_NE(other, cancelled);
  EXPECT_EQ(loop()->nextExactDueTime(), 30) << "not lazy like the one that ran";
  loop()->runFor(100);
  EXPECT_EQ(ran, (std::vector<std::string>{"lazy", "exact", "other"}));
}

TEST_F(RunLoopTest, WorkScheduledByACallbackWithinTheSpanAlsoRuns) {
  loop()->scheduleAt(0.1, [&] {
    ran.push_back("a");
    loop()->scheduleAt(Clock::now() + 0.1, record("b"));
    loop()->scheduleAt(Clock::now() + 5, record("too late"));
  });
  loop()->runFor(0.5);
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
}

TEST_F(RunLoopTest, ATurnReleasesWhatItAutoreleased) {
  std::weak_ptr<NSObject> made;
  NSOperationQueue::mainQueue()->addOperationWithBlock([&] {
    NSString* s = NSString::stringWithFormat("%d", 1);
    made = retain(s);
  });
  loop()->runOnce();
  EXPECT_TRUE(made.expired());
}

TEST_F(RunLoopTest, RealClockRunForWaitsForDueWork) {
  Clock::useReal();
  double start = Clock::now();
  loop()->scheduleAt(start + 0.02, record("due"));
  loop()->runFor(0.05);
  EXPECT_EQ(ran, (std::vector<std::string>{"due"}));
  EXPECT_GE(Clock::now(), start + 0.05);
}

TEST_F(RunLoopTest, RunUntilIdleReturnsOnTheRealClockWhenATimerIsShorterThanATurn) {
  Clock::useReal();
  int fires = 0;
  NSTimer* timer = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(0.0001, YES, [&](NSTimer*) {
    ++fires;
    double until = Clock::now() + 0.001;  // each firing outlasts the interval
    while (Clock::now() < until) {
    }
  });
  auto keep = retain(timer);
  double until = Clock::now() + 0.001;
  while (Clock::now() < until) {
  }
  loop()->runUntilIdle();  // returns instead of chasing the timer forever
  EXPECT_EQ(fires, 1);
  keep->invalidate();
}

TEST_F(RunLoopTest, RemoveAllPendingInvalidatesTimers) {
  NSTimer* t = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(1, YES, [](NSTimer*) {});
  auto keep = retain(t);
  NSOperationQueue::mainQueue()->addOperationWithBlock(record("op"));
  loop()->scheduleAt(0, record("cb"));
  loop()->removeAllPending();
  EXPECT_FALSE(keep->isValid());
  loop()->runFor(2);
  EXPECT_TRUE(ran.empty());
}

TEST_F(RunLoopTest, ClassMessagesFindTheOneLoopAndQueue) {
  EXPECT_EQ(send<NSRunLoop*>(NSRunLoop::class_(), "mainRunLoop"_sel), loop());
  EXPECT_EQ(send<NSRunLoop*>(objc_getClass("NSRunLoop"), "currentRunLoop"_sel), loop());
  EXPECT_EQ(send<NSOperationQueue*>(NSOperationQueue::class_(), "mainQueue"_sel),
            NSOperationQueue::mainQueue());
}

}  // namespace
