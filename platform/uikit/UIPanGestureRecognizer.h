// UIPanGestureRecognizer: a drag.
//
// Begins once the finger has moved more than 10 points from where it went down (and the
// delegate and view agree); then changed on every move, ended when the finger lifts,
// cancelled when the touch is cancelled. A finger that lifts before moving that far
// makes it fail. locationInView: is the finger's current point, already past the
// threshold at began and the lift point at ended.
#pragma once

#include "uikit/UIGestureRecognizer.h"

class UIPanGestureRecognizer : public UIGestureRecognizer {
  OBJC_INTERFACE(UIPanGestureRecognizer)
 public:
  // Movement, in points, that a touch must exceed before the pan begins.
  static constexpr CGFloat kBeginDistance = 10;

  UIPanGestureRecognizer* init();
  UIPanGestureRecognizer* initWithTargetAction(id target, SEL action);

  NSUInteger minimumNumberOfTouches() const { return minimumTouches_; }
  void setMinimumNumberOfTouches(NSUInteger n) { minimumTouches_ = n; }
  NSUInteger maximumNumberOfTouches() const { return maximumTouches_; }
  void setMaximumNumberOfTouches(NSUInteger n) { maximumTouches_ = n; }

  // From touch-down (or from the last setTranslation:inView:) to the current point, in
  // `view`'s coordinates (nil: the window's).
  CGPoint translationInView(UIView* view) const;
  void setTranslationInView(CGPoint translation, UIView* view);
  // Points per second in `view`'s coordinates, over the last move that took time.
  CGPoint velocityInView(UIView* view) const;

  void touchesBeganWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesMovedWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesEndedWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesCancelledWithEvent(NSSet* touches, UIEvent* event) override;
  void reset() override;

 private:
  CGPoint start_;        // window coordinates
  CGPoint velocity_;     // window coordinates, points per second
  double lastTime_ = 0;  // timestamp of the last sample
  NSUInteger minimumTouches_ = 1;
  NSUInteger maximumTouches_ = static_cast<NSUInteger>(-1);
};
