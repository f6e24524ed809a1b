// RVCombinationWheel: a rotary dial view.
//
// A square view of the data source's diameter holding `wheel`, a view pinned to its
// edges that turns about the common centre and carries the items round its rim. The
// dial is seen only through a ring-shaped mask with a V notch at `needleAngle`, the
// needle. A drag turns the wheel with the finger; each reversal of the direction of
// turning dials the item under the needle when the wheel has turned at least half a
// slice since the drag began, the last reversal or the last clear, and the item lies
// within the needle's threshold. The release gives that item one last chance, reports
// the combination, snaps the nearest item under the needle with a spring and empties
// the selection. More than three full turns without a reversal report a clear. A tap
// dials the item in the tapped direction at once.
//
// Angles are radians. A dial angle is measured about the centre, 0 to the right,
// counterclockwise on screen; angles measured from points are computed in single
// precision. The wheel's rotation φ is the platform's (clockwise on screen), so an item
// at index i (home angle i · 2π/n) is seen at dial angle i · 2π/n − φ.
//
// The data source and delegate (RVCombinationWheelProtocols.h) are held weakly and are
// reached by message, by their selectors; optional methods only after a responds-to
// check on the delegate.
//
// Edges, chosen here:
// - a needle angle above π is compared as the same direction less 2π, so measured
//   angles (in [−π, π]) and the needle are compared on one range; the needle is drawn
//   and the snap target formed from the stored value;
// - setNeedleAngle: stores 0 for a value outside [0, 2π], NaN included, and a changed
//   needle angle empties both cached outlines so the notch and the touchable area
//   follow it at once;
// - a data source item that is nil or not an RVCombinationItem is replaced by an empty
//   item, so every index keeps its home angle and the dial its slice;
// - a background view is asked of the data source only when it implements
//   backgroundViewForCombinationWheel: as well as the delegate; an answer that is not a
//   view counts as none;
// - a mask whose notch cannot be formed (zero or non-finite diameter, a notch of zero
//   width or depth, one that misses the rim) is the plain ring; one whose ring has no
//   finite form is empty, so no outline on screen or in hit testing is ever NaN;
// - touch locations that are not finite are ignored by the handlers and are never
//   in the touchable area;
// - snapping an item that is not one of the dial's items does nothing;
// - the dial keeps itself alive while a handler or a reload runs, so a host that lets
//   go of it from inside a report does not pull it away mid-event.
#pragma once

#include <memory>
#include <numbers>

#include "dial/RVTurningPoint.h"
#include "foundation/NSArray.h"
#include "foundation/NSDate.h"
#include "foundation/NSString.h"
#include "graphics/CGGeometry.h"
#include "quartz/UIBezierPath.h"
#include "uikit/UIView.h"

class CABasicAnimation;
class CAShapeLayer;
class NSLayoutConstraint;
class RVCombinationItem;
class UIGestureRecognizer;
class UIPanGestureRecognizer;
class UITapGestureRecognizer;

class RVCombinationWheel : public UIView {
  OBJC_INTERFACE(RVCombinationWheel)
 public:
  static constexpr double kWrapLimit = std::numbers::pi / 2;
  static constexpr double kWrapStep = 0.01;
  static constexpr double kClearTravel = 18.84955592153876;  // 6π
  static constexpr double kSnapDuration = 1.0;
  static constexpr double kSnapDamping = 0.5;
  static constexpr double kSnapVelocity = 20.0;
  static constexpr UIViewAnimationOptions kSnapOptions = 2;
  static constexpr double kMaskAnimationDuration = 0.2;
  static constexpr CGPoint kNormalScale{1.0, 1.0};
  static constexpr CGPoint kGrownScale{1.4, 1.25};

  RVCombinationWheel() = default;
  ~RVCombinationWheel() override;

  RVCombinationWheel* init();
  void reset();
  void reloadData();

