/*
 * Runs attached behaviours over time as a chain of one-shot run-loop callbacks: resume() schedules
 * the first, and step() either schedules the next or pauses. The animator owns its behaviours and
 * each points back weakly, so the two do not keep each other alive. That back pointer and the
 * behaviour's place in behaviors_ change together, and step() relies on it to tell who is still
 * attached.
 */
#include "uikit/UIDynamicAnimator.h"

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
#include "uikit/UIView.h"

namespace {

// A step longer than this (a stalled real clock) is cut short, so a spring cannot
// jump across its point.
constexpr double kLongestStep = 0.25;
// An item that moved less than this over a step is still.
constexpr double kStillDistance = 1e-3;

}  // namespace

BOOL UIDynamicItemConforms(id item) {
  return item && item->respondsToSelector("center"_sel) &&
         item->respondsToSelector("setCenter:"_sel);
}

// Sends without checking, as does the setter below: the item has to pass UIDynamicItemConforms
// first.
CGPoint UIDynamicItemCenter(id item) { return send<CGPoint>(item, "center"_sel); }

void UIDynamicItemSetCenter(id item, CGPoint center) { send(item, "setCenter:"_sel, center); }

// --- UIDynamicBehavior ---------------------------------------------------------------

void UIDynamicBehavior::stepBy(double) {}

NSArray* UIDynamicBehavior::items() const {
  NSArray::Storage list;
  for (NSObject* item : itemList()) list.push_back(retain(item));
  return autorelease(NSArray::withObjects(std::move(list)));
}

// Does nothing for a behaviour that is detached or whose animator is gone.
void UIDynamicBehavior::wakeAnimator() const {
  if (auto animator = animator_.lock()) animator->resume();
}

OBJC_IMPLEMENTATION(UIDynamicBehavior, NSObject) {
  cls.method<&UIDynamicBehavior::dynamicAnimator>("dynamicAnimator");
  cls.method<&UIDynamicBehavior::items>("items");
}
OBJC_REGISTER(UIDynamicBehavior);

// --- UIDynamicAnimator -----------------------------------------------------------------

UIDynamicAnimator::~UIDynamicAnimator() {
  // Cancels the callback without going through pause(), so the delegate gets no message from a
  // dying animator.
  if (pending_) NSRunLoop::mainRunLoop()->cancel(pending_);
}

std::weak_ptr<NSObject> UIDynamicAnimator::retainWeak(id object) {
  return object ? std::weak_ptr<NSObject>(retain(object)) : std::weak_ptr<NSObject>();
}

UIDynamicAnimator* UIDynamicAnimator::initWithReferenceView(UIView* view) {
  referenceView_ = view ? std::weak_ptr<UIView>(retain(view)) : std::weak_ptr<UIView>();
  return this;
}

void UIDynamicAnimator::addBehavior(UIDynamicBehavior* behavior) {
  if (!behavior) return;
  auto owned = retain(behavior);
  // A repeated add returns before resume(), so it does not wake a paused animator.
  if (std::find(behaviors_.begin(), behaviors_.end(), owned) != behaviors_.end()) return;
  // Has to come before the new back pointer is set, because removeBehavior resets it. The former
  // animator pauses if this was its last behaviour.
  if (auto other = behavior->animator_.lock()) other->removeBehavior(behavior);
  behavior->animator_ = std::static_pointer_cast<UIDynamicAnimator>(shared_from_this());
  behaviors_.push_back(std::move(owned));
  resume();
}

void UIDynamicAnimator::removeBehavior(UIDynamicBehavior* behavior) {
  auto it = std::find_if(behaviors_.begin(), behaviors_.end(),
                         [behavior](const auto& b) { return b.get() == behavior; });
  if (it == behaviors_.end()) return;
  auto removed = *it;  // keeps it alive until it has let go of this animator
  behaviors_.erase(it);
  removed->animator_.reset();
  if (behaviors_.empty()) pause();
}

void UIDynamicAnimator::removeAllBehaviors() {
  // The local list keeps the behaviours alive until the function returns, after the delegate has
  // been told of the pause.
  auto removed = std::move(behaviors_);
  behaviors_.clear();
  for (auto& b : removed) b->animator_.reset();
  pause();
}

NSArray* UIDynamicAnimator::behaviors() const {
  NSArray::Storage list(behaviors_.begin(), behaviors_.end());
  return autorelease(NSArray::withObjects(std::move(list)));
}

// Items that no attached behaviour lists are ignored; one match is enough to resume.
void UIDynamicAnimator::updateItemUsingCurrentState(id item) {
  if (!item) return;
  for (const auto& b : behaviors_) {
    const auto list = b->itemList();
    if (std::find(list.begin(), list.end(), item) != list.end()) {
      resume();
      return;
    }
  }
}

