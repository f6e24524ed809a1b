// UIResponder: the touch handlers every view inherits.
//
// The default handlers pass the touches on to nextResponder, so a view that does not
// handle touches lets its superview see them, as on the device.
#pragma once

#include "objc/runtime.h"

class NSSet;
class UIEvent;

class UIResponder : public NSObject {
  OBJC_INTERFACE(UIResponder)
 public:
  // The responder that gets what this one does not handle; nil by default.
  virtual UIResponder* nextResponder() const;

  // `touches` holds the UITouch objects of this phase.
  virtual void touchesBeganWithEvent(NSSet* touches, UIEvent* event);
  virtual void touchesMovedWithEvent(NSSet* touches, UIEvent* event);
  virtual void touchesEndedWithEvent(NSSet* touches, UIEvent* event);
  virtual void touchesCancelledWithEvent(NSSet* touches, UIEvent* event);
};
