// UIView: a rectangle on screen, in a tree of views, backed by a CALayer.
//
// Geometry lives on the layer: `center` is the layer's position (in the superview's
// coordinates), `bounds` the layer's bounds, `transform` the layer's affine transform,
// acting about the anchor point. `frame` is computed, never stored: under a transform it
// is the bounding box of the transformed bounds. Setting `frame` sets the bounds size and
// the centre as if the transform were the identity.
//
// Ownership: a view holds its layer and its subviews strongly and its superview weakly;
// its gesture recognisers and the constraints added to it are held strongly.
//
// Edges, decided once:
// - `addSubview:` of a view that is already a subview moves it to the front;
// - adding a view to itself or to one of its own descendants is refused (nothing
//   changes), since the tree would become a cycle;
// - `convertPoint:` between views of one tree goes up from the one view to the nearest
//   view that holds both and down from there to the other, so a point of a direct
//   subview comes out as `UIViewPointToSuperview` gives it, to the bit; between views of
//   different trees it goes through each tree's root, as if both roots stood at the same
//   origin;
// - `removeFromSuperview` also removes, from every former ancestor, the constraints that
//   refer to the view or to a view inside it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "graphics/CGAffineTransform.h"
#include "graphics/CGGeometry.h"
#include "quartz/CALayer.h"
#include "uikit/UIResponder.h"

// Where a view stands in its superview, read once from its layer: the point p of the
// view is transform · (p − anchor) + position in the superview, with `anchor` the anchor
// point in the view's own coordinates and `position` its centre.
struct UIViewSuperviewMapping {
  CGPoint anchor;
  CGAffineTransform transform;
  CGPoint position;
};
// Inline: the dial maps every one of its items through it on every drag event, and
// convertPoint: takes each level up through it too, so both give the same bits.
KORAVEL_STAND_IN_ONLY inline CGPoint UIViewPointToSuperview(CGPoint p,
                                                            const UIViewSuperviewMapping& m) {
  const CGPoint turned =
      CGPointApplyAffineTransform(CGPoint{p.x - m.anchor.x, p.y - m.anchor.y}, m.transform);
  return CGPoint{turned.x + m.position.x, turned.y + m.position.y};
}
// The point p of the superview as seen in a view whose transform is the identity, from the
// view's bounds, anchor point (unit) and position: the general inverse with its entries of
// 1 and 0 written in, so the point is the same to the last bit (signed zeros and NaN
// included) without the two products of transforms. Every touch reaches the dial through
// such views.
inline CGPoint UIViewPointFromUnturnedSuperview(CGPoint p, CGRect b, CGPoint anchor,
                                                CGPoint position) {
  const CGFloat x0 = -b.origin.x - anchor.x * b.size.width;
  const CGFloat y0 = -b.origin.y - anchor.y * b.size.height;
  const CGFloat x1 = (x0 + y0 * 0.0) + 0.0, y1 = (x0 * 0.0 + y0) + 0.0;
  const CGFloat x2 = (x1 + y1 * 0.0) + position.x, y2 = (x1 * 0.0 + y1) + position.y;
  const CGFloat tx = 0.0 * y2 - x2, ty = 0.0 * x2 - y2;
  return {(p.x + -0.0 * p.y) + tx, (-0.0 * p.x + p.y) + ty};
}
class NSArray;
class NSLayoutConstraint;
class UIColor;
class UIEvent;
class UIGestureRecognizer;
class UIWindow;

// animateWithDuration… options, with the device's bits.
using UIViewAnimationOptions = NSUInteger;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionLayoutSubviews = 1 << 0;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionAllowUserInteraction = 1 << 1;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionBeginFromCurrentState = 1 << 2;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionRepeat = 1 << 3;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionAutoreverse = 1 << 4;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionOverrideInheritedDuration = 1 << 5;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionOverrideInheritedCurve = 1 << 6;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionAllowAnimatedContent = 1 << 7;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionShowHideTransitionViews = 1 << 8;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionOverrideInheritedOptions = 1 << 9;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseInOut = 0 << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseIn = 1 << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseOut = 2 << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveLinear = 3 << 16;

// The animations block changes view properties; the completion gets whether the
// animations ran to their end (NO when they were removed or replaced first).
using UIViewAnimationsBlock = std::function<void()>;
using UIViewAnimationCompletion = std::function<void(BOOL finished)>;

// intrinsicContentSize for a dimension the view does not size itself.
inline constexpr CGFloat UIViewNoIntrinsicMetric = -1;

