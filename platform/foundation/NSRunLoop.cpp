/*
 * Runs all deferred work on one thread from three stores: a ring of operations, a list of timers
 * and a map of callbacks keyed by id. runOnce drains what is due from each in turn, and
 * runUntilIdle and runFor repeat such turns, the latter also moving or waiting on the clock. Any
 * block, timer or callback may call back into the loop, so each phase works from a snapshot and
 * takes an item out of its store before running it.
 */
#include "foundation/NSRunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "foundation/Clock.h"
#include "foundation/NSTimer.h"

// The string is made on the first call and never freed, so the pointer stays valid without being
// retained.
NSString* NSDefaultRunLoopModeName() {
  static auto* mode = new std::shared_ptr<NSString>(NSString::string("kCFRunLoopDefaultMode"));
  return mode->get();
}

NSString* NSRunLoopCommonModesName() {
  static auto* mode = new std::shared_ptr<NSString>(NSString::string("kCFRunLoopCommonModes"));
  return mode->get();
}

OBJC_IMPLEMENTATION(NSRunLoop, NSObject) {
  cls.classMethod<&NSRunLoop::mainRunLoop>("mainRunLoop");
  cls.classMethod<&NSRunLoop::currentRunLoop>("currentRunLoop");
  cls.method<&NSRunLoop::addTimerForMode>("addTimer:forMode:");
}
OBJC_REGISTER(NSRunLoop);

NSRunLoop* NSRunLoop::mainRunLoop() {
  // Never destroyed: timers and callbacks may still be held when the process exits.
  static auto* const owner = new std::shared_ptr<NSRunLoop>(alloc());
  return owner->get();
}

NSRunLoop* NSRunLoop::currentRunLoop() { return mainRunLoop(); }

NSRunLoop::CallbackId NSRunLoop::scheduleAt(double dueTime, InlineFunction callback) {
  CallbackId made = nextCallback_++;
  // A NaN time would never compare as due, leaving the callback in the map for good, so it counts
  // as due now.
  if (std::isnan(dueTime)) dueTime = Clock::now();
  if (spareNodes_.empty()) {
    callbacks_.emplace(made, Callback{dueTime, std::move(callback)});
    return made;
  }
  auto node = std::move(spareNodes_.back());
  spareNodes_.pop_back();
  node.key() = made;
  // Assigning a whole Callback also resets lazy, which a node recycled from a lazy callback may
  // still have set.
  node.mapped() = Callback{dueTime, std::move(callback)};
  callbacks_.insert(std::move(node));
  return made;
}

NSRunLoop::CallbackId NSRunLoop::scheduleLazilyAt(double dueTime, InlineFunction callback) {
  CallbackId made = scheduleAt(dueTime, std::move(callback));
  callbacks_.at(made).lazy = true;
  return made;
}

void NSRunLoop::cancel(CallbackId which) {
  auto found = callbacks_.find(which);
  if (found == callbacks_.end()) return;
  auto node = callbacks_.extract(found);
  Callback gone = std::move(node.mapped());  // destroyed after the map is consistent
  keepNode(std::move(node));
}

void NSRunLoop::keepNode(CallbackNode node) {
  // The emptied nodes of a few callbacks are kept, so that scheduling again allocates none.
  constexpr std::size_t kKeptNodes = 16;
  if (spareNodes_.size() >= kKeptNodes) return;
  // Emptied so that a spare node keeps no captures alive.
  node.mapped().fn = nullptr;
  spareNodes_.push_back(std::move(node));
}

void NSRunLoop::addTimer(NSTimer* timer) {
  if (!timer || !timer->valid_ || timer->scheduled_) return;
  timer->scheduled_ = YES;
  timers_.push_back(retain(timer));
}

void NSRunLoop::addTimerForMode(NSTimer* timer, NSString*) { addTimer(timer); }

void NSRunLoop::forgetTimer(NSTimer* timer) {
  auto found = std::find_if(timers_.begin(), timers_.end(),
                            [timer](const auto& t) { return t.get() == timer; });
  if (found == timers_.end()) return;
  // Moved out first, so that if this was the last reference the timer is destroyed after timers_
  // is consistent again.
  auto gone = std::move(*found);
  timers_.erase(found);
}

void NSRunLoop::enqueueOperation(InlineFunction block) {
  // True when the ring is full, and also before its first use, when both are 0; growing then keeps
  // the modulo below from dividing by zero. The copy unwraps the ring: with 8 slots and the oldest
  // block in slot 6, slots 6, 7, 0 move to 0, 1, 2.
  if (operationCount_ == operations_.size()) {
    std::vector<InlineFunction> grown(std::max<std::size_t>(8, 2 * operations_.size()));
    for (std::size_t i = 0; i < operationCount_; ++i)
      grown[i] = std::move(operations_[(firstOperation_ + i) % operations_.size()]);
    operations_ = std::move(grown);
    firstOperation_ = 0;
  }
  operations_[(firstOperation_ + operationCount_) % operations_.size()] = std::move(block);
  ++operationCount_;
}

