// The dial's angles, accessors, selection rules and snapping, on a dial laid out in a
// window, with the wheel set to chosen rotations.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "DialTestSupport.h"
#include "dial/RVCombinationWheelProtocols.h"
#include "dial/RVCombinationWheel_p.h"
#include "foundation/Clock.h"
#include "foundation/NSArray.h"
#include "quartz/CAAnimation.h"
#include "quartz/CALayer.h"
#include "quartz/CAShapeLayer.h"
#include "uikit/UILabel.h"

namespace {

// Angles here are in radians, and one full turn is 2 * kPi.
constexpr double kPi = std::numbers::pi;
// The angle between neighbouring items on a ten-item dial, about 0.6283. It is built with the same
// arithmetic as the value expected from angleSliceForItems(10), so exact comparisons are possible.
constexpr double kSlice = 2 * kPi / 10;
// Float π is about 3.14159274, slightly more than double π. Angles computed in single precision
// are therefore compared with this constant widened to double; kPi would not match exactly.
const float kPiF = std::numbers::pi_v<float>;

// The settings are in place before the host is returned, so a DialRig built from it lays out its
// dial under them.
std::shared_ptr<RecordingHost> NewHost(HostSettings settings = {}) {
  auto host = RecordingHost::alloc();
  host->settings = settings;
  return host;
}

// The angle is taken at the second point, looking towards the first, counterclockwise from the
// right. Screen y grows downwards, so the y difference is q.y - p.y: for {20, 0} both differences
// are 10 and the result is π/4. Coinciding points give 0.
TEST(DialAngles, AngleFromPointToPointInSinglePrecision) {
  auto dial = RVCombinationWheel::alloc();
  dial->init();
  const CGPoint q{10, 10};
  struct {
    CGPoint p;
    double angle;
  } const cases[] = {
      {{10, 10}, 0},
      {{10, 0}, static_cast<double>(kPiF / 2)},    // above q on screen
      {{10, 20}, static_cast<double>(-kPiF / 2)},  // below
      {{20, 10}, 0},                               // right
      {{0, 10}, static_cast<double>(kPiF)},        // left: the y difference is +0
      {{20, 0}, static_cast<double>(kPiF / 4)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.angle, dial->angleFromPointToPoint(c.p, q)) << c.p.x << ", " << c.p.y;
  }
  EXPECT_GT(dial->angleFromPointToPoint({0, 10}, q), kPi) << "single-precision π is above π";
  // The angle jumps from +π to -π across the left-hand direction. A point 0.001 lower gives a y
  // difference of -0.001 over an x difference of -10, which is about -π + 0.0001, or -3.1415.
  const double justBelowLeft = dial->angleFromPointToPoint({0, 10.001}, q);
  EXPECT_LT(justBelowLeft, -3.14);
  EXPECT_GT(justBelowLeft, -static_cast<double>(kPiF));
}

TEST(DialAngles, SliceForItems) {
  auto dial = RVCombinationWheel::alloc();
  dial->init();
  // An empty dial has no slice, so the result is 0 and not the infinity that 2π / 0 would give.
  EXPECT_EQ(0, dial->angleSliceForItems(0));
  EXPECT_EQ(2 * kPi, dial->angleSliceForItems(1));
  EXPECT_EQ(2 * kPi / 10, dial->angleSliceForItems(10));
}

TEST(DialAccessors, NewDialDefaultsAndListsNeverNil) {
  AutoreleasePool pool;
  auto dial = RVCombinationWheel::alloc();
  ASSERT_EQ(dial.get(), dial->init());
  EXPECT_EQ(kPi / 2, dial->needleAngle());
  EXPECT_EQ(kPi / 2, dial->panPreviousAngle());
  EXPECT_EQ(0, dial->panStartAngleFromOrigin());
  EXPECT_EQ(0, dial->wheelVelocity());
  EXPECT_EQ(0, dial->angleChangeSinceLastCombinationSelection());
  EXPECT_EQ(nullptr, dial->dataSource());
  EXPECT_EQ(nullptr, dial->delegate());
  EXPECT_EQ(nullptr, dial->panPreviousAngleDate());
  EXPECT_EQ(nullptr, dial->wheelMaskCachedIdentity());
  EXPECT_EQ(nullptr, dial->wheelMaskCachedScaled());
  EXPECT_EQ(nullptr, dial->backgroundView());
  ASSERT_NE(nullptr, dial->wheelCombinationItems());
  EXPECT_EQ(0u, dial->wheelCombinationItems()->count());
  ASSERT_NE(nullptr, dial->wheelCombinationSelection());
  // Two calls must return the same list object, so a caller can hold on to it between calls.
  EXPECT_EQ(dial->wheelCombinationSelection(), dial->wheelCombinationSelection());
  // Clearing the items with nil still leaves a list to read, so callers can ask for its count
  // without a nil check.
  dial->setWheelCombinationItems(nullptr);
  EXPECT_NE(nullptr, dial->wheelCombinationItems());
  EXPECT_TRUE(dial->clipsToBounds());
  EXPECT_FALSE(dial->translatesAutoresizingMaskIntoConstraints());
  EXPECT_TRUE(dial->pointIsInTouchableArea({1e6, -1e6})) << "no outline yet: all touchable";
  // The wheel is a plain view pinned inside, the mask a shape layer without a path.
  EXPECT_EQ(dial.get(), dial->wheel()->superview());
  EXPECT_TRUE(dial->wheel()->clipsToBounds());
  ASSERT_NE(nullptr, dial->layer()->mask());
  EXPECT_EQ(nullptr, static_cast<CAShapeLayer*>(dial->layer()->mask())->path());
}

// A value outside 0 to 2π is replaced by 0; it is neither wrapped nor clamped. So 7.0 is stored as
// 0, not as 7.0 - 2π = 0.717. Both ends are accepted: exactly 2π is kept, while the next double
// above it becomes 0. NaN is stored as 0 too.
TEST(DialAccessors, NeedleAngleIsKeptWithinAFullTurn) {
  auto dial = RVCombinationWheel::alloc();
  dial->init();
  struct {
    double given, stored;
  } const cases[] = {{-0.1, 0},  {7.0, 0}, {2 * kPi, 2 * kPi}, {0, 0},
                     {1.0, 1.0}, {NAN, 0}, {-INFINITY, 0},     {std::nextafter(2 * kPi, 7.0), 0}};
  for (const auto& c : cases) {
    dial->setNeedleAngle(c.given);
    EXPECT_EQ(c.stored, dial->needleAngle()) << c.given;
  }
}

TEST(DialAccessors, RuntimeReachesTheDialByClassNameAndSelector) {
  AutoreleasePool pool;
  Class cls = objc_getClass("RVCombinationWheel");
  ASSERT_NE(nullptr, cls);
  EXPECT_NE(nullptr, objc_getClass("RVCombinationItem"));
  auto dial = RVCombinationWheel::alloc();
  send<RVCombinationWheel*>(dial, "init"_sel);
  EXPECT_EQ(kPi / 2, send<double>(dial, "needleAngle"_sel));
  EXPECT_EQ(kSlice, send<double>(dial, "angleSliceForItems:"_sel, NSUInteger{10}));
  // Each encoding lists the return type, then self (@) and the selector (:), then the arguments.
  // "v@:@B" is a method returning nothing that takes an object and a bool; d is a double, and a
  // CGPoint is spelled out as a struct of two doubles. A changed parameter type in the dial shows
  // up here as a different string.
  struct {
    const char* selector;
    const char* types;
  } const expected[] = {
      {"onPan:", "v@:@"},
      {"onTap:", "v@:@"},
      {"snapCombinationItemToNeedle:animated:", "v@:@B"},
      {"combinationItemClosestToAngle:", "@@:d"},
      {"maskPathsForAngle:andScale:", "@@:d{CGPoint=dd}"},
      {"angleFromPoint:toPoint:", "d@:{CGPoint=dd}{CGPoint=dd}"},
      {"hitTest:withEvent:", "@@:{CGPoint=dd}@"},
      {"gestureRecognizerShouldBegin:", "B@:@"},
      {"setDataSource:", "v@:@"},
      {"wheelCombinationItems", "@@:"},
  };
  for (const auto& e : expected) {
    Method m = class_getInstanceMethod(cls, sel_registerName(e.selector));
    ASSERT_NE(nullptr, m) << e.selector;
    EXPECT_STREQ(e.types, method_getTypeEncoding(m)) << e.selector;
  }
  EXPECT_NE(nullptr, class_getInstanceVariable(cls, "_wheel"));
}

// --- Hosts registering the protocols -----------------------------------------------------

class WrongDiameterHost : public NSObject {
  OBJC_INTERFACE(WrongDiameterHost)
 public:
  // Returning float encodes as f where the protocol's diameter method has d. That one letter is
  // the mismatch the registration test relies on.
  float diameter(RVCombinationWheel*) { return 1; }
  // The same method as a plain function, with the receiver and selector as explicit leading
  // parameters, the shape the runtime calls. Its double return matches the diameter method but not
  // the size method.
  static double plainDiameter(NSObject*, SEL, RVCombinationWheel*) { return 1; }
};
OBJC_IMPLEMENTATION(WrongDiameterHost, NSObject) {}

TEST(DialProtocols, RegistrationChecksTheProtocolEncoding) {
  objc_detail::ClassBuilder<WrongDiameterHost> builder(WrongDiameterHost::class_());
  EXPECT_THROW(
      RVAdoptProtocolMethod<&WrongDiameterHost::diameter>(builder, RVDiamaterForCombinationWheel),
      objc_exception);
  // A refused registration must leave nothing behind. This has to be checked before the successful
  // registration below, which adds this very selector to the class.
  EXPECT_FALSE(class_respondsToSelector(WrongDiameterHost::class_(),
                                        sel_registerName(RVDiamaterForCombinationWheel.selector)));
  EXPECT_THROW(RVAddProtocolMethod<&WrongDiameterHost::plainDiameter>(
                   WrongDiameterHost::class_(), RVSizeForCombinationNeedleView),
               objc_exception);
  EXPECT_TRUE(RVAddProtocolMethod<&WrongDiameterHost::plainDiameter>(
      WrongDiameterHost::class_(), RVDiamaterForCombinationWheel));
  auto host = WrongDiameterHost::alloc();
  EXPECT_TRUE(host->respondsToSelector("diamaterForCombinationWheel:"_sel));
  // Answering one of the protocol's methods is not enough to count as a data source.
  EXPECT_FALSE(RVConformsToCombinationWheelDataSource(host.get()));
  auto full = RecordingDataSource::alloc();
  EXPECT_TRUE(RVConformsToCombinationWheelDataSource(full.get()));
}

// --- Selection rules ---------------------------------------------------------------------

class DialSelection : public ::testing::Test {
 protected:
  // The host is declared before the rig because members are initialised in declaration order and
  // the rig is built from it.
  std::shared_ptr<RecordingHost> host = NewHost();
  DialRig rig{host};
  RVCombinationWheel* dial() { return rig.dial(); }
  // This sets the rotation outright and does not add to the previous one. A positive phi turns the
  // wheel clockwise on screen, so an item's measured angle falls by phi: item i is seen at i *
  // kSlice - phi. Item 3 starts at 1.885, and after Turn(0.314) it is seen at 1.571, which is the
  // needle's π/2.
  void Turn(double phi) { dial()->wheel()->setTransform(CGAffineTransformMakeRotation(phi)); }
};

TEST_F(DialSelection, MeasuredAnglesFollowTheWheel) {
  Turn(-kPi / 2);
  // An item's centre is in the wheel's coordinates, so it is converted to the dial's before
  // measuring; without that the rotation would not show. The tolerance absorbs single-precision
  // rounding.
  EXPECT_NEAR(
      kPi / 2,
      dial()->angleFromCenter(dial()->convertPointFromView(rig.item(0)->center(), dial()->wheel())),
      1e-6);
  EXPECT_EQ(rig.item(0), dial()->combinationItemClosestToAngle(kPi / 2));
  EXPECT_EQ(rig.item(1), dial()->combinationItemClosestToAngle(kPi / 2 + kPi / 5));
  // Item 5 sits half a turn from item 0, so with item 0 at the top it is at the bottom, measured
  // as -π/2 and not 3π/2.
  EXPECT_EQ(rig.item(5), dial()->combinationItemClosestToAngle(-kPi / 2));
}

TEST_F(DialSelection, SnappedItemIsClosestAndWithinThreshold) {
  dial()->snapCombinationItemToNeedleAnimated(rig.item(3), NO);
  // This ties the literal to its formula, 1.88496 - 1.57080, so that the exact comparison of
  // transforms below rests on a checked number.
  EXPECT_EQ(0.3141592653589793, 3 * kSlice - kPi / 2);
  EXPECT_EQ(CGAffineTransformMakeRotation(0.3141592653589793), dial()->wheel()->transform());
  EXPECT_EQ(rig.item(3), dial()->combinationItemClosestToAngle(dial()->needleAngle()));
  EXPECT_TRUE(dial()->combinationItemIsWithinSelectionThreshold(rig.item(3)));
  // Item 4 is a full slice, 0.628, from the needle, well past the limit of about 0.133 for items
  // of this width.
  EXPECT_FALSE(dial()->combinationItemIsWithinSelectionThreshold(rig.item(4)));
  EXPECT_FALSE(dial()->combinationItemIsWithinSelectionThreshold(nullptr));
}

// The snap's spring is the one the dial is made with: a second's swing that overshoots
// (damping 0.5), thrown at 20 whole turns' worth a second, and the wheel stays touchable
// while it runs. Only its end would pass with any spring.
TEST_F(DialSelection, TheSnapSpringsAsTheDialIsMadeTo) {
  dial()->snapCombinationItemToNeedleAnimated(rig.item(3), NO);
  dial()->snapCombinationItemToNeedleAnimated(rig.item(6), YES);
  CALayer* layer = dial()->wheel()->layer();
  std::vector<CASpringAnimation*> springs;
  for (const std::string& key : layer->animationKeys())
    if (auto* spring = objc_cast<CASpringAnimation>(layer->animationForKey(key.c_str())))
      springs.push_back(spring);
  ASSERT_EQ(1u, springs.size());
  EXPECT_EQ(1.0, springs[0]->duration());
  EXPECT_EQ(0.5, springs[0]->dampingRatio());
  EXPECT_EQ(20.0, springs[0]->initialVelocity());
  EXPECT_EQ(Clock::now(), springs[0]->beginTime()) << "no delay";
  EXPECT_FALSE(dial()->wheel()->isAnimatingWithoutInteraction())
      << "options 2: the user may touch the dial while it springs";
  // Under damping: the swing passes the target before it settles.
  bool past = false;
  for (double t = 0; t < 1; t += 0.01) past = past || springs[0]->springProgress(t) > 1.001;
  EXPECT_TRUE(past);
}

TEST_F(DialSelection, ThresholdIsHalfTheItemWidthSeenAtTheRim) {
  // 300-point dial, 40-point items: atan(20 / 150) = 0.13255149 either side.
  struct {
    double offset;
    bool within;
  } const cases[] = {{0, true},       {0.13, true},     {-0.13, true},
                     {0.1335, false}, {-0.1335, false}, {0.5, false}};
  for (const auto& c : cases) {
    Turn(3 * kSlice - kPi / 2 - c.offset);  // item 3 seen at π/2 + offset
    EXPECT_EQ(c.within, dial()->combinationItemIsWithinSelectionThreshold(rig.item(3)))
        << "offset " << c.offset;
  }
}

TEST(DialSelectionWidth, NarrowItemsHaveANarrowThreshold) {
  HostSettings narrow;
  // The expected limit depends on the item's width. Going from 40 to 20 points lowers it from
  // atan(20 / 150) = 0.1326 to atan(10 / 150) = 0.0666, so an offset of 0.07, accepted for the
  // wider items, is refused here.
  narrow.itemSize = {20, 40};
  auto host = NewHost(narrow);
  DialRig rig(host);
  rig.dial()->wheel()->setTransform(CGAffineTransformMakeRotation(3 * kSlice - kPi / 2 - 0.07));
  EXPECT_FALSE(rig.dial()->combinationItemIsWithinSelectionThreshold(rig.item(3)))
      << "atan(10 / 150) = 0.0666";
  rig.dial()->wheel()->setTransform(CGAffineTransformMakeRotation(3 * kSlice - kPi / 2 - 0.06));
  EXPECT_TRUE(rig.dial()->combinationItemIsWithinSelectionThreshold(rig.item(3)));
}

// An item resting on the needle is still not selected until the wheel has travelled at least half
// a slice, π/10 = 0.31416, since the last selection. The limit itself counts as enough, and the
// sign is ignored, so -1 passes. This keeps a wheel that has barely moved from selecting the same
// item again.
TEST_F(DialSelection, TravelRuleComesBeforeTheThreshold) {
  dial()->snapCombinationItemToNeedleAnimated(rig.item(3), NO);
  struct {
    double travel;
    bool select;
  } const cases[] = {{0, false},   {0.3, false}, {0.3141592653589793, true},
                     {0.32, true}, {-1, true},   {10, true}};
  for (const auto& c : cases) {
    dial()->setAngleChangeSinceLastCombinationSelection(c.travel);
    EXPECT_EQ(c.select, dial()->shouldSelectItem(rig.item(3))) << "travel " << c.travel;
  }
  dial()->setAngleChangeSinceLastCombinationSelection(0.32);
  // Item 5 is two slices, about 1.257, from the needle, so enough travel alone does not select it.
  EXPECT_FALSE(dial()->shouldSelectItem(rig.item(5))) << "past the travel, the threshold decides";
}

TEST_F(DialSelection, ClosestItemTiesKeepTheEarlierItem) {
  // With no rotation, wheel and dial coordinates line up, so centres placed around {150, 150} are
  // measured at the angles they are placed at.
  Turn(0);
  const CGPoint c{150, 150};
  // Items 0 and 1 at ±π/4 exactly (atan2f is odd): the same distance from angle 0.
  rig.item(0)->setCenter({c.x + 50, c.y - 50});
  rig.item(1)->setCenter({c.x + 50, c.y + 50});
  // The other items go to the far left, at π, where they cannot compete with a distance of π/4.
  for (NSUInteger i = 2; i < 10; ++i) rig.item(i)->setCenter({c.x - 100, c.y});
  EXPECT_EQ(rig.item(0), dial()->combinationItemClosestToAngle(0));
  // Swapping the two positions shows that list order decides the tie, not the sign of the angle.
  rig.item(0)->setCenter({c.x + 50, c.y + 50});
  rig.item(1)->setCenter({c.x + 50, c.y - 50});
  EXPECT_EQ(rig.item(0), dial()->combinationItemClosestToAngle(0)) << "still the earlier one";
}

TEST_F(DialSelection, SecondDistanceMeasuresFromZeroForAFullTurn) {
  Turn(0);
  const CGPoint c{150, 150};
  const double r = 100;
  for (NSUInteger i = 0; i < 10; ++i) rig.item(i)->setCenter({c.x - r, c.y});  // all at π
  // The sine is subtracted because screen y grows downwards, which puts the item at +1.2 as the
  // dial measures it.
  rig.item(2)->setCenter({c.x + r * std::cos(1.2), c.y - r * std::sin(1.2)});
  rig.item(7)->setCenter({c.x + r * std::cos(0.05), c.y - r * std::sin(0.05)});
  // From 2π, the item at 1.2 is 2π − 1.2 away directly but 1.2 by the second distance;
  // the one at 0.05 is 0.05 away by the second distance and wins.
  EXPECT_EQ(rig.item(7), dial()->combinationItemClosestToAngle(2 * kPi));
  // Between 0 and 2π only the plain difference counts: from 6.2 the item at π is nearer
  // than the one at 0.05.
  EXPECT_EQ(rig.item(0), dial()->combinationItemClosestToAngle(6.2));
  // The second distance is |x − (2π − f)|, not |x − f − 2π|: past a full turn it mirrors
  // f, so from 2π + 0.5 the item measured at −0.5 is at distance 0 and wins.
  rig.item(2)->setCenter({c.x + r * std::cos(-0.5), c.y - r * std::sin(-0.5)});
  // Item 7 at 0.5 loses here: its direct distance is 2π, and its second distance is |2π + 0.5 -
  // (2π - 0.5)| = 1, against 0 for item 2.
  rig.item(7)->setCenter({c.x + r * std::cos(0.5), c.y - r * std::sin(0.5)});
  EXPECT_EQ(rig.item(2), dial()->combinationItemClosestToAngle(2 * kPi + 0.5));
  // The two items go back to 1.2 and 0.05 for the remaining checks. From -0.02 their direct
  // distances are 1.22 and 0.07.
  rig.item(2)->setCenter({c.x + r * std::cos(1.2), c.y - r * std::sin(1.2)});
  rig.item(7)->setCenter({c.x + r * std::cos(0.05), c.y - r * std::sin(0.05)});
  // At or below 0 both distances are tried; from −0.02 the item at 0.05 is nearest.
  EXPECT_EQ(rig.item(7), dial()->combinationItemClosestToAngle(-0.02));
  // A NaN distance never wins: the first item is kept.
  EXPECT_EQ(rig.item(0), dial()->combinationItemClosestToAngle(NAN));
}

// With no items the search returns nil, and that nil may be passed straight on to snapping or
// selecting. Neither form of snap turns the wheel, and nothing is appended to the selection.
TEST(DialSelectionEmpty, NoItemsNoClosestNoSnap) {
  HostSettings empty;
  empty.count = 0;
  auto host = NewHost(empty);
  DialRig rig(host);
  EXPECT_EQ(nullptr, rig.dial()->combinationItemClosestToAngle(1.0));
  const CGAffineTransform before = rig.dial()->wheel()->transform();
  rig.dial()->snapCombinationItemToNeedleAnimated(nullptr, NO);
  rig.dial()->snapCombinationItemToNeedleAnimated(nullptr, YES);
  EXPECT_EQ(before, rig.dial()->wheel()->transform());
  rig.dial()->selectItem(nullptr);
  EXPECT_EQ(0u, rig.dial()->wheelCombinationSelection()->count());
}

TEST_F(DialSelection, SelectingAppendsPulsesReportsThenShrinks) {
  host->take();
  bool pulsingWhenReported = false;
  // The callback runs during the delegate's report, so it sees the label's scale at that moment.
  // Checking after selectItem returns could not tell which of the two came first.
  host->onSelect = [&] {
    pulsingWhenReported = rig.item(4)->label()->transform() == CGAffineTransformMakeScale(2.2, 2.2);
  };
  // The needle is grown first so that selecting has a grown needle to shrink. Selecting the same
  // item twice adds it twice: the selection is a sequence, not a set.
  dial()->growNeedleView(YES);
  dial()->selectItem(rig.item(4));
  dial()->selectItem(rig.item(4));
  EXPECT_EQ("4,4", Names(dial()->wheelCombinationSelection()));
  EXPECT_EQ((std::vector<std::string>{"rvCombinationWheel:didSelectCombinationItem: 4",
                                      "rvCombinationWheel:didSelectCombinationItem: 4"}),
            host->take({"rv"}));
  EXPECT_TRUE(pulsingWhenReported) << "the item is told before the delegate";
  EXPECT_NE(nullptr, dial()->layer()->mask()->animationForKey("shrinkNeedle"));
}

// Shrinking depends on the delegate implementing the selection report. Without it the item is
// still appended, but the growNeedle animation stays on the mask.
TEST(DialSelectionDelegate, WithoutTheSelectReportTheNeedleIsNotShrunk) {
  auto source = RecordingDataSource::alloc();
  // Declared before the rig so that it outlives it: the dial is handed a raw pointer below.
  auto delegate = BackgroundOnlyDelegate::alloc();
  DialRig rig(source, /*asDelegate=*/false);
  rig.dial()->setDelegate(delegate.get());
  rig.dial()->growNeedleView(YES);
  rig.dial()->selectItem(rig.item(2));
  EXPECT_EQ("2", Names(rig.dial()->wheelCombinationSelection()));
  EXPECT_NE(nullptr, rig.dial()->layer()->mask()->animationForKey("growNeedle"));
  EXPECT_EQ(nullptr, rig.dial()->layer()->mask()->animationForKey("shrinkNeedle"));
}

// --- Snapping ----------------------------------------------------------------------------

struct SnapCase {
  NSUInteger index;
  // The wheel's rotation after the snap, in radians: index * kSlice - π/2 for the default needle.
  double target;
};

// DialSelection is already a gtest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class DialSnap : public DialSelection, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(DialSnap, TurnsToIndexTimesSliceLessTheNeedle) {
  dial()->snapCombinationItemToNeedleAnimated(rig.item(GetParam().index), NO);
  EXPECT_EQ(CGAffineTransformMakeRotation(GetParam().target), dial()->wheel()->transform());
  EXPECT_EQ(rig.item(GetParam().index),
            dial()->combinationItemClosestToAngle(dial()->needleAngle()));
}

