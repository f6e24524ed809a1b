// The force-sensing twins driven by scripted touches through a real window: bands and
// held fractions for sequences of force ratios, the system-version gate, reports on
// every touch event, and the base gesture left as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"
#include "kit/UILongPressWithForceGestureRecognizer.h"
#include "kit/UIPanWithForceGestureRecognizer.h"
#include "uikit/UIDevice.h"
#include "uikit/UIWindow.h"

namespace {

struct Report {
  UIGestureRecognizerState state;
  RVForceType type;
  double percentage;
  double force;
};

// Records every onForceChange: through the runtime getters, and every target action.
class ForceRecorder : public NSObject {
  OBJC_INTERFACE(ForceRecorder)
 public:
  void onForceChange(id recognizer) {
    reports.push_back(
        {send<NSInteger>(recognizer, "state"_sel), send<NSInteger>(recognizer, "forceType"_sel),
         send<double>(recognizer, "forcePercentage"_sel), send<double>(recognizer, "force"_sel)});
  }
  void handle(UIGestureRecognizer* recognizer) { actions.push_back(recognizer->state()); }
  std::vector<Report> reports;
  std::vector<UIGestureRecognizerState> actions;
};
OBJC_IMPLEMENTATION(ForceRecorder, NSObject) {
  cls.method<&ForceRecorder::onForceChange>("onForceChange:");
  cls.method<&ForceRecorder::handle>("handle:");
}
OBJC_REGISTER(ForceRecorder);

// A force delegate that does not implement the optional report.
class SilentDelegate : public NSObject {
  OBJC_INTERFACE(SilentDelegate)
};
OBJC_IMPLEMENTATION(SilentDelegate, NSObject) {}
OBJC_REGISTER(SilentDelegate);

enum class Kind { Pan, LongPress };

const char* name(Kind k) { return k == Kind::Pan ? "pan" : "long press"; }

class ForceTouches : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::useVirtual(500);
    NSRunLoop::mainRunLoop()->removeAllPending();
    window = UIWindow::alloc();
    window->initWithFrame(CGRectMake(0, 0, 320, 568));
    view = UIView::alloc();
    view->initWithFrame(CGRectMake(10, 10, 300, 300));
    window->addSubview(view.get());
    recorder = ForceRecorder::alloc();
  }
  void TearDown() override {
    window.reset();
    NSRunLoop::mainRunLoop()->removeAllPending();
    UIDevice::currentDevice()->setSystemVersion(nullptr);
    Clock::useReal();
  }

  void useSystem(const char* version) {
    UIDevice::currentDevice()->setSystemVersion(NSString::stringWithUTF8String(version));
  }

  // A new recogniser of the kind on the view, with the recorder as target and delegate.
  UIGestureRecognizer* attach(Kind kind) {
    std::shared_ptr<UIGestureRecognizer> r;
    if (kind == Kind::Pan) {
      auto pan = UIPanWithForceGestureRecognizer::alloc();
      send<UIPanWithForceGestureRecognizer*>(pan, "initWithTarget:action:"_sel,
                                             static_cast<id>(recorder.get()), "handle:"_sel);
      r = pan;
    } else {
      auto press = UILongPressWithForceGestureRecognizer::alloc();
      send<UILongPressWithForceGestureRecognizer*>(press, "initWithTarget:action:"_sel,
                                                   static_cast<id>(recorder.get()), "handle:"_sel);
      r = press;
    }
    send(r, "setForceDelegate:"_sel, static_cast<id>(recorder.get()));
    view->addGestureRecognizer(r.get());
    recognizers.push_back(r);
    return r.get();
  }
  static UIForceGestureRecognizer* force(UIGestureRecognizer* r) {
    return dynamic_cast<UIForceGestureRecognizer*>(r);
  }

  // One finger: down with the first force, then a move per further force (6 points to
  // the right for a pan, in place for a long press), 0.1 s apart; then lifted or
  // cancelled.
  void press(Kind kind, const std::vector<double>& forces, double maximum, bool lift = true,
             bool cancel = false) {
    CGPoint at = CGPointMake(100, 100);
    for (std::size_t i = 0; i < forces.size(); ++i) {
      if (i > 0 && kind == Kind::Pan) at.x += 6;
      window->sendTouch(i == 0 ? UITouchPhaseBegan : UITouchPhaseMoved, at, Clock::now(), forces[i],
                        maximum);
      NSRunLoop::mainRunLoop()->runFor(0.1);
    }
    if (cancel)
      window->sendTouch(UITouchPhaseCancelled, at, Clock::now(), 0, maximum);
    else if (lift)
      window->sendTouch(UITouchPhaseEnded, at, Clock::now(), 0, maximum);
    NSRunLoop::mainRunLoop()->runUntilIdle();
  }

  AutoreleasePool pool;
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UIView> view;
  std::shared_ptr<ForceRecorder> recorder;
  std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers;
};

