// UISnapBehavior in a UIDynamicAnimator on the virtual clock: the item reaches the
// point, the damping shapes the way there, actions run after every step, and the
// animator pauses once nothing moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"
#include "uikit/UISnapBehavior.h"
#include "uikit/UIView.h"

namespace {

// A dynamic item that is no view: anything with a centre will do.
class Puck : public NSObject {
  OBJC_INTERFACE(Puck)
 public:
  // Counts calls only. A direct write to center_ sets up a starting place without touching moves.
  CGPoint center() const { return center_; }
  void setCenter(CGPoint c) {
    center_ = c;
    ++moves;
  }
  CGPoint center_ = CGPointZero;
  int moves = 0;
};
// These two selectors are what lets a puck be snapped: a plain NSObject, which has neither, is
// refused by the initialiser.
OBJC_IMPLEMENTATION(Puck, NSObject) {
  cls.method<&Puck::center>("center");
  cls.method<&Puck::setCenter>("setCenter:");
}
OBJC_REGISTER(Puck);

// Keeps the delegate calls in the order they arrive, so a test can check the whole pause and
// resume sequence at once.
class AnimatorWatcher : public NSObject {
  OBJC_INTERFACE(AnimatorWatcher)
 public:
  void didPause(UIDynamicAnimator*) { events.push_back("pause"); }
  void willResume(UIDynamicAnimator*) { events.push_back("resume"); }
  std::vector<const char*> events;
};
OBJC_IMPLEMENTATION(AnimatorWatcher, NSObject) {
  cls.method<&AnimatorWatcher::didPause>("dynamicAnimatorDidPause:");
  cls.method<&AnimatorWatcher::willResume>("dynamicAnimatorWillResume:");
}
OBJC_REGISTER(AnimatorWatcher);

class Snap : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock turns virtual before the animator exists, so every step is timed by runFor alone.
    // The main run loop is shared between tests, so anything left on it would otherwise run in
    // this one.
    Clock::useVirtual(1000);
    NSRunLoop::mainRunLoop()->removeAllPending();
    reference = UIView::alloc();
    reference->initWithFrame(CGRectMake(0, 0, 400, 400));
    item = UIView::alloc();
    item->initWithFrame(CGRectMake(75, 175, 50, 50));  // centre (100, 200)
    reference->addSubview(item.get());
    animator = UIDynamicAnimator::alloc();
    send<UIDynamicAnimator*>(animator, "initWithReferenceView:"_sel, reference.get());
  }
  void TearDown() override {
    NSRunLoop::mainRunLoop()->removeAllPending();
    Clock::useReal();
  }
  // Gives nullptr when the initialiser refuses the item. The behaviour is not attached yet:
  // nothing moves until the caller adds it to the animator.
  std::shared_ptr<UISnapBehavior> snap(id what, CGPoint to) {
    auto b = UISnapBehavior::alloc();
    if (!send<UISnapBehavior*>(b, "initWithItem:snapToPoint:"_sel, what, to)) return nullptr;
    return b;
  }
  // Runs the loop for `seconds`, recording the item's x after every step.
  std::vector<double> runRecording(UISnapBehavior* b, double seconds) {
    std::vector<double> xs;
    b->setAction([&xs, this] { xs.push_back(item->center().x); });
    NSRunLoop::mainRunLoop()->runFor(seconds);
    // The action refers to the local xs, so it must be gone before this returns; a later step
    // would write to a dead vector.
    b->setAction(nullptr);
    return xs;
  }

  // Declared first and so destroyed last, after the animator and the views.
  AutoreleasePool pool;
  std::shared_ptr<UIView> reference, item;
  std::shared_ptr<UIDynamicAnimator> animator;
};

TEST_F(Snap, TheItemComesToRestExactlyOnThePointAndTheAnimatorPauses) {
  auto b = snap(item.get(), CGPointMake(300, 50));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->damping(), 0.5);
  animator->addBehavior(b.get());
  EXPECT_TRUE(animator->isRunning());
  EXPECT_EQ(item->center(), CGPointMake(100, 200));  // nothing moves until the loop runs

  const auto xs = runRecording(b.get(), 3.0);
  EXPECT_EQ(item->center(), CGPointMake(300, 50));
  EXPECT_FALSE(send<BOOL>(animator, "isRunning"_sel));
  // Pausing leaves nothing scheduled on the loop, rather than a step that does nothing.
  EXPECT_EQ(NSRunLoop::mainRunLoop()->nextDueTime(), INFINITY);
  // One action per step, at 60 steps a second, until it paused well within the run.
  ASSERT_GT(xs.size(), 10u);
  // Three seconds without a pause would be about 180 steps; under 150 means it stopped within 2.5
  // s.
  EXPECT_LT(xs.size(), 150u);
  // The action runs after its step, so the first record is already past the start, yet short of
  // the point.
  EXPECT_GT(xs[0], 100);
  EXPECT_LT(xs[0], 300);
}

