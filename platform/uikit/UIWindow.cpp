#include "uikit/UIWindow.h"

#include <algorithm>

#include "uikit/NSSet.h"
#include "uikit/UIEvent.h"
#include "uikit/UIGestureRecognizer.h"

// The touch that is down, with whom it is delivered to.
struct UIWindow::Sequence {
  std::shared_ptr<UITouch> touch;
  std::shared_ptr<NSSet> touches;  // {touch}, reused for every sample
  // Order matters: the hit view's recognisers come first, then those of each superview, and
  // delivery follows that order.
  std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers;
  // Null when the hit test finds nothing; the sequence still runs, with no view and no
  // recognisers.
  std::shared_ptr<UIView> view;
  // Once set, the view gets no further call for this touch, not even the ended one.
  bool viewCancelled = false;

  bool delivers(const UIGestureRecognizer* r) const {
    return std::any_of(recognizers.begin(), recognizers.end(),
                       [r](const auto& each) { return each.get() == r; });
  }
};

namespace {
// Weak, so being key does not keep a window alive; after it is gone keyWindow gives null.
std::weak_ptr<UIWindow>& keyWindowRef() {
  static std::weak_ptr<UIWindow> key;
  return key;
}

bool isFinal(UIGestureRecognizerState state) {
  return state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled ||
         state == UIGestureRecognizerStateFailed;
}
}  // namespace

OBJC_IMPLEMENTATION(UIWindow, UIView) {
  cls.method<&UIWindow::init>("init");
  cls.method<&UIWindow::initWithFrame>("initWithFrame:");
  cls.classMethod<&UIWindow::keyWindow>("keyWindow");
  cls.method<&UIWindow::makeKeyWindow>("makeKeyWindow");
  cls.method<&UIWindow::makeKeyAndVisible>("makeKeyAndVisible");
  cls.method<&UIWindow::isKeyWindow>("isKeyWindow");
}
OBJC_REGISTER(UIWindow);

// The empty set stands in the event whenever no touch is down, and finishSequence puts it back.
UIWindow::UIWindow() : event_(UIEvent::alloc()), noTouches_(NSSet::withObjects({})) {
  event_->touches_ = noTouches_;
}

UIWindow::~UIWindow() {
  // Recognisers outlive the window: let them go of the touch that was down.
  if (sequence_) {
    for (auto& r : sequence_->recognizers) r->resetNow();
  }
}

UIWindow* UIWindow::init() {
  UIView::init();
  return this;
}

UIWindow* UIWindow::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  return this;
}

UIWindow* UIWindow::keyWindow() { return keyWindowRef().lock().get(); }

void UIWindow::makeKeyWindow() {
  keyWindowRef() = std::static_pointer_cast<UIWindow>(shared_from_this());
}

void UIWindow::makeKeyAndVisible() {
  makeKeyWindow();
  setHidden(NO);
}

BOOL UIWindow::isKeyWindow() const { return keyWindowRef().lock().get() == this; }

UITouch* UIWindow::activeTouch() const { return sequence_ ? sequence_->touch.get() : nullptr; }

void UIWindow::deliverSample(Sequence& sequence, UITouchPhase phase) {
  // The caller holds the sequence, and a sequence's recognisers and view are fixed when
  // it is made, so each of them outlives the handlers it runs here without a hold of its
  // own, even one that takes itself off its view or lets go of the window.
  NSSet* touches = sequence.touches.get();
  UIEvent* event = event_.get();
  if (event->touches_ != sequence.touches) event->touches_ = sequence.touches;
  const UITouch* touch = sequence.touch.get();
  // Recognisers first, the deepest view's first.
  for (const auto& held : sequence.recognizers) {
    UIGestureRecognizer& r = *held;
    if (!r.enabled_ || isFinal(r.state_) || !r.follows(touch)) continue;
    switch (phase) {
      case UITouchPhaseBegan:
        r.touchesBeganWithEvent(touches, event);
        break;
      case UITouchPhaseMoved:
        r.touchesMovedWithEvent(touches, event);
        break;
      case UITouchPhaseEnded:
        r.touchesEndedWithEvent(touches, event);
        break;
      default:
        r.touchesCancelledWithEvent(touches, event);
        break;
    }
  }
  // Then the view, unless a recogniser has taken the touch from it.
  UIView* view = sequence.view.get();
  if (!view || sequence.viewCancelled) return;
  switch (phase) {
    case UITouchPhaseBegan:
      view->touchesBeganWithEvent(touches, event);
      break;
    case UITouchPhaseMoved:
      view->touchesMovedWithEvent(touches, event);
      break;
    case UITouchPhaseEnded:
      view->touchesEndedWithEvent(touches, event);
      break;
    default:
      sequence.viewCancelled = true;
      view->touchesCancelledWithEvent(touches, event);
      break;
  }
}