struct RatioCase {
  std::vector<double> ratios;
  std::vector<RVForceType> types;
  std::vector<double> percentages;
};

const RatioCase kRatioCases[] = {
    // The band lags one update behind the ratio.
    {{0.5, 0.5, 0.5}, {0, 1, 1}, {0.5, 0.5, 0.5}},
    // Pop reached: held at the pop threshold when the ratio falls.
    {{0.95, 0.3}, {0, 2}, {0.95, 0.9}},
    // Peek reached: held at the peek threshold when the ratio falls.
    {{0.6, 0.2, 0.2}, {0, 1, 1}, {0.6, 0.45, 0.45}},
    // Exactly on a threshold counts as reaching it.
    {{0.45, 0.1}, {0, 1}, {0.45, 0.45}},
    {{0.9, 0.1}, {0, 2}, {0.9, 0.9}},
    // From peek on into pop, and pop kept once reached.
    {{0.5, 0.95, 0.95, 0.1, 0.0}, {0, 1, 2, 2, 2}, {0.5, 0.95, 0.95, 0.9, 0.9}},
    // Above the maximum the force is clamped, so the ratio is at most 1.
    {{3.0, 0.2}, {0, 2}, {1.0, 0.9}},
    {{0.0, 0.0}, {0, 0}, {0.0, 0.0}},
};

TEST_F(ForceTouches, RatioSequencesGiveBandsAndHeldFractionsOnForceSystems) {
  const double maximum = 4;  // a power of two: ratio × maximum / maximum is exact
  for (const char* system : {"9.0", "10.3"}) {
    for (Kind kind : {Kind::Pan, Kind::LongPress}) {
      for (const RatioCase& c : kRatioCases) {
        useSystem(system);
        UIGestureRecognizer* r = attach(kind);
        recorder->reports.clear();
        std::vector<double> forces;
        for (double ratio : c.ratios) forces.push_back(ratio * maximum);
        press(kind, forces, maximum);
        SCOPED_TRACE(std::string(system) + " " + name(kind) + " from ratio " +
                     std::to_string(c.ratios[0]));
        // One report per began or moved event, and one more on the lift with the same values.
        ASSERT_EQ(recorder->reports.size(), c.ratios.size() + 1);
        for (std::size_t i = 0; i < c.ratios.size(); ++i) {
          EXPECT_EQ(recorder->reports[i].type, c.types[i]) << "update " << i;
          EXPECT_DOUBLE_EQ(recorder->reports[i].percentage, c.percentages[i]) << "update " << i;
          EXPECT_DOUBLE_EQ(recorder->reports[i].force, std::min(c.ratios[i], 1.0) * maximum)
              << "update " << i;
        }
        const Report& last = recorder->reports[c.ratios.size() - 1];
        const Report& lifted = recorder->reports.back();
        EXPECT_EQ(lifted.type, last.type);
        EXPECT_EQ(lifted.percentage, last.percentage);
        EXPECT_EQ(lifted.force, last.force);
        view->removeGestureRecognizer(r);
      }
    }
  }
}

