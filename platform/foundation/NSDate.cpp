#include "foundation/NSDate.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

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

namespace {

// A handler that takes the time on every touch event makes a date each time, and a pool
// that drains lets go of them by the thousand. Their blocks are kept for the dates that
// follow, up to a bound, so a steady stream of dates takes nothing new from the heap.
class DateBlocks {
 public:
  static DateBlocks& shared() {
    // Never destroyed: a date may outlive every other static object.
    static DateBlocks* const blocks = new DateBlocks;
    return *blocks;
  }
  void* take(std::size_t size) {
    {
      const Lock lock(busy_);
      if (size == size_ && !free_.empty()) {
        void* block = free_.back();
        free_.pop_back();
        return block;
      }
    }
    return ::operator new(size);
  }
  void give(void* block, std::size_t size) {
    {
      const Lock lock(busy_);
      if (size_ == 0) {
        size_ = size;
        free_.reserve(kKept);
      }
      if (size == size_ && free_.size() < kKept) {
        free_.push_back(block);
        return;
      }
    }
    ::operator delete(block);
  }

 private:
  // Held for a few instructions at a time, nearly always by the main thread alone: a
  // flag to spin on is enough, and costs a fraction of a mutex.
  class Lock {
   public:
    explicit Lock(std::atomic_flag& flag) : flag_(flag) {
      while (flag_.test_and_set(std::memory_order_acquire)) {
      }
    }
    ~Lock() { flag_.clear(std::memory_order_release); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    std::atomic_flag& flag_;
  };
  static constexpr std::size_t kKept = 4096;
  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
  std::size_t size_ = 0;
  std::vector<void*> free_;
};

template <class T>
struct DateAllocator {
  using value_type = T;
  DateAllocator() = default;
  template <class U>
  DateAllocator(const DateAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(DateBlocks::shared().take(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { DateBlocks::shared().give(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const DateAllocator<U>&) const {
    return true;
  }
};

}  // namespace

std::shared_ptr<NSDate> NSDate::at(NSTimeInterval sinceReferenceDate) {
  auto d = objc_detail::allocateWith<NSDate>(DateAllocator<NSDate>{});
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
