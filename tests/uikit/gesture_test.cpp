// Touch delivery and gesture recognisers, driven by scripted touches through a window on
// the virtual clock. Targets, the view and the delegate write one shared log, so each
// case checks what happened and in which order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"
#include "substrate/CydiaSubstrate.h"
#include "uikit/NSSet.h"
#include "uikit/UIEvent.h"
#include "uikit/UILongPressGestureRecognizer.h"
#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UITapGestureRecognizer.h"
#include "uikit/UITouch.h"
#include "uikit/UIWindow.h"

namespace {

// One log is shared by targets, views, delegates and free functions, so the order of entries is
// the order of calls. It points at the fixture's own vector from SetUp to TearDown and is null
// outside a test, when notes are dropped.
std::vector<std::string>* gLog = nullptr;
void note(const std::string& line) {
  if (gLog) gLog->push_back(line);
}

// Writes the state as its number: 0 possible, 1 began, 2 changed, 3 ended, 4 cancelled. "pan 1" in
// an expected log thus means that the pan began.
std::string stateNote(const char* who, UIGestureRecognizer* r) {
  return std::string(who) + " " + std::to_string(r->state());
}

// The target of every recogniser: logs the recogniser and its state.
class Recorder : public NSObject {
  OBJC_INTERFACE(Recorder)
 public:
  void onPan(UIPanGestureRecognizer* r) {
    note(stateNote("pan", r));
    // Both points are read inside the action, while the recogniser still holds the values of this
    // report. A pan fills the two vectors in step, so one index names the same report in both;
    // onTap adds a location only.
    locations.push_back(r->locationInView(r->view()));
    translations.push_back(r->translationInView(r->view()));
  }
  void onTap(UITapGestureRecognizer* r) {
    note(stateNote("tap", r));
    locations.push_back(r->locationInView(r->view()));
  }
  void onLongPress(UILongPressGestureRecognizer* r) { note(stateNote("long", r)); }
  void onOuter(UIGestureRecognizer* r) { note(stateNote("outer", r)); }
  void ping() { note("ping"); }
  std::vector<CGPoint> locations, translations;
};
OBJC_IMPLEMENTATION(Recorder, NSObject) {
  // The selector strings are what attach() looks up. The colon marks an action that gets the
  // recogniser as its argument; "ping" has none and is called without a sender.
  cls.method<&Recorder::onPan>("onPan:");
  cls.method<&Recorder::onTap>("onTap:");
  cls.method<&Recorder::onLongPress>("onLongPress:");
  cls.method<&Recorder::onOuter>("onOuter:");
  cls.method<&Recorder::ping>("ping");
}
OBJC_REGISTER(Recorder);

// Logs the touches it gets; may refuse recognisers that ask it.
class TouchView : public UIView {
  OBJC_INTERFACE(TouchView)
 public:
  // None of the four overrides calls its base, so a touch that arrives here is logged and goes no
  // further up the responder chain.
  void touchesBeganWithEvent(NSSet*, UIEvent*) override { note("view began"); }
  void touchesMovedWithEvent(NSSet*, UIEvent*) override { note("view moved"); }
  void touchesEndedWithEvent(NSSet*, UIEvent*) override { note("view ended"); }
  void touchesCancelledWithEvent(NSSet*, UIEvent*) override { note("view cancelled"); }
  // Compares by pointer. With `refused` left null every recogniser may begin, and refusing leaves
  // no entry in the log.
  BOOL gestureRecognizerShouldBegin(UIGestureRecognizer* r) override { return r != refused; }
  UIGestureRecognizer* refused = nullptr;
};
OBJC_IMPLEMENTATION(TouchView, UIView) {}
OBJC_REGISTER(TouchView);

// A delegate that answers gestureRecognizerShouldBegin: and notes where the recogniser
// stood when it asked.
class Gatekeeper : public NSObject {
  OBJC_INTERFACE(Gatekeeper)
 public:
  // The location is stored before the answer, so it is the one the recogniser gives while it is
  // still being decided.
  BOOL shouldBegin(UIGestureRecognizer* r) {
    asked.push_back(r->locationInView(r->view()));
    note(answer ? "asked: yes" : "asked: no");
    return answer;
  }
  BOOL answer = YES;
  std::vector<CGPoint> asked;
};
OBJC_IMPLEMENTATION(Gatekeeper, NSObject) {
  cls.method<&Gatekeeper::shouldBegin>("gestureRecognizerShouldBegin:");
}
OBJC_REGISTER(Gatekeeper);

// Lets recognisers of one touch recognise together.
class Together : public NSObject {
  OBJC_INTERFACE(Together)
 public:
  // Says yes to whichever pair it is asked about, so installing it as the delegate of one
  // recogniser is enough to tell whether a single consent suffices.
  BOOL simultaneous(UIGestureRecognizer*, UIGestureRecognizer*) { return YES; }
};
OBJC_IMPLEMENTATION(Together, NSObject) {
  cls.method<&Together::simultaneous>(
      "gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer:");
}
OBJC_REGISTER(Together);

// A pan that reads the force of its touch, as a force-sensing subclass does.
class ForcePan : public UIPanGestureRecognizer {
  OBJC_INTERFACE(ForcePan)
 public:
  void touchesMovedWithEvent(NSSet* touches, UIEvent* event) override {
    // The base runs first, so the pan has already taken in the move, and may have reported it,
    // when the force is read.
    UIPanGestureRecognizer::touchesMovedWithEvent(touches, event);
    auto* touch = static_cast<UITouch*>(touches->anyObject());
    forces.push_back(touch->force());
    maxima.push_back(touch->maximumPossibleForce());
  }
  std::vector<double> forces, maxima;
};
OBJC_IMPLEMENTATION(ForcePan, UIPanGestureRecognizer) {}
OBJC_REGISTER(ForcePan);

// A target that, on the first changed report, lets go of what `owned` points to (itself
// or the recogniser that reports), after taking the recogniser off its view when asked,
// and then goes on reading both; or that throws from that report instead.
class LettingGo : public NSObject {
  OBJC_INTERFACE(LettingGo)
 public:
  void onPan(UIGestureRecognizer* r) {
    // Passes over the began report, so the gesture is properly under way when the object goes.
    // `armed` is cleared before anything else, which makes this happen once per arming, even when
    // the throw leaves the method early.
    if (r->state() == UIGestureRecognizerStateChanged && armed) {
      armed = false;
      if (throws) throw std::runtime_error("from the action");
      // Taking an active recogniser off its view cancels it, which calls this method again before
      // the line returns: "target 4" is logged inside "the changed report". The outer call then
      // logs state 0.
      if (takeOff) r->view()->removeGestureRecognizer(r);
      // This may drop the test's last reference to `this` or to `r`. The note below still reads
      // `name` and the state, so whoever delivers the action has to keep both alive until it
      // returns.
      if (owned) owned->reset();
    }
    note(name + " " + std::to_string(r->state()));
  }
  // Points at the test's own shared_ptr and does not own it; null means nothing is let go.
  std::shared_ptr<NSObject>* owned = nullptr;
  bool armed = true, takeOff = false, throws = false;
  std::string name = "target";
};
OBJC_IMPLEMENTATION(LettingGo, NSObject) { cls.method<&LettingGo::onPan>("onPan:"); }
OBJC_REGISTER(LettingGo);

// Targets whose action is changed once a gesture is under way, one class per change (the
// runtime keeps every change); each but the last has its own method to change.
class ReportingTarget : public NSObject {
  OBJC_INTERFACE(ReportingTarget)
 public:
  void onPan(UIGestureRecognizer* r) { note(stateNote("pan", r)); }
};
OBJC_IMPLEMENTATION(ReportingTarget, NSObject) { cls.method<&ReportingTarget::onPan>("onPan:"); }
OBJC_REGISTER(ReportingTarget);
class SetTarget : public ReportingTarget {
  OBJC_INTERFACE(SetTarget)
};
// Registers the inherited function again under this class, so the class has a method entry of its
// own. Setting the implementation then leaves ReportingTarget alone; otherwise the classes that
// inherit "onPan:" would start their cases with the changed action.
OBJC_IMPLEMENTATION(SetTarget, ReportingTarget) { cls.method<&ReportingTarget::onPan>("onPan:"); }
OBJC_REGISTER(SetTarget);
class HookedTarget : public ReportingTarget {
  OBJC_INTERFACE(HookedTarget)
};
OBJC_IMPLEMENTATION(HookedTarget, ReportingTarget) {
  cls.method<&ReportingTarget::onPan>("onPan:");
}
OBJC_REGISTER(HookedTarget);
class OverridingTarget : public ReportingTarget {
  OBJC_INTERFACE(OverridingTarget)
};
// Has no "onPan:" of its own on purpose: class_addMethod adds a method only if the class itself
// lacks one, and until then the lookup finds the parent's.
OBJC_IMPLEMENTATION(OverridingTarget, ReportingTarget) {}
OBJC_REGISTER(OverridingTarget);
class SenderlessTarget : public ReportingTarget {
  OBJC_INTERFACE(SenderlessTarget)
};
OBJC_IMPLEMENTATION(SenderlessTarget, ReportingTarget) {}
OBJC_REGISTER(SenderlessTarget);

// Has the plain shape of a method implementation, receiver and selector first, because it is put
// into the runtime directly and not through a class's method list.
void changedAction(id, SEL, UIGestureRecognizer* r) { note(stateNote("changed", r)); }
// Takes no sender. The caller has to notice from the new method's type that there is one argument
// fewer than before.
void senderlessAction(id, SEL) { note("without the sender"); }

struct Sample {
  UITouchPhase phase;
  double x, y;
  double after;  // seconds of clock (and run loop) before the sample
};
constexpr UITouchPhase D = UITouchPhaseBegan, M = UITouchPhaseMoved, U = UITouchPhaseEnded,
                       C = UITouchPhaseCancelled;

// window 320×480, container {0,0,320,480}, view {10,10,300,300} inside it.
class Gestures : public ::testing::Test {
 protected:
  // Tests that loop over cases call this again for each case, so it must rebuild everything:
  // clock, run loop, log and views. Recognisers and delegates are made after it, since they hang
  // on the new view and recorder.
  void SetUp() override {
    Clock::useVirtual(500);
    // Timers left by an earlier case, such as a long press still waiting, would otherwise fire
    // into this one.
    NSRunLoop::mainRunLoop()->removeAllPending();
    log.clear();
    gLog = &log;
    window = UIWindow::alloc();
    window->initWithFrame({{0, 0}, {320, 480}});
    container = UIView::alloc();
    container->initWithFrame({{0, 0}, {320, 480}});
    view = TouchView::alloc();
    view->initWithFrame({{10, 10}, {300, 300}});
    window->addSubview(container.get());
    container->addSubview(view.get());
    recorder = Recorder::alloc();
  }
  void TearDown() override {
    // Cleared before the fixture's members are destroyed, so a late note cannot write to a log
    // that is gone.
    gLog = nullptr;
    NSRunLoop::mainRunLoop()->removeAllPending();
    Clock::useReal();
  }

