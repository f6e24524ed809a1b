// The dial driven as the device drives it: touches through a window, on a virtual
// clock, with a recording host; and onPan: fed exact angles where a rule turns on a
// boundary that touches cannot hit exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "DialTestSupport.h"
#include "dial/RVCombinationWheel_p.h"
#include "foundation/NSArray.h"
#include "quartz/CALayer.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSlice = 2 * kPi / 10;
constexpr double kRadius = 110;  // on the ring of the standard host (67.5 … 150)

const std::vector<std::string> kReports = {"rvCombinationWheel:", "didClear"};

std::shared_ptr<RecordingHost> NewHost(HostSettings settings = {}) {
  auto host = RecordingHost::alloc();
  host->settings = std::move(settings);
  return host;
}

bool HasMaskAnimation(RVCombinationWheel* dial, const char* key) {
  return dial->layer()->mask()->animationForKey(key) != nullptr;
}

// The wheel rotation that puts item i under the default needle.
double UnderNeedle(int i) { return i * kSlice - kPi / 2; }

class DialTracking : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingHost> host = NewHost();
  DialRig rig{host};
  void SetUp() override { host->take(); }
};

TEST_F(DialTracking, AHostMayLetGoOfTheDialInsideAReport) {
  rig.dragAlong({0.12, 0.0, -3 * kSlice}, kRadius);
  host->take();
  const CGPoint reversed = rig.toWindow(rig.at(-3 * kSlice + 0.05, kRadius));
  const CGPoint further = rig.toWindow(rig.at(-3 * kSlice + 0.4, kRadius));
  const std::weak_ptr<NSObject> watch = rig.dial()->weak_from_this();
  int reports = 0;
  // The dial goes on with the event after the report: it must outlive it.
  host->onSelect = [&] {
    ++reports;
    rig.dial()->removeFromSuperview();
    rig.letGoOfDial();
  };
  rig.window()->sendTouch(UITouchPhaseMoved, reversed, Clock::now());
  EXPECT_EQ(1, reports);
  EXPECT_TRUE(watch.expired()) << "gone once the event is done";
  // The rest of the drag finds no dial to report from.
  rig.window()->sendTouch(UITouchPhaseMoved, further, Clock::now() + 0.02);
  rig.window()->sendTouch(UITouchPhaseEnded, further, Clock::now() + 0.04);
  EXPECT_EQ(1, reports);
}

TEST_F(DialTracking, OneDigitFromDragToReport) {
  // Down a little counterclockwise of 0, so the pan begins exactly at angle 0; then three
  // slices clockwise brings item 3 under the needle, and a step back dials it.
  bool grownWhenReported = false;
  host->onSelect = [&] { grownWhenReported = HasMaskAnimation(rig.dial(), "growNeedle"); };
  rig.dragAlong({0.12, 0.0, -3 * kSlice}, kRadius);
  EXPECT_TRUE(host->take(kReports).empty()) << "nothing is dialled before the reversal";
  EXPECT_NEAR(UnderNeedle(3), rig.rotation(), 1e-6);
  EXPECT_TRUE(HasMaskAnimation(rig.dial(), "growNeedle"))
      << "item 3 could be dialled now, so the needle is shown grown";

  rig.move(rig.at(-3 * kSlice + 0.05, kRadius));
  EXPECT_EQ((std::vector<std::string>{"rvCombinationWheel:didSelectCombinationItem: 3"}),
            host->take(kReports));
  EXPECT_TRUE(grownWhenReported);
  EXPECT_TRUE(HasMaskAnimation(rig.dial(), "shrinkNeedle")) << "shrunk after the report";
  EXPECT_EQ("3", Names(rig.dial()->wheelCombinationSelection()));
  EXPECT_NEAR(0.05, rig.dial()->angleChangeSinceLastCombinationSelection(), 1e-5)
      << "the travel starts again from the reversing event's own step";

  rig.up(rig.at(-3 * kSlice + 0.05, kRadius));
  EXPECT_EQ((std::vector<std::string>{"rvCombinationWheel:didEnterCombination: 3"}),
            host->take(kReports))
      << "0.05 of travel since the reversal gives item 3 no second dialling at the release";
  EXPECT_EQ(0u, rig.dial()->wheelCombinationSelection()->count());
  EXPECT_EQ(CGAffineTransformMakeRotation(UnderNeedle(3)), rig.dial()->wheel()->transform())
      << "the model value is the snap target at once";
  rig.run(1.5);
  EXPECT_EQ(CGAffineTransformMakeRotation(UnderNeedle(3)),
            rig.dial()->wheel()->layer()->presentationLayer()->transform())
      << "and the spring has brought it there on screen";
}

