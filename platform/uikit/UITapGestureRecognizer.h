// UITapGestureRecognizer: one or more quick taps.
//
// A tap is a finger that goes down and lifts within kMaximumTapDuration and without
// moving more than kAllowableMovement points; the recogniser is recognised when the last
// required tap lifts. A longer press or a larger movement makes it fail. With more than
// one tap required, each next tap must go down within kMaximumTapInterval of the
// previous lift and near the first tap, or the recogniser fails.
// locationInView: is where the first tap went down.
#pragma once

#include "foundation/NSRunLoop.h"
#include "uikit/UIGestureRecognizer.h"

class UITapGestureRecognizer : public UIGestureRecognizer {
  OBJC_INTERFACE(UITapGestureRecognizer)
 public:
  static constexpr double kMaximumTapDuration = 0.5;
  static constexpr CGFloat kAllowableMovement = 10;
  static constexpr double kMaximumTapInterval = 0.35;

  UITapGestureRecognizer();
  ~UITapGestureRecognizer() override;

  UITapGestureRecognizer* init();
  UITapGestureRecognizer* initWithTargetAction(id target, SEL action);

  NSUInteger numberOfTapsRequired() const { return tapsRequired_; }
  void setNumberOfTapsRequired(NSUInteger n) { tapsRequired_ = n < 1 ? 1 : n; }
  NSUInteger numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(NSUInteger n) { touchesRequired_ = n < 1 ? 1 : n; }

  CGPoint locationInView(UIView* view) const override;

  void touchesBeganWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesMovedWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesEndedWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesCancelledWithEvent(NSSet* touches, UIEvent* event) override;
  void reset() override;

 private:
  void cancelWait();

  CGPoint firstDown_;  // window coordinates
  CGPoint down_;       // this tap's touch-down, window coordinates
  double downTime_ = 0;
  NSUInteger taps_ = 0;
  NSUInteger tapsRequired_ = 1;
  NSUInteger touchesRequired_ = 1;
  NSRunLoop::CallbackId wait_ = 0;
};
