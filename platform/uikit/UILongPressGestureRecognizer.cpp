/*
 * Recognises a held press by racing a run loop callback against the finger. Touch-down stores the
 * position and schedules pressHeld; if that runs while the state is still possible, the press
 * begins, while moving too far or lifting first cancels the callback and fails the press. timer_
 * is the id of the pending callback, 0 for none, and the handlers run the base class's version
 * before they read the tracked touches or the state.
 */
#include "uikit/UILongPressGestureRecognizer.h"

#include <cmath>

#include "foundation/Clock.h"
#include "uikit/UITouch.h"

OBJC_IMPLEMENTATION(UILongPressGestureRecognizer, UIGestureRecognizer) {
  cls.method<&UILongPressGestureRecognizer::init>("init");
  cls.method<&UILongPressGestureRecognizer::initWithTargetAction>("initWithTarget:action:");
  cls.method<&UILongPressGestureRecognizer::minimumPressDuration>("minimumPressDuration");
  cls.method<&UILongPressGestureRecognizer::setMinimumPressDuration>("setMinimumPressDuration:");
  cls.method<&UILongPressGestureRecognizer::allowableMovement>("allowableMovement");
  cls.method<&UILongPressGestureRecognizer::setAllowableMovement>("setAllowableMovement:");
  cls.method<&UILongPressGestureRecognizer::numberOfTapsRequired>("numberOfTapsRequired");
  cls.method<&UILongPressGestureRecognizer::numberOfTouchesRequired>("numberOfTouchesRequired");
}
OBJC_REGISTER(UILongPressGestureRecognizer);

UILongPressGestureRecognizer::UILongPressGestureRecognizer() = default;
UILongPressGestureRecognizer::~UILongPressGestureRecognizer() = default;

UILongPressGestureRecognizer* UILongPressGestureRecognizer::init() {
  UIGestureRecognizer::init();
  return this;
}

UILongPressGestureRecognizer* UILongPressGestureRecognizer::initWithTargetAction(id target,
                                                                                 SEL action) {
  UIGestureRecognizer::initWithTargetAction(target, action);
  return this;
}

// May be called with nothing pending: an id of 0 skips the run loop, and clearing the id makes a
// second call harmless.
void UILongPressGestureRecognizer::cancelTimer() {
  if (timer_) NSRunLoop::mainRunLoop()->cancel(timer_);
  timer_ = 0;
}

void UILongPressGestureRecognizer::pressHeld() {
  // The callback is already running, so its id is spent and must not reach a later cancel.
  timer_ = 0;
  // The state check matters because a second finger fails the press without cancelling the
  // callback, which can then still fire.
  if (state() == UIGestureRecognizerStatePossible && !trackedTouches().empty())
    setState(UIGestureRecognizerStateBegan);
}

void UILongPressGestureRecognizer::touchesBeganWithEvent(NSSet* touches, UIEvent* event) {
  UIGestureRecognizer::touchesBeganWithEvent(touches, event);
  // A second finger fails a press that is still possible; after the press has begun, an extra
  // finger changes nothing here.
  if (state() != UIGestureRecognizerStatePossible || trackedTouches().size() != 1) {
    if (state() == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
    return;
  }
  down_ = trackedTouches().front()->locationInWindow();
  cancelTimer();
  // The weak reference lets the recognizer be destroyed while the callback is pending; the lock
  // then fails and nothing runs.
  std::weak_ptr<NSObject> weak = weak_from_this();
  // The duration is read now, so changing minimumPressDuration during a press affects only the
  // next one.
  timer_ = NSRunLoop::mainRunLoop()->scheduleAt(Clock::now() + minimumPressDuration_, [weak] {
    if (auto strong = weak.lock())
      static_cast<UILongPressGestureRecognizer*>(strong.get())->pressHeld();
  });
}

void UILongPressGestureRecognizer::touchesMovedWithEvent(NSSet* touches, UIEvent* event) {
  UIGestureRecognizer::touchesMovedWithEvent(touches, event);
  if (trackedTouches().empty()) return;
  switch (state()) {
    case UIGestureRecognizerStatePossible: {
      CGPoint p = trackedTouches().front()->locationInWindow();
      // Measures the straight line from touch-down, not the path travelled. With the default of
      // 10, an offset of (6, 8) is exactly 10 and still allowed; (8, 8), about 11.3, fails.
      if (std::hypot(p.x - down_.x, p.y - down_.y) > allowableMovement_) {
        cancelTimer();
        setState(UIGestureRecognizerStateFailed);
      }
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

void UILongPressGestureRecognizer::touchesEndedWithEvent(NSSet* touches, UIEvent* event) {
  UIGestureRecognizer::touchesEndedWithEvent(touches, event);
  cancelTimer();
  if (state() == UIGestureRecognizerStatePossible)
    setState(UIGestureRecognizerStateFailed);
  else
    setState(UIGestureRecognizerStateEnded);
}

void UILongPressGestureRecognizer::touchesCancelledWithEvent(NSSet* touches, UIEvent* event) {
  UIGestureRecognizer::touchesCancelledWithEvent(touches, event);
  cancelTimer();
  setState(UIGestureRecognizerStateCancelled);
}

void UILongPressGestureRecognizer::reset() {
  UIGestureRecognizer::reset();
  // Without this, a callback left from the old press could begin the next one too early.
  cancelTimer();
}
