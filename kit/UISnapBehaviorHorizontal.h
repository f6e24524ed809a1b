// UISnapBehaviorHorizontal: a snap behaviour that moves its item only horizontally.
//
// The base behaviour pulls the item's centre towards the snap point on both axes; after
// every step of the animator this behaviour's action puts the centre's y back to
// `centerYLock` (the item's centre y when the behaviour was made). Changing
// `centerYLock` moves the line from the next step on. The action holds the item
// strongly and the behaviour weakly, so the behaviour is not kept alive by itself.
#pragma once

#include "uikit/UISnapBehavior.h"

class UISnapBehaviorHorizontal : public UISnapBehavior {
  OBJC_INTERFACE(UISnapBehaviorHorizontal)
 public:
  // nil when the base initialiser gives nil.
  UISnapBehaviorHorizontal* initWithItemSnapToPoint(id item, CGPoint point);

  CGFloat centerYLock() const { return centerYLock_; }
  void setCenterYLock(CGFloat y) { centerYLock_ = y; }

 private:
  CGFloat centerYLock_ = 0;
};
