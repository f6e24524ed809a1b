#include "uikit/UIPanGestureRecognizer.h"

#include <cmath>

#include "uikit/UITouch.h"
#include "uikit/UIView.h"

OBJC_IMPLEMENTATION(UIPanGestureRecognizer, UIGestureRecognizer) {
  cls.method<&UIPanGestureRecognizer::init>("init");
  cls.method<&UIPanGestureRecognizer::initWithTargetAction>("initWithTarget:action:");
  cls.method<&UIPanGestureRecognizer::translationInView>("translationInView:");
  cls.method<&UIPanGestureRecognizer::setTranslationInView>("setTranslation:inView:");
  cls.method<&UIPanGestureRecognizer::velocityInView>("velocityInView:");
  cls.method<&UIPanGestureRecognizer::minimumNumberOfTouches>("minimumNumberOfTouches");
  cls.method<&UIPanGestureRecognizer::setMinimumNumberOfTouches>("setMinimumNumberOfTouches:");
  cls.method<&UIPanGestureRecognizer::maximumNumberOfTouches>("maximumNumberOfTouches");
  cls.method<&UIPanGestureRecognizer::setMaximumNumberOfTouches>("setMaximumNumberOfTouches:");
}
OBJC_REGISTER(UIPanGestureRecognizer);

UIPanGestureRecognizer* UIPanGestureRecognizer::init() {
  UIGestureRecognizer::init();
  return this;
}

UIPanGestureRecognizer* UIPanGestureRecognizer::initWithTargetAction(id target, SEL action) {
  UIGestureRecognizer::initWithTargetAction(target, action);
  return this;
}

namespace {
// A null view means window coordinates, on both sides of the conversion.
CGPoint inView(CGPoint windowPoint, UIView* view) {
  return view ? view->convertPointFromView(windowPoint, nullptr) : windowPoint;
}
}  // namespace

CGPoint UIPanGestureRecognizer::translationInView(UIView* view) const {
  // Both points are converted before subtracting, so the view's position cancels out. For an
  // unscaled view at (100, 50), window points (110, 60) and (130, 60) become (10, 10) and (30,
  // 10), a translation of (20, 0).
  CGPoint now = inView(locationInView(nullptr), view);
  CGPoint start = inView(start_, view);
  return {now.x - start.x, now.y - start.y};
}

void UIPanGestureRecognizer::setTranslationInView(CGPoint translation, UIView* view) {
  CGPoint now = inView(locationInView(nullptr), view);
  CGPoint start{now.x - translation.x, now.y - translation.y};
  // Moves the start point instead of storing an offset: setting a zero translation puts the start
  // under the finger. The begin distance is measured from the same point, so a call before the pan
  // begins restarts that too.
  start_ = view ? view->convertPointToView(start, nullptr) : start;
}

CGPoint UIPanGestureRecognizer::velocityInView(UIView* view) const {
  if (!view) return velocity_;
  // A velocity is a direction: convert two points one second of motion apart.
  CGPoint a = inView({0, 0}, view);
  CGPoint b = inView(velocity_, view);
  return {b.x - a.x, b.y - a.y};
}

void UIPanGestureRecognizer::touchesBeganWithEvent(NSSet* touches, UIEvent* event) {
  UIGestureRecognizer::touchesBeganWithEvent(touches, event);
  // Only the first finger sets the origin; one that joins later leaves the start and velocity
  // alone.
  if (state() == UIGestureRecognizerStatePossible && trackedTouches().size() == 1) {
    start_ = trackedTouches().front()->locationInWindow();
    lastTime_ = trackedTouches().front()->timestamp();
    velocity_ = {0, 0};
  }
}

void UIPanGestureRecognizer::touchesMovedWithEvent(NSSet* touches, UIEvent* event) {
  UIGestureRecognizer::touchesMovedWithEvent(touches, event);
  if (trackedTouches().empty()) return;
  const UITouch& touch = *trackedTouches().front();
  const double dt = touch.timestamp() - lastTime_;
  lastTime_ = touch.timestamp();
  if (dt > 0) {
    CGPoint p = touch.locationInWindow(), q = touch.previousLocationInWindow();
    velocity_ = {(p.x - q.x) / dt, (p.y - q.y) / dt};
  }
  switch (state()) {
    case UIGestureRecognizerStatePossible: {
      CGPoint p = locationInView(nullptr);
      if (std::hypot(p.x - start_.x, p.y - start_.y) > kBeginDistance)
        setState(UIGestureRecognizerStateBegan);
      break;
    }
    case UIGestureRecognizerStateBegan:
    case UIGestureRecognizerStateChanged:
      setState(UIGestureRecognizerStateChanged);
      break;
    default:
      break;
  }
}

void UIPanGestureRecognizer::touchesEndedWithEvent(NSSet* touches, UIEvent* event) {
  UIGestureRecognizer::touchesEndedWithEvent(touches, event);
  // The velocity is left untouched by the lift, so at ended it still tells the speed of the last
  // timed move.
  if (state() == UIGestureRecognizerStatePossible)
    setState(UIGestureRecognizerStateFailed);
  else
    setState(UIGestureRecognizerStateEnded);
}

void UIPanGestureRecognizer::touchesCancelledWithEvent(NSSet* touches, UIEvent* event) {
  UIGestureRecognizer::touchesCancelledWithEvent(touches, event);
  setState(UIGestureRecognizerStateCancelled);
}

void UIPanGestureRecognizer::reset() {
  UIGestureRecognizer::reset();
  // The start point and last timestamp need no clearing, as the next first touch-down overwrites
  // both.
  velocity_ = {0, 0};
}