void UIWindow::deliver(Sequence& sequence, UITouchPhase phase) { deliverSample(sequence, phase); }

BOOL UIWindow::sendTouch(UITouchPhase phase, CGPoint location, double timestamp, double force,
                         double maximumPossibleForce) {
  if (phase < UITouchPhaseBegan || phase > UITouchPhaseCancelled) return NO;
  if (phase == UITouchPhaseBegan) {
    beginTouch(location, timestamp, force, maximumPossibleForce);
    return YES;
  }

  if (!sequence_) return NO;
  UITouch& touch = *sequence_->touch;
  if (phase != UITouchPhaseStationary) {
    touch.previousLocation_ = touch.location_;
    touch.location_ = location;
  }
  touch.timestamp_ = timestamp;
  touch.phase_ = phase;
  touch.force_ = force;
  touch.maximumPossibleForce_ = maximumPossibleForce;
  event_->timestamp_ = timestamp;
  if (phase == UITouchPhaseStationary) return YES;
  // Held while the handlers run: one may let go of the window, or start another touch,
  // which ends this one's sequence.
  const std::shared_ptr<NSObject> self = shared_from_this();
  std::shared_ptr<Sequence> sequence = sequence_;
  if (phase == UITouchPhaseMoved) {
    // Most samples of a touch: delivered here, with the phase known.
    deliverSample(*sequence, UITouchPhaseMoved);
    return YES;
  }
  // Ended or cancelled: the last sample of the sequence.
  deliver(*sequence, phase);
  finishSequence(*sequence);
  return YES;
}

void UIWindow::beginTouch(CGPoint location, double timestamp, double force,
                          double maximumPossibleForce) {
  std::shared_ptr<UIWindow> self = std::static_pointer_cast<UIWindow>(shared_from_this());
  // One touch at a time: the old sequence is cancelled and finished in full before the new one is
  // built.
  if (sequence_) cancelTouches();
  auto touch = UITouch::alloc();
  touch->location_ = touch->previousLocation_ = location;
  touch->timestamp_ = timestamp;
  touch->phase_ = UITouchPhaseBegan;
  touch->force_ = force;
  touch->maximumPossibleForce_ = maximumPossibleForce;
  touch->window_ = self;

  auto sequence = std::make_shared<Sequence>();
  sequence->touch = touch;
  sequence->touches = NSSet::withObjects({touch});
  event_->timestamp_ = timestamp;
  // Filled in before the hit test, which is handed this event.
  event_->touches_ = sequence->touches;
  sequence->view = retain(hitTestWithEvent(location, event_.get()));
  touch->view_ = sequence->view;

  SEL shouldReceive = "gestureRecognizer:shouldReceiveTouch:"_sel;
  for (UIView* v = sequence->view.get(); v; v = v->superview()) {
    for (const auto& r : v->gestureRecognizerList()) {
      // A recogniser already past possible, perhaps through another touch, does not join this one.
      if (!r->enabled_ || r->state_ != UIGestureRecognizerStatePossible) continue;
      id delegate = r->delegate();
      // The delegate is asked once per touch; a NO leaves the recogniser out until the touch ends,
      // and no delegate or no such method counts as yes.
      if (delegate && delegate->respondsToSelector(shouldReceive) &&
          !send<BOOL>(delegate, shouldReceive, r.get(), touch.get()))
        continue;
      sequence->recognizers.push_back(r);
    }
  }
  touch->recognizers_ = sequence->recognizers;
  for (auto& r : sequence->recognizers) {
    r->window_ = self;
    r->touches_.push_back(touch);
  }
  // Set before the first delivery, since a recogniser that begins in its began handler is
  // arbitrated only if sequence_ already lists it.
  sequence_ = sequence;
  deliver(*sequence, UITouchPhaseBegan);
}