  // --- Overrides of the platform view ----------------------------------------------------
  UIView* hitTestWithEvent(CGPoint point, UIEvent* event) override;
  BOOL gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer) override;
  void layoutIfNeeded() override;
  // Inside the cached normal outline (every point while none is cached); never a point
  // that is not finite.
  BOOL pointIsInTouchableArea(CGPoint point);

  // --- Tracking --------------------------------------------------------------------------
  void onPan(UIGestureRecognizer* recognizer);
  void onTap(UIGestureRecognizer* recognizer);
  void wheelRotationDidChangeDirection();

  // --- Selection and snapping ------------------------------------------------------------
  BOOL shouldSelectItem(RVCombinationItem* item);
  BOOL combinationItemIsWithinSelectionThreshold(RVCombinationItem* item);
  void selectItem(RVCombinationItem* item);
  // The item measured nearest x (nil without items); ties keep the earlier item. For
  // x ≤ 0 or x ≥ 2π a second distance |x − (2π − f)| is tried as well.
  RVCombinationItem* combinationItemClosestToAngle(double angle);
  void snapCombinationItemToNeedleAnimated(RVCombinationItem* item, BOOL animated);

  // --- Needle and mask -------------------------------------------------------------------
  void growNeedleView(BOOL animated);
  void shrinkNeedleView(BOOL animated);
  void setMaskToPathAnimatedAnimationKey(CGPathRef path, BOOL animated, NSString* key);
  // The ring outline for the needle at `angle` scaled by (x, y), cached per form (scale
  // (1, 1) or any other) until the next layoutIfNeeded; nil without a data source. The
  // path belongs to the cached UIBezierPath.
  CGPathRef maskPathsForAngleAndScale(double angle, CGPoint scale);

  // --- Angles ----------------------------------------------------------------------------
  double angleFromPointToPoint(CGPoint p, CGPoint q);
  double angleFromCenter(CGPoint p);
  double angleSliceForItems(NSUInteger n);

  // --- Tolerance of a real hand ----------------------------------------------------------
  // All zero by default: the exact rules. A drag follows the settings it began with.
  const rv_dial::Tolerances& tolerances() const { return tolerances_; }
  // A setting that is negative or not a finite number is taken as 0.
  void setTolerances(const rv_dial::Tolerances& tolerances);
  double reversalHysteresis() const { return tolerances_.reversalHysteresis; }
  double filterMinCutoff() const { return tolerances_.filterMinCutoff; }
  double filterBeta() const { return tolerances_.filterBeta; }
  double filterDerivativeCutoff() const { return tolerances_.filterDerivativeCutoff; }
  double restSpeed() const { return tolerances_.restSpeed; }

  // --- Accessors -------------------------------------------------------------------------
  NSObject* dataSource() const { return dataSource_.lock().get(); }
  // Stores weakly, then reloads, always.
  void setDataSource(NSObject* dataSource);
  NSObject* delegate() const { return delegate_.lock().get(); }
  void setDelegate(NSObject* delegate);
  // Created on first read.
  UIView* wheel() { return wheel_ ? wheel_.get() : makeWheel(); }
  void setWheel(UIView* wheel);
  // Obtained from the data source on read while none is held (see the edges above).
  UIView* backgroundView();
  void setBackgroundView(UIView* view);
  // Never nil.
  NSMutableArray* wheelCombinationSelection();
  void setWheelCombinationSelection(NSMutableArray* selection);
  double needleAngle() const { return needleAngle_; }
  void setNeedleAngle(double angle);
  NSLayoutConstraint* widthConstraint() const { return widthConstraint_.get(); }
  void setWidthConstraint(NSLayoutConstraint* constraint);
  NSLayoutConstraint* heightConstraint() const { return heightConstraint_.get(); }
  void setHeightConstraint(NSLayoutConstraint* constraint);
  // Never nil.
  NSArray* wheelCombinationItems() {
    return wheelCombinationItems_ ? wheelCombinationItems_.get() : makeWheelCombinationItems();
  }
  void setWheelCombinationItems(NSArray* items);
  double angleChangeSinceLastCombinationSelection() const { return travel_; }
  void setAngleChangeSinceLastCombinationSelection(double travel) { travel_ = travel; }
  double panStartAngleFromOrigin() const { return panStartAngleFromOrigin_; }
  void setPanStartAngleFromOrigin(double angle) { panStartAngleFromOrigin_ = angle; }
  double panPreviousAngle() const { return panPreviousAngle_; }
  void setPanPreviousAngle(double angle) { panPreviousAngle_ = angle; }
  NSDate* panPreviousAngleDate() const { return panPreviousAngleDate_.get(); }
  void setPanPreviousAngleDate(NSDate* date);
  double wheelVelocity() const { return wheelVelocity_; }
  void setWheelVelocity(double velocity) { wheelVelocity_ = velocity; }
  UIBezierPath* wheelMaskCachedIdentity() const { return wheelMaskCachedIdentity_.get(); }
  void setWheelMaskCachedIdentity(UIBezierPath* path);
  UIBezierPath* wheelMaskCachedScaled() const { return wheelMaskCachedScaled_.get(); }
  void setWheelMaskCachedScaled(UIBezierPath* path);

 private:
  friend struct RVCombinationWheelIvars;
  friend struct RVCombinationWheelTestAccess;
  // The selection rules about a midpoint of the dial's bounds already read: an item's
  // centre is converted from the wheel into the dial and measured about it. The search
  // hands back the angle it measured for the item it found (when `measured` is given),
  // and the threshold takes it instead of measuring that item again.
  double measuredAngle(RVCombinationItem* item, CGPoint mid);
  RVCombinationItem* closestToAngle(double angle, CGPoint mid, double* measured = nullptr);
  BOOL withinThreshold(RVCombinationItem* item, CGPoint mid, const double* measured = nullptr);
  BOOL shouldSelect(RVCombinationItem* item, CGPoint mid, const double* measured = nullptr);
  double thresholdHalfAngle(CGPoint mid, double h);
  // The needle angle on the range of measured angles (see the edges above).
  double needleAngleForComparison() const {
    return needleAngle_ > std::numbers::pi ? needleAngle_ - 2 * std::numbers::pi : needleAngle_;
  }
  void panBegan(CGPoint location);
  void panChanged(CGPoint location);
  void panEnded();
  // The forgiving rules: the item under the needle with the wheel where it stood at the
  // finger's turning point, and whether a reversal or lift now would dial it.
  RVCombinationItem* itemAtTurningPoint(CGPoint mid, bool* dials, bool* longEnough = nullptr);
  void judgeTurningPoint(bool atLift);
  void placeItem(RVCombinationItem* item, NSUInteger index, NSUInteger count);
  CAShapeLayer* maskLayer() const;
  // The outline maskPathsForAngle:andScale: answers when none is kept yet, kept from now.
  CGPathRef makeMaskPath(double angle, CGPoint scale, bool normal);
  // The mask's animation to `path` under `key`, from the outline shown now.
  void animateMaskToPath(CAShapeLayer* mask, CGPathRef path, const char* key);
  // The wheel made on first use; never null, which spares each caller the test.
  [[gnu::returns_nonnull]] UIView* makeWheel();
  NSArray* makeWheelCombinationItems();

  std::weak_ptr<NSObject> dataSource_;
  std::weak_ptr<NSObject> delegate_;
  std::shared_ptr<UIView> wheel_;
  std::shared_ptr<UIView> backgroundView_;
  std::shared_ptr<NSMutableArray> wheelCombinationSelection_;
  double needleAngle_ = 0;
  std::shared_ptr<NSLayoutConstraint> widthConstraint_;
  std::shared_ptr<NSLayoutConstraint> heightConstraint_;
  std::shared_ptr<NSArray> wheelCombinationItems_;
  double travel_ = 0;
  double panStartAngleFromOrigin_ = 0;
  double panPreviousAngle_ = 0;
  std::shared_ptr<NSDate> panPreviousAngleDate_;
  double wheelVelocity_ = 0;
  std::shared_ptr<UIBezierPath> wheelMaskCachedIdentity_;
  std::shared_ptr<UIBezierPath> wheelMaskCachedScaled_;
  // The last threshold half-angle and what it was formed from (valid once formed).
  struct Threshold {
    CGPoint mid{};
    double h = 0;
    double halfAngle = 0;
    bool valid = false;
  };
  Threshold threshold_;
  // The outline animation the mask layer copies on each animated change.
  std::shared_ptr<CABasicAnimation> outlineAnimation_;
  std::shared_ptr<UIPanGestureRecognizer> pan_;
  std::shared_ptr<UITapGestureRecognizer> tap_;
  rv_dial::Tolerances tolerances_;
  rv_dial::TurningPoint turningPoint_;
  bool forgivingDrag_ = false;  // the drag under way began with a hysteresis
};
