// UITouch: one finger on the screen, from touch-down to lift.
//
// A touch is created by the window when the finger goes down and updated in place on
// every later sample, so `previousLocationInView:` is the location of the sample before.
// Location, timestamp, phase and force are set by the input source (see UIWindow).
// `force` and `maximumPossibleForce` are 0 on hardware without force sensing; 1.0 is the
// force of an average touch.
#pragma once

#include <memory>
#include <vector>

#include "graphics/CGGeometry.h"
#include "objc/runtime.h"

class NSArray;
class UIGestureRecognizer;
class UIView;
class UIWindow;

using UITouchPhase = NSInteger;
inline constexpr UITouchPhase UITouchPhaseBegan = 0;
inline constexpr UITouchPhase UITouchPhaseMoved = 1;
inline constexpr UITouchPhase UITouchPhaseStationary = 2;
inline constexpr UITouchPhase UITouchPhaseEnded = 3;
inline constexpr UITouchPhase UITouchPhaseCancelled = 4;

using UIForceTouchCapability = NSInteger;
inline constexpr UIForceTouchCapability UIForceTouchCapabilityUnknown = 0;
inline constexpr UIForceTouchCapability UIForceTouchCapabilityUnavailable = 1;
inline constexpr UIForceTouchCapability UIForceTouchCapabilityAvailable = 2;

class UITouch : public NSObject {
  OBJC_INTERFACE(UITouch)
 public:
  // In `view`'s coordinates; nil means the window's.
  CGPoint locationInView(UIView* view) const;
  CGPoint previousLocationInView(UIView* view) const;
  CGPoint locationInWindow() const { return location_; }
  CGPoint previousLocationInWindow() const { return previousLocation_; }
  // Seconds on the clock of the input source (the platform clock for the host's input).
  double timestamp() const { return timestamp_; }
  UITouchPhase phase() const { return phase_; }
  NSUInteger tapCount() const { return tapCount_; }
  double force() const { return force_; }
  double maximumPossibleForce() const { return maximumPossibleForce_; }
  // The view the touch began in (the hit-test result), or nil.
  UIView* view() const { return view_.get(); }
  UIWindow* window() const;
  // The recognisers the touch is delivered to, deepest view's first (autoreleased).
  NSArray* gestureRecognizers() const;

 private:
  friend class UIEvent;
  friend class UIWindow;
  CGPoint location_;
  CGPoint previousLocation_;
  double timestamp_ = 0;
  UITouchPhase phase_ = UITouchPhaseBegan;
  NSUInteger tapCount_ = 1;
  double force_ = 0;
  double maximumPossibleForce_ = 0;
  std::shared_ptr<UIView> view_;
  std::weak_ptr<UIWindow> window_;
  std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
};
