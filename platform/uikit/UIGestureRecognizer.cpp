#include "uikit/UIGestureRecognizer.h"

#include <algorithm>

#include "uikit/NSSet.h"
#include "uikit/UIEvent.h"
#include "uikit/UITouch.h"
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

OBJC_IMPLEMENTATION(UIGestureRecognizer, NSObject) {
  cls.method<&UIGestureRecognizer::init>("init");
  cls.method<&UIGestureRecognizer::initWithTargetAction>("initWithTarget:action:");
  cls.method<&UIGestureRecognizer::addTargetAction>("addTarget:action:");
  cls.method<&UIGestureRecognizer::removeTargetAction>("removeTarget:action:");
  cls.method<&UIGestureRecognizer::state>("state");
  cls.method<&UIGestureRecognizer::setState>("setState:");
  cls.method<&UIGestureRecognizer::delegate>("delegate");
  cls.method<&UIGestureRecognizer::setDelegate>("setDelegate:");
  cls.method<&UIGestureRecognizer::isEnabled>("isEnabled");
  // One getter answers both selectors, so callers may use either spelling.
  cls.method<&UIGestureRecognizer::isEnabled>("enabled");
  cls.method<&UIGestureRecognizer::setEnabled>("setEnabled:");
  cls.method<&UIGestureRecognizer::cancelsTouchesInView>("cancelsTouchesInView");
  cls.method<&UIGestureRecognizer::setCancelsTouchesInView>("setCancelsTouchesInView:");
  cls.method<&UIGestureRecognizer::view>("view");
  cls.method<&UIGestureRecognizer::locationInView>("locationInView:");
  cls.method<&UIGestureRecognizer::numberOfTouches>("numberOfTouches");
  cls.method<&UIGestureRecognizer::locationOfTouchInView>("locationOfTouch:inView:");
  cls.method<&UIGestureRecognizer::touchesBeganWithEvent>("touchesBegan:withEvent:");
  cls.method<&UIGestureRecognizer::touchesMovedWithEvent>("touchesMoved:withEvent:");
  cls.method<&UIGestureRecognizer::touchesEndedWithEvent>("touchesEnded:withEvent:");
  cls.method<&UIGestureRecognizer::touchesCancelledWithEvent>("touchesCancelled:withEvent:");
  cls.method<&UIGestureRecognizer::touchesEstimatedPropertiesUpdated>(
      "touchesEstimatedPropertiesUpdated:");
  cls.method<&UIGestureRecognizer::reset>("reset");
  cls.method<&UIGestureRecognizer::ignoreTouchForEvent>("ignoreTouch:forEvent:");
  cls.method<&UIGestureRecognizer::canPreventGestureRecognizer>("canPreventGestureRecognizer:");
  cls.method<&UIGestureRecognizer::canBePreventedByGestureRecognizer>(
      "canBePreventedByGestureRecognizer:");
}
OBJC_REGISTER(UIGestureRecognizer);

UIGestureRecognizer::UIGestureRecognizer() = default;
UIGestureRecognizer::~UIGestureRecognizer() = default;

UIGestureRecognizer* UIGestureRecognizer::init() { return this; }

UIGestureRecognizer* UIGestureRecognizer::initWithTargetAction(id target, SEL action) {
  addTargetAction(target, action);
  return this;
}

void UIGestureRecognizer::addTargetAction(id target, SEL action) {
  if (!target || !action) return;
  // An expired entry locks to null and so never equals the new target, even if a new object has
  // taken the old one's address.
  for (const Target& t : targets_)
    if (t.action == action && t.target.lock().get() == target) return;
  targets_.push_back({target->weak_from_this(), action});
}

void UIGestureRecognizer::removeTargetAction(id target, SEL action) {
  std::erase_if(targets_, [&](const Target& t) {
    id held = t.target.lock().get();
    // A nil argument matches anything, so nil for both empties the list. Entries whose target is
    // gone hold null: they match a nil target, but never a given one, and otherwise stay in the
    // list, where sendActions skips them.
    return (!target || held == target) && (!action || t.action == action);
  });
}

void UIGestureRecognizer::setDelegate(id delegate) {
  delegate_ = delegate ? delegate->weak_from_this() : std::weak_ptr<NSObject>();
}

void UIGestureRecognizer::attachTo(UIView* view) {
  if (!view) {
    // Taken off its view: a gesture under way is cancelled, and the touches it follows
    // are no longer its own.
    std::shared_ptr<NSObject> keep = weak_from_this().lock();
    // This runs while view_ is still set, so the targets told of the cancellation can still ask
    // for the view. A recogniser that is merely possible skips it and is reset below without any
    // action.
    if (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged)
      setState(UIGestureRecognizerStateCancelled);
    if (state_ != UIGestureRecognizerStatePossible || !touches_.empty()) resetNow();
    view_.reset();
    viewPointer_ = nullptr;
    return;
  }
  // The view must already be owned by a shared pointer. Both members change together because
  // view() tests the weak reference but returns the plain pointer.
  view_ = std::static_pointer_cast<UIView>(view->shared_from_this());
  viewPointer_ = view;
}

namespace {
// Recognised has the same value as ended (3), so a tap that was recognised counts as final too.
bool isFinal(UIGestureRecognizerState state) {
  return state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled ||
         state == UIGestureRecognizerStateFailed;
}
}  // namespace

void UIGestureRecognizer::sendActions() {
  // By index: an action may add or remove targets.
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    // Held while its action runs: the action may let go of the target itself.
    std::shared_ptr<NSObject> target = targets_[i].target.lock();
    if (target) sendAction(target.get(), targets_[i].action, this);
  }
}

