/*
 * Counts quick taps from the touch callbacks and drives the recogniser's state from them.
 * Touch-down records a place and time, moves and the lift are checked against these, and a lift
 * that passes adds one to the count. When the count is reached the state becomes recognised; until
 * then a run-loop callback is left waiting, which the next touch-down must cancel before it fires.
 * The base class runs first in each touch handler, and the handlers then work from its state and
 * tracked touches. The count lasts from tap to tap until reset clears it.
 */
#include "uikit/UITapGestureRecognizer.h"

#include <cmath>

#include "foundation/Clock.h"
#include "uikit/UITouch.h"
#include "uikit/UIView.h"

OBJC_IMPLEMENTATION(UITapGestureRecognizer, UIGestureRecognizer) {
  cls.method<&UITapGestureRecognizer::init>("init");
  cls.method<&UITapGestureRecognizer::initWithTargetAction>("initWithTarget:action:");
  cls.method<&UITapGestureRecognizer::numberOfTapsRequired>("numberOfTapsRequired");
  cls.method<&UITapGestureRecognizer::setNumberOfTapsRequired>("setNumberOfTapsRequired:");
  cls.method<&UITapGestureRecognizer::numberOfTouchesRequired>("numberOfTouchesRequired");
  cls.method<&UITapGestureRecognizer::setNumberOfTouchesRequired>("setNumberOfTouchesRequired:");
}
OBJC_REGISTER(UITapGestureRecognizer);

UITapGestureRecognizer::UITapGestureRecognizer() = default;
UITapGestureRecognizer::~UITapGestureRecognizer() = default;

UITapGestureRecognizer* UITapGestureRecognizer::init() {
  UIGestureRecognizer::init();
  return this;
}

UITapGestureRecognizer* UITapGestureRecognizer::initWithTargetAction(id target, SEL action) {
  UIGestureRecognizer::initWithTargetAction(target, action);
  return this;
}

namespace {
double distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

CGPoint UITapGestureRecognizer::locationInView(UIView* view) const {
  return view ? view->convertPointFromView(firstDown_, nullptr) : firstDown_;
}

// An id of 0 means nothing is scheduled, so this can be called at any time, also twice.
void UITapGestureRecognizer::cancelWait() {
  if (wait_) NSRunLoop::mainRunLoop()->cancel(wait_);
  wait_ = 0;
}

void UITapGestureRecognizer::touchesBeganWithEvent(NSSet* touches, UIEvent* event) {
  UIGestureRecognizer::touchesBeganWithEvent(touches, event);
  if (state() != UIGestureRecognizerStatePossible || trackedTouches().empty()) return;
  if (trackedTouches().size() > touchesRequired_) {
    setState(UIGestureRecognizerStateFailed);
    return;
  }
  cancelWait();
  const UITouch& touch = *trackedTouches().back();
  down_ = touch.locationInWindow();
  downTime_ = touch.timestamp();
  if (taps_ == 0) {
    firstDown_ = down_;
  } else if (distance(down_, firstDown_) > kAllowableMovement) {
    setState(UIGestureRecognizerStateFailed);
  }
}

void UITapGestureRecognizer::touchesMovedWithEvent(NSSet* touches, UIEvent* event) {
  UIGestureRecognizer::touchesMovedWithEvent(touches, event);
  if (state() != UIGestureRecognizerStatePossible || trackedTouches().empty()) return;
  const UITouch& touch = *trackedTouches().back();
  // A finger held quite still sends no move, so the same two limits are tested again at the lift.
  if (distance(touch.locationInWindow(), down_) > kAllowableMovement ||
      touch.timestamp() - downTime_ > kMaximumTapDuration)
    setState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::touchesEndedWithEvent(NSSet* touches, UIEvent* event) {
  UIGestureRecognizer::touchesEndedWithEvent(touches, event);
  if (state() != UIGestureRecognizerStatePossible || trackedTouches().empty()) return;
  const UITouch& touch = *trackedTouches().back();
  if (distance(touch.locationInWindow(), down_) > kAllowableMovement ||
      touch.timestamp() - downTime_ > kMaximumTapDuration) {
    setState(UIGestureRecognizerStateFailed);
    return;
  }
  if (++taps_ >= tapsRequired_) {
    setState(UIGestureRecognizerStateRecognized);
    return;
  }
  // Another tap must follow soon; if none does, the recogniser fails on the run loop.
  std::weak_ptr<NSObject> weak = weak_from_this();
  // The callback holds the recogniser weakly, so a pending wait does not keep it alive. A lift
  // handled at 10.00 s fails at 10.35 s unless a touch-down cancels it.
  wait_ = NSRunLoop::mainRunLoop()->scheduleAt(Clock::now() + kMaximumTapInterval, [weak] {
    if (auto strong = weak.lock()) {
      auto* self = static_cast<UITapGestureRecognizer*>(strong.get());
      // Cleared before the state changes, so a reset that follows does not cancel a callback that
      // has already fired.
      self->wait_ = 0;
      self->setState(UIGestureRecognizerStateFailed);
    }
  });
}

void UITapGestureRecognizer::touchesCancelledWithEvent(NSSet* touches, UIEvent* event) {
  UIGestureRecognizer::touchesCancelledWithEvent(touches, event);
  setState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::reset() {
  UIGestureRecognizer::reset();
  cancelWait();
  taps_ = 0;
}
