// UISnapBehaviorHorizontal in a real dynamic animator on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"
#include "kit/UISnapBehaviorHorizontal.h"
#include "uikit/UIView.h"

namespace {

// A view that records every centre it is given.
class TrackedView : public UIView {
  OBJC_INTERFACE(TrackedView)
 public:
  void trackCenter(CGPoint c) {
    setCenter(c);
    centres.push_back(c);
  }
  std::vector<CGPoint> centres;
};
OBJC_IMPLEMENTATION(TrackedView, UIView) { cls.method<&TrackedView::trackCenter>("setCenter:"); }
OBJC_REGISTER(TrackedView);

class HorizontalSnap : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::useVirtual(0);
    NSRunLoop::mainRunLoop()->removeAllPending();
    reference = UIView::alloc();
    reference->initWithFrame(CGRectMake(0, 0, 400, 400));
    item = TrackedView::alloc();
    item->initWithFrame(CGRectMake(80, 180, 40, 40));  // centre (100, 200)
    reference->addSubview(item.get());
    animator = UIDynamicAnimator::alloc();
    animator->initWithReferenceView(reference.get());
  }
  void TearDown() override {
    NSRunLoop::mainRunLoop()->removeAllPending();
    Clock::useReal();
  }
  std::shared_ptr<UISnapBehaviorHorizontal> make(id what, CGPoint to) {
    auto b = UISnapBehaviorHorizontal::alloc();
    if (!send<UISnapBehaviorHorizontal*>(b, "initWithItem:snapToPoint:"_sel, what, to))
      return nullptr;
    return b;
  }
  // The item's centre after each step, read between steps.
  std::vector<CGPoint> steps(int count) {
    std::vector<CGPoint> out;
    for (int i = 0; i < count; ++i) {
      NSRunLoop::mainRunLoop()->runFor(UIDynamicAnimator::kStepInterval);
      out.push_back(item->center());
    }
    return out;
  }

  AutoreleasePool pool;
  std::shared_ptr<UIView> reference;
  std::shared_ptr<TrackedView> item;
  std::shared_ptr<UIDynamicAnimator> animator;
};

TEST_F(HorizontalSnap, TheItemMovesOnlyHorizontallyToThePoint) {
  auto b = make(item.get(), CGPointMake(300, 50));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(send<double>(b, "centerYLock"_sel), 200);
  EXPECT_EQ(b->damping(), 0.5);  // the base behaviour's default
  animator->addBehavior(b.get());
  const auto after = steps(180);
  for (const CGPoint& c : after) EXPECT_EQ(c.y, 200);
  EXPECT_GT(after.front().x, 100);
  EXPECT_EQ(item->center(), CGPointMake(300, 200));
  EXPECT_FALSE(animator->isRunning());  // nothing moves any more
  // The base pulled towards y 50 on every step; the lock put it back each time.
  bool pulledUp = false;
  for (const CGPoint& c : item->centres) pulledUp = pulledUp || c.y < 200;
  EXPECT_TRUE(pulledUp);
}

TEST_F(HorizontalSnap, MovingTheLockMovesTheLineFromTheNextStep) {
  auto b = make(item.get(), CGPointMake(300, 50));
  animator->addBehavior(b.get());
  steps(3);
  send(b, "setCenterYLock:"_sel, 120.0);
  const auto after = steps(120);
  for (const CGPoint& c : after) EXPECT_EQ(c.y, 120);
  EXPECT_EQ(item->center().x, 300);
}

TEST_F(HorizontalSnap, TheActionKeepsTheItemButNotTheBehaviour) {
  std::weak_ptr<UISnapBehaviorHorizontal> weakBehaviour;
  std::weak_ptr<UIView> weakItem = item;
  {
    auto b = make(item.get(), CGPointMake(300, 50));
    weakBehaviour = b;
    animator->addBehavior(b.get());
    steps(2);
    item->removeFromSuperview();
    item.reset();
    EXPECT_FALSE(weakItem.expired());  // the behaviour and its action hold it
    animator->removeBehavior(b.get());
  }
  EXPECT_TRUE(weakBehaviour.expired());  // its own action did not keep it
  EXPECT_TRUE(weakItem.expired());       // and the item went with it
}

TEST_F(HorizontalSnap, NoItemNoBehaviour) {
  auto plain = NSObject::alloc();
  EXPECT_EQ(make(plain.get(), CGPointZero), nullptr);
  EXPECT_EQ(make(nullptr, CGPointZero), nullptr);
}

}  // namespace
