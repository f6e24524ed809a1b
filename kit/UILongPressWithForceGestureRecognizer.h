// A long-press recogniser that also follows the finger's force (see
// UIForceGestureRecognizer.h).
#pragma once

#include "kit/UIForceGestureRecognizer.h"
#include "uikit/UILongPressGestureRecognizer.h"

class UILongPressWithForceGestureRecognizer
    : public RVForceGestureRecognizer<UILongPressGestureRecognizer> {
  OBJC_INTERFACE(UILongPressWithForceGestureRecognizer)
 public:
  // The base initialiser, then rvInitialize when it yields an object.
  UILongPressWithForceGestureRecognizer* init();
  UILongPressWithForceGestureRecognizer* initWithTargetAction(id target, SEL action);
};