TEST_F(DialTracking, NeedleIsGrownExactlyWhileTheItemUnderItCouldBeDialled) {
  // Turning clockwise from 0: item k comes under the needle at k slices (0.628 k) of
  // travel; the threshold is 0.1326 either side, and nothing counts before π/10.
  struct {
    double finger;
    bool grown;
  } const stops[] = {{-0.2, false}, {-0.6, true}, {-0.9, false}, {-1.25, true}, {-1.55, false}};
  rig.dragAlong({0.12, 0.0}, kRadius);
  double at = 0.0;
  for (const auto& stop : stops) {
    while (at - 0.02 > stop.finger) rig.move(rig.at(at -= 0.02, kRadius));
    rig.move(rig.at(at = stop.finger, kRadius));
    EXPECT_EQ(stop.grown, HasMaskAnimation(rig.dial(), "growNeedle")) << "finger at " << at;
    EXPECT_NE(stop.grown, HasMaskAnimation(rig.dial(), "shrinkNeedle")) << "finger at " << at;
  }
  EXPECT_TRUE(host->take(kReports).empty()) << "no reversal, nothing dialled";
}

TEST_F(DialTracking, ThreeDigitsInOneDragAndTheLastChanceAtRelease) {
  // 0 → 3 clockwise, back to 1 counterclockwise, on to 4 clockwise, then release there:
  // every reversal dials, and the release dials the item under the needle as well.
  rig.dragAlong({0.12, 0.0, -3 * kSlice, -1 * kSlice, -4 * kSlice}, kRadius);
  rig.up(rig.at(-4 * kSlice, kRadius));
  EXPECT_EQ((std::vector<std::string>{
                "rvCombinationWheel:didSelectCombinationItem: 3",
                "rvCombinationWheel:didSelectCombinationItem: 1",
                "rvCombinationWheel:didSelectCombinationItem: 4",
                "rvCombinationWheel:didEnterCombination: 3,1,4",
            }),
            host->take(kReports));
}

TEST_F(DialTracking, ReversalWithTooLittleTravelOrOffTheNeedleDialsNothing) {
  // Less than half a slice of turning before the reversal.
  rig.dragAlong({0.12, 0.0, -0.25, 0.0}, kRadius);
  EXPECT_TRUE(host->take(kReports).empty());
  rig.up(rig.at(0.0, kRadius));
  host->take();
  // Enough travel, but the reversal comes with the needle half-way between two items.
  rig.dragAlong({0.12, 0.0, -2.5 * kSlice, -2 * kSlice}, kRadius);
  EXPECT_TRUE(host->take(kReports).empty());
}

TEST_F(DialTracking, ThreeFullTurnsWithoutReversalClear) {
  // Clockwise from the right, round and round: each crossing of the left counts 0.01.
  std::vector<double> path = {0.12, 0.0};
  for (int quarter = 1; quarter <= 14; ++quarter) path.push_back(-quarter * kPi / 2);
  rig.dragAlong(path, kRadius, 0.05);
  const std::vector<std::string> reports = host->take(kReports);
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ("didClearCombinationForRVCombinationWheel:", reports[0]);
  EXPECT_LT(rig.dial()->angleChangeSinceLastCombinationSelection(), 2 * kPi)
      << "the travel restarted from 0 at the clear";
}