  template <class R>
  std::shared_ptr<R> attach(const char* action, UIView* to = nullptr) {
    // Makes a recogniser, aims it at the recorder and puts it on `to`, or on the view when `to` is
    // null. The view keeps it alive, so a test that has no further use for it may ignore the
    // result. The recorder is not retained by it and lives in the fixture.
    auto r = R::alloc();
    r->initWithTargetAction(recorder.get(), sel_registerName(action));
    (to ? to : view.get())->addGestureRecognizer(r.get());
    return r;
  }
  void play(const std::vector<Sample>& samples) {
    for (const Sample& s : samples) {
      // The run loop runs before the sample is sent, so a timer due in the gap fires first. With
      // 0.6 s before a move, the long press begins and the move is then a change to it.
      if (s.after > 0) NSRunLoop::mainRunLoop()->runFor(s.after);
      // The time stamp is the virtual clock after the wait, so velocities and tap durations follow
      // from the `after` values alone.
      window->sendTouch(s.phase, {s.x, s.y}, Clock::now());
    }
    // Lets work that is already due finish before the test looks at the log. A script without a
    // lift leaves the touch down, and a later play() goes on with it.
    NSRunLoop::mainRunLoop()->runUntilIdle();
  }

  std::vector<std::string> log;
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UIView> container;
  std::shared_ptr<TouchView> view;
  std::shared_ptr<Recorder> recorder;
};

using Log = std::vector<std::string>;

// A finger that goes down at (100, 100) and moves right.
const std::vector<Sample> kDrag = {{D, 100, 100, 0},
                                   {M, 105, 100, 0.016},
                                   {M, 115, 100, 0.016},
                                   {M, 130, 100, 0.016},
                                   {U, 130, 100, 0.016}};
// Moves 1 point in 0.08 s, well inside what a tap allows in distance and time.
const std::vector<Sample> kQuickTap = {{D, 100, 100, 0}, {U, 101, 100, 0.08}};
// The move of (4, 3) is 5 points long, too short for a pan to begin and still close enough for a
// tap.
const std::vector<Sample> kWiggle = {{D, 100, 100, 0}, {M, 104, 103, 0.03}, {U, 104, 103, 0.03}};
// Held for 0.7 s, which is too long for a tap and long enough for a long press.
const std::vector<Sample> kSlowPress = {{D, 100, 100, 0}, {U, 100, 100, 0.7}};
// The hold ends in the 0.6 s before the first move. The 58-point jump that follows would start a
// pan or fail a waiting long press, but comes after the long press has begun.
const std::vector<Sample> kHoldThenMove = {
    {D, 100, 100, 0}, {M, 102, 100, 0.6}, {M, 160, 100, 0.05}, {U, 160, 100, 0.05}};
// The 15-point move comes at 0.2 s, before the long press is due. The finger then rests for 0.5 s,
// which must not revive the failed recogniser.
const std::vector<Sample> kMoveBeforeHold = {
    {D, 100, 100, 0}, {M, 115, 100, 0.2}, {M, 115, 100, 0.5}, {U, 115, 100, 0.1}};

// The three flags choose which recognisers are attached, in the order pan, tap, long press.
// `expected` is the whole log, so an extra report fails the case as surely as a missing one.
struct Script {
  const char* name;
  bool pan, tap, longPress;
  std::vector<Sample> samples;
  Log expected;
};

TEST_F(Gestures, StateSequencesFromScriptedTouches) {
  // In the drag, the move to 105 is 5 points and still goes to the view. The one to 115 is 15
  // points, past the limit of 10: the view gets a cancel in place of that move, then the pan
  // reports 1. The move to 130 gives 2 and the lift 3.
  const Script scripts[] = {
      {"drag: pan begins past 10 points, the view's touches are cancelled",
       true,
       false,
       false,
       kDrag,
       {"view began", "view moved", "view cancelled", "pan 1", "pan 2", "pan 3"}},
      {"drag with a tap on the same view: the tap fails",
       true,
       true,
       false,
       kDrag,
       {"view began", "view moved", "view cancelled", "pan 1", "pan 2", "pan 3"}},
      {"quick still touch: the tap recognises on the up, the pan fails",
       true,
       true,
       false,
       kQuickTap,
       {"view began", "view cancelled", "tap 3"}},
      {"small wiggle is still a tap",
       true,
       true,
       false,
       kWiggle,
       {"view began", "view moved", "view cancelled", "tap 3"}},
      {"too slow for a tap", true, true, false, kSlowPress, {"view began", "view ended"}},
      {"slow press with a long press",
       false,
       true,
       true,
       kSlowPress,
       {"view began", "view cancelled", "long 1", "long 3"}},
      {"hold, then move: changed without a movement limit",
       false,
       false,
       true,
       kHoldThenMove,
       {"view began", "view cancelled", "long 1", "long 2", "long 2", "long 3"}},
      {"moving first fails the long press",
       false,
       false,
       true,
       kMoveBeforeHold,
       {"view began", "view moved", "view moved", "view ended"}},
      {"a drag fails the long press",
       true,
       false,
       true,
       kDrag,
       {"view began", "view moved", "view cancelled", "pan 1", "pan 2", "pan 3"}},
      {"a long press that began keeps the pan from beginning",
       true,
       false,
       true,
       kHoldThenMove,
       {"view began", "view cancelled", "long 1", "long 2", "long 2", "long 3"}},
      {"a cancelled touch cancels the pan",
       true,
       false,
       false,
       {{D, 100, 100, 0}, {M, 130, 100, 0.02}, {C, 130, 100, 0.02}},
       {"view began", "view cancelled", "pan 1", "pan 4"}},
  };
  for (const auto& s : scripts) {
    SetUp();
    // A recogniser the script does not ask for stays null and is skipped in the check after the
    // touch.
    std::shared_ptr<UIGestureRecognizer> pan, tap, press;
    if (s.pan) pan = attach<UIPanGestureRecognizer>("onPan:");
    if (s.tap) tap = attach<UITapGestureRecognizer>("onTap:");
    if (s.longPress) press = attach<UILongPressGestureRecognizer>("onLongPress:");
    play(s.samples);
    EXPECT_EQ(log, s.expected) << s.name;
    // Every recogniser is ready for the next touch.
    for (auto* r : {pan.get(), tap.get(), press.get()})
      if (r) {
        // Ended, cancelled and failed are passing states: once the touch is over, each recogniser
        // must be back at possible or it would miss the next one.
        EXPECT_EQ(r->state(), UIGestureRecognizerStatePossible) << s.name;
      }
  }
}

TEST_F(Gestures, PanLocationIsTheCurrentPointAndTranslationCountsFromTouchDown) {
  auto pan = attach<UIPanGestureRecognizer>("onPan:");
  play(kDrag);
  // In the view's coordinates: the window point minus the view's origin (10, 10).
  ASSERT_EQ(recorder->locations.size(), 3u);
  // The pan begins at window point (115, 100), which is (105, 90) in the view. The translation is
  // 115 - 100 = 15, so the 10 points of the threshold are not taken off.
  EXPECT_EQ(recorder->locations[0], (CGPoint{105, 90}));  // began: already past the threshold
  EXPECT_EQ(recorder->translations[0], (CGPoint{15, 0}));
  EXPECT_EQ(recorder->locations[1], (CGPoint{120, 90}));
  EXPECT_EQ(recorder->locations[2], (CGPoint{120, 90}));  // ended: the lift point
}

TEST_F(Gestures, PanVelocityIsPointsPerSecondInTheView) {
  auto pan = attach<UIPanGestureRecognizer>("onPan:");
  // The scale must be set before the touch, so that all its points are converted the same way.
  view->setTransform(CGAffineTransformMakeScale(2, 2));  // 10 window points = 5 view points
  // There is no lift, because the velocity is read while the pan is still under way.
  play({{D, 100, 100, 0}, {M, 120, 100, 0.01}, {M, 130, 100, 0.01}});
  CGPoint v = pan->velocityInView(view.get());
  // The last step is 10 window points in 0.01 s, or 1000 a second, and half that in a view scaled
  // by 2. An average since touch down would give 30 points in 0.02 s, or 1500, so the check tells
  // the two apart.
  EXPECT_NEAR(v.x, 500, 1e-6);
  EXPECT_NEAR(v.y, 0, 1e-6);
  // A null view means the window's coordinates, where the scale plays no part.
  EXPECT_NEAR(pan->velocityInView(nullptr).x, 1000, 1e-6);
}

TEST_F(Gestures, TapLocationIsWhereTheFingerWentDown) {
  attach<UITapGestureRecognizer>("onTap:");
  play(kWiggle);
  ASSERT_EQ(recorder->locations.size(), 1u);
  // The finger lifts at (104, 103), which would be (94, 93) in the view; (90, 90) is the point of
  // touch down.
  EXPECT_EQ(recorder->locations[0], (CGPoint{90, 90}));
}

TEST_F(Gestures, ARefusalFailsTheRecogniserAndLeavesTheTouchesToTheView) {
  struct Case {
    const char* name;
    bool byDelegate;
  };
  for (const Case c : {Case{"the delegate refuses", true}, Case{"the view refuses", false}}) {
    SetUp();
    auto pan = attach<UIPanGestureRecognizer>("onPan:");
    auto gate = Gatekeeper::alloc();
    if (c.byDelegate) {
      gate->answer = NO;
      pan->setDelegate(gate.get());
    } else {
      view->refused = pan.get();
    }
    play(kDrag);
    Log expected = {"view began", "view moved", "view moved", "view moved", "view ended"};
    // The question comes at the move to 115, after the began and the first move, hence index 2. It
    // stands there once: the refused pan has failed and is not asked again at 130. The view's own
    // refusal logs nothing, so that case needs no entry.
    if (c.byDelegate) expected.insert(expected.begin() + 2, "asked: no");
    EXPECT_EQ(log, expected) << c.name;
    EXPECT_EQ(pan->state(), UIGestureRecognizerStatePossible) << c.name;
  }
}

TEST_F(Gestures, TheDelegateIsAskedWithTheLocationOfThatMoment) {
  auto pan = attach<UIPanGestureRecognizer>("onPan:");
  auto gate = Gatekeeper::alloc();
  pan->setDelegate(gate.get());
  play(kDrag);
  // The drag holds three more samples after the question could first arise, yet the changed and
  // ended reports do not ask.
  ASSERT_EQ(gate->asked.size(), 1u);  // only when leaving the possible state
  EXPECT_EQ(gate->asked[0], (CGPoint{105, 90}));
  EXPECT_EQ(log[2], "asked: yes");
  // The delegate is held weakly.
  std::weak_ptr<Gatekeeper> weak = gate;
  gate.reset();
  EXPECT_TRUE(weak.expired());
  // Reads as null once the delegate is gone, so the pan holds no dangling pointer.
  EXPECT_EQ(pan->delegate(), nullptr);
}

TEST_F(Gestures, AncestorsRecognisersSeeTheTouchAfterTheDeepestViews) {
  auto inner = attach<UIPanGestureRecognizer>("onPan:");
  auto outer = attach<UIPanGestureRecognizer>("onOuter:", container.get());
  play(kDrag);
  // Both pans pass the threshold on the same move. The inner one is served first and, with no
  // delegate to allow both, shuts the outer one out for the whole touch.
  EXPECT_EQ(log, (Log{"view began", "view moved", "view cancelled", "pan 1", "pan 2", "pan 3"}));
  // Outside the view, only the container's recogniser is asked.
  log.clear();
  // The view ends at y = 310, so (20, 400) lies on the container alone. The container is a plain
  // view and logs no touches, which leaves just the recogniser's reports.
  play({{D, 20, 400, 0}, {M, 60, 400, 0.02}, {U, 60, 400, 0.02}});
  EXPECT_EQ(log, (Log{"outer 1", "outer 3"}));
  // A delegate that lets both recognise makes both report.
  log.clear();
  auto together = Together::alloc();
  // Only the outer pan has the delegate: one side's consent is enough for both to report, the
  // inner one first at every step.
  outer->setDelegate(together.get());
  play(kDrag);
  EXPECT_EQ(log, (Log{"view began", "view moved", "view cancelled", "pan 1", "outer 1", "pan 2",
                      "outer 2", "pan 3", "outer 3"}));
}

TEST_F(Gestures, TouchesAViewDoesNotHandleGoUpTheResponderChain) {
  auto child = UIView::alloc();
  child->initWithFrame({{50, 50}, {100, 100}});
  view->addSubview(child.get());
  // In the window the child covers 60 to 160 both ways. It handles no touches itself, so the view
  // behind it in the chain logs them.
  play(kQuickTap);  // (100, 100) is on the child
  EXPECT_EQ(log, (Log{"view began", "view ended"}));
  EXPECT_EQ(send<UIResponder*>(child, "nextResponder"_sel), view.get());
}

TEST_F(Gestures, TargetsAndActions) {
  auto pan = attach<UIPanGestureRecognizer>("onPan:");
  pan->addTargetAction(recorder.get(), "ping"_sel);  // an action without an argument
  pan->addTargetAction(recorder.get(), "ping"_sel);  // the same pair once only
  auto gone = Recorder::alloc();
  // If this target were still alive, "pan 1" and "pan 3" would appear twice; the entry of a dead
  // target is passed over.
  pan->addTargetAction(gone.get(), "onPan:"_sel);
  gone.reset();  // targets are not kept alive
  play({{D, 100, 100, 0}, {M, 130, 100, 0.02}, {U, 130, 100, 0.02}});
  EXPECT_EQ(log, (Log{"view began", "view cancelled", "pan 1", "ping", "pan 3", "ping"}));
  log.clear();
  // A null target matches whichever target has this action, so the pair goes without naming the
  // recorder, and its "onPan:" stays.
  pan->removeTargetAction(nullptr, "ping"_sel);
  play({{D, 100, 100, 0}, {M, 130, 100, 0.02}, {U, 130, 100, 0.02}});
  EXPECT_EQ(log, (Log{"view began", "view cancelled", "pan 1", "pan 3"}));
}

TEST_F(Gestures, DisablingOrRemovingCancelsAGestureUnderWay) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas capture nothing and get the view and
    // the recogniser as arguments.
    void (*stop)(UIView*, UIGestureRecognizer*);
  };
  const Case cases[] = {
      {"disabled", [](UIView*, UIGestureRecognizer* r) { r->setEnabled(NO); }},
      {"removed from its view",
       [](UIView* v, UIGestureRecognizer* r) { v->removeGestureRecognizer(r); }},
  };
  for (const auto& c : cases) {
    SetUp();
    auto pan = attach<UIPanGestureRecognizer>("onPan:");
    play({{D, 100, 100, 0}, {M, 130, 100, 0.02}});
    // Called with the finger still down. The cancel report "pan 4" comes from this, and the move
    // and lift that follow reach neither the pan nor the view, whose touches were cancelled when
    // the pan began.
    c.stop(view.get(), pan.get());
    play({{M, 150, 100, 0.02}, {U, 150, 100, 0.02}});
    EXPECT_EQ(log, (Log{"view began", "view cancelled", "pan 1", "pan 4"})) << c.name;
    EXPECT_EQ(pan->state(), UIGestureRecognizerStatePossible) << c.name;
    // It gets no touches now.
    log.clear();
    play(kDrag);
    // With no pan to take it over, the view gets the complete touch from began to ended.
    EXPECT_EQ(log, (Log{"view began", "view moved", "view moved", "view moved", "view ended"}))
        << c.name;
  }
  // Enabled again, it works again.
  auto pan = attach<UIPanGestureRecognizer>("onPan:");
  pan->setEnabled(NO);
  pan->setEnabled(YES);
  log.clear();
  play(kDrag);
  EXPECT_EQ(log.back(), "pan 3");
}

