#include "dial/RVCombinationWheel.h"

#include <algorithm>
#include <cmath>

#include "dial/RVCombinationItem.h"
#include "dial/RVCombinationWheelProtocols.h"
#include "dial/RVCombinationWheel_p.h"
#include "quartz/CAAnimation.h"
#include "quartz/CALayer.h"
#include "quartz/CAShapeLayer.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIColor.h"
#include "uikit/UIEvent.h"
#include "uikit/UIGestureRecognizer.h"
#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UITapGestureRecognizer.h"

using rv_dial::kPi;
using rv_dial::kTwoPi;

namespace {

constexpr double kHalf = 0.5;

// The animation keys live as long as the program: a key test on every drag event must
// not make a string.
NSString* growNeedleKey() {
  static const std::shared_ptr<NSString> key = NSString::string("growNeedle");
  return key.get();
}
NSString* shrinkNeedleKey() {
  static const std::shared_ptr<NSString> key = NSString::string("shrinkNeedle");
  return key.get();
}

// Touch locations pass through this before use, since a NaN or infinite coordinate would spread
// into the stored angles and the wheel's transform.
bool isFinite(CGPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A view's bounds and centre are its layer's bounds and position;
// read through the layer they are inline, which the measuring of every item on every
// drag event wants.
CGRect boundsOf(const UIView* view) { return view->layer()->bounds(); }
CGPoint centreOf(const UIView* view) { return view->layer()->position(); }

// CGRectGetMidX and CGRectGetMidY of the rect, standardized once for both.
CGPoint midPoint(const CGRect& rect) {
  const CGRect r = CGRectStandardize(rect);
  return CGPoint{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

// The child must already be a subview of the parent, because the constraints are added to the
// parent and tie the two together.
void pinEdges(UIView* parent, UIView* child) {
  for (NSLayoutAttribute edge : {NSLayoutAttributeTop, NSLayoutAttributeLeading,
                                 NSLayoutAttributeBottom, NSLayoutAttributeTrailing}) {
    parent->addConstraint(
        NSLayoutConstraint::constraintWithItemAttributeRelatedByToItemAttributeMultiplierConstant(
            child, edge, NSLayoutRelationEqual, parent, edge, 1.0, 0.0));
  }
}

}  // namespace

// The stored references, found by name as the device's ivars are.
struct RVCombinationWheelIvars {
  // A friend of the dial, so that it can take pointers to private members.
  static void describe(objc_detail::ClassBuilder<RVCombinationWheel>& cls) {
    using W = RVCombinationWheel;
    cls.ivar<&W::dataSource_>("_dataSource");
    cls.ivar<&W::delegate_>("_delegate");
    cls.ivar<&W::wheel_>("_wheel");
    cls.ivar<&W::backgroundView_>("_backgroundView");
    cls.ivar<&W::wheelCombinationSelection_>("_wheelCombinationSelection");
    cls.ivar<&W::widthConstraint_>("_widthConstraint");
    cls.ivar<&W::heightConstraint_>("_heightConstraint");
    cls.ivar<&W::wheelCombinationItems_>("_wheelCombinationItems");
    cls.ivar<&W::wheelMaskCachedIdentity_>("_wheelMaskCachedIdentity");
    cls.ivar<&W::wheelMaskCachedScaled_>("_wheelMaskCachedScaled");
  }
};

OBJC_IMPLEMENTATION(RVCombinationWheel, UIView) {
  using W = RVCombinationWheel;
  cls.method<&W::init>("init");
  cls.method<&W::reset>("reset");
  cls.method<&W::reloadData>("reloadData");
  cls.method<&W::hitTestWithEvent>("hitTest:withEvent:");
  cls.method<&W::gestureRecognizerShouldBegin>("gestureRecognizerShouldBegin:");
  cls.method<&W::pointIsInTouchableArea>("pointIsInTouchableArea:");
  cls.method<&W::layoutIfNeeded>("layoutIfNeeded");
  cls.method<&W::onPan>("onPan:");
  cls.method<&W::onTap>("onTap:");
  cls.method<&W::wheelRotationDidChangeDirection>("wheelRotationDidChangeDirection");
  cls.method<&W::shouldSelectItem>("shouldSelectItem:");
  cls.method<&W::combinationItemIsWithinSelectionThreshold>(
      "combinationItemIsWithinSelectionThreshold:");
  cls.method<&W::selectItem>("selectItem:");
  cls.method<&W::combinationItemClosestToAngle>("combinationItemClosestToAngle:");
  cls.method<&W::snapCombinationItemToNeedleAnimated>("snapCombinationItemToNeedle:animated:");
  cls.method<&W::growNeedleView>("growNeedleView:");
  cls.method<&W::shrinkNeedleView>("shrinkNeedleView:");
  cls.method<&W::setMaskToPathAnimatedAnimationKey>("setMaskToPath:animated:animationKey:");
  cls.method<&W::maskPathsForAngleAndScale>("maskPathsForAngle:andScale:");
  cls.method<&W::angleFromPointToPoint>("angleFromPoint:toPoint:");
  cls.method<&W::angleFromCenter>("angleFromCenter:");
  cls.method<&W::angleSliceForItems>("angleSliceForItems:");
  cls.method<&W::reversalHysteresis>("reversalHysteresis");
  cls.method<&W::filterMinCutoff>("filterMinCutoff");
  cls.method<&W::filterBeta>("filterBeta");
  cls.method<&W::filterDerivativeCutoff>("filterDerivativeCutoff");
  cls.method<&W::restSpeed>("restSpeed");

  cls.method<&W::dataSource>("dataSource");
  cls.method<&W::setDataSource>("setDataSource:");
  cls.method<&W::delegate>("delegate");
  cls.method<&W::setDelegate>("setDelegate:");
  cls.method<&W::wheel>("wheel");
  cls.method<&W::setWheel>("setWheel:");
  cls.method<&W::backgroundView>("backgroundView");
  cls.method<&W::setBackgroundView>("setBackgroundView:");
  cls.method<&W::wheelCombinationSelection>("wheelCombinationSelection");
  cls.method<&W::setWheelCombinationSelection>("setWheelCombinationSelection:");
  cls.method<&W::needleAngle>("needleAngle");
  cls.method<&W::setNeedleAngle>("setNeedleAngle:");
  cls.method<&W::widthConstraint>("widthConstraint");
  cls.method<&W::setWidthConstraint>("setWidthConstraint:");
  cls.method<&W::heightConstraint>("heightConstraint");
  cls.method<&W::setHeightConstraint>("setHeightConstraint:");
  cls.method<&W::wheelCombinationItems>("wheelCombinationItems");
  cls.method<&W::setWheelCombinationItems>("setWheelCombinationItems:");
  cls.method<&W::angleChangeSinceLastCombinationSelection>(
      "angleChangeSinceLastCombinationSelection");
  cls.method<&W::setAngleChangeSinceLastCombinationSelection>(
      "setAngleChangeSinceLastCombinationSelection:");
  cls.method<&W::panStartAngleFromOrigin>("panStartAngleFromOrigin");
  cls.method<&W::setPanStartAngleFromOrigin>("setPanStartAngleFromOrigin:");
  cls.method<&W::panPreviousAngle>("panPreviousAngle");
  cls.method<&W::setPanPreviousAngle>("setPanPreviousAngle:");
  cls.method<&W::panPreviousAngleDate>("panPreviousAngleDate");
  cls.method<&W::setPanPreviousAngleDate>("setPanPreviousAngleDate:");
  cls.method<&W::wheelVelocity>("wheelVelocity");
  cls.method<&W::setWheelVelocity>("setWheelVelocity:");
  cls.method<&W::wheelMaskCachedIdentity>("wheelMaskCachedIdentity");
  cls.method<&W::setWheelMaskCachedIdentity>("setWheelMaskCachedIdentity:");
  cls.method<&W::wheelMaskCachedScaled>("wheelMaskCachedScaled");
  cls.method<&W::setWheelMaskCachedScaled>("setWheelMaskCachedScaled:");

  RVCombinationWheelIvars::describe(cls);
}
OBJC_REGISTER(RVCombinationWheel);

RVCombinationWheel::~RVCombinationWheel() = default;

// --- Construction, layout, reload --------------------------------------------------------

RVCombinationWheel* RVCombinationWheel::init() {
  // The wheel comes first, because both size constraints refer to it. The outline is drawn last,
  // by setNeedleAngle, on the mask that reset has put in place.
  if (!UIView::init()) return nullptr;
  setClipsToBounds(YES);
  setTranslatesAutoresizingMaskIntoConstraints(NO);
  UIView* w = wheel();
  // The wheel's edges are pinned to the dial's, so these two constraints size the dial as well.
  // They start at 0; layoutIfNeeded writes the data source's diameter into them.
  widthConstraint_ = retain(
      NSLayoutConstraint::constraintWithItemAttributeRelatedByToItemAttributeMultiplierConstant(
          w, NSLayoutAttributeWidth, NSLayoutRelationEqual, nullptr,
          NSLayoutAttributeNotAnAttribute, 1.0, 0.0));
  heightConstraint_ = retain(
      NSLayoutConstraint::constraintWithItemAttributeRelatedByToItemAttributeMultiplierConstant(
          w, NSLayoutAttributeHeight, NSLayoutRelationEqual, nullptr,
          NSLayoutAttributeNotAnAttribute, 1.0, 0.0));
  addConstraint(widthConstraint_.get());
  addConstraint(heightConstraint_.get());

  pan_ = UIPanGestureRecognizer::alloc();
  pan_->initWithTargetAction(this, "onPan:"_sel);
  // As the pan's delegate the dial is asked gestureRecognizerShouldBegin:, which refuses a pan
  // that does not start inside the outline. The tap has no delegate and relies on hit testing
  // alone.
  pan_->setDelegate(this);
  addGestureRecognizer(pan_.get());
  tap_ = UITapGestureRecognizer::alloc();
  tap_->initWithTargetAction(this, "onTap:"_sel);
  addGestureRecognizer(tap_.get());

  setBackgroundColor(UIColor::clearColor());
  outlineAnimation_ = retain(CABasicAnimation::animationWithKeyPath("path"));
  reset();
  // With angles counted anticlockwise from the right, as placeItem lays the items out, π/2 puts
  // the needle at the top. There is no data source yet, so no path is formed and the mask stays
  // empty.
  setNeedleAngle(kPi / 2);
  setPanPreviousAngle(needleAngle());
  return this;
}

UIView* RVCombinationWheel::makeWheel() {
  // wheel_ is assigned before anything else runs, so calls made during the layout below can
  // already find it.
  wheel_ = UIView::alloc();
  wheel_->init();
  wheel_->setClipsToBounds(YES);
  wheel_->setTranslatesAutoresizingMaskIntoConstraints(NO);
  wheel_->setBackgroundColor(UIColor::clearColor());
  addSubview(wheel_.get());
  pinEdges(this, wheel_.get());
  layoutIfNeeded();
  return wheel_.get();
}

// Stores the reference only; no subview or constraint is changed. If the new wheel is not a direct
// subview of the dial, the items are measured by the slower conversion in centreInDial.
void RVCombinationWheel::setWheel(UIView* wheel) { wheel_ = retain(wheel); }

UIView* RVCombinationWheel::backgroundView() {
  // Built on first read, and only if the delegate responds to the selector. While the answer is
  // missing or is not a view nothing is stored, so the next read asks again.
  std::shared_ptr<NSObject> delegate = delegate_.lock();
  if (delegate && !backgroundView_ &&
      delegate->respondsToSelector(RVSelector<RVBackgroundViewForCombinationWheel>())) {
    // Asked of the data source only when it answers the question too: the delegate's
    // word alone would send it a message it cannot take.
    std::shared_ptr<NSObject> source = dataSource_.lock();
    id answer = nullptr;
    if (source && source->respondsToSelector(RVSelector<RVBackgroundViewForCombinationWheel>())) {
      answer = send<id>(source, RVSelector<RVBackgroundViewForCombinationWheel>(), this);
    }
    backgroundView_ = retain(objc_cast<UIView>(answer));
    if (!backgroundView_) return nullptr;
    UIView* view = backgroundView_.get();
    view->setClipsToBounds(YES);
    // The background covers the whole dial, so it must not take the touches meant for it.
    view->setUserInteractionEnabled(NO);
    view->setTranslatesAutoresizingMaskIntoConstraints(NO);
    insertSubviewBelowSubview(view, wheel());
    pinEdges(this, view);
    layoutIfNeeded();
  }
  return backgroundView_.get();
}

// Storing null makes the next read of backgroundView ask for a view again, which reloadData relies
// on. The old view is not taken off the dial here.
void RVCombinationWheel::setBackgroundView(UIView* view) { backgroundView_ = retain(view); }

void RVCombinationWheel::layoutIfNeeded() {
  if (std::shared_ptr<NSObject> source = dataSource_.lock()) {
    // Both are null until init has made them, and the wheel, whose making runs a layout, is made
    // before them.
    if (widthConstraint_ && heightConstraint_) {
      widthConstraint_->setConstant(
          send<double>(source, RVSelector<RVDiamaterForCombinationWheel>(), this));
      // Copied from the width, so the source is asked once and the dial stays square, which
      // placeItem depends on.
      heightConstraint_->setConstant(widthConstraint_->constant());
    }
  }
  // The outlines are formed from the bounds, the diameter and the needle size, and a layout may
  // follow a change in each of these. Until the normal one is formed again, pointIsInTouchableArea
  // accepts every finite point.
  setWheelMaskCachedIdentity(nullptr);
  setWheelMaskCachedScaled(nullptr);
  UIView::layoutIfNeeded();
}

void RVCombinationWheel::reset() {
  NSArray* views = wheel()->subviews();
  for (id view : *views) {
    // Other subviews of the wheel stay where they are.
    if (auto* item = objc_cast<RVCombinationItem>(view)) item->removeFromSuperview();
  }
  setWheelCombinationItems(nullptr);
  wheelCombinationSelection()->removeAllObjects();
  // A new mask drops the old outline together with its animations. It has no path of its own until
  // the needle is next drawn, which reloadData does as its last step.
  layer()->setMask(CAShapeLayer::layer());
}

void RVCombinationWheel::reloadData() {
  // The data source and delegate are called below and may let go of the dial; this holds it until
  // the reload is over.
  const std::shared_ptr<NSObject> keepAlive = shared_from_this();
  reset();
  if (UIView* held = backgroundView()) {
    held->removeFromSuperview();
    setBackgroundView(nullptr);
  }
  setNeedsLayout();
  // The layout has to come before the items, since placeItem reads the dial's bounds for the
  // radius.
  layoutIfNeeded();
  if (std::shared_ptr<NSObject> source = dataSource_.lock()) {
    backgroundView();
    const NSUInteger n = send<NSUInteger>(
        source, RVSelector<RVNumberOfCombinationItemsInCircumferenceWheel>(), this);
    std::shared_ptr<NSMutableArray> items = NSMutableArray::make();
    for (NSUInteger i = 0; i < n; ++i) {
      id answer = send<id>(source, RVSelector<RVCombinationItemForIndex>(), this, i);
      std::shared_ptr<RVCombinationItem> item;
      if (auto* given = objc_cast<RVCombinationItem>(answer)) {
        item = retain(given);
      } else {
        // The list has no place for a missing item, and leaving the index out would
        // shift every later item off its home angle: an empty item keeps the place.
        item = RVCombinationItem::alloc();
        item->init();
      }
      items->addObject(item.get());
      wheel()->addSubview(item.get());
      placeItem(item.get(), i, n);
    }
    // The list is stored before the snap, which looks the item up in it to learn its index. With
    // no items firstObject gives null, and the snap returns without turning the wheel.
    setWheelCombinationItems(items->copy().get());
    snapCombinationItemToNeedleAnimated(
        static_cast<RVCombinationItem*>(wheelCombinationItems()->firstObject()), NO);
  }
  // Setting the same angle again is not idle: it draws the outline on the mask that reset replaced
  // and the layout left without a cached path.
  setNeedleAngle(needleAngle());
}

// Puts item number index at theta, anticlockwise from the right, with its outer edge on the rim.
// For a dial 300 wide, an item 40 high and a slice of π/2, c is 150 and r is 130: item 0 goes to
// (280, 150) turned by π/2, and item 1 to (150, 20) upright. The single c serves both axes because
// the dial is square.
void RVCombinationWheel::placeItem(RVCombinationItem* item, NSUInteger index, NSUInteger count) {
  const double c = CGRectGetMidX(bounds());
  const double s = angleSliceForItems(count);
  const double h = CGRectGetMidY(item->bounds());
  const double theta = static_cast<double>(index) * s;
  const double r = c - h;
  item->setCenter(CGPoint{c + r * std::cos(theta), c + r * std::sin(-theta)});
  item->setTransform(CGAffineTransformMakeRotation(kPi / 2 - theta));
}

void RVCombinationWheel::setDataSource(NSObject* dataSource) {
  // The reference is weak, so the host has to keep its data source alive; once it is gone,
  // maskPathsForAngleAndScale gives null and the outline stays as it was.
  dataSource_ =
      dataSource ? std::weak_ptr<NSObject>(retain(dataSource)) : std::weak_ptr<NSObject>();
  reloadData();
}

void RVCombinationWheel::setDelegate(NSObject* delegate) {
  // Also weak, but nothing reloads: a delegate set after the data source affects the background at
  // the next read of backgroundView.
  delegate_ = delegate ? std::weak_ptr<NSObject>(retain(delegate)) : std::weak_ptr<NSObject>();
}

void RVCombinationWheel::setTolerances(const rv_dial::Tolerances& tolerances) {
  const auto kept = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
  tolerances_ = {kept(tolerances.reversalHysteresis), kept(tolerances.filterMinCutoff),
                 kept(tolerances.filterBeta), kept(tolerances.filterDerivativeCutoff),
                 kept(tolerances.restSpeed)};
}

// --- Hit testing -------------------------------------------------------------------------

BOOL RVCombinationWheel::pointIsInTouchableArea(CGPoint point) {
  // Tests the normal outline even while the needle is grown, so the touchable area does not change
  // during a drag. Without a cached outline every finite point counts as inside.
  if (!isFinite(point)) return NO;
  if (!wheelMaskCachedIdentity_) return YES;
  return wheelMaskCachedIdentity_->containsPoint(point);
}

UIView* RVCombinationWheel::hitTestWithEvent(CGPoint point, UIEvent* event) {
  // Points outside the outline, such as the hole in the middle, return null, so the touch can go
  // to whatever lies behind the dial.
  if (!pointIsInTouchableArea(point)) return nullptr;
  return UIView::hitTestWithEvent(point, event);
}

BOOL RVCombinationWheel::gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer) {
  if (!recognizer) return NO;
  return pointIsInTouchableArea(recognizer->locationInView(recognizer->view()));
}

// --- Tracking ----------------------------------------------------------------------------

void RVCombinationWheel::onPan(UIGestureRecognizer* recognizer) {
  if (!recognizer) return;
  // A report may make the host let go of the dial. It stays alive until the event is
  // done all the same: the recogniser holds its target while the action runs.
  switch (recognizer->state()) {
    case UIGestureRecognizerStateBegan:
      panBegan(recognizer->locationInView(recognizer->view()));
      break;
    case UIGestureRecognizerStateChanged:
      panChanged(recognizer->locationInView(recognizer->view()));
      break;
    case UIGestureRecognizerStateEnded:
      panEnded();
      break;
    default:
      break;
  }
}

void RVCombinationWheel::panBegan(CGPoint location) {
  if (!isFinite(location)) return;
  const double a = angleFromCenter(location);
  const double phi0 = rv_dial::rotationOfTransform(wheel()->transform());
  setPanStartAngleFromOrigin(a + phi0);
  setPanPreviousAngle(angleFromCenter(location));
  setWheelVelocity(0);
  setAngleChangeSinceLastCombinationSelection(0);
  setPanPreviousAngleDate(NSDate::date());
  forgivingDrag_ = tolerances_.forgiving();
  if (forgivingDrag_)
    turningPoint_.begin(a, panPreviousAngleDate_->timeIntervalSinceReferenceDate(), tolerances_);
}

void RVCombinationWheel::panChanged(CGPoint location) {
  if (!isFinite(location)) return;
  // The dial's midpoint, read once: the finger, the item search and the threshold are
  // all measured about it. A report may resize the dial, so it is read again after one.
  CGPoint mid = midPoint(boundsOf(this));
  const double a = rv_dial::angleFromPointToPoint(location, mid);
  NSDate* now = NSDate::date();

  // A step larger than a quarter turn is the finger crossing the ±π line: a small step
  // against its sign stands in for it.
  const double d = a - panPreviousAngle_;
  const bool wrap = std::fabs(d) > kWrapLimit;
  const double step = wrap ? (d < 0 ? kWrapStep : -kWrapStep) : d;
  const double v = step / now->timeIntervalSinceDate(panPreviousAngleDate_.get());

  // A reversal is judged with the wheel where the previous event left it. A velocity of
  // exactly 0 counts as turning forwards; NaN never reverses.
  bool reported = false;
  if (!forgivingDrag_ && !wrap && wheelVelocity_ != 0) {
    const bool reversal = (v < 0 && wheelVelocity_ >= 0) || (v >= 0 && wheelVelocity_ < 0);
    if (reversal) {
      wheelRotationDidChangeDirection();
      reported = true;
    }
  }

  setWheelVelocity(v);
  setPanPreviousAngle(a);
  setPanPreviousAngleDate(now);
  // The raw finger angle turns the wheel, so a wrap does not disturb it.
  wheel()->setTransform(CGAffineTransformMakeRotation(panStartAngleFromOrigin_ - a));

  // With the hand's tolerance, a reversal is the filtered finger come back far enough
  // from its furthest point, judged with the wheel where it stood there.
  if (forgivingDrag_ && turningPoint_.follow(d, now->timeIntervalSinceReferenceDate())) {
    judgeTurningPoint(false);
    reported = true;
  }
  travel_ = forgivingDrag_ ? turningPoint_.travelNow() : travel_ + std::fabs(step);
  if (travel_ > kClearTravel) {
    std::shared_ptr<NSObject> delegate = delegate_.lock();
    if (delegate && delegate->respondsToSelector(RVSelector<RVDidClearCombination>())) {
      send<void>(delegate, RVSelector<RVDidClearCombination>(), this);
    }
    travel_ = 0;
    if (forgivingDrag_) turningPoint_.cleared();
    reported = true;
  }

  if (reported) mid = midPoint(boundsOf(this));
  if (forgivingDrag_) {
    // The needle grows exactly when a reversal or lift now would dial.
    bool dials = false;
    itemAtTurningPoint(mid, &dials);
    dials ? growNeedleView(YES) : shrinkNeedleView(YES);
    return;
  }
  double measured = 0;
  RVCombinationItem* under = closestToAngle(needleAngleForComparison(), mid, &measured);
  if (shouldSelect(under, mid, &measured)) {
    growNeedleView(YES);
  } else {
    shrinkNeedleView(YES);
  }
}

void RVCombinationWheel::panEnded() {
  if (forgivingDrag_) {
    // A lift while the finger still turns is a re-grab: it dials nothing, and the turn
    // so far counts towards the next drag's.
    if (turningPoint_.lift(NSDate::date()->timeIntervalSinceReferenceDate()))
      judgeTurningPoint(false);
    if (turningPoint_.liftMayDial(wheelVelocity_)) {
      judgeTurningPoint(true);
    } else {
      turningPoint_.liftedWithoutDialling();
      travel_ = 0;
    }
  } else {
    wheelRotationDidChangeDirection();
  }
  std::shared_ptr<NSObject> delegate = delegate_.lock();
  if (delegate && delegate->respondsToSelector(RVSelector<RVDidEnterCombination>())) {
    std::shared_ptr<NSArray> combination = wheelCombinationSelection()->copy();
    send<void>(delegate, RVSelector<RVDidEnterCombination>(), this, combination.get());
  }
  snapCombinationItemToNeedleAnimated(combinationItemClosestToAngle(needleAngleForComparison()),
                                      YES);
  wheelCombinationSelection()->removeAllObjects();
}

void RVCombinationWheel::wheelRotationDidChangeDirection() {
  RVCombinationItem* item = combinationItemClosestToAngle(needleAngleForComparison());
  if (shouldSelectItem(item)) selectItem(item);
  setAngleChangeSinceLastCombinationSelection(0);
}

RVCombinationItem* RVCombinationWheel::itemAtTurningPoint(CGPoint mid, bool* dials,
                                                          bool* longEnough) {
  // Turning the wheel back to where it stood at the turning point moves every item by
  // the finger's way back since: the item under the needle there is the one nearest the
  // needle shifted by that way, and it is judged against the shifted needle.
  const double needle = needleAngleForComparison() + turningPoint_.wayBack();
  double measured = 0;
  RVCombinationItem* item = closestToAngle(needle, mid, &measured);
  const double halfSlice = kHalf * rv_dial::angleSliceForItems(wheelCombinationItems()->count());
  const double travel = turningPoint_.judgedTravel();
  const bool far = !(travel >= 0 && travel < halfSlice);
  if (longEnough) *longEnough = far;
  *dials = item && far &&
           std::fabs(measured - needle) < thresholdHalfAngle(mid, CGRectGetMidX(boundsOf(item)));
  return item;
}

void RVCombinationWheel::judgeTurningPoint(bool atLift) {
  bool dials = false, longEnough = false;
  RVCombinationItem* item = itemAtTurningPoint(midPoint(boundsOf(this)), &dials, &longEnough);
  if (dials) selectItem(item);
  turningPoint_.judged(dials, longEnough, atLift);
  travel_ = 0;
}

void RVCombinationWheel::onTap(UIGestureRecognizer* recognizer) {
  if (!recognizer) return;
  const std::shared_ptr<NSObject> keepAlive = shared_from_this();
  const CGPoint p = recognizer->locationInView(recognizer->view());
  if (!isFinite(p)) return;
  // A tap needs neither travel nor threshold: the item nearest in angle is selected however far
  // off it is, and the wheel does not turn.
  selectItem(combinationItemClosestToAngle(angleFromCenter(p)));
}

// --- Selection and snapping --------------------------------------------------------------

double RVCombinationWheel::measuredAngle(RVCombinationItem* item, CGPoint mid) {
  return rv_dial::angleFromPointToPoint(convertPointFromView(centreOf(item), wheel()), mid);
}

RVCombinationItem* RVCombinationWheel::combinationItemClosestToAngle(double x) {
  return closestToAngle(x, midPoint(boundsOf(this)));
}

RVCombinationItem* RVCombinationWheel::closestToAngle(double x, CGPoint mid, double* measured) {
  NSArray* items = wheelCombinationItems();
  const NSUInteger count = items->count();
  if (count == 0) return nullptr;
  const bool trySecond = x <= 0 || x >= kTwoPi;
  UIView* w = wheel();
  // A block of items at a time: the items taken from the list, every centre converted
  // into the dial, then their angles taken together.
  constexpr NSUInteger kBlock = 16;
  const UIView* block[kBlock];
  float angles[kBlock];
  rv_dial::Closest best;
  for (NSUInteger start = 0; start < count; start += kBlock) {
    const NSUInteger n = std::min(kBlock, count - start);
    for (NSUInteger i = 0; i < n; ++i)
      block[i] = static_cast<RVCombinationItem*>(items->objectAtIndex(start + i));
    rv_dial::anglesFromPointsToPoint(
        [&](std::size_t i) { return convertPointFromView(centreOf(block[i]), w); }, n, mid, angles);
    rv_dial::searchClosest(angles, n, start, x, trySecond, best);
  }
  auto* found = static_cast<RVCombinationItem*>(items->objectAtIndex(best.index));
  if (measured) *measured = best.measured ? best.angle : measuredAngle(found, mid);
  return found;
}

BOOL RVCombinationWheel::combinationItemIsWithinSelectionThreshold(RVCombinationItem* item) {
  return withinThreshold(item, midPoint(boundsOf(this)));
}

BOOL RVCombinationWheel::withinThreshold(RVCombinationItem* item, CGPoint mid,
                                         const double* measured) {
  if (!item) return NO;
  const double f = measured ? *measured : measuredAngle(item, mid);
  const double n = needleAngleForComparison();
  const double h = CGRectGetMidX(boundsOf(item));
  return std::fabs(f - n) < thresholdHalfAngle(mid, h);
}

double RVCombinationWheel::thresholdHalfAngle(CGPoint mid, double h) {
  // The half-angle an item of half-width h covers at the dial's top edge. It changes
  // only with the dial's size and the item's, so the last answer is kept with the
  // inputs it came from.
  Threshold& kept = threshold_;
  if (kept.valid && kept.mid.x == mid.x && kept.mid.y == mid.y && kept.h == h) {
    return kept.halfAngle;
  }
  const double l = rv_dial::angleFromPointToPoint(CGPoint{mid.x - h, 0}, mid);
  const double m = rv_dial::angleFromPointToPoint(CGPoint{mid.x + h, 0}, mid);
  kept = {mid, h, kHalf * std::fabs(l - m), true};
  return kept.halfAngle;
}

BOOL RVCombinationWheel::shouldSelectItem(RVCombinationItem* item) {
  return shouldSelect(item, midPoint(boundsOf(this)));
}

BOOL RVCombinationWheel::shouldSelect(RVCombinationItem* item, CGPoint mid,
                                      const double* measured) {
  const double halfSlice = kHalf * rv_dial::angleSliceForItems(wheelCombinationItems()->count());
  if (travel_ >= 0 && travel_ < halfSlice) return NO;
  return withinThreshold(item, mid, measured);
}

void RVCombinationWheel::selectItem(RVCombinationItem* item) {
  if (!item) return;
  // The delegate may reload the dial during its report, which drops the items; this reference
  // keeps the item alive until the method ends.
  std::shared_ptr<RVCombinationItem> keep = retain(item);
  // Added before the delegate is told, so the list it reads already includes the item. The same
  // item may be added more than once, so a combination can repeat.
  wheelCombinationSelection()->addObject(item);
  item->didGetSelected();
  std::shared_ptr<NSObject> delegate = delegate_.lock();
  if (delegate && delegate->respondsToSelector(RVSelector<RVDidSelectCombinationItem>())) {
    send<void>(delegate, RVSelector<RVDidSelectCombinationItem>(), this, item);
    shrinkNeedleView(YES);
  }
}

void RVCombinationWheel::snapCombinationItemToNeedleAnimated(RVCombinationItem* item,
                                                             BOOL animated) {
  if (!item) return;
  NSArray* items = wheelCombinationItems();
  const NSUInteger i = items->indexOfObjectIdenticalTo(item);
  // An item that is no longer in the list, for example after a reload, has no home angle to turn
  // to.
  if (i == NSNotFound) return;
  const double s = angleSliceForItems(items->count());
  // Item i rests at i·s, and a positive rotation lowers that angle on the screen, so this turn
  // brings it to the needle. With a slice of π/2 and the needle at π/2, item 1 needs no turn and
  // item 0 needs −π/2, from the right up to the top.
  const double target = static_cast<double>(i) * s - needleAngle_;
  if (animated) {
    // The block holds a strong reference, so the dial cannot go away before the block has run and
    // been released.
    std::shared_ptr<RVCombinationWheel> self =
        std::static_pointer_cast<RVCombinationWheel>(shared_from_this());
    UIView::
        animateWithDurationDelayUsingSpringWithDampingInitialSpringVelocityOptionsAnimationsCompletion(
            kSnapDuration, 0, kSnapDamping, kSnapVelocity, kSnapOptions,
            [self, target] { self->wheel()->setTransform(CGAffineTransformMakeRotation(target)); },
            nullptr);
  } else {
    wheel()->setTransform(CGAffineTransformMakeRotation(target));
  }
}

// --- Needle and mask ---------------------------------------------------------------------

CAShapeLayer* RVCombinationWheel::maskLayer() const {
  // Gives null when the mask is missing or of another class; setMaskToPathAnimatedAnimationKey
  // then changes nothing.
  return objc_cast<CAShapeLayer>(layer()->mask());
}

void RVCombinationWheel::growNeedleView(BOOL animated) {
  setMaskToPathAnimatedAnimationKey(maskPathsForAngleAndScale(needleAngle_, kGrownScale), animated,
                                    growNeedleKey());
}

void RVCombinationWheel::shrinkNeedleView(BOOL animated) {
  setMaskToPathAnimatedAnimationKey(maskPathsForAngleAndScale(needleAngle_, kNormalScale), animated,
                                    shrinkNeedleKey());
}

CGPathRef RVCombinationWheel::maskPathsForAngleAndScale(double angle, CGPoint scale) {
  // Asked on every drag event: a cached answer needs only to know there is a source.
  if (dataSource_.expired()) return nullptr;
  const bool normal = scale.x == 1 && scale.y == 1;
  if (UIBezierPath* kept = normal ? wheelMaskCachedIdentity_.get() : wheelMaskCachedScaled_.get())
    return kept->CGPath();
  return makeMaskPath(angle, scale, normal);
}

CGPathRef RVCombinationWheel::makeMaskPath(double angle, CGPoint scale, bool normal) {
  std::shared_ptr<NSObject> source = dataSource_.lock();
  if (!source) return nullptr;

  const CGSize needle = send<CGSize>(source, RVSelector<RVSizeForCombinationNeedleView>(), this);
  const double diameter = send<double>(source, RVSelector<RVDiamaterForCombinationWheel>(), this);
  const double inner =
      send<double>(source, RVSelector<RVDiamaterForCombinationWheelInnerMask>(), this);
  const CGRect b = bounds();
  const CGPoint mid{CGRectGetMidX(b), CGRectGetMidY(b)};
  const rv_dial::NeedleOutline o = rv_dial::needleOutline(needle, diameter, inner, scale, mid);

  std::shared_ptr<UIBezierPath> path = retain(UIBezierPath::bezierPath());
  if (o.finite) {
    const double r = o.outerRadius;
    const CGPoint centre{r, r};
    if (o.notched) {
      path->moveToPoint(o.tip);
      path->addLineToPoint(o.lowerRim);
      path->addArcWithCenterRadiusStartAngleEndAngleClockwise(centre, r, o.arcStart, o.arcEnd, YES);
      path->addLineToPoint(o.upperRim);
      path->addLineToPoint(o.tip);
      path->closePath();
    } else {
      path->addArcWithCenterRadiusStartAngleEndAngleClockwise(centre, r, 0, kTwoPi, YES);
      path->closePath();
    }
    path->appendPath(UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
        centre, o.innerRadius, 0, kTwoPi, NO));
    CGAffineTransform m = CGAffineTransformTranslate(CGAffineTransformIdentity, mid.x, mid.y);
    m = CGAffineTransformRotate(m, -angle);
    m = CGAffineTransformTranslate(m, -mid.x, -mid.y);
    path->applyTransform(m);
  }
  if (normal) {
    setWheelMaskCachedIdentity(path.get());
  } else {
    setWheelMaskCachedScaled(path.get());
  }
  return path->CGPath();
}

void RVCombinationWheel::setMaskToPathAnimatedAnimationKey(CGPathRef path, BOOL animated,
                                                           NSString* key) {
  if (!path) return;
  CAShapeLayer* mask = maskLayer();
  if (!mask) return;
  if (animated) {
    // The key names the form last asked for: while its animation is attached, held at its
    // end, the outline is already on its way there.
    const char* keyText = key ? key->UTF8String() : nullptr;
    if (mask->animationForKey(keyText)) return;
    animateMaskToPath(mask, path, keyText);
  } else {
    mask->removeAllAnimations();
    mask->setValueForKey(const_cast<CGPath*>(path), "path");
  }
}

void RVCombinationWheel::animateMaskToPath(CAShapeLayer* mask, CGPathRef path, const char* key) {
  // The layer attaches a copy, so one animation made with the dial serves every
  // change: each gets its settings afresh, in the same order, and lets go of its ends.
  if (!outlineAnimation_)
    outlineAnimation_ = retain(CABasicAnimation::animationWithKeyPath("path"));
  CABasicAnimation* animation = outlineAnimation_.get();
  animation->setDuration(kMaskAnimationDuration);
  // The outline on the screen now, as the presentation layer would show it.
  const std::shared_ptr<NSObject> shown = mask->presentationValueForKey("path");
  animation->setFromValue(shown.get());
  animation->setToValue(const_cast<CGPath*>(path));
  animation->setFillMode(kCAFillModeForwards);
  animation->setRemovedOnCompletion(NO);
  mask->removeAllAnimations();
  mask->addAnimationForKey(animation, key);
  animation->setFromValue(nullptr);
  animation->setToValue(nullptr);
}

// --- Angles ------------------------------------------------------------------------------

double RVCombinationWheel::angleFromPointToPoint(CGPoint p, CGPoint q) {
  return rv_dial::angleFromPointToPoint(p, q);
}

double RVCombinationWheel::angleFromCenter(CGPoint p) {
  return rv_dial::angleFromPointToPoint(p, midPoint(boundsOf(this)));
}

double RVCombinationWheel::angleSliceForItems(NSUInteger n) {
  return rv_dial::angleSliceForItems(n);
}

// --- Accessors ---------------------------------------------------------------------------

NSMutableArray* RVCombinationWheel::wheelCombinationSelection() {
  // Made on demand, so after a null has been set the next read starts a new, empty combination.
  if (!wheelCombinationSelection_) wheelCombinationSelection_ = NSMutableArray::make();
  return wheelCombinationSelection_.get();
}

void RVCombinationWheel::setWheelCombinationSelection(NSMutableArray* selection) {
  wheelCombinationSelection_ = retain(selection);
}

void RVCombinationWheel::setNeedleAngle(double angle) {
  // Values outside 0 to 2π are not wrapped but become 0: 7 gives 0, not 0.717. A NaN fails both
  // comparisons and becomes 0 too.
  const double stored = (angle >= 0 && angle <= kTwoPi) ? angle : 0;
  if (stored != needleAngle_) {
    // The cache does not look at the angle: without this a new needle angle would be
    // drawn, and touched, only after the next layout.
    setWheelMaskCachedIdentity(nullptr);
    setWheelMaskCachedScaled(nullptr);
  }
  needleAngle_ = stored;
  // Draws the normal outline at once, even for an unchanged angle, and so ends a grown needle as
  // well.
  shrinkNeedleView(NO);
}

void RVCombinationWheel::setWidthConstraint(NSLayoutConstraint* constraint) {
  // Only the reference changes: the old constraint stays on the dial and the new one is not added.
  // From here on layoutIfNeeded writes the diameter into the new one.
  widthConstraint_ = retain(constraint);
}

void RVCombinationWheel::setHeightConstraint(NSLayoutConstraint* constraint) {
  heightConstraint_ = retain(constraint);
}

NSArray* RVCombinationWheel::makeWheelCombinationItems() {
  // An empty list instead of null lets callers count and search without a test.
  wheelCombinationItems_ = NSArray::withObjects({});
  return wheelCombinationItems_.get();
}

void RVCombinationWheel::setWheelCombinationItems(NSArray* items) {
  wheelCombinationItems_ = retain(items);
}

void RVCombinationWheel::setPanPreviousAngleDate(NSDate* date) {
  panPreviousAngleDate_ = retain(date);
}

void RVCombinationWheel::setWheelMaskCachedIdentity(UIBezierPath* path) {
  wheelMaskCachedIdentity_ = retain(path);
}

void RVCombinationWheel::setWheelMaskCachedScaled(UIBezierPath* path) {
  wheelMaskCachedScaled_ = retain(path);
}
