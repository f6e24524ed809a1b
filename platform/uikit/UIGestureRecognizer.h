// UIGestureRecognizer: turns the touches of a view into a gesture and reports it to
// its targets.
//
// The window delivers each touch to the recognisers of the view it began in and of that
// view's ancestors (the deepest view's first, each view's in the order they were added)
// before the view itself. A recogniser moves through the device's states: a discrete one
// (tap) from possible to recognised or failed; a continuous one (pan, long press) from
// possible to began, changed… and ended or cancelled. Each time the state becomes began,
// changed, ended or cancelled, every target gets its action through the runtime, with
// the recogniser as the argument ("v@:@") or none when the action takes none ("v@:").
// Failing sends nothing.
//
// Leaving the possible state asks, in this order, the delegate's
// gestureRecognizerShouldBegin: (when it implements it) and the view's
// gestureRecognizerShouldBegin:; a NO from either makes the recogniser fail. Two
// recognisers of one touch never recognise together unless a delegate answers YES to
// gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer:: the first to
// begin or recognise makes the others that are still possible fail.
//
// A recogniser that reached a final state ignores the rest of its touches and is reset
// (back to possible) once they have all ended; one that fails while it follows no touch
// is reset at once. Touches are not delayed: the view gets its touches as they come, and
// touchesCancelled:withEvent: once a recogniser with cancelsTouchesInView begins.
#pragma once

#include <memory>
#include <vector>

#include "graphics/CGGeometry.h"
#include "objc/runtime.h"

class NSSet;
class UIEvent;
class UITouch;
class UIView;
class UIWindow;

using UIGestureRecognizerState = NSInteger;
inline constexpr UIGestureRecognizerState UIGestureRecognizerStatePossible = 0;
inline constexpr UIGestureRecognizerState UIGestureRecognizerStateBegan = 1;
inline constexpr UIGestureRecognizerState UIGestureRecognizerStateChanged = 2;
inline constexpr UIGestureRecognizerState UIGestureRecognizerStateEnded = 3;
inline constexpr UIGestureRecognizerState UIGestureRecognizerStateCancelled = 4;
inline constexpr UIGestureRecognizerState UIGestureRecognizerStateFailed = 5;
inline constexpr UIGestureRecognizerState UIGestureRecognizerStateRecognized = 3;

class UIGestureRecognizer : public NSObject {
  OBJC_INTERFACE(UIGestureRecognizer)
 public:
  UIGestureRecognizer();
  ~UIGestureRecognizer() override;

  UIGestureRecognizer* init();
  UIGestureRecognizer* initWithTargetAction(id target, SEL action);

  // Targets are not kept alive; one that is gone is skipped (so is one that no shared
  // pointer owns, i.e. not made with alloc). Adding the same pair twice keeps one; a nil
  // target or action is ignored.
  void addTargetAction(id target, SEL action);
  // A nil target removes every pair with the action; a nil action every pair of the target.
  void removeTargetAction(id target, SEL action);

  UIGestureRecognizerState state() const { return state_; }
  // For subclasses and the platform: the transition rules above apply (the delegate and
  // the view are asked when leaving possible; the targets get their actions). A change
  // that the device does not allow is ignored: from a final state (only reset leaves
  // it); to possible; to changed before began. Cancelled from possible fails instead.
  void setState(UIGestureRecognizerState state);

  // Weak. Asked gestureRecognizerShouldBegin:,
  // gestureRecognizer:shouldReceiveTouch: and
  // gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer: when it
  // implements them.
  id delegate() const { return delegate_.lock().get(); }
  void setDelegate(id delegate);

  // Disabling during a gesture cancels it (a continuous gesture that began) or makes it
  // fail, and resets it; a disabled recogniser gets no touches.
  BOOL isEnabled() const { return enabled_; }
  BOOL enabled() const { return enabled_; }
  void setEnabled(BOOL enabled);

  BOOL cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(BOOL cancels) { cancelsTouchesInView_ = cancels; }

  // The view the recogniser is attached to (weak), nil when none.
  // Read by every action on every event: the plain pointer beside the weak reference is
  // the same view while that has not expired, and reading it takes no reference.
  UIView* view() const { return view_.expired() ? nullptr : viewPointer_; }

  // The centroid of the touches it follows, in `view`'s coordinates (nil: the
  // window's); once they have lifted, where they last were. Subclasses may say more.
  virtual CGPoint locationInView(UIView* view) const;
  NSUInteger numberOfTouches() const { return touches_.size(); }
  CGPoint locationOfTouchInView(NSUInteger index, UIView* view) const;

  // Touch handlers; an override calls the base first. The window keeps the touches a
  // recogniser follows up to date before it calls them, so the base's are empty, and
  // inline: an override's call of the base costs nothing on every sample.
  virtual void touchesBeganWithEvent(NSSet*, UIEvent*) {}
  virtual void touchesMovedWithEvent(NSSet*, UIEvent*) {}
  virtual void touchesEndedWithEvent(NSSet*, UIEvent*) {}
  virtual void touchesCancelledWithEvent(NSSet*, UIEvent*) {}
  // Estimated force or location values were refined; nothing to do in the base.
  virtual void touchesEstimatedPropertiesUpdated(NSSet*) {}
  // Back to possible, following no touch. Overrides call the base.
  virtual void reset();
  // From now on the touch is not delivered to this recogniser.
  void ignoreTouchForEvent(UITouch* touch, UIEvent* event);

  // A recogniser with the state it has now may keep `other` from recognising (YES by
  // default); `other` may keep this one from recognising (YES by default).
  virtual BOOL canPreventGestureRecognizer(UIGestureRecognizer* other);
  virtual BOOL canBePreventedByGestureRecognizer(UIGestureRecognizer* other);

 protected:
  // The touches the recogniser follows (still down, not ignored), oldest first.
  const std::vector<std::shared_ptr<UITouch>>& trackedTouches() const { return touches_; }

 private:
  friend class UIView;
  friend class UIWindow;
  struct Target {
    std::weak_ptr<NSObject> target;
    SEL action;
  };
  bool shouldBegin();
  void sendActions();
  void attachTo(UIView* view);
  void resetNow();
  // Asked of every recogniser on every sample.
  bool follows(const UITouch* touch) const {
    for (const auto& t : touches_)
      if (t.get() == touch) return true;
    return false;
  }
  void stopFollowing(const UITouch* touch);

  std::vector<Target> targets_;
  std::weak_ptr<NSObject> delegate_;
  std::weak_ptr<UIView> view_;
  UIView* viewPointer_ = nullptr;   // set and cleared with view_
  std::weak_ptr<UIWindow> window_;  // the window whose touches it follows
  std::vector<std::shared_ptr<UITouch>> touches_;
  CGPoint lastLocation_;  // window coordinates
  UIGestureRecognizerState state_ = UIGestureRecognizerStatePossible;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  bool delaysTouchesBegan_ = false;
  bool delaysTouchesEnded_ = true;

 public:
  // Stored for callers that set them; touches are never delayed here.
  BOOL delaysTouchesBegan() const { return delaysTouchesBegan_; }
  void setDelaysTouchesBegan(BOOL delays) { delaysTouchesBegan_ = delays; }
  BOOL delaysTouchesEnded() const { return delaysTouchesEnded_; }
  void setDelaysTouchesEnded(BOOL delays) { delaysTouchesEnded_ = delays; }
};