TEST_F(Gestures, DoubleTapsWaitForTheSecondTap) {
  auto tap = attach<UITapGestureRecognizer>("onTap:");
  tap->setNumberOfTapsRequired(2);
  // The second tap comes 0.1 s after the first and 2 points away, close enough in time and place
  // to count as a pair.
  play({{D, 100, 100, 0}, {U, 100, 100, 0.05}, {D, 102, 100, 0.1}, {U, 102, 100, 0.05}});
  EXPECT_EQ(log.back(), "tap 3");
  log.clear();
  // Too long a pause: the wait fails it on the run loop, and the next pair starts afresh.
  play({{D, 100, 100, 0}, {U, 100, 100, 0.05}});
  // The clock has to move for the wait to run out. After that the recogniser is back at possible
  // without another touch.
  NSRunLoop::mainRunLoop()->runFor(0.5);
  EXPECT_EQ(tap->state(), UIGestureRecognizerStatePossible);
  play({{D, 100, 100, 0}, {U, 100, 100, 0.05}, {D, 100, 100, 0.1}, {U, 100, 100, 0.05}});
  // Three taps were made since the log was cleared, and they must give one recognition.
  EXPECT_EQ(std::count(log.begin(), log.end(), "tap 3"), 1);
}

TEST_F(Gestures, TheInputSourceSetsForceAndLosesNoGesture) {
  auto pan = ForcePan::alloc();
  pan->initWithTargetAction(recorder.get(), "onPan:"_sel);
  view->addGestureRecognizer(pan.get());
  // Samples that belong to no touch are refused.
  EXPECT_FALSE(window->sendTouch(M, {1, 1}, Clock::now()));
  EXPECT_FALSE(window->sendTouch(99, {1, 1}, Clock::now()));
  EXPECT_TRUE(window->sendTouch(D, {100, 100}, Clock::now(), 0.5, 6.67));
  // The clock stands still in this test, so the time stamps are set apart by hand.
  EXPECT_TRUE(window->sendTouch(M, {130, 100}, Clock::now() + 0.01, 2.5, 6.67));
  // A stationary sample updates the force to 3 but not the place: the (0, 0) is ignored. It is not
  // delivered as a move either, which is why `forces` holds 2.5 alone.
  EXPECT_TRUE(window->sendTouch(UITouchPhaseStationary, {0, 0}, Clock::now() + 0.02, 3, 6.67));
  EXPECT_EQ(window->activeTouch()->force(), 3);
  EXPECT_EQ(window->activeTouch()->locationInWindow(), (CGPoint{130, 100}));
  EXPECT_EQ(pan->forces, std::vector<double>{2.5});
  EXPECT_EQ(pan->maxima, std::vector<double>{6.67});
  // A new touch while one is down: the old one is cancelled first.
  EXPECT_TRUE(window->sendTouch(D, {200, 200}, Clock::now() + 0.03));
  EXPECT_EQ(log, (Log{"view began", "view cancelled", "pan 1", "pan 4", "view began"}));
  EXPECT_EQ(window->activeTouch()->locationInWindow(), (CGPoint{200, 200}));
  EXPECT_EQ(window->activeTouch()->view(), view.get());
}

