/*
 * Gives a pan recogniser its starting force values after either base initialiser succeeds, then
 * registers the class.
 */
#include "kit/UIPanWithForceGestureRecognizer.h"

UIPanWithForceGestureRecognizer* UIPanWithForceGestureRecognizer::init() {
  if (!UIPanGestureRecognizer::init()) return nullptr;
  rvInitialize();
  return this;
}

UIPanWithForceGestureRecognizer* UIPanWithForceGestureRecognizer::initWithTargetAction(id target,
                                                                                       SEL action) {
  if (!UIPanGestureRecognizer::initWithTargetAction(target, action)) return nullptr;
  rvInitialize();
  return this;
}

OBJC_IMPLEMENTATION(UIPanWithForceGestureRecognizer, UIPanGestureRecognizer) {
  cls.method<&UIPanWithForceGestureRecognizer::init>("init");
  cls.method<&UIPanWithForceGestureRecognizer::initWithTargetAction>("initWithTarget:action:");
  // Adds the force accessors, rvInitialize and reset; the initialisers are registered separately
  // above because this shared helper does not include them.
  RVDescribeForceGestureRecognizer(cls);
}
OBJC_REGISTER(UIPanWithForceGestureRecognizer);
