// Reload, layout, hit testing and the ring outline, on a dial laid out in a window.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "DialTestSupport.h"
#include "dial/RVCombinationWheel_p.h"
#include "foundation/NSArray.h"
#include "foundation/NSNumber.h"
#include "quartz/CAAnimation.h"
#include "quartz/CALayer.h"
#include "quartz/CAShapeLayer.h"
#include "quartz/CGPath.h"
#include "uikit/NSLayoutConstraint.h"

namespace {

constexpr double kPi = std::numbers::pi;
// Ten items share the circle, so neighbours are 2π/10, or 36°, apart.
constexpr double kSlice = 2 * kPi / 10;

// The settings go in before a dial gets the host, because setting the data source loads the items
// straight away.
std::shared_ptr<RecordingHost> NewHost(HostSettings settings = {}) {
  auto host = RecordingHost::alloc();
  host->settings = settings;
  return host;
}

// Builds the log entries for n item requests in index order: Items(2) ends in 0 and then 1.
std::vector<std::string> Items(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i)
    out.push_back("rvCombinationWheel:combinationItemForIndex: " + std::to_string(i));
  return out;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The questions asked when an outline is built. Tests compare whole vectors, so the order counts
// as well as the content.
const std::vector<std::string> kOutline = {
    "sizeForCombinationNeedleView:", "diamaterForCombinationWheel:",
    "diamaterForCombinationWheelInnerMask:"};

// The cast is unchecked and relies on the mask being a shape layer. A reload installs a new mask,
// so a pointer taken earlier must be fetched again.
CAShapeLayer* Mask(RVCombinationWheel* dial) {
  return static_cast<CAShapeLayer*>(dial->layer()->mask());
}

// --- Reload ------------------------------------------------------------------------------

TEST(DialReload, FirstReloadAsksTheBackgroundTwiceAndLaterReloadsOnce) {
  auto host = NewHost();
  DialRig rig(host);
  // take() hands over the calls logged so far and empties the log, so the second comparison below
  // sees the second reload alone.
  EXPECT_EQ(
      Concat({{"backgroundViewForCombinationWheel:", "diamaterForCombinationWheel:",
               "diamaterForCombinationWheel:", "backgroundViewForCombinationWheel:",
               "diamaterForCombinationWheel:", "numberOfCombinationItemsInCircumferenceWheel:"},
              Items(10),
              kOutline}),
      host->take());
  ASSERT_EQ(2u, host->backgrounds.size());
  EXPECT_EQ(nullptr, host->backgrounds[0]->superview()) << "the first view is dropped at once";
  EXPECT_EQ(host->backgrounds[1].get(), rig.dial()->backgroundView());

  rig.dial()->reloadData();
  EXPECT_EQ(
      Concat({{"diamaterForCombinationWheel:", "backgroundViewForCombinationWheel:",
               "diamaterForCombinationWheel:", "numberOfCombinationItemsInCircumferenceWheel:"},
              Items(10),
              kOutline}),
      host->take());
  // Two views came from the first load and one from this reload.
  ASSERT_EQ(3u, host->backgrounds.size());
  EXPECT_EQ(nullptr, host->backgrounds[1]->superview());
  UIView* kept = host->backgrounds[2].get();
  EXPECT_EQ(kept, rig.dial()->backgroundView());
  NSArray* subviews = rig.dial()->subviews();
  ASSERT_EQ(2u, subviews->count());
  EXPECT_EQ(kept, subviews->objectAtIndex(0)) << "directly below the wheel";
  EXPECT_EQ(rig.dial()->wheel(), subviews->objectAtIndex(1));
  EXPECT_FALSE(kept->isUserInteractionEnabled());
  EXPECT_TRUE(kept->clipsToBounds());
  EXPECT_EQ(rig.dial()->bounds(), kept->frame()) << "pinned to the dial's edges";
}

TEST(DialReload, NilBackgroundIsAskedTwicePerReload) {
  auto host = NewHost();
  host->noBackground = true;
  DialRig rig(host);
  // Throws away the calls of the first load, so the count below belongs to one reload.
  host->take();
  rig.dial()->reloadData();
  const auto calls = host->take({"background"});
  EXPECT_EQ(2u, calls.size());
  EXPECT_EQ(nullptr, rig.dial()->backgroundView());
}

TEST(DialReload, BackgroundOnlyWhenTheDelegateAnswersForIt) {
  // The delegate does not implement the question: the data source is never asked.
  auto source = RecordingBackgroundDataSource::alloc();
  auto delegate = RecordingDelegate::alloc();
  delegate->log = source.get();
  {
    // The inner block ends this rig before the second one is built on another data source.
    DialRig rig(source, /*asDelegate=*/false);
    rig.dial()->setDelegate(delegate.get());
    rig.dial()->reloadData();
    EXPECT_TRUE(source->take({"background"}).empty());
    EXPECT_EQ(nullptr, rig.dial()->backgroundView());
  }
  // The delegate answers for it but the data source has no such method: no view, and
  // no message the data source cannot take.
  auto plain = RecordingDataSource::alloc();
  auto answering = BackgroundOnlyDelegate::alloc();
  DialRig rig(plain, /*asDelegate=*/false);
  rig.dial()->setDelegate(answering.get());
  EXPECT_NO_THROW(rig.dial()->reloadData());
  EXPECT_EQ(nullptr, rig.dial()->backgroundView());
  // Having no background does not cut the reload short: the ten items are still made.
  EXPECT_EQ(10u, rig.dial()->wheelCombinationItems()->count());
}

TEST(DialReload, SettingTheDataSourceReloadsAlwaysAndNilEmptiesTheDial) {
  auto host = NewHost();
  DialRig rig(host);
  RVCombinationItem* first = rig.item(0);
  host->take();
  rig.dial()->setDataSource(host.get());
  EXPECT_EQ(1u, host->take({"numberOf"}).size()) << "the same object reloads again";
  EXPECT_NE(first, rig.item(0)) << "with new items";
  EXPECT_EQ(nullptr, first->superview());

  // With no source the reload still clears the items, the outline and the background, but has
  // nobody to ask for a new size.
  rig.dial()->setDataSource(nullptr);
  EXPECT_TRUE(host->take().empty());
  EXPECT_EQ(0u, rig.dial()->wheelCombinationItems()->count());
  EXPECT_EQ(300, rig.dial()->widthConstraint()->constant()) << "left as it was";
  EXPECT_EQ(nullptr, Mask(rig.dial())->path()) << "a new, empty mask: nothing is seen";
  EXPECT_EQ(nullptr, rig.dial()->backgroundView());
  EXPECT_EQ(nullptr, rig.dial()->wheelMaskCachedIdentity());
}

TEST(DialReload, ResetRemovesOnlyItemViews) {
  auto host = NewHost();
  DialRig rig(host);
  // A plain view put among the items, to show that clearing the wheel does not simply empty it of
  // subviews.
  auto extra = UIView::alloc();
  extra->init();
  rig.dial()->wheel()->addSubview(extra.get());
  rig.dial()->wheelCombinationSelection()->addObject(rig.item(1));
  const CGAffineTransform turned = CGAffineTransformMakeRotation(0.7);
  rig.dial()->wheel()->setTransform(turned);
  rig.dial()->reset();
  EXPECT_EQ(rig.dial()->wheel(), extra->superview());
  EXPECT_EQ(1u, rig.dial()->wheel()->subviews()->count());
  EXPECT_EQ(0u, rig.dial()->wheelCombinationItems()->count());
  EXPECT_EQ(0u, rig.dial()->wheelCombinationSelection()->count());
  EXPECT_EQ(turned, rig.dial()->wheel()->transform()) << "reset leaves the rotation";
  // A reload clears the wheel as well, so the foreign view has to survive this path too.
  rig.dial()->reloadData();
  EXPECT_EQ(rig.dial()->wheel(), extra->superview());
}

TEST(DialReload, MissingItemKeepsItsPlaceWithAnEmptyItem) {
  HostSettings settings;
  settings.missing = {4};
  auto host = NewHost(settings);
  DialRig rig(host);
  ASSERT_EQ(10u, rig.dial()->wheelCombinationItems()->count());
  EXPECT_EQ(nullptr, rig.item(4)->identifier());
  EXPECT_EQ(rig.dial()->wheel(), rig.item(4)->superview());
  // Every other item keeps its home angle: item 5 at 5 · slice on the unturned wheel.
  EXPECT_NEAR(20, rig.item(5)->center().x, 1e-9);
  // On a 300-point dial the items sit 20 points in from the rim, at radius 130. Item 5 is half a
  // turn from item 0, so it lies at x = 150 − 130 = 20 and y = 150. Had the gap at index 4 closed
  // up, it would stand one slice earlier.
  EXPECT_NEAR(150, rig.item(5)->center().y, 1e-9);
  EXPECT_EQ("5", Name(rig.item(5)));
}

TEST(DialReload, DataSourceIsHeldWeakly) {
  AutoreleasePool pool;
  auto dial = RVCombinationWheel::alloc();
  dial->init();
  auto host = NewHost();
  // A weak pointer watches the host without keeping it alive, so after the reset below any
  // surviving owner would be the dial or something it holds.
  std::weak_ptr<RecordingHost> watch = host;
  dial->setDelegate(host.get());
  dial->setDataSource(host.get());
  EXPECT_EQ(10u, dial->wheelCombinationItems()->count());
  host.reset();
  EXPECT_TRUE(watch.expired()) << "the dial kept its host alive";
  EXPECT_EQ(nullptr, dial->dataSource());
  EXPECT_EQ(nullptr, dial->delegate());
  // Both calls must cope with a source that has vanished; the reload then empties the dial just as
  // a nil source does.
  dial->layoutIfNeeded();
  dial->reloadData();
  EXPECT_EQ(0u, dial->wheelCombinationItems()->count());
}

// --- Layout and placement ----------------------------------------------------------------

TEST(DialLayout, SizeFromTheDiameterAndItemsOnTheRim) {
  HostSettings settings;
  settings.diameter = 200;
  settings.innerDiameter = 90;
  settings.needle = {27.5, 13.75};
  auto host = NewHost(settings);
  DialRig rig(host);
  RVCombinationWheel* dial = rig.dial();
  EXPECT_EQ(200, dial->widthConstraint()->constant());
  EXPECT_EQ(200, dial->heightConstraint()->constant());
  // The size constraints act on the wheel and have no second item, so their constants are the
  // width and height themselves. The dial holds them and takes its own size from the wheel.
  EXPECT_EQ(dial->wheel(), dial->widthConstraint()->firstItem());
  EXPECT_EQ(NSLayoutAttributeWidth, dial->widthConstraint()->firstAttribute());
  EXPECT_EQ(nullptr, dial->widthConstraint()->secondItem());
  EXPECT_EQ(NSLayoutAttributeHeight, dial->heightConstraint()->firstAttribute());
  EXPECT_EQ(dial, dial->widthConstraint()->holder());
  EXPECT_EQ((CGRect{{50, 50}, {200, 200}}), dial->frame());
  EXPECT_EQ((CGRect{{0, 0}, {200, 200}}), dial->wheel()->frame());

  for (NSUInteger i = 0; i < 10; ++i) {
    const CGPoint c = rig.item(i)->center();
    // The radius is 100 and the items sit 20 points inside the rim, which leaves 80.
    EXPECT_NEAR(80, std::hypot(c.x - 100, c.y - 100), 1e-9) << "item " << i;
    // Compared exactly, not within a tolerance: the expected angle must be computed in the same
    // way as the dial's, or rounding in the last bit could fail the test.
    EXPECT_EQ(CGAffineTransformMakeRotation(kPi / 2 - static_cast<double>(i) * kSlice),
              rig.item(i)->transform());
  }
  EXPECT_EQ((CGPoint{180, 100}), rig.item(0)->center());
  EXPECT_NEAR(20, rig.item(5)->center().x, 1e-9);
  EXPECT_NEAR(100, rig.item(5)->center().y, 1e-9);
  // Item 1 is one slice, 36°, counterclockwise from the right: x = 100 + 80 · cos 36° = 164.72 and
  // y = 100 − 80 · sin 36° = 52.98. Its own rotation is π/2 − π/5 = 3π/10.
  EXPECT_NEAR(164.72, rig.item(1)->center().x, 0.005);
  EXPECT_NEAR(52.98, rig.item(1)->center().y, 0.005);
  EXPECT_NEAR(3 * kPi / 10, rv_dial::rotationOfTransform(rig.item(1)->transform()), 1e-6);
  // With y pointing down, −π/2 turns the right-hand side of the wheel to the top, so item 0 comes
  // under the upward needle. Its own rotation of π/2 cancels this and it stands upright.
  EXPECT_EQ(CGAffineTransformMakeRotation(-kPi / 2), dial->wheel()->transform());

  // layoutIfNeeded asks the diameter again each time and follows it.
  host->take();
  host->settings.diameter = 240;
  dial->layoutIfNeeded();
  // Layout asks for the diameter alone; the needle and the hole are asked about when an outline is
  // next built.
  EXPECT_EQ((std::vector<std::string>{"diamaterForCombinationWheel:"}), host->take());
  EXPECT_EQ(240, dial->heightConstraint()->constant());
  EXPECT_EQ(240, dial->frame().size.width);
}

// --- Hit testing -------------------------------------------------------------------------

struct HitCase {
  // Becomes part of the test's name, so it must be unique among the rows and made of letters,
  // digits and underscores.
  const char* where;
  CGPoint point;  // dial coordinates, 300-point dial, hole 135, notch 44 × 22 at the top
  bool taken;
};

class DialHitTest : public ::testing::TestWithParam<HitCase> {
 protected:
  // The host is declared first because members are initialised in that order and the rig is built
  // from it.
  std::shared_ptr<RecordingHost> host = NewHost();
  DialRig rig{host};
};

TEST_P(DialHitTest, TakesOnlyTouchesOnTheRing) {
  const HitCase& c = GetParam();
  RVCombinationWheel* dial = rig.dial();
  // The same decision is checked along four paths: the area test itself, the dial's hit test, a
  // hit test from the window and the gesture recognizer's permission to begin. They must agree, or
  // a touch could be accepted and then never turn the dial.
  EXPECT_EQ(c.taken, dial->pointIsInTouchableArea(c.point));
  UIView* hit = dial->hitTestWithEvent(c.point, nullptr);
  EXPECT_EQ(c.taken, hit != nullptr);
  UIView* fromWindow = rig.window()->hitTestWithEvent(rig.toWindow(c.point), nullptr);
  EXPECT_EQ(c.taken, fromWindow && fromWindow->isDescendantOfView(dial))
      << "an untaken touch goes to what lies behind the dial";
  auto recognizer = ScriptedRecognizer::alloc();
  recognizer->init();
  // The scripted location stands in for a real touch, in dial coordinates.
  recognizer->location = c.point;
  EXPECT_EQ(c.taken, dial->gestureRecognizerShouldBegin(recognizer.get()));
}

// The centre is (150, 150), the rim radius 150 and the hole radius 67.5, so 67.6 is on the ring
// and 67.4 is not. The notch is 22 deep and narrows evenly, with a half width of 22 − y at height
// y. At (160, 5) the offset 10 is below 17, so the point is in the notch; at (180, 6) the offset
// 30 is above 16, so it is not, and its distance from the centre, about 147, keeps it on the ring.
INSTANTIATE_TEST_SUITE_P(Points, DialHitTest,
                         ::testing::Values(HitCase{"ring_right", {260, 150}, true},
                                           HitCase{"ring_bottom", {150, 290}, true},
                                           HitCase{"just_inside_rim", {299.9, 150}, true},
                                           HitCase{"just_outside_hole", {150 + 67.6, 150}, true},
                                           HitCase{"beside_notch", {180, 6}, true},
                                           HitCase{"centre", {150, 150}, false},
                                           HitCase{"just_inside_hole", {150 + 67.4, 150}, false},
                                           HitCase{"notch", {150, 10}, false},
                                           HitCase{"notch_edge_inside", {160, 5}, false},
                                           HitCase{"corner_top_left", {5, 5}, false},
                                           HitCase{"corner_bottom_right", {295, 295}, false},
                                           HitCase{"outside_dial", {-10, 150}, false}),
                         [](const auto& row) { return std::string(row.param.where); });

TEST(DialHitTestCache, AfterLayoutTheWholeDialIsTouchableUntilTheOutlineIsBuilt) {
  auto host = NewHost();
  DialRig rig(host);
  EXPECT_FALSE(rig.dial()->pointIsInTouchableArea({150, 150}));
  // Layout drops the cached outlines. With no normal outline to test against, even the middle of
  // the hole counts as touchable.
  rig.dial()->layoutIfNeeded();
  EXPECT_TRUE(rig.dial()->pointIsInTouchableArea({150, 150}));
  rig.dial()->growNeedleView(NO);
  EXPECT_TRUE(rig.dial()->pointIsInTouchableArea({150, 150})) << "the grown form is not the area";
  // Shrinking builds the normal outline again, and with it the hole stops taking touches.
  rig.dial()->shrinkNeedleView(NO);
  EXPECT_FALSE(rig.dial()->pointIsInTouchableArea({150, 150}));
}

// --- The ring outline --------------------------------------------------------------------

// The outline's landmarks, read from the path's elements.
struct Outline {
  // The tip is where the path starts, lowerRim is where the first edge of the notch meets the rim,
  // and upperRim is where the rim arc ends and the other edge begins.
  CGPoint tip, lowerRim, upperRim;
  CGPathArc rim, hole;
  // Angles that grow run clockwise on screen, because y points down.
  bool rimIncreasing = false, holeIncreasing = false;
  int arcs = 0;
  bool allFinite = true;
};

// Recovers the landmarks from the order of the elements: a move to the tip, a line to the rim, the
// rim arc, a line back, then the arc of the hole. A path that drew the hole first would be read
// wrongly.
Outline Read(const CGPath& path) {
  Outline o;
  bool sawMove = false, sawLowerLine = false, sawUpperLine = false;
  for (const CGPathElement& el : path.elements()) {
    for (const CGPoint& p : el.points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) o.allFinite = false;
    }
    // Read before the type is looked at, so each element must carry at least one point.
    const CGPoint p = el.points[0];
    switch (el.type) {
      case kCGPathElementMoveToPoint:
        if (!sawMove) o.tip = p;
        sawMove = true;
        break;
      case kCGPathElementAddLineToPoint:
        // No arc has been met yet, so this line leads from the tip to the rim; later lines before
        // the arc are ignored.
        if (o.arcs == 0 && !sawLowerLine) {
          o.lowerRim = p;
          sawLowerLine = true;
        } else if (o.arcs == 1 && !sawUpperLine &&
                   std::hypot(p.x - o.tip.x, p.y - o.tip.y) > 1e-6) {
          // The first line after the rim arc that does not end at the tip replaces the arc's own
          // point. A line going straight back to the tip is skipped by the distance test, and the
          // arc's point stands.
          o.upperRim = p;
          sawUpperLine = true;
        }
        break;
      case kCGPathElementAddArc:
        // Angles and radius are not among the element's points, so the loop above would miss a NaN
        // in them.
        if (!std::isfinite(el.arc.startAngle) || !std::isfinite(el.arc.endAngle) ||
            !std::isfinite(el.arc.radius)) {
          o.allFinite = false;
        }
        // The first arc is taken as the rim and a later one as the hole. The count lets a test
        // insist on exactly two.
        if (o.arcs == 0) {
          o.rim = el.arc;
          o.rimIncreasing = el.arc.endAngle > el.arc.startAngle;
          o.upperRim = p;
        } else {
          o.hole = el.arc;
          o.holeIncreasing = el.arc.endAngle > el.arc.startAngle;
        }
        ++o.arcs;
        break;
      default:
        break;
    }
  }
  return o;
}

