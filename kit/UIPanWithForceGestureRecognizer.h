// A pan recogniser that also follows the finger's force (see UIForceGestureRecognizer.h).
#pragma once

#include "kit/UIForceGestureRecognizer.h"
#include "uikit/UIPanGestureRecognizer.h"

class UIPanWithForceGestureRecognizer : public RVForceGestureRecognizer<UIPanGestureRecognizer> {
  OBJC_INTERFACE(UIPanWithForceGestureRecognizer)
 public:
  // The base initialiser, then rvInitialize when it yields an object.
  UIPanWithForceGestureRecognizer* init();
  UIPanWithForceGestureRecognizer* initWithTargetAction(id target, SEL action);
};
