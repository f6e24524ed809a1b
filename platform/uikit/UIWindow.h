// UIWindow: the root of a view tree on screen, and where touches come in.
//
// Input sources (the host's mouse, a scripted finger, tests) feed one finger with
// sendTouch. For each new touch the window hit-tests the point, then delivers every
// sample first to the gesture recognisers of the hit view and its ancestors and then to
// the view itself (through the responder chain). Once a recogniser with
// cancelsTouchesInView begins or recognises, the view gets touchesCancelled:withEvent:
// and no more of that touch.
#pragma once

#include <memory>

#include "uikit/UITouch.h"
#include "uikit/UIView.h"

class NSSet;
class UIEvent;

class UIWindow : public UIView {
  OBJC_INTERFACE(UIWindow)
 public:
  UIWindow();
  ~UIWindow() override;

  UIWindow* initWithFrame(CGRect frame);
  UIWindow* init();

  // The key window is held weakly; nil when none or when it is gone.
  static UIWindow* keyWindow();
  void makeKeyWindow();
  void makeKeyAndVisible();
  BOOL isKeyWindow() const;

  // --- Input source ---------------------------------------------------------------------
  // One finger, sample by sample. `location` is in the window's coordinates; `timestamp`
  // in seconds on the platform clock (Clock::now() for live input), increasing; `force`
  // and `maximumPossibleForce` as the hardware reports them, 0 without force sensing.
  //   Began      a new touch: hit-tested and delivered. A touch still down is cancelled
  //              first, so a lost lift never leaves a gesture hanging.
  //   Moved      the finger moved (or its force changed): delivered as moved.
  //   Stationary only updates the touch's timestamp and force; nothing is delivered.
  //   Ended      the finger lifted here: delivered as ended.
  //   Cancelled  the system took the touch away: delivered as cancelled.
  // Answers NO, and does nothing, for a sample that belongs to no touch (anything but
  // Began while no finger is down) or a phase outside UITouchPhase.
  BOOL sendTouch(UITouchPhase phase, CGPoint location, double timestamp, double force = 0,
                 double maximumPossibleForce = 0);
  // Cancels the touch that is down, if any.
  void cancelTouches();
  // The touch that is down, or nil.
  UITouch* activeTouch() const;
  // The event that samples are delivered in.
  UIEvent* currentEvent() const { return event_.get(); }

  // --- For recognisers ------------------------------------------------------------------
  // Whether `recognizer` may begin or recognise now, given the others on its touches.
  bool gestureRecognizerMayBegin(UIGestureRecognizer* recognizer);
  // `recognizer` began or recognised: the others on its touches that are still possible
  // fail, and the view's touches are cancelled when the recogniser cancels touches.
  void gestureRecognizerDidBegin(UIGestureRecognizer* recognizer);

 private:
  struct Sequence;
  // Out of the way of the samples that follow it.
  [[gnu::noinline]] void beginTouch(CGPoint location, double timestamp, double force,
                                    double maximumPossibleForce);
  void deliver(Sequence& sequence, UITouchPhase phase);
  // deliver's body, inline where the phase is known.
  void deliverSample(Sequence& sequence, UITouchPhase phase);
  void finishSequence(Sequence& sequence);
  static bool simultaneous(UIGestureRecognizer* a, UIGestureRecognizer* b);

  std::shared_ptr<UIEvent> event_;
  std::shared_ptr<NSSet> noTouches_;
  // Held by each delivery too, so that it keeps its sequence even when a handler starts
  // another.
  std::shared_ptr<Sequence> sequence_;
};