TEST_F(DialTracking, TapDialsTheItemInTheTappedDirectionAtOnce) {
  const double before = rig.rotation();
  // Item 7 is seen at 7 · slice + π/2 (just below the right) while item 0 is up.
  rig.tap(rig.at(7 * kSlice + kPi / 2, 120));
  EXPECT_EQ((std::vector<std::string>{"rvCombinationWheel:didSelectCombinationItem: 7"}),
            host->take(kReports));
  EXPECT_EQ(before, rig.rotation()) << "a tap neither turns nor snaps the wheel";
  EXPECT_EQ("7", Names(rig.dial()->wheelCombinationSelection()));

  // The tapped item waits in the selection for the end of the next drag.
  rig.dragAlong({0.12, 0.0}, kRadius);
  rig.up(rig.at(0.0, kRadius));
  EXPECT_EQ((std::vector<std::string>{"rvCombinationWheel:didEnterCombination: 7"}),
            host->take(kReports));
}

// Taps at the edges of the ring: the hole (radius 67.5) and the notch (44 wide, 22 deep,
// straight up at the rim) take none; the ring just outside either dials the item there.
struct TapCase {
  const char* name;
  double angle;
  double radius;
  std::vector<std::string> reports;
};

class DialTaps : public DialTracking, public ::testing::WithParamInterface<TapCase> {};

TEST_P(DialTaps, AreTakenOnTheRingOnly) {
  const TapCase& c = GetParam();
  rig.tap(rig.at(c.angle, c.radius));
  EXPECT_EQ(c.reports, host->take(kReports));
}

