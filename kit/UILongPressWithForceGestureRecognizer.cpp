/*
 * Adds the shared force setup to both ways of making a long-press recogniser and registers the
 * class with the runtime.
 */
#include "kit/UILongPressWithForceGestureRecognizer.h"

UILongPressWithForceGestureRecognizer* UILongPressWithForceGestureRecognizer::init() {
  if (!UILongPressGestureRecognizer::init()) return nullptr;
  // Must follow the base initialiser, because rvInitialize calls reset, which runs the base
  // recogniser's own reset as well.
  rvInitialize();
  return this;
}

UILongPressWithForceGestureRecognizer* UILongPressWithForceGestureRecognizer::initWithTargetAction(
    id target, SEL action) {
  if (!UILongPressGestureRecognizer::initWithTargetAction(target, action)) return nullptr;
  rvInitialize();
  return this;
}

OBJC_IMPLEMENTATION(UILongPressWithForceGestureRecognizer, UILongPressGestureRecognizer) {
  cls.method<&UILongPressWithForceGestureRecognizer::init>("init");
  cls.method<&UILongPressWithForceGestureRecognizer::initWithTargetAction>(
      "initWithTarget:action:");
  RVDescribeForceGestureRecognizer(cls);
}
OBJC_REGISTER(UILongPressWithForceGestureRecognizer);
