// Hit testing: the rules that make a view take no touch, front-to-back order,
// transformed views, and subclasses that override hitTest or pointInside.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

namespace {

std::shared_ptr<UIView> makeView(CGRect frame) {
  auto view = UIView::alloc();
  view->initWithFrame(frame);
  return view;
}

// Takes touches only on a ring between two radii about its centre, as a dial does;
// elsewhere the touch goes to whatever lies behind.
class RingView : public UIView {
  OBJC_INTERFACE(RingView)
 public:
  UIView* hitTestWithEvent(CGPoint p, UIEvent* event) override {
    CGRect b = bounds();
    double r = std::hypot(p.x - CGRectGetMidX(b), p.y - CGRectGetMidY(b));
    return r >= inner && r <= outer ? UIView::hitTestWithEvent(p, event) : nullptr;
  }
  double inner = 0, outer = 0;
};
OBJC_IMPLEMENTATION(RingView, UIView) {}
OBJC_REGISTER(RingView);

// Takes touches up to `slop` points outside its bounds.
class SloppyView : public UIView {
  OBJC_INTERFACE(SloppyView)
 public:
  BOOL pointInsideWithEvent(CGPoint p, UIEvent*) override {
    return CGRectContainsPoint(CGRectInset(bounds(), -slop, -slop), p);
  }
  double slop = 0;
};
OBJC_IMPLEMENTATION(SloppyView, UIView) {}
OBJC_REGISTER(SloppyView);

// window 320×480
//   back:  {0,0,320,480}
//   panel: {20,20,200,200}
//     card:  {10,10,100,100} in panel
//     badge: {150,150,100,100} in panel (reaches out of the panel's bounds)
//   ring:  {100,250,200,200}, a RingView taking 60 ≤ r ≤ 100
class HitTest : public ::testing::Test {
 public:
  void SetUp() override {
    window = UIWindow::alloc();
    window->initWithFrame({{0, 0}, {320, 480}});
    back = makeView({{0, 0}, {320, 480}});
    panel = makeView({{20, 20}, {200, 200}});
    card = makeView({{10, 10}, {100, 100}});
    badge = makeView({{150, 150}, {100, 100}});
    ring = RingView::alloc();
    ring->initWithFrame({{100, 250}, {200, 200}});
    ring->inner = 60;
    ring->outer = 100;
    window->addSubview(back.get());
    window->addSubview(panel.get());
    panel->addSubview(card.get());
    panel->addSubview(badge.get());
    window->addSubview(ring.get());
  }
  UIView* hit(CGPoint p) { return window->hitTestWithEvent(p, nullptr); }

  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UIView> back, panel, card, badge;
  std::shared_ptr<RingView> ring;
};

TEST_F(HitTest, TheFrontmostDeepestViewAnswers) {
  struct Case {
    const char* name;
    CGPoint point;
    UIView* expected;
  };
  const Case cases[] = {
      {"on the card", {50, 50}, card.get()},
      {"on the panel beside the card", {150, 50}, panel.get()},
      {"on the badge inside the panel", {200, 200}, badge.get()},
      // The badge's part outside the panel can never be hit.
      {"badge outside the panel", {230, 230}, back.get()},
      {"ring, on its band", {200 + 80, 350}, ring.get()},
      {"ring, in its hole", {200, 350}, back.get()},
      {"ring, in a corner of its square", {105, 255}, back.get()},
      {"max edge is outside", {320, 100}, nullptr},
      {"min edge is inside", {0, 0}, back.get()},
  };
  for (const auto& c : cases) EXPECT_EQ(hit(c.point), c.expected) << c.name;
}

TEST_F(HitTest, ViewsThatTakeNoTouches) {
  using Member = std::shared_ptr<UIView> HitTest::*;
  struct Case {
    const char* name;
    std::function<void(HitTest&)> change;
    Member expected;  // at (50, 50), over the card
  };
  const Case cases[] = {
      {"hidden", [](HitTest& t) { t.card->setHidden(YES); }, &HitTest::panel},
      {"no interaction", [](HitTest& t) { t.card->setUserInteractionEnabled(NO); },
       &HitTest::panel},
      {"alpha below 0.01", [](HitTest& t) { t.card->setAlpha(0.0099); }, &HitTest::panel},
      {"alpha 0.01 still counts", [](HitTest& t) { t.card->setAlpha(0.01); }, &HitTest::card},
      // A parent that takes no touches hides its whole subtree.
      {"parent without interaction", [](HitTest& t) { t.panel->setUserInteractionEnabled(NO); },
       &HitTest::back},
      {"hidden parent", [](HitTest& t) { t.panel->setHidden(YES); }, &HitTest::back},
      {"scaled to nothing",
       [](HitTest& t) { t.card->setTransform(CGAffineTransformMakeScale(0, 0)); }, &HitTest::panel},
      {"clipping changes nothing", [](HitTest& t) { t.panel->setClipsToBounds(YES); },
       &HitTest::card},
  };
  for (const auto& c : cases) {
    SetUp();
    c.change(*this);
    EXPECT_EQ(hit({50, 50}), (this->*c.expected).get()) << c.name;
  }
}

TEST_F(HitTest, TransformedViewsAreHitWhereTheyAreDrawn) {
  // A quarter turn about its centre makes the 200×100 card 100 wide and 200 high.
  card->setBounds({{0, 0}, {200, 100}});
  card->setCenter({100, 100});
  card->setTransform(CGAffineTransformMakeRotation(std::numbers::pi / 2));
  EXPECT_EQ(hit({20 + 100, 20 + 10}), card.get());   // above the untransformed card
  EXPECT_EQ(hit({20 + 10, 20 + 100}), panel.get());  // where it would be without the turn
}

TEST_F(HitTest, PointInsideOverridesWidenTheTarget) {
  auto sloppy = SloppyView::alloc();
  sloppy->initWithFrame({{250, 20}, {20, 20}});
  sloppy->slop = 15;
  window->addSubview(sloppy.get());
  EXPECT_EQ(hit({245, 30}), sloppy.get());
  EXPECT_EQ(hit({230, 30}), back.get());
}

TEST_F(HitTest, AnimatedViewsTakeTouchesOnlyWhenTheAnimationAllowsIt) {
  Clock::useVirtual(100);
  NSRunLoop::mainRunLoop()->removeAllPending();
  struct Case {
    const char* name;
    UIViewAnimationOptions options;
    UIView* whileMoving;
  };
  const Case cases[] = {
      {"default options", 0, panel.get()},
      {"allow user interaction", UIViewAnimationOptionAllowUserInteraction, card.get()},
  };
  for (const auto& c : cases) {
    bool done = false;
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        1.0, 0, c.options,
        [&] {
          card->setCenter({60, 61});
        },
        [&](BOOL) { done = true; });
    EXPECT_EQ(hit({50, 50}), c.whileMoving) << c.name;
    NSRunLoop::mainRunLoop()->runFor(1.1);
    EXPECT_TRUE(done) << c.name;
    EXPECT_EQ(hit({50, 50}), card.get()) << c.name << " (after)";
    card->setCenter({60, 60});
  }
  Clock::useReal();
}

}  // namespace