INSTANTIATE_TEST_SUITE_P(
    Edges, DialTaps,
    ::testing::Values(
        TapCase{"InTheHole", 0.3, 20, {}},
        TapCase{"JustInsideTheHole", 3 * kSlice + kPi / 2, 67.4, {}},
        TapCase{"JustOutsideTheHole",
                3 * kSlice + kPi / 2,
                67.6,
                {"rvCombinationWheel:didSelectCombinationItem: 3"}},
        TapCase{"InTheNotch", kPi / 2, 145, {}},
        // 145 · sin(0.16) ≈ 23.1 to the side of the notch's middle, 22 the notch's half.
        TapCase{"BesideTheNotch",
                kPi / 2 - 0.16,
                145,
                {"rvCombinationWheel:didSelectCombinationItem: 0"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DialTracking, CancelledDragLeavesWheelAndSelectionForTheNextDrag) {
  rig.dragAlong({0.12, 0.0, -3 * kSlice, -3 * kSlice + 0.1}, kRadius);
  EXPECT_EQ(1u, host->take(kReports).size());
  const CGAffineTransform left = rig.dial()->wheel()->transform();
  rig.cancel(rig.at(-3 * kSlice + 0.1, kRadius));
  EXPECT_TRUE(host->take(kReports).empty()) << "no report for a cancelled drag";
  EXPECT_EQ(left, rig.dial()->wheel()->transform()) << "no snap";
  EXPECT_EQ("3", Names(rig.dial()->wheelCombinationSelection()));

  // A drag that begins and ends at once: nothing dialled (no travel), the kept selection
  // reported, the nearest item snapped under the needle.
  rig.dragAlong({0.5, 0.38}, kRadius);
  rig.up(rig.at(0.38, kRadius));
  EXPECT_EQ((std::vector<std::string>{"rvCombinationWheel:didEnterCombination: 3"}),
            host->take(kReports));
  EXPECT_EQ(CGAffineTransformMakeRotation(UnderNeedle(3)), rig.dial()->wheel()->transform());
}

TEST_F(DialTracking, DragThatReachesTheHoleBeforeBeginningNeverBegins) {
  // Down on the ring, then straight in to the hole before the pan's 10 points.
  const CGPoint ring = rig.at(0.0, 80);
  rig.down(ring);
  rig.move(rig.at(0.0, 60));
  rig.move(rig.at(-1.0, 60));
  rig.move(rig.at(-2.0, 60));
  rig.up(rig.at(-2.0, 60));
  EXPECT_TRUE(host->take(kReports).empty());
  EXPECT_EQ(CGAffineTransformMakeRotation(UnderNeedle(0)), rig.dial()->wheel()->transform());
}

TEST(DialTrackingDelegates, WithoutDelegateItemsAreStillDialled) {
  auto source = RecordingDataSource::alloc();
  DialRig rig(source, /*asDelegate=*/false);
  rig.dragAlong({0.12, 0.0, -3 * kSlice, -3 * kSlice + 0.05}, kRadius);
  EXPECT_EQ("3", Names(rig.dial()->wheelCombinationSelection()))
      << "dialled without a delegate: appended to the selection all the same";
  rig.up(rig.at(-3 * kSlice + 0.05, kRadius));
  EXPECT_EQ(0u, rig.dial()->wheelCombinationSelection()->count());
}

TEST(DialTrackingDelegates, SeparateDelegateGetsTheReports) {
  auto source = RecordingDataSource::alloc();
  auto delegate = RecordingDelegate::alloc();
  delegate->log = source.get();
  DialRig rig(source, /*asDelegate=*/false);
  rig.dial()->setDelegate(delegate.get());
  source->take();
  rig.dragAlong({0.12, 0.0, -2 * kSlice, -2 * kSlice + 0.05}, kRadius);
  rig.up(rig.at(-2 * kSlice + 0.05, kRadius));
  EXPECT_EQ((std::vector<std::string>{"rvCombinationWheel:didSelectCombinationItem: 2",
                                      "rvCombinationWheel:didEnterCombination: 2"}),
            source->take(kReports));
  // Held weakly: once the delegate is gone, the dial reports to no one.
  delegate.reset();
  EXPECT_EQ(nullptr, rig.dial()->delegate());
  rig.dragAlong({0.12, 0.0, -2 * kSlice, -2 * kSlice + 0.05}, kRadius);
  rig.up(rig.at(-2 * kSlice + 0.05, kRadius));
  EXPECT_TRUE(source->take(kReports).empty());
}

TEST(DialTrackingNoItems, TapsDragsAndReleasesDialAndSnapNothing) {
  HostSettings empty;
  empty.count = 0;
  auto host = NewHost(empty);
  DialRig rig(host);
  host->take();
  const CGAffineTransform before = rig.dial()->wheel()->transform();
  rig.tap(rig.at(0.5, kRadius));
  rig.dragAlong({0.12, 0.0, -1.0, -0.5}, kRadius);
  rig.up(rig.at(-0.5, kRadius));
  EXPECT_EQ((std::vector<std::string>{"rvCombinationWheel:didEnterCombination: "}),
            host->take(kReports));
  EXPECT_NE(before, rig.dial()->wheel()->transform()) << "the wheel still follows the finger";
}

// --- Exact rules, with onPan: fed chosen angles ------------------------------------------

class DialPanRules : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingHost> host = NewHost();
  DialRig rig{host};
  std::shared_ptr<ScriptedRecognizer> pan = ScriptedRecognizer::alloc();

  void SetUp() override {
    pan->init();
    host->take();
  }
  // One event with the finger at dial angle `angle`, `dt` seconds after the previous.
  void Event(UIGestureRecognizerState state, double angle, double dt = 0.01) {
    Clock::advance(dt);
    pan->location = rig.at(angle, kRadius);
    if (state == UIGestureRecognizerStateBegan) pan->reset();
    pan->setState(state);
    rig.dial()->onPan(pan.get());
  }
  double Travel() const { return rig.dial()->angleChangeSinceLastCombinationSelection(); }
  double Velocity() const { return rig.dial()->wheelVelocity(); }
  // The finger's angle as the dial measures it.
  double Measured(double angle) const {
    return rig.dial()->angleFromCenter(rig.at(angle, kRadius));
  }
};

TEST_F(DialPanRules, BeganRecordsTheStartAndMovesNothing) {
  rig.dial()->setWheelVelocity(3);
  rig.dial()->setAngleChangeSinceLastCombinationSelection(2);
  const CGAffineTransform before = rig.dial()->wheel()->transform();
  Event(UIGestureRecognizerStateBegan, 0.7);
  EXPECT_EQ(before, rig.dial()->wheel()->transform());
  EXPECT_EQ(0, Velocity());
  EXPECT_EQ(0, Travel());
  EXPECT_EQ(Measured(0.7), rig.dial()->panPreviousAngle());
  EXPECT_EQ(Measured(0.7) + rv_dial::rotationOfTransform(before),
            rig.dial()->panStartAngleFromOrigin());
  ASSERT_NE(nullptr, rig.dial()->panPreviousAngleDate());
  EXPECT_EQ(Clock::now(), rig.dial()->panPreviousAngleDate()->timeIntervalSinceReferenceDate());
}

struct PanStep {
  double angle;
  double travelAfter;  // expected travel after the event (NaN: not checked)
};

struct ReversalCase {
  const char* name;
  std::vector<PanStep> steps;  // changed events after a began at angle 1.0
};

class DialReversal : public DialPanRules, public ::testing::WithParamInterface<ReversalCase> {};

TEST_P(DialReversal, TravelRestartsExactlyAtEachReversal) {
  Event(UIGestureRecognizerStateBegan, 1.0);
  int i = 0;
  for (const PanStep& s : GetParam().steps) {
    Event(UIGestureRecognizerStateChanged, s.angle);
    if (!std::isnan(s.travelAfter)) {
      EXPECT_NEAR(s.travelAfter, Travel(), 2e-6) << "after event " << i << " at " << s.angle;
    }
    ++i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialReversal,
    ::testing::Values(
        // The first changed event of a drag is never a reversal (stored velocity 0).
        ReversalCase{"first_event_is_no_reversal", {{1.1, 0.1}, {1.05, 0.05}, {1.1, 0.05}}},
        ReversalCase{"steady_then_back", {{0.9, 0.1}, {0.8, 0.2}, {0.7, 0.3}, {0.75, 0.05}}},
        // A step of 0 after a negative velocity is a reversal; the stored velocity is then
        // 0, so the next event is no reversal whatever its sign.
        ReversalCase{"zero_step_after_negative", {{0.9, 0.1}, {0.9, 0.0}, {0.8, 0.1}, {0.7, 0.2}}},
        ReversalCase{"zero_step_then_positive", {{0.9, 0.1}, {0.9, 0.0}, {1.0, 0.1}, {1.1, 0.2}}},
        // After a positive velocity a zero step is no reversal.
        ReversalCase{"zero_step_after_positive", {{1.1, 0.1}, {1.1, 0.1}, {1.2, 0.2}}},
        ReversalCase{"back_and_forth", {{1.2, 0.2}, {1.0, 0.2}, {1.3, 0.3}, {1.2, 0.1}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DialPanRules, CrossingTheLeftCountsAWrapStep) {
  Event(UIGestureRecognizerStateBegan, 3.0);
  Event(UIGestureRecognizerStateChanged, 3.1);
  const double travel = Travel();
  const double start = rig.dial()->panStartAngleFromOrigin();
  Event(UIGestureRecognizerStateChanged, 3.1 + 0.08, 0.02);  // measured near −3.1
  EXPECT_NEAR(travel + 0.01, Travel(), 1e-12) << "the wrap adds 0.01";
  EXPECT_NEAR(0.01 / 0.02, Velocity(), 1e-9) << "+0.01 against the negative raw step";
  EXPECT_EQ(CGAffineTransformMakeRotation(start - Measured(3.18)), rig.dial()->wheel()->transform())
      << "the wheel turns by the real amount";
  // A wrap is no reversal even though the raw step is negative, and the event after it
  // compares with the wrap's positive velocity.
  Event(UIGestureRecognizerStateChanged, 3.25);
  EXPECT_NEAR(travel + 0.01 + (Measured(3.25) - Measured(3.18)), Travel(), 1e-6);

  // Clockwise over the line the wrap step is −0.01.
  Event(UIGestureRecognizerStateChanged, 3.0, 0.05);
  EXPECT_NEAR(-0.01 / 0.05, Velocity(), 1e-9);
}

TEST_F(DialPanRules, RawStepOfExactlyAQuarterTurnIsNoWrap) {
  Event(UIGestureRecognizerStateBegan, 0.0);
  ASSERT_EQ(0.0, Measured(0.0));
  rig.dial()->setPanPreviousAngle(-kPi / 2);
  Event(UIGestureRecognizerStateChanged, 0.0, 0.5);
  EXPECT_EQ(kPi / 2, Travel());
  EXPECT_EQ(kPi, Velocity());
  rig.dial()->setPanPreviousAngle(-kPi / 2 - 1e-9);
  Event(UIGestureRecognizerStateChanged, 0.0, 0.5);
  EXPECT_EQ(kPi / 2 + 0.01, Travel()) << "just over a quarter turn is a wrap";
}

TEST_F(DialPanRules, TravelOfExactlySixPiDoesNotClearAndTheNextStepDoes) {
  Event(UIGestureRecognizerStateBegan, 0.0);
  rig.dial()->setAngleChangeSinceLastCombinationSelection(6 * kPi - 0.25);
  rig.dial()->setPanPreviousAngle(-0.25);
  Event(UIGestureRecognizerStateChanged, 0.0);
  EXPECT_EQ(RVCombinationWheel::kClearTravel, Travel());
  EXPECT_TRUE(host->take(kReports).empty());
  rig.dial()->setPanPreviousAngle(-0.25);
  Event(UIGestureRecognizerStateChanged, 0.0);
  EXPECT_EQ(0, Travel());
  EXPECT_EQ((std::vector<std::string>{"didClearCombinationForRVCombinationWheel:"}),
            host->take(kReports));
}

TEST_F(DialPanRules, ZeroIntervalGivesNonFiniteVelocityAndNeverAReversalFromNaN) {
  Event(UIGestureRecognizerStateBegan, 1.0);
  Event(UIGestureRecognizerStateChanged, 1.1);
  Event(UIGestureRecognizerStateChanged, 1.2, 0.0);
  EXPECT_EQ(std::numeric_limits<double>::infinity(), Velocity());
  Event(UIGestureRecognizerStateChanged, 1.2, 0.0);
  EXPECT_TRUE(std::isnan(Velocity())) << "0 / 0";
  const double travel = Travel();
  Event(UIGestureRecognizerStateChanged, 1.1);
  EXPECT_NEAR(travel + 0.1, Travel(), 1e-6) << "a NaN stored velocity makes no reversal";
}

TEST_F(DialPanRules, NonFiniteLocationsAreIgnored) {
  Event(UIGestureRecognizerStateBegan, 1.0);
  Event(UIGestureRecognizerStateChanged, 1.1);
  const double travel = Travel();
  const CGAffineTransform t = rig.dial()->wheel()->transform();
  for (CGPoint bad : {CGPoint{NAN, 10}, CGPoint{10, HUGE_VAL}, CGPoint{-HUGE_VAL, NAN}}) {
    Clock::advance(0.01);
    pan->location = bad;
    pan->setState(UIGestureRecognizerStateChanged);
    rig.dial()->onPan(pan.get());
    EXPECT_EQ(travel, Travel());
    EXPECT_EQ(t, rig.dial()->wheel()->transform());
    EXPECT_FALSE(rig.dial()->pointIsInTouchableArea(bad));
    rig.dial()->onTap(pan.get());
  }
  EXPECT_TRUE(host->take(kReports).empty());
}

TEST_F(DialPanRules, CancelledAndFailedStatesDoNothing) {
  Event(UIGestureRecognizerStateBegan, 1.0);
  Event(UIGestureRecognizerStateChanged, 1.3);
  const CGAffineTransform t = rig.dial()->wheel()->transform();
  Event(UIGestureRecognizerStateCancelled, 2.0);
  EXPECT_EQ(t, rig.dial()->wheel()->transform());
  EXPECT_TRUE(host->take(kReports).empty());
}

}  // namespace
