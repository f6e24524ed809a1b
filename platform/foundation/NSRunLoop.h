// The main run loop. All work runs on one thread; a turn runs, in order:
//   1. the operations queued on NSOperationQueue::mainQueue() before the turn began, FIFO;
//   2. the timers that are due, earliest fire date first, each at most once;
//   3. the callbacks that are due (animation completions, recogniser timeouts…),
//      earliest first, then in the order they were scheduled;
// and then releases what the turn autoreleased. Work added during a turn waits for
// the next turn. Tests drive the loop explicitly.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "foundation/InlineFunction.h"
#include "foundation/NSString.h"
#include "objc/runtime.h"

class NSTimer;

// The device's modes; this loop has one mode, so every mode name means it.
NSString* NSDefaultRunLoopModeName();
NSString* NSRunLoopCommonModesName();

class NSRunLoop : public NSObject {
  OBJC_INTERFACE(NSRunLoop)

 public:
  using CallbackId = std::uint64_t;

  static NSRunLoop* mainRunLoop();
  // The same loop: there is one thread.
  static NSRunLoop* currentRunLoop();

  // A callback due at a clock time. Ids are never 0 and never reused.
  CallbackId scheduleAt(double dueTime, InlineFunction callback);
  // The same for work that only shows the time, such as a clock's minute: it runs once
  // when due, or later, and a virtual clock moving over it does not stop for it, so a
  // jump over idle hours runs it once at the end rather than once for each minute.
  CallbackId scheduleLazilyAt(double dueTime, InlineFunction callback);
  // Nothing happens for an id that already ran or was cancelled.
  void cancel(CallbackId callback);

  // The loop keeps the timer until it is invalidated. Adding a timer twice, or an
  // invalid one, does nothing.
  void addTimer(NSTimer* timer);
  void addTimerForMode(NSTimer* timer, NSString* mode);

  // One turn; answers whether it ran anything.
  bool runOnce();
  // Turns until no operation is queued and nothing more is due at the time of the call.
  void runUntilIdle();
  // Virtual clock: advances to each due time up to now()+seconds in order, running the
  // loop at each, then to the end; lazy callbacks due on the way run at the next stop. Real clock:
  // runs turns, sleeping in between, until that time has passed.
  void runFor(double seconds);
  // The earliest time something is due: now() when operations are queued, +inf when
  // nothing is scheduled.
  double nextDueTime() const;
  // The same without lazy callbacks: the next time a virtual clock has to stop at.
  double nextExactDueTime() const;

  // Drops every queued operation, timer (invalidating it) and callback, so a test can
  // start from an empty loop.
  void removeAllPending();

 private:
  friend class NSOperationQueue;
  friend class NSTimer;
  struct Callback {
    double due;
    InlineFunction fn;
    bool lazy = false;
  };
  void enqueueOperation(InlineFunction block);
  void forgetTimer(NSTimer* timer);
  bool runOperations();
  bool runTimers();
  bool runCallbacks();

  // The queued operations, a ring that keeps its slots: queuing and running one
  // allocates nothing once the ring has grown to the largest backlog.
  std::vector<InlineFunction> operations_;
  std::size_t firstOperation_ = 0;
  std::size_t operationCount_ = 0;
  std::vector<std::shared_ptr<NSTimer>> timers_;
  std::map<CallbackId, Callback> callbacks_;
  using CallbackNode = std::map<CallbackId, Callback>::node_type;
  void keepNode(CallbackNode node);
  std::vector<CallbackNode> spareNodes_;
  CallbackId nextCallback_ = 1;
};