void UIDynamicAnimator::resume() {
  // Reset even while running, so a change made after one still step earns two more steps before a
  // pause.
  stillSteps_ = 0;
  if (running_ || behaviors_.empty()) return;
  // Set before the delegate is called, so a resume() from inside the delegate returns early
  // instead of scheduling a second callback.
  running_ = YES;
  elapsed_ = 0;
  // Starting the clock here keeps the time spent paused out of the first step.
  lastStep_ = Clock::now();
  if (id d = delegate(); d && d->respondsToSelector("dynamicAnimatorWillResume:"_sel))
    send(d, "dynamicAnimatorWillResume:"_sel, this);
  scheduleStep();
}

void UIDynamicAnimator::pause() {
  if (pending_) NSRunLoop::mainRunLoop()->cancel(pending_);
  pending_ = 0;
  before_.clear();
  if (!running_) return;
  // running_ is already NO at this point, so a delegate that adds a behaviour in reply starts the
  // animator afresh.
  running_ = NO;
  if (id d = delegate(); d && d->respondsToSelector("dynamicAnimatorDidPause:"_sel))
    send(d, "dynamicAnimatorDidPause:"_sel, this);
}

void UIDynamicAnimator::scheduleStep() {
  // The weak pointer lets the animator be destroyed while a step is pending.
  std::weak_ptr<UIDynamicAnimator> self =
      std::static_pointer_cast<UIDynamicAnimator>(shared_from_this());
  // The time counts from the last actual step, so late steps are not made up: one that runs 0.05 s
  // late is a single step of about 0.067 s.
  pending_ = NSRunLoop::mainRunLoop()->scheduleAt(lastStep_ + kStepInterval, [self] {
    if (auto animator = self.lock()) animator->step();
  });
}

void UIDynamicAnimator::step() {
  pending_ = 0;
  const double now = Clock::now();
  // A clock that went backwards gives 0, and a stall of 1 s gives 0.25. elapsed_ adds the
  // shortened value, so it falls behind the clock after a stall.
  const double dt = std::clamp(now - lastStep_, 0.0, kLongestStep);
  lastStep_ = now;
  elapsed_ += dt;

  // Behaviours and actions may add or remove behaviours: walk a snapshot.
  const auto snapshot = behaviors_;
  before_.clear();
  for (const auto& b : snapshot)
    for (NSObject* item : b->itemList())
      before_.emplace_back(retain(item), UIDynamicItemCenter(item));

  // All behaviours move their items before any action runs, so actions see the finished positions.
  // One detached during the walk is skipped; one added waits for the next step.
  for (const auto& b : snapshot)
    if (b->animator_.lock().get() == this) b->stepBy(dt);
  for (const auto& b : snapshot) {
    if (b->animator_.lock().get() != this || !b->action_) continue;
    const auto action = b->action_;  // the action may replace itself
    action();
  }
  // Pausing clears running_, and pausing then resuming leaves a new pending_ callback. Going on in
  // the second case would schedule another one beside it.
  if (!running_ || pending_) return;  // paused or resumed by an action

  bool still = true;
  for (const auto& [weakItem, was] : before_) {
    auto item = weakItem.lock();
    if (!item) continue;
    const CGPoint now_at = UIDynamicItemCenter(item.get());
    // Each axis is tested alone, and centres are read after the actions, so a move made by an
    // action counts too. With no items at all the step is still.
    if (std::fabs(now_at.x - was.x) >= kStillDistance ||
        std::fabs(now_at.y - was.y) >= kStillDistance)
      still = false;
  }
  before_.clear();
  // Two still steps are asked for because a spring can stand almost still for one step where it
  // turns round.
  stillSteps_ = still ? stillSteps_ + 1 : 0;
  if (stillSteps_ >= 2 || behaviors_.empty())
    pause();
  else
    scheduleStep();
}

OBJC_IMPLEMENTATION(UIDynamicAnimator, NSObject) {
  cls.method<&UIDynamicAnimator::initWithReferenceView>("initWithReferenceView:");
  cls.method<&UIDynamicAnimator::referenceView>("referenceView");
  cls.method<&UIDynamicAnimator::addBehavior>("addBehavior:");
  cls.method<&UIDynamicAnimator::removeBehavior>("removeBehavior:");
  cls.method<&UIDynamicAnimator::removeAllBehaviors>("removeAllBehaviors");
  cls.method<&UIDynamicAnimator::behaviors>("behaviors");
  cls.method<&UIDynamicAnimator::isRunning>("isRunning");
  cls.method<&UIDynamicAnimator::elapsedTime>("elapsedTime");
  cls.method<&UIDynamicAnimator::updateItemUsingCurrentState>("updateItemUsingCurrentState:");
  cls.method<&UIDynamicAnimator::delegate>("delegate");
  cls.method<&UIDynamicAnimator::setDelegate>("setDelegate:");
}
OBJC_REGISTER(UIDynamicAnimator);