TEST_F(Gestures, AnActionMayLetGoOfItsRecogniserOrItsTarget) {
  enum class Owned { Recogniser, Target };
  struct Case {
    const char* name;
    Owned owned;
    bool takeOff;       // the action takes the recogniser off its view first
    bool throughTouch;  // else setState is called directly, outside any touch
    bool throwsFirst;   // a delivery whose action throws comes before
    Log expected;
  };
  // The self-releasing target logs 1 and 2 but no 3, because it is gone by the lift. In the last
  // case "target 4" comes from the touch the exception left down, and the changed report that
  // threw logs nothing, since the throw comes before the note.
  const Case cases[] = {
      {"a recogniser taken off its view and let go",
       Owned::Recogniser,
       true,
       true,
       false,
       {"view began", "view moved", "view cancelled", "target 1", "target 4", "target 0"}},
      {"a target that lets go of itself",
       Owned::Target,
       false,
       true,
       false,
       {"view began", "view moved", "view cancelled", "target 1", "target 2"}},
      {"a recogniser let go outside any touch",
       Owned::Recogniser,
       false,
       false,
       false,
       {"target 1", "target 2"}},
      {"a recogniser let go outside any touch after an action threw",
       Owned::Recogniser,
       false,
       false,
       true,
       {"view began", "view cancelled", "target 1", "target 4", "view began", "view ended",
        "target 1", "target 2"}},
  };
  for (const Case& c : cases) {
    SetUp();
    // Both are held as NSObject so that `owned` can point at either of them. The typed raw
    // pointers beside them do not own anything and must not be used after the object has been let
    // go.
    std::shared_ptr<NSObject> target = LettingGo::alloc();
    auto* letting = static_cast<LettingGo*>(target.get());
    std::shared_ptr<NSObject> pan = UIPanGestureRecognizer::alloc();
    auto* r = static_cast<UIPanGestureRecognizer*>(pan.get());
    r->initWithTargetAction(letting, "onPan:"_sel);
    if (c.throwsFirst) {
      view->addGestureRecognizer(r);
      letting->throws = true;
      play({{D, 100, 100, 0}, {M, 130, 100, 0.02}});
      // The exception from the action passes out through sendTouch to the caller.
      EXPECT_THROW(window->sendTouch(M, {150, 100}, Clock::now()), std::runtime_error) << c.name;
      letting->throws = false;
      // The throwing report has used up the arming; without this the later changed report would
      // not let go of anything.
      letting->armed = true;
      // A new touch cancels the one the exception left down.
      window->sendTouch(D, {100, 100}, Clock::now());
      window->sendTouch(U, {100, 100}, Clock::now());
      view->removeGestureRecognizer(r);
    }
    letting->owned = c.owned == Owned::Recogniser ? &pan : &target;
    letting->takeOff = c.takeOff;
    if (c.throughTouch) {
      view->addGestureRecognizer(r);
      play(kDrag);
    } else {
      // Off any view, the recogniser can be driven by hand. Each setState calls the action before
      // it returns, so the log is complete without running the loop.
      r->setState(UIGestureRecognizerStateBegan);
      r->setState(UIGestureRecognizerStateChanged);
    }
    EXPECT_EQ(log, c.expected) << c.name;
    // Whichever was let go is gone once the event is done.
    EXPECT_FALSE(c.owned == Owned::Recogniser ? pan : target) << c.name;
  }
}

