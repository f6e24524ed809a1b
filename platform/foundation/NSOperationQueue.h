// The main operation queue: blocks run in the main run loop, first in, first out.
#pragma once

#include "foundation/InlineFunction.h"

#include "objc/runtime.h"

class NSOperationQueue : public NSObject {
  OBJC_INTERFACE(NSOperationQueue)

 public:
  static NSOperationQueue* mainQueue();

  // Returns at once: the block runs in a later turn of the main run loop, never inside
  // this call, even when it is made from a running operation. An empty block is ignored.
  // A block whose captures fit InlineFunction's capacity is queued without allocating.
  void addOperationWithBlock(InlineFunction block);
  // Blocks queued and not yet run.
  NSUInteger operationCount() const;
};
