#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "fixture.h"
#include "foundation/Clock.h"
#include "foundation/NSDate.h"

namespace {

using ClockTest = FoundationTest;

TEST_F(ClockTest, VirtualTimeMovesOnlyByAdvance) {
  Clock::useVirtual(100);
  EXPECT_TRUE(Clock::isVirtual());
  EXPECT_EQ(Clock::now(), 100);
  EXPECT_EQ(Clock::now(), 100);
  Clock::advance(0.25);
  EXPECT_EQ(Clock::now(), 100.25);
  Clock::advanceTo(99);  // never backwards
  EXPECT_EQ(Clock::now(), 100.25);
  Clock::advanceTo(101);
  EXPECT_EQ(Clock::now(), 101);
}

TEST_F(ClockTest, RefusesBadSteps) {
  EXPECT_THROW(Clock::advance(-1), std::invalid_argument);
  EXPECT_THROW(Clock::advance(std::nan("")), std::invalid_argument);
  EXPECT_THROW(Clock::advance(INFINITY), std::invalid_argument);
  // Refused steps leave the time untouched. Once the clock is real, even a valid step throws, with
  // a different exception type.
  EXPECT_EQ(Clock::now(), 0);
  Clock::useReal();
  EXPECT_THROW(Clock::advance(1), std::logic_error);
}

TEST_F(ClockTest, RealTimeCountsFromTheReferenceDateAndNeverGoesBack) {
  Clock::useReal();
  using namespace std::chrono;
  // The system clock counts from 1970, so the seconds between the two epochs are taken off.
  double system =
      duration<double>(system_clock::now().time_since_epoch()).count() - NSTimeIntervalSince1970;
  double a = Clock::now();
  double b = Clock::now();
  EXPECT_NEAR(a, system, 5.0);
  EXPECT_LE(a, b);
}

TEST_F(ClockTest, DatesReadTheClock) {
  Clock::useVirtual(10);
  NSDate* start = NSDate::date();
  Clock::advance(2.5);
  NSDate* later = NSDate::date();
  EXPECT_EQ(later->timeIntervalSinceDate(start), 2.5);
  EXPECT_EQ(start->timeIntervalSinceDate(later), -2.5);
  EXPECT_EQ(send<double>(later, "timeIntervalSinceDate:"_sel, start), 2.5);
  EXPECT_EQ(start->timeIntervalSinceNow(), -2.5);
  EXPECT_EQ(later->timeIntervalSinceReferenceDate(), 12.5);
}

// Dates reuse the blocks of dates let go of: a date made after a pool drains is a new
// object with its own time, and a date still held is neither reused nor changed.
TEST_F(ClockTest, DatesMadeAfterADrainAreNewAndTheHeldOnesKeepTheirTime) {
  Clock::useVirtual(0);
  std::shared_ptr<NSDate> held;
  std::vector<NSDate*> first;
  {
    AutoreleasePool pool;
    for (int i = 0; i < 50; ++i) {
      Clock::advance(1);
      first.push_back(NSDate::date());
    }
    held = retain(first[10]);
  }
  std::vector<std::shared_ptr<NSDate>> second;
  for (int i = 0; i < 50; ++i) {
    Clock::advance(1);
    second.push_back(retain(NSDate::date()));
  }
  EXPECT_EQ(held->timeIntervalSinceReferenceDate(), 11);
  for (int i = 0; i < 50; ++i) {
    EXPECT_NE(second[i].get(), held.get());
    EXPECT_EQ(second[i]->timeIntervalSinceReferenceDate(), 51 + i);
    EXPECT_TRUE(second[i]->isKindOfClass(NSDate::class_()));
    for (int j = 0; j < i; ++j) EXPECT_NE(second[i].get(), second[j].get());
  }
}

TEST_F(ClockTest, DateDescriptionIsUtc) {
  EXPECT_EQ(NSDate::at(0)->description(), "2001-01-01 00:00:00 +0000");
  EXPECT_EQ(NSDate::at(-978307200)->description(), "1970-01-01 00:00:00 +0000");
  // 2001 has 365 days, so 366 days lead to 2 January 2002. The 61.9 seconds are cut to 61, not
  // rounded.
  EXPECT_EQ(NSDate::at(86400 * 366 + 61.9)->description(), "2002-01-02 00:01:01 +0000");
}

}  // namespace