class UIView : public UIResponder {
  OBJC_INTERFACE(UIView)
 public:
  UIView();
  ~UIView() override;

  UIView* init();
  UIView* initWithFrame(CGRect frame);

  // --- Geometry -------------------------------------------------------------------
  CGRect frame() const;
  void setFrame(CGRect frame);
  CGRect bounds() const;
  void setBounds(CGRect bounds);
  CGPoint center() const;
  void setCenter(CGPoint center);
  CGAffineTransform transform() const { return layer_->transform(); }
  // Inline: a control turning one of its parts sets its transform on every touch event.
  void setTransform(CGAffineTransform transform) {
    if (layer_->transform() == transform) return;
    animatableChange("transform");
    layer_->setTransform(transform);
  }

  // --- Appearance and interaction ----------------------------------------------------
  BOOL isHidden() const;
  BOOL hidden() const { return isHidden(); }
  void setHidden(BOOL hidden);
  CGFloat alpha() const;
  void setAlpha(CGFloat alpha);
  // nil by default (draws nothing); the layer gets the colour's components.
  UIColor* backgroundColor() const { return backgroundColor_.get(); }
  void setBackgroundColor(UIColor* color);
  BOOL clipsToBounds() const;
  void setClipsToBounds(BOOL clips);
  BOOL isUserInteractionEnabled() const { return userInteractionEnabled_; }
  BOOL userInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(BOOL enabled) { userInteractionEnabled_ = enabled; }
  NSInteger tag() const { return tag_; }
  void setTag(NSInteger tag) { tag_ = tag; }
  CALayer* layer() const { return layer_.get(); }

  // --- The tree ---------------------------------------------------------------------
  UIView* superview() const { return superview_; }
  // A snapshot, back to front (autoreleased): later changes to the tree leave it as is.
  NSArray* subviews() const;
  // The live list, back to front, for the platform's own walks. Do not keep it across
  // changes to the tree.
  const std::vector<std::shared_ptr<UIView>>& subviewList() const { return subviews_; }
  // The window at the root of the tree, or nil.
  UIWindow* window() const;
  void addSubview(UIView* view);
  void insertSubviewAtIndex(UIView* view, NSInteger index);
  // Below (just behind) / above (just in front of) a sibling; a sibling that is not a
  // subview of this view makes them behave as addSubview:.
  void insertSubviewBelowSubview(UIView* view, UIView* sibling);
  void insertSubviewAboveSubview(UIView* view, UIView* sibling);
  void bringSubviewToFront(UIView* view);
  void sendSubviewToBack(UIView* view);
  void removeFromSuperview();
  // YES for the view itself and for every view inside it.
  BOOL isDescendantOfView(UIView* view) const;
  // This view or the first descendant, depth first, with the tag.
  UIView* viewWithTag(NSInteger tag);

  // Called after the view has moved to another superview (or to none).
  virtual void didMoveToSuperview() {}
  virtual void willMoveToSuperview(UIView* /*newSuperview*/) {}

  // --- Coordinates and hit testing ---------------------------------------------------
  // `view` nil means the window's coordinates (the root's, when the tree has no window).
  CGPoint convertPointToView(CGPoint point, UIView* view) const;
  // Inline for a direct subview: a control measuring its parts converts each of them on
  // every touch event. The point is worked out before the test, from the view's layer
  // alone: a loop converting many points of one subview then reads its geometry once.
  CGPoint convertPointFromView(CGPoint point, UIView* view) const {
    if (view) {
      const CGPoint mapped = view->pointInSuperview(point);
      if (view->superview_ == this) return mapped;
    }
    return convertPointFromOtherView(point, view);
  }
  // The bounding box of the converted corners.
  CGRect convertRectToView(CGRect rect, UIView* view) const;
  CGRect convertRectFromView(CGRect rect, UIView* view) const;
  // Inside the bounds (min edges included, max edges excluded).
  virtual BOOL pointInsideWithEvent(CGPoint point, UIEvent* event);
  // nil when the view is hidden, takes no interaction, is nearly transparent
  // (alpha < 0.01), is being animated without AllowUserInteraction, or the point is not
  // inside it; otherwise the subviews are asked front to back, and the first view found
  // answers, or this view when none does. `point` is in this view's coordinates.
  virtual UIView* hitTestWithEvent(CGPoint point, UIEvent* event);