TEST_F(Gestures, AnActionChangedUnderWayRunsFromTheNextEvent) {
  struct Case {
    const char* name;
    std::shared_ptr<NSObject> (*make)();
    void (*change)();
    Log expected;  // the reports of the moves after the change and of the lift
  };
  const Case cases[] = {
      {"its implementation set",
       [] { return std::static_pointer_cast<NSObject>(SetTarget::alloc()); },
       [] {
         // Replaces the function in the class's own method entry; the selector and the type string
         // stay as they were.
         method_setImplementation(class_getInstanceMethod(SetTarget::class_(), "onPan:"_sel),
                                  imp_implementationWithFunction<&changedAction>());
       },
       {"changed 2", "changed 3"}},
      {"hooked",
       [] { return std::static_pointer_cast<NSObject>(HookedTarget::alloc()); },
       [] {
         // The replacement does not call the original, so null is passed where its address would
         // be returned.
         MSHookMessageEx(HookedTarget::class_(), "onPan:"_sel,
                         imp_implementationWithFunction<&changedAction>(), nullptr);
       },
       {"changed 2", "changed 3"}},
      {"overridden in its class",
       [] { return std::static_pointer_cast<NSObject>(OverridingTarget::alloc()); },
       [] {
         // The type string reads: returns void, takes the receiver, the selector and one object.
         // It matches the method it overrides.
         class_addMethod(OverridingTarget::class_(), "onPan:"_sel,
                         imp_implementationWithFunction<&changedAction>(), "v@:@");
       },
       {"changed 2", "changed 3"}},
      {"overridden by one that takes no sender",
       [] { return std::static_pointer_cast<NSObject>(SenderlessTarget::alloc()); },
       [] {
         // This type string ends after the selector, so the new method has no sender argument,
         // unlike the inherited one that served the first reports.
         class_addMethod(SenderlessTarget::class_(), "onPan:"_sel,
                         imp_implementationWithFunction<&senderlessAction>(), "v@:");
       },
       {"without the sender", "without the sender"}},
  };
  for (const Case& c : cases) {
    SetUp();
    std::shared_ptr<NSObject> target = c.make();
    auto pan = UIPanGestureRecognizer::alloc();
    pan->initWithTargetAction(target.get(), "onPan:"_sel);
    view->addGestureRecognizer(pan.get());
    // Two reports come before the change, so a recogniser that remembered the function it found
    // would go on logging "pan" afterwards and fail the case.
    play({{D, 100, 100, 0}, {M, 130, 100, 0.02}, {M, 140, 100, 0.02}});
    EXPECT_EQ(log, (Log{"view began", "view cancelled", "pan 1", "pan 2"})) << c.name;
    log.clear();
    c.change();
    play({{M, 150, 100, 0.02}, {U, 150, 100, 0.02}});
    EXPECT_EQ(log, c.expected) << c.name;
  }
}

}  // namespace
