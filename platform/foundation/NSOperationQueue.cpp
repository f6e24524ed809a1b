/*
 * Passes blocks on to the main run loop and reads the pending count back from it; the queue object
 * stores no blocks itself.
 */
#include "foundation/NSOperationQueue.h"

#include "foundation/NSRunLoop.h"

OBJC_IMPLEMENTATION(NSOperationQueue, NSObject) {
  cls.classMethod<&NSOperationQueue::mainQueue>("mainQueue");
  cls.method<&NSOperationQueue::operationCount>("operationCount");
}
OBJC_REGISTER(NSOperationQueue);

NSOperationQueue* NSOperationQueue::mainQueue() {
  // Never destroyed, like the loop it feeds.
  static auto* const owner = new std::shared_ptr<NSOperationQueue>(alloc());
  return owner->get();
}

void NSOperationQueue::addOperationWithBlock(InlineFunction block) {
  // Empty blocks are stopped here because the loop calls each queued block without testing it.
  if (!block) return;
  NSRunLoop::mainRunLoop()->enqueueOperation(std::move(block));
}

NSUInteger NSOperationQueue::operationCount() const {
  return NSRunLoop::mainRunLoop()->operationCount_;
}