void UIGestureRecognizer::setState(UIGestureRecognizerState state) {
  const UIGestureRecognizerState old = state_;
  if (isFinal(old)) return;
  switch (state) {
    case UIGestureRecognizerStateBegan:
      if (old != UIGestureRecognizerStatePossible) return;
      break;
    case UIGestureRecognizerStateChanged:
      // A move, only of a gesture under way.
      if (old != UIGestureRecognizerStateBegan && old != UIGestureRecognizerStateChanged) return;
      break;
    case UIGestureRecognizerStateEnded:
      break;
    case UIGestureRecognizerStateCancelled:
      if (old == UIGestureRecognizerStatePossible) state = UIGestureRecognizerStateFailed;
      break;
    case UIGestureRecognizerStateFailed:
      // A gesture under way cannot fail any more; it is cancelled.
      if (old != UIGestureRecognizerStatePossible) state = UIGestureRecognizerStateCancelled;
      break;
    default:
      return;
  }
  // Held: an action may drop the last other reference to the recogniser.
  std::shared_ptr<NSObject> keep = weak_from_this().lock();
  const bool leavesPossible =
      old == UIGestureRecognizerStatePossible &&
      (state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateEnded);
  if (leavesPossible && !shouldBegin()) state = UIGestureRecognizerStateFailed;
  state_ = state;
  if (leavesPossible && state_ != UIGestureRecognizerStateFailed) {
    if (auto window = window_.lock()) window->gestureRecognizerDidBegin(this);
  }
  if (state_ != UIGestureRecognizerStateFailed) sendActions();
  // Nothing else will reset a recogniser that follows no touch.
  if (isFinal(state_) && touches_.empty()) resetNow();
}

// The first refusal ends the questions, so the delegate is not asked once the window has said no,
// nor the view once the delegate has. A window, delegate or view that is missing or gone counts as
// consent.
bool UIGestureRecognizer::shouldBegin() {
  if (!enabled_) return false;
  if (auto window = window_.lock(); window && !window->gestureRecognizerMayBegin(this))
    return false;
  SEL asked = "gestureRecognizerShouldBegin:"_sel;
  if (std::shared_ptr<NSObject> delegate = delegate_.lock()) {
    if (delegate->respondsToSelector(asked) && !send<BOOL>(delegate, asked, this)) return false;
  }
  if (std::shared_ptr<UIView> view = view_.lock()) {
    if (!view->gestureRecognizerShouldBegin(this)) return false;
  }
  return true;
}

void UIGestureRecognizer::setEnabled(BOOL enabled) {
  if (enabled == enabled_) return;
  if (!enabled) {
    std::shared_ptr<NSObject> keep = weak_from_this().lock();
    // Done before enabled_ is cleared, so an action sent for the cancellation still sees the
    // recogniser as enabled.
    if (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged)
      setState(UIGestureRecognizerStateCancelled);
    else if (state_ == UIGestureRecognizerStatePossible && !touches_.empty())
      setState(UIGestureRecognizerStateFailed);
    enabled_ = false;
    // With no touches left, setState has already reset it and this is skipped. With touches still
    // followed the final state would remain, so the reset is forced here.
    if (state_ != UIGestureRecognizerStatePossible || !touches_.empty()) resetNow();
    return;
  }
  enabled_ = true;
}

CGPoint UIGestureRecognizer::locationInView(UIView* view) const {
  if (touches_.size() == 1) {
    // The centroid of one touch, with the same sums (from 0) and the division by 1 left out.
    const CGPoint only = touches_.front()->locationInWindow();
    const CGPoint p{0.0 + only.x, 0.0 + only.y};
    return view ? view->convertPointFromView(p, nullptr) : p;
  }
  CGPoint p = lastLocation_;
  if (!touches_.empty()) {
    double x = 0, y = 0;
    for (const auto& t : touches_) {
      x += t->locationInWindow().x;
      y += t->locationInWindow().y;
    }
    p = {x / static_cast<double>(touches_.size()), y / static_cast<double>(touches_.size())};
  }
  return view ? view->convertPointFromView(p, nullptr) : p;
}

CGPoint UIGestureRecognizer::locationOfTouchInView(NSUInteger index, UIView* view) const {
  // An index past the end falls back to the centroid, or to the last location when no touch is
  // left.
  if (index >= touches_.size()) return locationInView(view);
  return touches_[index]->locationInView(view);
}

void UIGestureRecognizer::reset() {
  state_ = UIGestureRecognizerStatePossible;
  // Must come before the clear: the centroid needs the touches, and afterwards locationInView
  // answers from lastLocation_.
  if (!touches_.empty()) lastLocation_ = locationInView(nullptr);
  touches_.clear();
}

// reset is virtual, so the two assignments after it guarantee the result whatever a subclass does.
void UIGestureRecognizer::resetNow() {
  reset();
  // In case an override did not call the base.
  state_ = UIGestureRecognizerStatePossible;
  touches_.clear();
}

void UIGestureRecognizer::stopFollowing(const UITouch* touch) {
  auto it = std::find_if(touches_.begin(), touches_.end(),
                         [touch](const auto& t) { return t.get() == touch; });
  if (it == touches_.end()) return;
  // Taken while the departing touch still counts, so when the last finger lifts its position is
  // what remains. The early return above leaves the stored location alone for a touch that was not
  // followed.
  lastLocation_ = locationInView(nullptr);
  touches_.erase(it);
}

// Only the list of touches changes; the state stays as it is, even if this was the last touch.
void UIGestureRecognizer::ignoreTouchForEvent(UITouch* touch, UIEvent*) { stopFollowing(touch); }

BOOL UIGestureRecognizer::canPreventGestureRecognizer(UIGestureRecognizer*) { return YES; }
BOOL UIGestureRecognizer::canBePreventedByGestureRecognizer(UIGestureRecognizer*) { return YES; }
