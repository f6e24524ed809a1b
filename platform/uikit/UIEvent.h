// UIEvent: the touches of one moment, as handed to touch handlers.
#pragma once

#include <memory>

#include "objc/runtime.h"

class NSSet;
class UIGestureRecognizer;
class UIView;

using UIEventType = NSInteger;
inline constexpr UIEventType UIEventTypeTouches = 0;

class UIEvent : public NSObject {
  OBJC_INTERFACE(UIEvent)
 public:
  UIEventType type() const { return UIEventTypeTouches; }
  double timestamp() const { return timestamp_; }
  // Every touch of the event; an empty set between touches.
  NSSet* allTouches() const;
  // The touches that began in `view` (autoreleased), empty when none.
  NSSet* touchesForView(UIView* view) const;
  // The touches delivered to `recognizer` (autoreleased), empty when none.
  NSSet* touchesForGestureRecognizer(UIGestureRecognizer* recognizer) const;

 private:
  friend class UIWindow;
  double timestamp_ = 0;
  std::shared_ptr<NSSet> touches_;
};
