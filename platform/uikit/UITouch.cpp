/*
 * Answers questions about touches and the event that carries them. A touch stores its locations in
 * window coordinates and converts them on request through the view asked about, so the answer
 * follows the view's geometry at the time of the call. The event filters its one set of touches by
 * view or by recogniser and hands back a new autoreleased set.
 */
#include "uikit/UITouch.h"

#include "foundation/NSArray.h"
#include "uikit/NSSet.h"
#include "uikit/UIEvent.h"
#include "uikit/UIGestureRecognizer.h"
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

OBJC_IMPLEMENTATION(UITouch, NSObject) {
  cls.method<&UITouch::locationInView>("locationInView:");
  cls.method<&UITouch::previousLocationInView>("previousLocationInView:");
  cls.method<&UITouch::timestamp>("timestamp");
  cls.method<&UITouch::phase>("phase");
  cls.method<&UITouch::tapCount>("tapCount");
  cls.method<&UITouch::force>("force");
  cls.method<&UITouch::maximumPossibleForce>("maximumPossibleForce");
  cls.method<&UITouch::view>("view");
  cls.method<&UITouch::window>("window");
  cls.method<&UITouch::gestureRecognizers>("gestureRecognizers");
}
OBJC_REGISTER(UITouch);

CGPoint UITouch::locationInView(UIView* view) const {
  return view ? view->convertPointFromView(location_, nullptr) : location_;
}

CGPoint UITouch::previousLocationInView(UIView* view) const {
  return view ? view->convertPointFromView(previousLocation_, nullptr) : previousLocation_;
}

// The touch holds its window weakly, so this is nil once the window is gone.
UIWindow* UITouch::window() const { return window_.lock().get(); }

// The array is built from the list as it stands now; later changes to the list do not show in it.
NSArray* UITouch::gestureRecognizers() const {
  return autorelease(NSArray::withObjects({recognizers_.begin(), recognizers_.end()}));
}

OBJC_IMPLEMENTATION(UIEvent, NSObject) {
  cls.method<&UIEvent::type>("type");
  cls.method<&UIEvent::timestamp>("timestamp");
  cls.method<&UIEvent::allTouches>("allTouches");
  cls.method<&UIEvent::touchesForView>("touchesForView:");
  cls.method<&UIEvent::touchesForGestureRecognizer>("touchesForGestureRecognizer:");
}
OBJC_REGISTER(UIEvent);

// An event without touches answers an empty set, not nil, so callers can iterate without a check.
NSSet* UIEvent::allTouches() const { return touches_ ? touches_.get() : NSSet::set(); }

NSSet* UIEvent::touchesForView(UIView* view) const {
  NSSet::Storage found;
  if (touches_) {
    for (id object : *touches_) {
      auto* touch = static_cast<UITouch*>(object);
      // Matches the very view the touch began in, not its subviews. A nil view finds nothing, not
      // the touches that have no view.
      if (view && touch->view() == view) found.push_back(retain(object));
    }
  }
  return autorelease(NSSet::withObjects(std::move(found)));
}

NSSet* UIEvent::touchesForGestureRecognizer(UIGestureRecognizer* recognizer) const {
  NSSet::Storage found;
  if (touches_ && recognizer) {
    for (id object : *touches_) {
      auto* touch = static_cast<UITouch*>(object);
      for (const auto& r : touch->recognizers_) {
        if (r.get() == recognizer) {
          found.push_back(retain(object));
          // Stops at the first match so that a touch enters the set's storage once.
          break;
        }
      }
    }
  }
  return autorelease(NSSet::withObjects(std::move(found)));
}