// Item 0 needs a negative turn. Item 9 gives 5.65487 - 1.57080 = 4.08407, which is more than half
// a turn and is kept as it is, not reduced to the equivalent negative angle.
INSTANTIATE_TEST_SUITE_P(Targets, DialSnap,
                         ::testing::Values(SnapCase{0, -kPi / 2}, SnapCase{3, 0.3141592653589793},
                                           SnapCase{9, 4.084070449666731}));

TEST_F(DialSelection, AnimatedSnapSetsTheModelAtOnceAndSpringsOnScreen) {
  // Starting at 1.0 leaves about 3.08 radians to cover, so the presentation layer is clearly short
  // of the target after 0.05 seconds.
  Turn(1.0);
  dial()->snapCombinationItemToNeedleAnimated(rig.item(9), YES);
  const CGAffineTransform target = CGAffineTransformMakeRotation(4.084070449666731);
  EXPECT_EQ(target, dial()->wheel()->transform());
  rig.run(0.05);
  EXPECT_NE(target, dial()->wheel()->layer()->presentationLayer()->transform())
      << "still on its way";
  rig.run(1.0);
  // The spring must have settled on exactly the target by now, 1.05 seconds after the snap, not
  // merely close to it.
  EXPECT_EQ(target, dial()->wheel()->layer()->presentationLayer()->transform());
}

// The target comes from an item's index in the dial's list. An item outside that list has no
// index, so the wheel stays where it is.
TEST_F(DialSelection, SnapOfAnItemFromElsewhereDoesNothing) {
  auto stranger = RVCombinationItem::alloc();
  stranger->init();
  const CGAffineTransform before = dial()->wheel()->transform();
  dial()->snapCombinationItemToNeedleAnimated(stranger.get(), NO);
  EXPECT_EQ(before, dial()->wheel()->transform());
}

}  // namespace