// The text names the landmark, since a bare coordinate in a failure would not tell which point was
// off.
void ExpectNear(CGPoint expected, CGPoint actual, double tolerance, const char* what) {
  EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
  EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
}

class DialOutline : public ::testing::Test {
 protected:
  // The needle is 27.5 wide and 13.75 high, so half its width equals its height and the notch
  // edges run at 45°. That gives slopes of 1 and numbers that can be worked out by hand.
  static HostSettings Small() {
    HostSettings s;
    s.diameter = 200;
    s.innerDiameter = 90;
    s.needle = {27.5, 13.75};
    return s;
  }
  std::shared_ptr<RecordingHost> host = NewHost(Small());
  DialRig rig{host};
};

TEST_F(DialOutline, NeedleToTheRight) {
  rig.dial()->setNeedleAngle(0);
  ASSERT_NE(nullptr, rig.dial()->wheelMaskCachedIdentity());
  const Outline o = Read(rig.dial()->wheelMaskCachedIdentity()->path());
  // The needle's base lies at x = 200 and its tip 13.75 further in, at 186.25.
  ExpectNear({186.25, 100}, o.tip, 1e-9, "tip");
  // The lower edge is y = x − 86.25, from the base corner (200, 113.75) to the tip.
  const RVMLine lower = RVMLineMakeWithPoints({200, 113.75}, {186.25, 100});
  EXPECT_EQ(1, lower.slope);
  EXPECT_EQ(-86.25, lower.intercept);
  // The base corner (200, 113.75) lies outside the circle, so the edge is cut where it meets the
  // rim. Measured from the centre, the point is (99.1628, 12.9128): it satisfies v = u − 86.25 and
  // lies at distance 100.
  ExpectNear({199.1628, 112.9128}, o.lowerRim, 1e-4, "lower rim point");
  ExpectNear({199.1628, 87.0872}, o.upperRim, 1e-4, "upper rim point");
  // The sine of this angle is 12.9128 / 100, the height of the lower rim point over the radius.
  EXPECT_NEAR(0.12949, o.rim.startAngle, 1e-5);
  EXPECT_TRUE(o.rimIncreasing) << "clockwise on screen, the long way round";
  ExpectNear({100, 100}, o.rim.center, 1e-12, "rim centre");
  EXPECT_EQ(100, o.rim.radius);
  ASSERT_EQ(2, o.arcs);
  EXPECT_EQ(45, o.hole.radius);
  // Under the nonzero winding rule, opposite directions cancel inside the hole and leave it open.
  EXPECT_FALSE(o.holeIncreasing) << "the hole runs the other way round";
}