TEST_F(Snap, DampingDecidesTheOvershoot) {
  struct Case {
    double damping;
    bool overshoots;
  };
  for (const Case& c : {Case{0.0, true}, Case{0.5, true}, Case{1.0, false}}) {
    SCOPED_TRACE(c.damping);
    // The cases share one item and one animator, so each starts from the same place, and each
    // behaviour is removed at the end so that it does not pull against the next.
    item->setCenter(CGPointMake(100, 200));
    auto b = snap(item.get(), CGPointMake(300, 200));
    send(b, "setDamping:"_sel, c.damping);
    animator->addBehavior(b.get());
    const auto xs = runRecording(b.get(), 10.0);
    animator->removeBehavior(b.get());
    const double furthest = *std::max_element(xs.begin(), xs.end());
    // The margin keeps rounding around 300 from counting as an overshoot.
    EXPECT_EQ(furthest > 300 + 0.01, c.overshoots) << "furthest x " << furthest;
    EXPECT_EQ(item->center().x, 300);
    // Less damping swings longer before it settles.
    if (c.damping == 0.0) {
      // More than 120 steps is over 2 s of motion, but even undamped it has to settle within the
      // 10 s run.
      EXPECT_GT(xs.size(), 120u);
    }
  }
}

TEST_F(Snap, MovesAnyObjectWithACentreAndRefusesOthers) {
  auto puck = Puck::alloc();
  puck->center_ = CGPointMake(-50, 10);
  auto b = snap(puck.get(), CGPointMake(50, 10));
  ASSERT_NE(b, nullptr);
  animator->addBehavior(b.get());
  NSRunLoop::mainRunLoop()->runFor(3);
  EXPECT_EQ(puck->center(), CGPointMake(50, 10));
  // The puck travels in many small steps; a single jump to the point would also pass the check
  // above.
  EXPECT_GT(puck->moves, 10);

  auto plain = NSObject::alloc();
  EXPECT_EQ(snap(plain.get(), CGPointZero), nullptr);
  EXPECT_EQ(snap(nullptr, CGPointZero), nullptr);
}

TEST_F(Snap, AnActionThatHoldsAnAxisLeavesOnlyTheOtherMovingAndStillPauses) {
  auto b = snap(item.get(), CGPointMake(300, 50));
  int actions = 0;
  UIView* moved = item.get();
  // Each step pulls y towards 50 and the action puts it back to 200, so the item never reaches its
  // snap point. The animator has to pause because nothing moves any more, not because the item has
  // arrived.
  b->setAction([moved, &actions] {
    ++actions;
    moved->setCenter(CGPointMake(moved->center().x, 200));
  });
  animator->addBehavior(b.get());
  NSRunLoop::mainRunLoop()->runFor(5);
  EXPECT_EQ(item->center(), CGPointMake(300, 200));
  EXPECT_FALSE(animator->isRunning());
  // Once held, the pull along y does not build up speed: freeing y moves it calmly.
  b->setAction(nullptr);
  animator->updateItemUsingCurrentState(item.get());
  NSRunLoop::mainRunLoop()->runFor(UIDynamicAnimator::kStepInterval);
  // The point is 150 away along y. Speed gathered over all the held steps would show as a leap in
  // this single step.
  EXPECT_GT(item->center().y, 190);
  EXPECT_GT(actions, 10);
}

TEST_F(Snap, RemovedBehavioursStopAndChangesResume) {
  auto watcher = AnimatorWatcher::alloc();
  animator->setDelegate(watcher.get());
  auto b = snap(item.get(), CGPointMake(300, 50));
  int actions = 0;
  b->setAction([&actions] { ++actions; });
  animator->addBehavior(b.get());
  // 0.105 s is 6.3 steps of 1/60 s, so six have run and the seventh is not close enough for
  // rounding to matter.
  NSRunLoop::mainRunLoop()->runFor(0.105);
  const CGPoint at = item->center();
  const int ran = actions;
  EXPECT_EQ(ran, 6);
  animator->removeBehavior(b.get());
  EXPECT_EQ(b->dynamicAnimator(), nullptr);
  NSRunLoop::mainRunLoop()->runFor(1);
  EXPECT_EQ(item->center(), at);
  EXPECT_EQ(actions, ran);

  animator->addBehavior(b.get());
  NSRunLoop::mainRunLoop()->runFor(3);
  EXPECT_EQ(item->center(), CGPointMake(300, 50));
  send(b, "setSnapPoint:"_sel, CGPointMake(20, 20));  // a paused animator wakes for it
  NSRunLoop::mainRunLoop()->runFor(3);
  EXPECT_EQ(item->center(), CGPointMake(20, 20));
  // One pair each for adding and removing, for adding again and arriving, and for the new snap
  // point and arriving there.
  EXPECT_EQ(watcher->events,
            (std::vector<const char*>{"resume", "pause", "resume", "pause", "resume", "pause"}));
}

TEST_F(Snap, TheBehaviourKeepsItsItemAndAGoneAnimatorStepsNoMore) {
  auto b = snap(item.get(), CGPointMake(300, 50));
  std::weak_ptr<UIView> weakItem = item;
  animator->addBehavior(b.get());
  item->removeFromSuperview();
  // With the superview's and the fixture's references gone, only the behaviour's side still keeps
  // the item alive.
  item.reset();
  EXPECT_FALSE(weakItem.expired());
  animator.reset();  // the pending step goes with it
  NSRunLoop::mainRunLoop()->runFor(1);
  // The item outlives the animator because b still holds it, and it is where it began since no
  // step ever ran.
  EXPECT_EQ(weakItem.lock()->center(), CGPointMake(100, 200));
  // The link back to the animator reads as null once that is gone, just as after a removal.
  EXPECT_EQ(b->dynamicAnimator(), nullptr);
}

}  // namespace
