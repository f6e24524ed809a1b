// UIDynamicAnimator: moves dynamic items by the behaviours attached to it, one step
// every 1/60 s of the clock, through the main run loop.
//
// A dynamic item is any object that answers "center" and "setCenter:" with a CGPoint
// (a view does); the animator reads and writes that centre through the runtime, so a
// hook or an override of setCenter: sees every move. Centres are taken to be in the
// reference view's coordinates, as they are for the reference view's own subviews.
//
// Each step, in order: every behaviour advances its items by the time since the last
// step, then the action of every behaviour still attached runs. The animator pauses
// (no more steps are scheduled) once two steps in a row have left every item where
// it was, and resumes when a behaviour is added or changed, or on
// updateItemUsingCurrentState:. The delegate, when it implements them, is told
// "dynamicAnimatorWillResume:" and "dynamicAnimatorDidPause:".
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "foundation/NSArray.h"
#include "foundation/NSRunLoop.h"
#include "graphics/CGGeometry.h"
#include "objc/runtime.h"

class UIDynamicAnimator;
class UIView;

// Anything with a centre: YES when the object answers both selectors.
BOOL UIDynamicItemConforms(id item);
CGPoint UIDynamicItemCenter(id item);
void UIDynamicItemSetCenter(id item, CGPoint center);

class UIDynamicBehavior : public NSObject {
  OBJC_INTERFACE(UIDynamicBehavior)
 public:
  using Action = std::function<void()>;

  // Runs after every step of the animator while the behaviour is attached.
  const Action& action() const { return action_; }
  void setAction(Action action) { action_ = std::move(action); }
  UIDynamicAnimator* dynamicAnimator() const { return animator_.lock().get(); }
  // The items it moves (autoreleased snapshot).
  NSArray* items() const;

 protected:
  friend class UIDynamicAnimator;
  // One step of `dt` seconds. The base moves nothing.
  virtual void stepBy(double dt);
  // The objects the behaviour moves; the animator watches them to know when to pause.
  virtual std::vector<NSObject*> itemList() const { return {}; }
  // Asks the animator, if any, to resume: the behaviour's parameters changed.
  void wakeAnimator() const;

 private:
  std::weak_ptr<UIDynamicAnimator> animator_;
  Action action_;
};

class UIDynamicAnimator : public NSObject {
  OBJC_INTERFACE(UIDynamicAnimator)
 public:
  static constexpr double kStepInterval = 1.0 / 60.0;

  ~UIDynamicAnimator() override;

  UIDynamicAnimator* initWithReferenceView(UIView* view);
  UIView* referenceView() const { return referenceView_.lock().get(); }

  // Adding a behaviour that is attached to another animator moves it here; adding one
  // twice does nothing.
  void addBehavior(UIDynamicBehavior* behavior);
  void removeBehavior(UIDynamicBehavior* behavior);
  void removeAllBehaviors();
  NSArray* behaviors() const;  // autoreleased snapshot, in the order added
  BOOL isRunning() const { return running_; }
  BOOL running() const { return running_; }
  // Seconds of stepping since the animator last started from pause.
  double elapsedTime() const { return elapsed_; }
  // The item was moved by someone else: resume, so behaviours act from where it is.
  void updateItemUsingCurrentState(id item);

  id delegate() const { return delegate_.lock().get(); }
  void setDelegate(id delegate) { delegate_ = retainWeak(delegate); }

 private:
  friend class UIDynamicBehavior;
  static std::weak_ptr<NSObject> retainWeak(id object);
  void resume();
  void scheduleStep();
  void step();
  void pause();

  std::weak_ptr<UIView> referenceView_;
  std::weak_ptr<NSObject> delegate_;
  std::vector<std::shared_ptr<UIDynamicBehavior>> behaviors_;
  // Where each watched item stood before the step, and how many still steps in a row.
  std::vector<std::pair<std::weak_ptr<NSObject>, CGPoint>> before_;
  int stillSteps_ = 0;
  NSRunLoop::CallbackId pending_ = 0;
  double lastStep_ = 0;
  double elapsed_ = 0;
  BOOL running_ = NO;
};
