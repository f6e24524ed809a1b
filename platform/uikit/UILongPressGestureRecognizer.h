// UILongPressGestureRecognizer: a finger held still.
//
// Begins when the finger has stayed down for minimumPressDuration (a callback on the run
// loop, so on the platform clock) without moving more than allowableMovement points;
// moving further or lifting earlier makes it fail. Once it has begun, any movement is
// changed, the lift ends it and a cancelled touch cancels it.
#pragma once

#include "foundation/NSRunLoop.h"
#include "uikit/UIGestureRecognizer.h"

class UILongPressGestureRecognizer : public UIGestureRecognizer {
  OBJC_INTERFACE(UILongPressGestureRecognizer)
 public:
  UILongPressGestureRecognizer();
  ~UILongPressGestureRecognizer() override;

  UILongPressGestureRecognizer* init();
  UILongPressGestureRecognizer* initWithTargetAction(id target, SEL action);

  double minimumPressDuration() const { return minimumPressDuration_; }
  void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
  CGFloat allowableMovement() const { return allowableMovement_; }
  void setAllowableMovement(CGFloat points) { allowableMovement_ = points; }
  NSUInteger numberOfTapsRequired() const { return 0; }
  NSUInteger numberOfTouchesRequired() const { return 1; }

  void touchesBeganWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesMovedWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesEndedWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesCancelledWithEvent(NSSet* touches, UIEvent* event) override;
  void reset() override;

 private:
  void cancelTimer();
  void pressHeld();

  CGPoint down_;  // window coordinates
  double minimumPressDuration_ = 0.5;
  CGFloat allowableMovement_ = 10;
  NSRunLoop::CallbackId timer_ = 0;
};