TEST_F(ForceTouches, OnOlderSystemsTheyAreTheirBaseClasses) {
  useSystem("8.4");
  UIGestureRecognizer* pan = attach(Kind::Pan);
  press(Kind::Pan, {2.0, 3.0, 3.9, 3.9, 1.0}, 4);
  EXPECT_TRUE(recorder->reports.empty());
  EXPECT_EQ(force(pan)->forcePercentage(), 0);
  EXPECT_EQ(force(pan)->forceType(), 0);
  EXPECT_EQ(force(pan)->force(), 0);  // touches are not read either
  // The drag itself is recognised as by the plain pan.
  ASSERT_FALSE(recorder->actions.empty());
  EXPECT_EQ(recorder->actions.front(), UIGestureRecognizerStateBegan);
  EXPECT_EQ(recorder->actions.back(), UIGestureRecognizerStateEnded);

  // A direct update still stores the clamped force, and nothing else.
  send(pan, "setForce:"_sel, 9.0);
  EXPECT_EQ(force(pan)->force(), 1.0);  // the maximum read before any touch: 1
  EXPECT_EQ(force(pan)->forcePercentage(), 0);
  send(pan, "setForce:"_sel, -3.0);
  EXPECT_EQ(force(pan)->force(), 0);

  // The gate is read anew: the same recogniser reports once the system is 10.3.
  useSystem("10.3");
  press(Kind::Pan, {2.0}, 4);
  EXPECT_EQ(recorder->reports.size(), 2u);
}

TEST_F(ForceTouches, TheGestureIsTheBaseClassesGesture) {
  useSystem("10.3");
  attach(Kind::Pan);
  press(Kind::Pan, {1, 1, 1, 1}, 4);  // 18 points of drag: the pan begins on the second move
  EXPECT_EQ(recorder->actions, (std::vector<UIGestureRecognizerState>{
                                   UIGestureRecognizerStateBegan, UIGestureRecognizerStateChanged,
                                   UIGestureRecognizerStateEnded}));
  recorder->actions.clear();
  view->removeGestureRecognizer(recognizers.back().get());

  attach(Kind::LongPress);
  press(Kind::LongPress, {1, 1, 1, 1, 1, 1, 1}, 4);  // held 0.7 s in place
  ASSERT_GE(recorder->actions.size(), 2u);
  EXPECT_EQ(recorder->actions.front(), UIGestureRecognizerStateBegan);
  EXPECT_EQ(recorder->actions.back(), UIGestureRecognizerStateEnded);
  recorder->actions.clear();
  press(Kind::LongPress, {1, 1, 1}, 4);  // lifted after 0.3 s: fails, no action
  EXPECT_TRUE(recorder->actions.empty());
}

TEST_F(ForceTouches, WithoutForceHardwareTheMaximumReadsAsOne) {
  useSystem("10.3");
  UIGestureRecognizer* r = attach(Kind::LongPress);
  press(Kind::LongPress, {0.3, 0.7}, 0);
  ASSERT_EQ(recorder->reports.size(), 3u);
  EXPECT_DOUBLE_EQ(recorder->reports[0].percentage, 0.3);
  EXPECT_DOUBLE_EQ(recorder->reports[1].percentage, 0.7);
  EXPECT_EQ(send<double>(r, "maximumPossibleForce"_sel), 1.0);
  send(r, "setMaximumPossibleForce:"_sel, -2.0);  // stored as given
  EXPECT_EQ(send<double>(r, "maximumPossibleForce"_sel), -2.0);
}

TEST_F(ForceTouches, ResetClearsOnlyTheFraction) {
  useSystem("9.0");
  UIGestureRecognizer* r = attach(Kind::Pan);
  press(Kind::Pan, {3.8, 3.8}, 4);  // pop reached
  // The window reset the finished gesture.
  EXPECT_EQ(r->state(), UIGestureRecognizerStatePossible);
  EXPECT_EQ(force(r)->forcePercentage(), 0);
  EXPECT_EQ(force(r)->forceType(), RVForceTypePop);
  EXPECT_EQ(force(r)->force(), 3.8);
  recorder->reports.clear();
  press(Kind::Pan, {3.8}, 4);
  EXPECT_EQ(recorder->reports.front().type, RVForceTypeNone);
}