TEST_F(DialOutline, NeedleUpAndGrown) {
  Outline o = Read(rig.dial()->wheelMaskCachedIdentity()->path());
  // The needle points up unless told otherwise. These are the points of the right-hand case after
  // a quarter turn: 100 − 99.1628 = 0.8372 is now the height.
  ExpectNear({100, 13.75}, o.tip, 1e-9, "tip");
  ExpectNear({112.9128, 0.8372}, o.lowerRim, 1e-4, "lower rim point");
  ExpectNear({87.0872, 0.8372}, o.upperRim, 1e-4, "upper rim point");

  rig.dial()->growNeedleView(NO);
  ASSERT_NE(nullptr, rig.dial()->wheelMaskCachedScaled());
  o = Read(rig.dial()->wheelMaskCachedScaled()->path());
  // Growing scales the needle by 1.4 across and 1.25 along. The tip moves in to 13.75 · 1.25 =
  // 17.1875 and the half width becomes 19.25, so the edges are no longer at 45° and the rim points
  // spread apart.
  ExpectNear({100, 17.1875}, o.tip, 1e-9, "grown tip");
  ExpectNear({117.5181, 1.5464}, o.lowerRim, 1e-4, "grown lower rim point");
  ExpectNear({82.4819, 1.5464}, o.upperRim, 1e-4, "grown upper rim point");
  EXPECT_TRUE(
      Mask(rig.dial())->path()->isEqualToPath(rig.dial()->wheelMaskCachedScaled()->CGPath()));
}