  // --- Gesture recognisers -------------------------------------------------------------
  // A snapshot (autoreleased), or nil when there are none, as on the device.
  NSArray* gestureRecognizers() const;
  const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizerList() const {
    return gestureRecognizers_;
  }
  // Attaches the recogniser (taking it from any view it was attached to). Removing one
  // cancels a gesture it has under way.
  void addGestureRecognizer(UIGestureRecognizer* recognizer);
  void removeGestureRecognizer(UIGestureRecognizer* recognizer);
  // Asked, with the recogniser's delegate, when a recogniser attached to this view is
  // about to leave the possible state; NO makes it fail. YES by default.
  virtual BOOL gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer);

  // --- Layout -------------------------------------------------------------------------
  // YES by default: the frame is kept as set and constraints do not move the view.
  BOOL translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
  void setTranslatesAutoresizingMaskIntoConstraints(BOOL translates);
  // Constraints between this view and views inside it (or among those).
  void addConstraint(NSLayoutConstraint* constraint);
  void addConstraints(NSArray* constraints);
  void removeConstraint(NSLayoutConstraint* constraint);
  NSArray* constraints() const;  // autoreleased snapshot
  const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraintList() const {
    return constraints_;
  }
  // Marks the view for layout, applied by the next layoutIfNeeded anywhere in its tree or
  // else on the next turn of the run loop (the platform's own pass: overrides of
  // layoutIfNeeded are not called from there). Changing constraints or sizes marks too.
  void setNeedsLayout();
  BOOL needsLayout() const { return needsLayout_; }
  // Applies pending layout of the tree this view is in at once: solves the constraints
  // of the tree, sets the frames, then runs layoutSubviews of every view that needed
  // layout, top down. Subclasses override it and call the base.
  virtual void layoutIfNeeded();
  // Runs during a layout pass, after the constraints have been applied.
  virtual void layoutSubviews() {}
  // The size the view would like, used by layout for a view that translates no mask and
  // has no constraint on that dimension. No intrinsic metric by default.
  virtual CGSize intrinsicContentSize() const;
  // The size that fits in `size`; the current bounds size by default.
  virtual CGSize sizeThatFits(CGSize size) const;
  // Resizes the bounds to sizeThatFits: of the current size, keeping the frame origin.
  virtual void sizeToFit();

  // --- View animations ------------------------------------------------------------------
  // The changes the block makes are model values at once, and the layers animate on
  // screen towards them. Animated: center (the layer's position), bounds, transform,
  // alpha (opacity) and backgroundColor. How depends on UIDevice's systemVersion when
  // the block runs, as on the device:
  // - 8.0 and later, additive: each changed property gets an additive layer animation
  //   from (previous model value − new model value) to zero — for a transform, the
  //   previous transform relative to the new one, to the identity — so the screen shows
  //   the model plus what is left of every running animation of the property. Running
  //   animations are not removed: they keep going and blend with the new one, and
  //   setting the property outside any block while they run shows at once (with their
  //   remainder on top). The animation goes under the property's key ("transform") when
  //   nothing else animates the property, otherwise under a new key of its own
  //   ("transform-7"). BeginFromCurrentState makes no difference. A property set back
  //   to its previous model value within the block is not animated; a transform that
  //   cannot be inverted (a scale of 0) has no difference and animates as before 8.0.
  // - Before 8.0 (7.x), absolute: each animation runs from what was on screen to the
  //   new value, as with BeginFromCurrentState, under the property's key, replacing any
  //   animation there (whose block then finishes with NO). A property set outside any
  //   block while the animation runs is not seen until it ends.
  // `completion` runs on the run loop once all the block's animations have ended:
  // finished YES when they ran to their end, NO when one was removed or replaced; when
  // nothing was animated (no animatable change, or a duration ≤ 0) it runs on the next
  // turn with YES. Overlapping additive blocks each finish with YES.
  // Without AllowUserInteraction, the animated views take no touches while they move.
  // The Repeat and Autoreverse bits are accepted and not acted on.
  static void animateWithDurationDelayOptionsAnimationsCompletion(
      double duration, double delay, UIViewAnimationOptions options,
      const UIViewAnimationsBlock& animations, UIViewAnimationCompletion completion);
  static void animateWithDurationAnimationsCompletion(double duration,
                                                      const UIViewAnimationsBlock& animations,
                                                      UIViewAnimationCompletion completion);
  static void animateWithDurationAnimations(double duration,
                                            const UIViewAnimationsBlock& animations);
  // A damped spring: damping ratio 0…1 (1 settles without overshoot), initial velocity
  // as a fraction of the whole change per second (0.5 on a 200-point move is
  // 100 points per second). The spring settles within `duration`.
  static void
  animateWithDurationDelayUsingSpringWithDampingInitialSpringVelocityOptionsAnimationsCompletion(
      double duration, double delay, double dampingRatio, double velocity,
      UIViewAnimationOptions options, const UIViewAnimationsBlock& animations,
      UIViewAnimationCompletion completion);
  // Runs the block with every change applied at once, even inside an animation block.
  static void performWithoutAnimation(const UIViewAnimationsBlock& actions);

  // --- For the platform's own machinery ------------------------------------------------
  // A point of the superview's coordinates in this view's, and back (one level).
  KORAVEL_STAND_IN_ONLY CGPoint pointFromSuperview(CGPoint point) const;
  KORAVEL_STAND_IN_ONLY CGPoint pointToSuperview(CGPoint point) const;
  KORAVEL_STAND_IN_ONLY UIViewSuperviewMapping mappingToSuperview() const;
  // YES while an animation without AllowUserInteraction is moving this view.
  BOOL isAnimatingWithoutInteraction() const { return blockingAnimations_ > 0; }
  UIResponder* nextResponder() const override;

 protected:
  // For subclasses whose content needs a layer of another class: call in the
  // constructor, before anything is added to the view.
  void replaceLayer(std::shared_ptr<CALayer> layer);

 private:
  friend class NSLayoutConstraint;
  friend struct UIViewLayout;
  friend struct UIViewAnimationState;

  struct Placement;
  void attachSubview(UIView* view, const Placement& placement);
  void removeConstraintsInvolving(const UIView* view);
  // Layout needed in this tree; with `self` also this view's layoutSubviews.
  void markLayout(bool self);
  // Before a change of an animatable layer key: records the value on screen when an
  // animation block is open. Outside every block, the common case, nothing is called.
  void animatableChange(const char* key) {
    if (animationBlocksOpen_ > 0) recordAnimatableChange(key);
  }
  void recordAnimatableChange(const char* key);
  // As many as the animation blocks running now (the depth of their stack).
  static inline int animationBlocksOpen_ = 0;
  CGAffineTransform transformToSuperview() const;
  // A point of this view in its superview's coordinates, read from the layer as
  // UIViewSuperviewMapping is and worked out as UIViewPointToSuperview does, to the bit.
  // The bounds are read as their origin and size, which a loop of conversions keeps in
  // registers where a whole rect would be copied anew each time.
  CGPoint pointInSuperview(CGPoint p) const {
    const CALayer& layer = *layer_;
    const CGPoint origin = layer.bounds().origin;
    const CGSize size = layer.bounds().size;
    const CGPoint unit = layer.anchorPoint();
    const CGPoint anchor{origin.x + unit.x * size.width, origin.y + unit.y * size.height};
    const CGPoint turned =
        CGPointApplyAffineTransform(CGPoint{p.x - anchor.x, p.y - anchor.y}, layer.transform());
    const CGPoint position = layer.position();
    return CGPoint{turned.x + position.x, turned.y + position.y};
  }
  // convertPoint:fromView: from any view but a direct subview. It only reads the tree, so
  // a loop converting one point after another need not read again what it read before.
  [[gnu::pure]] CGPoint convertPointFromOtherView(CGPoint point, UIView* view) const;
  // pointFromSuperview for a transform other than the identity: out of its way, so the
  // unturned conversion needs no frame.
  [[gnu::noinline]] CGPoint pointFromTurnedSuperview(CGPoint point) const;
  // Up to `ancestor` (this view's own coordinates when it is `ancestor`), or to the
  // root when `ancestor` is null; and down from there.
  CGPoint pointToAncestor(CGPoint point, const UIView* ancestor) const;
  // Out of line: convertPointFromView's test for a view right in the window then needs
  // no frame.
  [[gnu::noinline]] CGPoint pointFromAncestor(CGPoint point, const UIView* ancestor) const;

  std::shared_ptr<CALayer> layer_;
  // Not held: the superview holds this view. It clears the pointer when it lets go of
  // the view, and when it goes away itself while the view lives on.
  UIView* superview_ = nullptr;
  std::vector<std::shared_ptr<UIView>> subviews_;
  std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers_;
  std::vector<std::shared_ptr<NSLayoutConstraint>> constraints_;
  std::shared_ptr<UIColor> backgroundColor_;
  CGFloat alpha_ = 1;  // as set; the layer keeps it as a float
  NSInteger tag_ = 0;
  int blockingAnimations_ = 0;
  bool userInteractionEnabled_ = true;
  bool translatesMask_ = true;
  bool needsLayout_ = false;
  bool subtreeNeedsLayout_ = false;
};