void UIWindow::cancelTouches() {
  if (!sequence_) return;
  // finishSequence resets sequence_, so this copy keeps alive the object it is working on.
  std::shared_ptr<Sequence> sequence = sequence_;
  sequence->touch->phase_ = UITouchPhaseCancelled;
  deliver(*sequence, UITouchPhaseCancelled);
  finishSequence(*sequence);
}

void UIWindow::finishSequence(Sequence& sequence) {
  const UITouch* touch = sequence.touch.get();
  for (std::size_t i = 0; i < sequence.recognizers.size(); ++i) {
    std::shared_ptr<UIGestureRecognizer> r = sequence.recognizers[i];
    r->stopFollowing(touch);
    // One that still follows another touch keeps its state.
    if (!r->touches_.empty()) continue;
    // A gesture still under way once all its touches are gone would never end.
    if (r->state_ == UIGestureRecognizerStateBegan || r->state_ == UIGestureRecognizerStateChanged)
      r->setState(UIGestureRecognizerStateCancelled);
    // Final states last until here, which is what keeps a failed or ended recogniser silent for
    // the rest of the touch.
    if (isFinal(r->state_)) r->resetNow();
  }
  // A handler may have begun a new touch meanwhile; its sequence and event set are then left
  // alone.
  if (sequence_.get() == &sequence) {
    sequence_.reset();
    event_->touches_ = noTouches_;
  }
}

bool UIWindow::simultaneous(UIGestureRecognizer* a, UIGestureRecognizer* b) {
  SEL sel = "gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer:"_sel;
  // Each delegate is asked with its own recogniser first, and one YES is enough.
  for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
    id delegate = x->delegate();
    if (delegate && delegate->respondsToSelector(sel) && send<BOOL>(delegate, sel, x, y))
      return true;
  }
  return false;
}

bool UIWindow::gestureRecognizerMayBegin(UIGestureRecognizer* recognizer) {
  // A recogniser outside the current touch has no rivals here and may begin.
  if (!sequence_ || !sequence_->delivers(recognizer)) return true;
  std::shared_ptr<Sequence> sequence = sequence_;
  for (const auto& other : sequence->recognizers) {
    if (other.get() == recognizer) continue;
    UIGestureRecognizerState s = other->state_;
    // Ended counts too: a tap that has just ended still blocks a rival for the rest of this touch,
    // unless either side declines the prevention or a delegate allows both.
    bool holds = s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged ||
                 s == UIGestureRecognizerStateEnded;
    if (holds && other->canPreventGestureRecognizer(recognizer) &&
        recognizer->canBePreventedByGestureRecognizer(other.get()) &&
        !simultaneous(other.get(), recognizer))
      return false;
  }
  return true;
}

void UIWindow::gestureRecognizerDidBegin(UIGestureRecognizer* recognizer) {
  if (!sequence_ || !sequence_->delivers(recognizer)) return;
  std::shared_ptr<Sequence> sequence = sequence_;
  const UITouch* touch = sequence->touch.get();
  // Only rivals still possible are failed; one already under way is left as it is.
  for (std::size_t i = 0; i < sequence->recognizers.size(); ++i) {
    std::shared_ptr<UIGestureRecognizer> other = sequence->recognizers[i];
    if (other.get() == recognizer || other->state_ != UIGestureRecognizerStatePossible ||
        !other->follows(touch))
      continue;
    if (recognizer->canPreventGestureRecognizer(other.get()) &&
        other->canBePreventedByGestureRecognizer(recognizer) &&
        !simultaneous(recognizer, other.get()))
      other->setState(UIGestureRecognizerStateFailed);
  }
  if (recognizer->cancelsTouchesInView_ && !sequence->viewCancelled && sequence->view) {
    // deliverSample reads this flag after its recogniser loop, so a gesture that begins on a moved
    // sample makes the view see cancelled in place of that move.
    sequence->viewCancelled = true;
    std::shared_ptr<UIView> view = sequence->view;
    view->touchesCancelledWithEvent(sequence->touches.get(), event_.get());
  }
}