TEST_F(ForceTouches, CancelledTouchesReportTheLastValues) {
  useSystem("10.3");
  attach(Kind::Pan);
  press(Kind::Pan, {1.0, 2.0, 3.0}, 4, /*lift=*/false, /*cancel=*/true);
  ASSERT_EQ(recorder->reports.size(), 4u);
  EXPECT_EQ(recorder->reports[3].percentage, recorder->reports[2].percentage);
  EXPECT_EQ(recorder->reports[3].type, recorder->reports[2].type);
  EXPECT_EQ(recorder->reports[3].state, UIGestureRecognizerStateCancelled);
  EXPECT_EQ(recorder->actions.back(), UIGestureRecognizerStateCancelled);
}

TEST_F(ForceTouches, DelegatesThatCannotListenAreSkipped) {
  useSystem("10.3");
  UIGestureRecognizer* r = attach(Kind::LongPress);
  auto silent = SilentDelegate::alloc();
  send(r, "setForceDelegate:"_sel, static_cast<id>(silent.get()));
  press(Kind::LongPress, {1.0, 2.0}, 4);
  EXPECT_DOUBLE_EQ(force(r)->forcePercentage(), 0);  // reset after the lift
  EXPECT_DOUBLE_EQ(force(r)->force(), 2.0);

  {
    auto passing = ForceRecorder::alloc();
    send(r, "setForceDelegate:"_sel, static_cast<id>(passing.get()));
  }
  EXPECT_EQ(send<id>(r, "forceDelegate"_sel), nullptr);
  press(Kind::LongPress, {1.0}, 4);  // a gone delegate is skipped, not called
  EXPECT_DOUBLE_EQ(force(r)->force(), 1.0);
}

TEST(ForceRecognizer, InitialisersSetTheDefaultsAndThresholdsAreTheirs) {
  AutoreleasePool pool;
  UIDevice::currentDevice()->setSystemVersion(NSString::stringWithUTF8String("10.3"));
  auto pan = UIPanWithForceGestureRecognizer::alloc();
  auto press = UILongPressWithForceGestureRecognizer::alloc();
  ASSERT_NE(send<id>(pan, "init"_sel), nullptr);
  ASSERT_NE(send<id>(press, "init"_sel), nullptr);
  for (UIForceGestureRecognizer* r : {static_cast<UIForceGestureRecognizer*>(pan.get()),
                                      static_cast<UIForceGestureRecognizer*>(press.get())}) {
    EXPECT_EQ(r->forceType(), 0);
    EXPECT_EQ(r->force(), 0);
    EXPECT_EQ(r->maximumPossibleForce(), 1.0);
    EXPECT_EQ(r->forcePercentage(), 0);
    EXPECT_EQ(r->forcePercentagePeekThreshold(), 0.45);
    EXPECT_EQ(r->forcePercentagePopThreshold(), 0.9);
    EXPECT_EQ(r->forceDelegate(), nullptr);
  }
  EXPECT_EQ(press->minimumPressDuration(), 0.5);  // the base's own defaults stand

  // A peek threshold above the pop threshold: pop is still tested first.
  send(pan, "setForcePercentagePeekThreshold:"_sel, 0.95);
  send(pan, "setForce:"_sel, 0.92);  // previous 0: none
  EXPECT_EQ(pan->forceType(), 0);
  send(pan, "setForce:"_sel, 0.5);  // previous 0.92 ≥ pop 0.9
  EXPECT_EQ(pan->forceType(), 2);
  EXPECT_DOUBLE_EQ(pan->forcePercentage(), 0.9);
  send(pan, "reset"_sel);
  EXPECT_EQ(pan->forcePercentage(), 0);
  EXPECT_EQ(pan->forceType(), 2);
  EXPECT_EQ(pan->forcePercentagePeekThreshold(), 0.95);  // thresholds survive a reset
  UIDevice::currentDevice()->setSystemVersion(nullptr);
}

}  // namespace
