/*
 * Hands each touch phase along a chain of responders until one overrides the handler. Each default
 * handler calls its counterpart on nextResponder() with the same set and event, and where
 * nextResponder() gives null, as it does here by default, the touches are dropped.
 */
#include "uikit/UIResponder.h"

#include "uikit/NSSet.h"
#include "uikit/UIEvent.h"

OBJC_IMPLEMENTATION(UIResponder, NSObject) {
  cls.method<&UIResponder::nextResponder>("nextResponder");
  cls.method<&UIResponder::touchesBeganWithEvent>("touchesBegan:withEvent:");
  cls.method<&UIResponder::touchesMovedWithEvent>("touchesMoved:withEvent:");
  cls.method<&UIResponder::touchesEndedWithEvent>("touchesEnded:withEvent:");
  cls.method<&UIResponder::touchesCancelledWithEvent>("touchesCancelled:withEvent:");
}
OBJC_REGISTER(UIResponder);

UIResponder* UIResponder::nextResponder() const { return nullptr; }

void UIResponder::touchesBeganWithEvent(NSSet* touches, UIEvent* event) {
  // The call is virtual, so an override ends the forwarding unless it calls this version itself.
  if (UIResponder* next = nextResponder()) next->touchesBeganWithEvent(touches, event);
}
void UIResponder::touchesMovedWithEvent(NSSet* touches, UIEvent* event) {
  if (UIResponder* next = nextResponder()) next->touchesMovedWithEvent(touches, event);
}
void UIResponder::touchesEndedWithEvent(NSSet* touches, UIEvent* event) {
  if (UIResponder* next = nextResponder()) next->touchesEndedWithEvent(touches, event);
}
void UIResponder::touchesCancelledWithEvent(NSSet* touches, UIEvent* event) {
  if (UIResponder* next = nextResponder()) next->touchesCancelledWithEvent(touches, event);
}
