// Autorelease pools: what a method hands out lives until the pool around it ends.
#include <gtest/gtest.h>

#include <vector>

#include "test_classes.h"

namespace {

// Each Parcel writes its number to a log as its destructor runs, so the tests read the order of
// releases from that log. The destructor finds the log through this pointer, which the fixture
// aims at its own vector before a test and clears afterwards. Nested pools are drained or left,
// with checks in between.
std::vector<int>* releaseLog = nullptr;

// Records its release; may autorelease another object while it goes.
class Parcel : public NSObject {
  OBJC_INTERFACE(Parcel)
 public:
  ~Parcel() override {
    if (releaseLog) releaseLog->push_back(number);
    // Runs in the middle of a pool's release, so that pool is handed one more object while it is
    // emptying.
    if (leaveBehind) autorelease(std::move(leaveBehind));
  }
  int number = 0;
  std::shared_ptr<Parcel> leaveBehind;
};
OBJC_IMPLEMENTATION(Parcel, NSObject) {}

Parcel* parcel(int number) {
  auto p = Parcel::alloc();
  p->number = number;
  return autorelease(std::move(p));
}

class AutoreleaseTest : public ::testing::Test {
 protected:
  void SetUp() override { releaseLog = &log; }
  void TearDown() override { releaseLog = nullptr; }
  std::vector<int> log;
};

TEST_F(AutoreleaseTest, PoolsReleaseWhatWasParkedSinceTheyBegan) {
  AutoreleasePool outer;
  parcel(1);
  std::shared_ptr<Parcel> strong;
  {
    AutoreleasePool inner;
    strong = retain(parcel(2));  // a caller that keeps it retains it
    parcel(3);
    EXPECT_TRUE(log.empty());
    {
      AutoreleasePool innermost;
      parcel(4);
    }
    EXPECT_EQ(log, (std::vector<int>{4}));
    inner.drain();  // drains and stays open
    // Parcel 2 is missing from the log because strong still owns it.
    EXPECT_EQ(log, (std::vector<int>{4, 3}));
    EXPECT_EQ(strong->number, 2);
    parcel(5);
  }
  EXPECT_EQ(log, (std::vector<int>{4, 3, 5}));
  outer.drain();
  EXPECT_EQ(log, (std::vector<int>{4, 3, 5, 1}));
  strong.reset();
  EXPECT_EQ(log, (std::vector<int>{4, 3, 5, 1, 2}));
}

TEST_F(AutoreleaseTest, ReleasingMayAutoreleaseMore) {
  {
    AutoreleasePool pool;
    Parcel* first = parcel(1);
    auto second = Parcel::alloc();
    second->number = 2;
    // first is now the sole owner of parcel 2, which can go only after 1 has.
    first->leaveBehind = std::move(second);
  }
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST_F(AutoreleaseTest, NilIsNotParked) {
  AutoreleasePool pool;
  EXPECT_EQ(autorelease(std::shared_ptr<Parcel>()), nullptr);
  EXPECT_EQ(retain<Parcel>(nullptr), nullptr);
}

}  // namespace
