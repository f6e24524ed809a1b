// UISnapBehavior: pulls one item's centre to a point with a damped spring.
//
// `damping` runs from 0 (the most oscillation) to 1 (none: the item comes to the point
// without overshooting); 0.5 by default; values outside are clamped. The spring's
// undamped frequency is 2 Hz and its damping ratio 0.1 + 0.9 × damping, so even 0
// settles. Along an axis where the item is within 0.05 points of the point and slower
// than 1 point per second, it is put exactly on the point and stops. An item moved by
// someone else between steps (an action, a drag) loses its speed along that axis and
// is pulled on from where it was put.
#pragma once

#include <memory>

#include "uikit/UIDynamicAnimator.h"

class UISnapBehavior : public UIDynamicBehavior {
  OBJC_INTERFACE(UISnapBehavior)
 public:
  static constexpr double kFrequency = 2.0;

  // nil when the item is nil or has no centre to move. The item is held strongly.
  UISnapBehavior* initWithItemSnapToPoint(id item, CGPoint point);

  CGPoint snapPoint() const { return snapPoint_; }
  void setSnapPoint(CGPoint point);
  CGFloat damping() const { return damping_; }
  void setDamping(CGFloat damping);
  id item() const { return item_.get(); }
  // The item's speed in points per second, as the spring keeps it.
  CGPoint velocity() const { return velocity_; }

 protected:
  void stepBy(double dt) override;
  std::vector<NSObject*> itemList() const override;

 private:
  std::shared_ptr<NSObject> item_;
  CGPoint snapPoint_ = CGPointZero;
  CGPoint velocity_ = CGPointZero;
  CGPoint lastWritten_ = CGPointZero;
  bool written_ = false;
  CGFloat damping_ = 0.5;
};