TEST_F(DialOutline, NoDataSourceNoOutlineAndNoMaskChange) {
  auto dial = RVCombinationWheel::alloc();
  dial->init();
  EXPECT_EQ(nullptr, dial->maskPathsForAngleAndScale(0, {1, 1}));
  // Without a data source there is no outline to show, so even the animated call must attach
  // nothing to the mask.
  dial->growNeedleView(YES);
  dial->shrinkNeedleView(NO);
  EXPECT_EQ(nullptr, Mask(dial.get())->path());
  EXPECT_TRUE(Mask(dial.get())->animationKeys().empty());
}

TEST_F(DialOutline, CacheKeepsEachFormUntilTheNextLayout) {
  UIBezierPath* normal = rig.dial()->wheelMaskCachedIdentity();
  ASSERT_NE(nullptr, normal);
  host->take();
  // Changed behind the cache's back: the outline already built must not notice it before the next
  // layout.
  host->settings.needle = {60, 30};
  rig.dial()->shrinkNeedleView(NO);
  // The same object, not merely an equal path, which proves that nothing was rebuilt.
  EXPECT_EQ(normal, rig.dial()->wheelMaskCachedIdentity());
  EXPECT_TRUE(host->take().empty()) << "a cached form asks nothing";

  // Any scale but (1, 1) goes to the grown slot.
  rig.dial()->maskPathsForAngleAndScale(kPi / 2, {1, 1.0001});
  // Building the other form asks all three questions again, since the slots are filled separately.
  EXPECT_EQ(kOutline, host->take());
  EXPECT_NE(nullptr, rig.dial()->wheelMaskCachedScaled());
  EXPECT_EQ(normal, rig.dial()->wheelMaskCachedIdentity());

  rig.dial()->layoutIfNeeded();
  EXPECT_EQ(nullptr, rig.dial()->wheelMaskCachedIdentity());
  EXPECT_EQ(nullptr, rig.dial()->wheelMaskCachedScaled());
  host->take();
  rig.dial()->shrinkNeedleView(NO);
  EXPECT_EQ(kOutline, host->take());
  // The needle is now 30 high and points down from the top edge, so the tip is at y = 30.
  ExpectNear({100, 30}, Read(rig.dial()->wheelMaskCachedIdentity()->path()).tip, 1e-9,
             "the new answers after layout");
}