bool NSRunLoop::runOperations() {
  // Only those queued before the turn: an operation that queues another defers it.
  std::size_t n = operationCount_;
  // The count is tested again because a block may call removeAllPending, which leaves the ring
  // without slots.
  for (std::size_t i = 0; i < n && operationCount_ > 0; ++i) {
    // The block leaves the ring before it runs, since it may queue another and make the ring
    // reallocate.
    InlineFunction block = std::move(operations_[firstOperation_]);
    firstOperation_ = (firstOperation_ + 1) % operations_.size();
    --operationCount_;
    block();
  }
  return n > 0;
}

bool NSRunLoop::runTimers() {
  const double now = Clock::now();
  // Holds its own references, so a timer that is invalidated and dropped from timers_ by another's
  // firing stays alive until this loop is done.
  std::vector<std::shared_ptr<NSTimer>> due;
  for (const auto& t : timers_)
    if (t->valid_ && t->fireTime_ <= now) due.push_back(t);
  std::stable_sort(due.begin(), due.end(),
                   [](const auto& a, const auto& b) { return a->fireTime_ < b->fireTime_; });
  bool fired = false;
  for (const auto& t : due) {
    // An earlier timer's firing may have invalidated or moved this one.
    if (!t->valid_ || !t->scheduled_ || t->fireTime_ > now) continue;
    t->fireFromRunLoop(now);
    fired = true;
  }
  return fired;
}

bool NSRunLoop::runCallbacks() {
  const double now = Clock::now();
  std::vector<std::pair<double, CallbackId>> due;
  for (const auto& [which, callback] : callbacks_)
    if (callback.due <= now) due.emplace_back(callback.due, which);
  // Pairs with equal times fall back to the id, and ids only rise, so ties run in the order they
  // were scheduled.
  std::sort(due.begin(), due.end());
  bool ran = false;
  for (const auto& [time, which] : due) {
    auto found = callbacks_.find(which);
    if (found == callbacks_.end()) continue;  // cancelled by an earlier callback
    auto node = callbacks_.extract(found);
    auto fn = std::move(node.mapped().fn);
    // The node is recycled before the call, so a callback that schedules another can reuse it, and
    // cancelling its own id finds nothing.
    keepNode(std::move(node));
    ran = true;
    if (fn) fn();
  }
  return ran;
}

bool NSRunLoop::runOnce() {
  AutoreleasePool pool;
  bool ran = runOperations();
  // The call stands left of ||; the other way round, a turn that ran operations would skip its
  // timers.
  ran = runTimers() || ran;
  ran = runCallbacks() || ran;
  return ran;
}

void NSRunLoop::runUntilIdle() {
  // Work that falls due while the turns run waits for a later call, so that on the real
  // clock a timer shorter than a turn cannot keep this from returning.
  const double horizon = Clock::now();
  while (runOnce()) {
    // Queued operations keep the turns going whatever the clock says; timers and callbacks do so
    // only if due by the horizon.
    if (operationCount_ == 0 && nextDueTime() > horizon) break;
  }
}

void NSRunLoop::runFor(double seconds) {
  // Written as a negation so that NaN becomes 0 as well as negative values.
  if (!(seconds > 0)) seconds = 0;
  const double end = Clock::now() + seconds;
  if (Clock::isVirtual()) {
    for (;;) {
      runUntilIdle();
      // Lazy callbacks don't make a stop. From time 0 with one-shot timers at 2 and 5 and a lazy
      // callback at 3, runFor(10) stops at 2, 5 and 10, and the callback runs at 5.
      double next = nextExactDueTime();
      if (next > end) break;
      Clock::advanceTo(next);
    }
    Clock::advanceTo(end);
    runUntilIdle();
    return;
  }
  for (;;) {
    runUntilIdle();
    double now = Clock::now();
    if (now >= end) break;
    double wait = std::min({nextDueTime(), end}) - now;
    // The wait is negative when something fell due since the last turn, hence the lower bound. The
    // upper one has the loop look again at least every 0.05 seconds: with work due in 0.2 it
    // sleeps 0.05 first.
    wait = std::clamp(wait, 0.0, 0.05);
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
}

double NSRunLoop::nextDueTime() const {
  if (operationCount_ > 0) return Clock::now();
  double next = nextExactDueTime();
  for (const auto& [which, callback] : callbacks_)
    if (callback.lazy) next = std::min(next, callback.due);
  return next;
}

double NSRunLoop::nextExactDueTime() const {
  if (operationCount_ > 0) return Clock::now();
  double next = std::numeric_limits<double>::infinity();
  for (const auto& t : timers_)
    if (t->valid_) next = std::min(next, t->fireTime_);
  for (const auto& [which, callback] : callbacks_)
    if (!callback.lazy) next = std::min(next, callback.due);
  return next;
}

void NSRunLoop::removeAllPending() {
  // Dropped after the loop is empty again, since a block's captures may call back in.
  std::vector<InlineFunction> operations;
  operations.swap(operations_);
  firstOperation_ = 0;
  operationCount_ = 0;
  auto callbacks = std::move(callbacks_);
  // A moved-from map is only guaranteed to be valid, not empty. nextCallback_ is left alone, so
  // ids handed out earlier can't match later callbacks.
  callbacks_.clear();
  // A copy is walked because invalidating a timer may remove it from timers_.
  auto timers = timers_;
  for (const auto& t : timers) t->invalidate();
  timers_.clear();
}