TEST_F(DialOutline, AFormAlreadyAttachedStillGetsItsOutlineBackAfterLayout) {
  // The change leaves the attached animation alone, but asks for the outline the layout
  // let go of, as it did before the form was attached.
  CAShapeLayer* mask = Mask(rig.dial());
  rig.dial()->growNeedleView(YES);
  CAAnimation* grow = mask->animationForKey("growNeedle");
  ASSERT_NE(nullptr, grow);
  rig.dial()->setNeedsLayout();
  rig.dial()->layoutIfNeeded();
  ASSERT_EQ(nullptr, rig.dial()->wheelMaskCachedScaled());
  // Layout has emptied the cache but left the running animation in place. Both must hold, or the
  // next grow would not reach the case under test.
  ASSERT_EQ(grow, mask->animationForKey("growNeedle"));
  host->take();
  rig.dial()->growNeedleView(YES);
  EXPECT_EQ(kOutline, host->take());
  EXPECT_NE(nullptr, rig.dial()->wheelMaskCachedScaled());
  EXPECT_EQ(grow, mask->animationForKey("growNeedle"));
}

TEST_F(DialOutline, ChangingTheNeedleAngleRebuildsTheOutlineAtOnce) {
  // Each point is 5 in from the rim, within the 13.75 depth of the notch, so one falls in the
  // notch when the needle points up and the other when it points right. Turning the needle must
  // swap the two answers.
  const CGPoint top{100, 5}, right{195, 100};
  EXPECT_FALSE(rig.dial()->pointIsInTouchableArea(top));
  EXPECT_TRUE(rig.dial()->pointIsInTouchableArea(right));
  rig.dial()->setNeedleAngle(0);
  EXPECT_TRUE(rig.dial()->pointIsInTouchableArea(top));
  EXPECT_FALSE(rig.dial()->pointIsInTouchableArea(right));
  // The mask on screen has to follow as well, or the visible notch and the touchable area would
  // disagree.
  EXPECT_TRUE(
      Mask(rig.dial())->path()->isEqualToPath(rig.dial()->wheelMaskCachedIdentity()->CGPath()));
}

struct DegenerateCase {
  const char* name;
  double diameter, inner;
  CGSize needle;
  bool ringAtTopTouchable;  // the rim's top, where the notch would be
  bool holeChecked = true;  // a notch past the centre crosses the hole: no promise there
};

class DialDegenerateOutline : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(DialDegenerateOutline, NeverHoldsANaNAndFallsBackToThePlainRing) {
  const DegenerateCase& c = GetParam();
  HostSettings s;
  s.diameter = c.diameter;
  s.innerDiameter = c.inner;
  s.needle = c.needle;
  auto host = NewHost(s);
  DialRig rig(host);
  UIBezierPath* outline = rig.dial()->wheelMaskCachedIdentity();
  ASSERT_NE(nullptr, outline);
  EXPECT_TRUE(Read(outline->path()).allFinite);
  rig.dial()->growNeedleView(NO);
  EXPECT_TRUE(Read(rig.dial()->wheelMaskCachedScaled()->path()).allFinite);
  // A diameter that is not finite would make the probe point NaN too, so the probe falls back to
  // the origin.
  const double r = std::isfinite(c.diameter) ? c.diameter / 2 : 0;
  // On a 300-point dial this is (150, 7.5), inside a 22-deep notch. It is touchable when the
  // needle is degenerate and the plain ring takes over, and untouchable when a usable notch
  // remains, as with the NaN hole.
  EXPECT_EQ(c.ringAtTopTouchable, rig.dial()->pointIsInTouchableArea({r, r * 0.05}));
  if (c.holeChecked) {
    EXPECT_FALSE(rig.dial()->pointIsInTouchableArea({r, r}));
  }
  // Eleven steps each way, from outside the dial on one side to outside it on the other. The
  // answers are not compared; the calls just have to return for any of these outlines.
  for (double x = -5; x <= 305; x += 31) {
    for (double y = -5; y <= 305; y += 31) rig.dial()->pointIsInTouchableArea({x, y});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialDegenerateOutline,
    ::testing::Values(DegenerateCase{"zero_needle_height", 300, 135, {44, 0}, true},
                      DegenerateCase{"zero_needle_width", 300, 135, {0, 22}, true},
                      DegenerateCase{"zero_needle", 300, 135, {0, 0}, true},
                      DegenerateCase{"needle_past_the_centre", 300, 135, {44, 400}, false, false},
                      DegenerateCase{"zero_diameter", 0, 0, {44, 22}, false},
                      DegenerateCase{"nan_inner", 300, NAN, {44, 22}, false},
                      DegenerateCase{"nan_needle", 300, 135, {NAN, NAN}, true}),
    [](const auto& row) { return std::string(row.param.name); });

// --- Showing the outline -----------------------------------------------------------------

TEST_F(DialOutline, GrowAndShrinkAnimationKeys) {
  CAShapeLayer* mask = Mask(rig.dial());
  CGPath* model = mask->path();
  ASSERT_NE(nullptr, model);
  // A copy, so that later changes to the mask's own path cannot alter what the test compares
  // against.
  const std::shared_ptr<CGPath> shown = model->copy();

  rig.dial()->growNeedleView(YES);
  auto* grow = static_cast<CABasicAnimation*>(mask->animationForKey("growNeedle"));
  ASSERT_NE(nullptr, grow);
  EXPECT_EQ(0.2, grow->duration());
  EXPECT_EQ("path", grow->keyPath());
  // Staying attached and filling forwards keeps the grown outline on screen after the 0.2 s are
  // over, although the model path remains the normal one.
  EXPECT_FALSE(grow->isRemovedOnCompletion());
  EXPECT_STREQ(kCAFillModeForwards, grow->fillMode());
  EXPECT_TRUE(static_cast<CGPath*>(grow->fromValue())->isEqualToPath(shown.get()));
  EXPECT_TRUE(static_cast<CGPath*>(grow->toValue())
                  ->isEqualToPath(rig.dial()->wheelMaskCachedScaled()->CGPath()));
  EXPECT_TRUE(mask->path()->isEqualToPath(shown.get())) << "the model path is left alone";

  rig.dial()->growNeedleView(YES);
  EXPECT_EQ(grow, mask->animationForKey("growNeedle")) << "a repeated grow changes nothing";
  // Well beyond the 0.2 s duration, so the next grow meets a finished animation that is still
  // attached.
  rig.run(0.5);
  rig.dial()->growNeedleView(YES);
  EXPECT_EQ(grow, mask->animationForKey("growNeedle")) << "also after it has finished";
  EXPECT_TRUE(mask->presentationLayer()->valueForKey("path") != nullptr);

  rig.dial()->shrinkNeedleView(YES);
  // The two keys replace each other; left in place, the finished grow would go on holding its
  // outline beside the shrink.
  EXPECT_EQ(nullptr, mask->animationForKey("growNeedle"));
  auto* shrink = static_cast<CABasicAnimation*>(mask->animationForKey("shrinkNeedle"));
  ASSERT_NE(nullptr, shrink);
  EXPECT_TRUE(static_cast<CGPath*>(shrink->fromValue())
                  ->isEqualToPath(rig.dial()->wheelMaskCachedScaled()->CGPath()))
      << "starts from the grown outline held on the screen";

  // Midway through, the next change starts from wherever the outline is.
  rig.run(0.1);
  rig.dial()->growNeedleView(YES);
  auto* regrow = static_cast<CABasicAnimation*>(mask->animationForKey("growNeedle"));
  ASSERT_NE(nullptr, regrow);
  // The starting path is neither of the two end forms, so it was taken from the presentation in
  // mid-shrink. Starting from an end form would make the outline jump.
  auto* from = static_cast<CGPath*>(regrow->fromValue());
  EXPECT_FALSE(from->isEqualToPath(rig.dial()->wheelMaskCachedScaled()->CGPath()));
  EXPECT_FALSE(from->isEqualToPath(rig.dial()->wheelMaskCachedIdentity()->CGPath()));

  // A change without animation drops the attached animations and writes the model path directly;
  // an animation left behind would keep covering it.
  rig.dial()->shrinkNeedleView(NO);
  EXPECT_TRUE(mask->animationKeys().empty());
  EXPECT_TRUE(mask->path()->isEqualToPath(rig.dial()->wheelMaskCachedIdentity()->CGPath()));
}

// The dial does not ask the mask again while its animations stay as they were: whatever
// someone else does to them is seen at the next change of form.
void AddFade(CAShapeLayer* mask, const char* key) {
  // It animates opacity and never the path, so a test can tell it from the dial's own animation by
  // its key path even when both use the same key.
  auto fade = retain(CABasicAnimation::animationWithKeyPath("opacity"));
  fade->setToValue(NSNumber::numberWithDouble(0.5));
  mask->addAnimationForKey(fade.get(), key);
}

TEST_F(DialOutline, AGrowSeesWhatOthersDidToTheMasksAnimations) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*act)(CAShapeLayer* mask);
    bool grownAgain;  // the dial attaches a grow of its own
  };
  const Case cases[] = {
      {"grow_removed", [](CAShapeLayer* m) { m->removeAnimationForKey("growNeedle"); }, true},
      {"all_removed", [](CAShapeLayer* m) { m->removeAllAnimations(); }, true},
      {"another_under_the_key", [](CAShapeLayer* m) { AddFade(m, "growNeedle"); }, false},
      {"another_beside_it", [](CAShapeLayer* m) { AddFade(m, "fade"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the animations left by the previous row, so each row starts from the normal form.
    rig.dial()->shrinkNeedleView(NO);
    CAShapeLayer* mask = Mask(rig.dial());
    rig.dial()->growNeedleView(YES);
    CAAnimation* grow = mask->animationForKey("growNeedle");
    ASSERT_NE(nullptr, grow);
    rig.dial()->growNeedleView(YES);
    ASSERT_EQ(grow, mask->animationForKey("growNeedle"));
    c.act(mask);
    // Taken after the interference: nil in the first two rows, the fade in the third and the
    // dial's own grow in the fourth.
    CAAnimation* before = mask->animationForKey("growNeedle");
    rig.dial()->growNeedleView(YES);
    auto* after = static_cast<CABasicAnimation*>(mask->animationForKey("growNeedle"));
    ASSERT_NE(nullptr, after);
    if (c.grownAgain) {
      // The content is checked and not the pointer, because a new animation may be given the
      // address of the one just removed.
      EXPECT_EQ("path", after->keyPath());
      EXPECT_TRUE(static_cast<CGPath*>(after->toValue())
                      ->isEqualToPath(rig.dial()->wheelMaskCachedScaled()->CGPath()));
    } else {
      EXPECT_EQ(before, after) << "an animation under the key is left alone";
    }
  }
}

TEST_F(DialOutline, NewMaskLayerAfterResetIsTheOneAddressed) {
  CALayer* before = rig.dial()->layer()->mask();
  rig.dial()->reloadData();
  CALayer* after = rig.dial()->layer()->mask();
  EXPECT_NE(before, after);
  // The dial must address the mask it has now; a layer remembered from before the reload would
  // take the animation unseen.
  rig.dial()->growNeedleView(YES);
  EXPECT_NE(nullptr, after->animationForKey("growNeedle"));
}

// animationForKey: of nil finds nothing, so no nil-key change is ever taken as already
// under way: each one replaces the animation before it.
TEST_F(DialOutline, NilAnimationKeyNeverDropsAChange) {
  CAShapeLayer* mask = Mask(rig.dial());
  CGPathRef normal = rig.dial()->wheelMaskCachedIdentity()->CGPath();
  CGPathRef grown = rig.dial()->maskPathsForAngleAndScale(kPi / 2, {1.4, 1.25});
  auto change = [&](CGPathRef path) {
    send<void>(rig.dial(), "setMaskToPath:animated:animationKey:"_sel, path, BOOL{YES},
               static_cast<NSString*>(nil));
  };
  auto shown = [&] {
    rig.run(0.5);
    return std::static_pointer_cast<CGPath>(mask->presentationValueForKey("path"));
  };

  change(grown);
  EXPECT_TRUE(mask->hasAnimationWithoutKey());
  EXPECT_TRUE(mask->animationKeys().empty());
  change(normal);
  EXPECT_TRUE(shown()->isEqualToPath(normal)) << "a second nil-key change replaces the first";
  change(grown);

  rig.dial()->shrinkNeedleView(YES);
  EXPECT_FALSE(mask->hasAnimationWithoutKey()) << "a named key replaces it";
  EXPECT_TRUE(shown()->isEqualToPath(normal));
  change(grown);
  EXPECT_TRUE(shown()->isEqualToPath(grown));
  EXPECT_EQ(nullptr, mask->animationForKey("shrinkNeedle"));
}

// --- A needle angle above π --------------------------------------------------------------

TEST(DialNeedleBelow, ItemUnderADownwardNeedleIsFoundAndDialled) {
  auto host = NewHost();
  DialRig rig(host);
  // Needle angles count counterclockwise from the right, so 3π/2 points straight down.
  rig.dial()->setNeedleAngle(3 * kPi / 2);
  rig.dial()->reloadData();
  // The wheel stands at minus the needle angle, as it stood at −π/2 for the upward needle, which
  // carries item 0 to the bottom.
  EXPECT_EQ(CGAffineTransformMakeRotation(-3 * kPi / 2), rig.dial()->wheel()->transform());
  EXPECT_TRUE(rig.dial()->combinationItemIsWithinSelectionThreshold(rig.item(0)))
      << "item 0, seen straight down, is under the needle";
  // The point is 145 below the centre, 5 inside the rim and so within the 22-deep notch.
  EXPECT_FALSE(rig.dial()->pointIsInTouchableArea({150, 295})) << "the notch is at the bottom";
  host->take();
  // Radius 110 lies on the ring, between the hole at 67.5 and the rim at 150. The drag ends 0.05
  // short of three slices from the zero mark, far less than half a slice (about 0.31), so item 3
  // is the nearest to the needle on release.
  rig.dragAlong({0.12, 0.0, -3 * kSlice, -3 * kSlice + 0.05}, 110);
  rig.up(rig.at(-3 * kSlice + 0.05, 110));
  // The selection has to be reported before the completed combination that contains it.
  EXPECT_EQ((std::vector<std::string>{"rvCombinationWheel:didSelectCombinationItem: 3",
                                      "rvCombinationWheel:didEnterCombination: 3"}),
            host->take({"rv"}));
}

}  // namespace
