// UIView: geometry on the layer, the tree, coordinates, hit testing and the list of
// gesture recognisers. Layout is in UIViewLayout.cpp, animations in UIViewAnimation.cpp.
#include "uikit/UIView.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "foundation/NSArray.h"
#include "quartz/CALayer.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIColor.h"
#include "uikit/UIEvent.h"
#include "uikit/UIGestureRecognizer.h"
#include "uikit/UIWindow.h"

// Where attachSubview puts a view among its siblings. The index is read for AtIndex alone and the
// sibling for Below and Above.
struct UIView::Placement {
  enum Kind { Front, AtIndex, Below, Above } kind = Front;
  NSInteger index = 0;
  UIView* sibling = nullptr;
};

OBJC_IMPLEMENTATION(UIView, UIResponder) {
  cls.method<&UIView::init>("init");
  cls.method<&UIView::initWithFrame>("initWithFrame:");
  cls.method<&UIView::frame>("frame");
  cls.method<&UIView::setFrame>("setFrame:");
  cls.method<&UIView::bounds>("bounds");
  cls.method<&UIView::setBounds>("setBounds:");
  cls.method<&UIView::center>("center");
  cls.method<&UIView::setCenter>("setCenter:");
  cls.method<&UIView::transform>("transform");
  cls.method<&UIView::setTransform>("setTransform:");
  // Registered under both the getter's name and the plain property name, so either selector
  // reaches the same method; userInteractionEnabled is handled the same way.
  cls.method<&UIView::isHidden>("isHidden");
  cls.method<&UIView::isHidden>("hidden");
  cls.method<&UIView::setHidden>("setHidden:");
  cls.method<&UIView::alpha>("alpha");
  cls.method<&UIView::setAlpha>("setAlpha:");
  cls.method<&UIView::backgroundColor>("backgroundColor");
  cls.method<&UIView::setBackgroundColor>("setBackgroundColor:");
  cls.method<&UIView::clipsToBounds>("clipsToBounds");
  cls.method<&UIView::setClipsToBounds>("setClipsToBounds:");
  cls.method<&UIView::isUserInteractionEnabled>("isUserInteractionEnabled");
  cls.method<&UIView::isUserInteractionEnabled>("userInteractionEnabled");
  cls.method<&UIView::setUserInteractionEnabled>("setUserInteractionEnabled:");
  cls.method<&UIView::tag>("tag");
  cls.method<&UIView::setTag>("setTag:");
  cls.method<&UIView::layer>("layer");
  cls.method<&UIView::superview>("superview");
  cls.method<&UIView::subviews>("subviews");
  cls.method<&UIView::window>("window");
  cls.method<&UIView::addSubview>("addSubview:");
  cls.method<&UIView::insertSubviewAtIndex>("insertSubview:atIndex:");
  cls.method<&UIView::insertSubviewBelowSubview>("insertSubview:belowSubview:");
  cls.method<&UIView::insertSubviewAboveSubview>("insertSubview:aboveSubview:");
  cls.method<&UIView::bringSubviewToFront>("bringSubviewToFront:");
  cls.method<&UIView::sendSubviewToBack>("sendSubviewToBack:");
  cls.method<&UIView::removeFromSuperview>("removeFromSuperview");
  cls.method<&UIView::isDescendantOfView>("isDescendantOfView:");
  cls.method<&UIView::viewWithTag>("viewWithTag:");
  cls.method<&UIView::convertPointToView>("convertPoint:toView:");
  cls.method<&UIView::convertPointFromView>("convertPoint:fromView:");
  cls.method<&UIView::convertRectToView>("convertRect:toView:");
  cls.method<&UIView::convertRectFromView>("convertRect:fromView:");
  cls.method<&UIView::pointInsideWithEvent>("pointInside:withEvent:");
  cls.method<&UIView::hitTestWithEvent>("hitTest:withEvent:");
  cls.method<&UIView::gestureRecognizers>("gestureRecognizers");
  cls.method<&UIView::addGestureRecognizer>("addGestureRecognizer:");
  cls.method<&UIView::removeGestureRecognizer>("removeGestureRecognizer:");
  cls.method<&UIView::gestureRecognizerShouldBegin>("gestureRecognizerShouldBegin:");
  cls.method<&UIView::translatesAutoresizingMaskIntoConstraints>(
      "translatesAutoresizingMaskIntoConstraints");
  cls.method<&UIView::setTranslatesAutoresizingMaskIntoConstraints>(
      "setTranslatesAutoresizingMaskIntoConstraints:");
  cls.method<&UIView::addConstraint>("addConstraint:");
  cls.method<&UIView::addConstraints>("addConstraints:");
  cls.method<&UIView::removeConstraint>("removeConstraint:");
  cls.method<&UIView::constraints>("constraints");
  cls.method<&UIView::setNeedsLayout>("setNeedsLayout");
  cls.method<&UIView::layoutIfNeeded>("layoutIfNeeded");
  cls.method<&UIView::layoutSubviews>("layoutSubviews");
  cls.method<&UIView::intrinsicContentSize>("intrinsicContentSize");
  cls.method<&UIView::sizeThatFits>("sizeThatFits:");
  cls.method<&UIView::sizeToFit>("sizeToFit");
  cls.method<&UIView::nextResponder>("nextResponder");
}
OBJC_REGISTER(UIView);

UIView::UIView() : layer_(CALayer::alloc()) {}
UIView::~UIView() {
  // A subview held elsewhere outlives this view: it then stands in no view.
  for (const auto& view : subviews_) view->superview_ = nullptr;
}

UIView* UIView::init() { return this; }

UIView* UIView::initWithFrame(CGRect frame) {
  setFrame(frame);
  return this;
}

// A null layer is ignored because the rest of the class uses layer_ without a check. Nothing is
// carried over from the old layer: geometry, colour and sublayers set on it before the swap stay
// behind.
void UIView::replaceLayer(std::shared_ptr<CALayer> layer) {
  if (layer) layer_ = std::move(layer);
}

// --- Geometry ----------------------------------------------------------------------------

CGRect UIView::frame() const { return layer_->frame(); }

// The frame is not stored; it is split into the bounds' size and the centre. With the anchor at
// (0.5, 0.5), a frame of (10, 20, 100, 50) gives bounds of 100 × 50 and a centre of (60, 45). The
// bounds' origin is kept, so a scrolled view stays scrolled. Standardizing first turns a negative
// size into a positive one with the origin moved to match.
void UIView::setFrame(CGRect frame) {
  frame = CGRectStandardize(frame);
  CGRect bounds = layer_->bounds();
  CGPoint anchor = layer_->anchorPoint();
  bounds.size = frame.size;
  setBounds(bounds);
  setCenter({frame.origin.x + anchor.x * frame.size.width,
             frame.origin.y + anchor.y * frame.size.height});
}

CGRect UIView::bounds() const { return layer_->bounds(); }

void UIView::setBounds(CGRect bounds) {
  CGRect old = layer_->bounds();
  if (old == bounds) return;
  // Called while the layer still holds the old value, and after the equality test, so setting the
  // same bounds again announces no change. The other animatable setters keep this order too.
  animatableChange("bounds");
  layer_->setBounds(bounds);
  // A change of origin alone moves the content without changing any size, so it asks for no
  // layout.
  if (old.size != bounds.size) markLayout(true);
}

CGPoint UIView::center() const { return layer_->position(); }

void UIView::setCenter(CGPoint center) {
  if (layer_->position() == center) return;
  animatableChange("position");
  layer_->setPosition(center);
  markLayout(false);
}

// --- Appearance ------------------------------------------------------------------------

BOOL UIView::isHidden() const { return layer_->hidden(); }
void UIView::setHidden(BOOL hidden) { layer_->setHidden(hidden); }

CGFloat UIView::alpha() const {
  // The layer keeps a float; answer the value as set while the layer still shows it.
  float shown = layer_->opacity();
  // Set to 0.1, the layer holds about 0.100000001; the float forms match, so 0.1 is answered. If
  // the layer's opacity was since changed directly, they differ and the layer's value wins.
  return static_cast<float>(alpha_) == shown ? alpha_ : shown;
}

void UIView::setAlpha(CGFloat alpha) {
  // Both copies must match before the call is skipped. With alpha_ at 1 and the layer changed
  // directly to 0.5, setting 1 again must still reach the layer.
  if (alpha == alpha_ && static_cast<float>(alpha) == layer_->opacity()) return;
  animatableChange("opacity");
  alpha_ = alpha;
  layer_->setOpacity(static_cast<float>(alpha));
}

void UIView::setBackgroundColor(UIColor* color) {
  animatableChange("backgroundColor");
  backgroundColor_ = retain(color);
  // No colour is written to the layer as clear, while backgroundColor_ itself stays nil.
  layer_->setBackgroundColor(
      color ? CGColorMake(color->red(), color->green(), color->blue(), color->alpha())
            : kCGColorClear);
}

BOOL UIView::clipsToBounds() const { return layer_->masksToBounds(); }
void UIView::setClipsToBounds(BOOL clips) { layer_->setMasksToBounds(clips); }

// --- The tree ------------------------------------------------------------------------------

NSArray* UIView::subviews() const {
  return autorelease(NSArray::withObjects({subviews_.begin(), subviews_.end()}));
}

// The walk starts at the view itself, so a window answers itself. A view in a tree without a
// window at or above it gets nil.
UIWindow* UIView::window() const {
  for (const UIView* v = this; v; v = v->superview()) {
    if (auto* window = objc_cast<const UIWindow>(v)) return const_cast<UIWindow*>(window);
  }
  return nullptr;
}

UIResponder* UIView::nextResponder() const { return superview(); }

void UIView::addSubview(UIView* view) { attachSubview(view, {Placement::Front}); }

void UIView::insertSubviewAtIndex(UIView* view, NSInteger index) {
  attachSubview(view, {Placement::AtIndex, index});
}

void UIView::insertSubviewBelowSubview(UIView* view, UIView* sibling) {
  attachSubview(view, {Placement::Below, 0, sibling});
}

void UIView::insertSubviewAboveSubview(UIView* view, UIView* sibling) {
  attachSubview(view, {Placement::Above, 0, sibling});
}

// Goes through attachSubview with the superview unchanged, so the view is reordered without the
// willMove and didMove calls. A view that is not a direct subview is left alone.
void UIView::bringSubviewToFront(UIView* view) {
  if (view && view->superview() == this) attachSubview(view, {Placement::Front});
}

void UIView::sendSubviewToBack(UIView* view) {
  if (view && view->superview() == this) attachSubview(view, {Placement::AtIndex, 0});
}

void UIView::attachSubview(UIView* view, const Placement& placement) {
  // A view inside itself would make the tree a cycle.
  if (!view || isDescendantOfView(view)) return;
  if (placement.sibling == view) return;
  std::shared_ptr<UIView> keep = retain(view);
  UIView* old = view->superview();
  const bool moving = old != this;
  if (moving) view->willMoveToSuperview(this);
  if (old == this) {
    subviews_.erase(std::find(subviews_.begin(), subviews_.end(), keep));
  } else if (old) {
    old->removeConstraintsInvolving(view);
    auto& siblings = old->subviews_;
    siblings.erase(std::find(siblings.begin(), siblings.end(), keep));
    old->markLayout(true);
  }

  std::size_t index = subviews_.size();
  auto siblingAt = [&](UIView* sibling) -> std::ptrdiff_t {
    for (std::size_t i = 0; i < subviews_.size(); ++i)
      if (subviews_[i].get() == sibling) return static_cast<std::ptrdiff_t>(i);
    return -1;
  };
  switch (placement.kind) {
    case Placement::Front:
      break;
    case Placement::AtIndex:
      index = static_cast<std::size_t>(
          std::clamp<NSInteger>(placement.index, 0, static_cast<NSInteger>(subviews_.size())));
      break;
    case Placement::Below:
    case Placement::Above:
      if (std::ptrdiff_t at = siblingAt(placement.sibling); at >= 0)
        index = static_cast<std::size_t>(at) + (placement.kind == Placement::Above ? 1 : 0);
      break;
  }
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  view->superview_ = this;

  // The layer goes just below the layer of the view in front, or on top.
  if (index + 1 < subviews_.size())
    layer_->insertSublayerBelow(view->layer_.get(), subviews_[index + 1]->layer_.get());
  else
    layer_->addSublayer(view->layer_.get());

  markLayout(true);
  view->markLayout(true);
  if (moving) view->didMoveToSuperview();
}

// Walks from this view up to the root, since a constraint on a deep view may be held by any
// ancestor.
void UIView::removeConstraintsInvolving(const UIView* view) {
  for (UIView* holder = this; holder; holder = holder->superview()) {
    auto& list = holder->constraints_;
    auto involves = [view](const std::shared_ptr<NSLayoutConstraint>& c) {
      auto first = c->first_.lock();
      auto second = c->second_.lock();
      // The view counts as its own descendant, so this catches constraints on the view and on
      // anything inside it. An end whose view is gone locks to null and matches nothing.
      return (first && first->isDescendantOfView(const_cast<UIView*>(view))) ||
             (second && second->isDescendantOfView(const_cast<UIView*>(view)));
    };
    for (auto it = list.begin(); it != list.end();) {
      if (involves(*it)) {
        (*it)->holder_.reset();
        // Erasing yields the next element, so the iterator is advanced only when nothing was
        // erased.
        it = list.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void UIView::removeFromSuperview() {
  UIView* old = superview();
  if (!old) return;
  std::shared_ptr<UIView> keep = retain(this);
  willMoveToSuperview(nullptr);
  old->removeConstraintsInvolving(this);
  auto& siblings = old->subviews_;
  siblings.erase(std::find(siblings.begin(), siblings.end(), keep));
  superview_ = nullptr;
  layer_->removeFromSuperlayer();
  old->markLayout(true);
  didMoveToSuperview();
}

// A view is a descendant of itself. attachSubview relies on this to refuse adding a view to itself
// as well as to something inside it.
BOOL UIView::isDescendantOfView(UIView* view) const {
  if (!view) return NO;
  for (const UIView* v = this; v; v = v->superview())
    if (v == view) return YES;
  return NO;
}

// Depth first, the view itself before its subviews and those from back to front, so with duplicate
// tags the first in that order is found.
UIView* UIView::viewWithTag(NSInteger tag) {
  if (tag_ == tag) return this;
  for (std::size_t i = 0; i < subviews_.size(); ++i)
    if (UIView* found = subviews_[i]->viewWithTag(tag)) return found;
  return nullptr;
}

// --- Coordinates ---------------------------------------------------------------------------

CGAffineTransform UIView::transformToSuperview() const {
  // Moves the anchor to the origin, applies the transform there, then moves the anchor to the
  // layer's position, so turning and scaling happen about the anchor. With bounds of 100 × 50, the
  // anchor in the middle, no transform and a position of (60, 45), the point (0, 0) goes to (-50,
  // -25) and then to (10, 20).
  const CALayer& layer = *layer_;
  const CGRect b = layer.bounds();
  const CGPoint anchor = layer.anchorPoint();
  const CGPoint position = layer.position();
  const CGAffineTransform toAnchor{
      1, 0, 0, 1, -b.origin.x - anchor.x * b.size.width, -b.origin.y - anchor.y * b.size.height};
  const CGAffineTransform t = CGAffineTransformConcat(toAnchor, layer.transform());
  return CGAffineTransformConcat(t, CGAffineTransform{1, 0, 0, 1, position.x, position.y});
}

UIViewSuperviewMapping UIView::mappingToSuperview() const {
  const CALayer& layer = *layer_;
  const CGRect b = layer.bounds();
  const CGPoint anchor = layer.anchorPoint();
  return {{b.origin.x + anchor.x * b.size.width, b.origin.y + anchor.y * b.size.height},
          layer.transform(),
          layer.position()};
}

CGPoint UIView::pointToSuperview(CGPoint point) const { return pointInSuperview(point); }

namespace {
// The identity to the bit: a == d == 1 and b, c, tx and ty +0. Only then do the entries
// the unturned conversion writes in stand for the transform's own, signed zeros included.
bool isBitwiseIdentity(const CGAffineTransform& t) {
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  constexpr std::uint64_t kOne = std::bit_cast<std::uint64_t>(1.0);
  // Each term is zero only when the bits agree, so a single comparison covers all six entries. An
  // ordinary == would let -0.0 pass for 0.
  return ((bits(t.a) ^ kOne) | (bits(t.d) ^ kOne) | bits(t.b) | bits(t.c) | bits(t.tx) |
          bits(t.ty)) == 0;
}
}  // namespace

CGPoint UIView::pointFromSuperview(CGPoint point) const {
  const CALayer& layer = *layer_;
  if (!isBitwiseIdentity(layer.transform())) [[unlikely]]
    return pointFromTurnedSuperview(point);
  return UIViewPointFromUnturnedSuperview(point, layer.bounds(), layer.anchorPoint(),
                                          layer.position());
}

// Needs a transform that can be inverted. hitTestWithEvent skips subviews whose determinant is
// zero before it converts a point for them.
CGPoint UIView::pointFromTurnedSuperview(CGPoint point) const {
  return CGPointApplyAffineTransform(point, CGAffineTransformInvert(transformToSuperview()));
}

// Climbs one superview at a time until it reaches the ancestor. With a null ancestor, or one that
// is not above this view, it ends in the root's own coordinates; the root's own position is not
// applied.
CGPoint UIView::pointToAncestor(CGPoint point, const UIView* ancestor) const {
  for (const UIView* v = this; v != ancestor && v->superview(); v = v->superview())
    point = v->pointToSuperview(point);
  return point;
}

// Recurses to the ancestor first and converts on the way back down, since each step needs the
// point in its superview's coordinates. For a view B in A in the root, A's conversion runs before
// B's.
CGPoint UIView::pointFromAncestor(CGPoint point, const UIView* ancestor) const {
  UIView* parent = superview();
  if (this == ancestor || !parent) return point;
  return pointFromSuperview(parent->pointFromAncestor(point, ancestor));
}

namespace {
// The nearest view that holds both (either may be it), or null for two trees.
const UIView* nearestCommonAncestor(const UIView* a, const UIView* b) {
  for (const UIView* v = a; v; v = v->superview())
    for (const UIView* w = b; w; w = w->superview())
      if (w == v) return v;
  return nullptr;
}
}  // namespace

CGPoint UIView::convertPointToView(CGPoint point, UIView* view) const {
  if (!view) return pointToAncestor(point, nullptr);
  // Going by way of the nearest common ancestor avoids converting up to the root and back. For two
  // separate trees it is null, and the point goes through both roots as if their coordinates were
  // the same.
  const UIView* common = nearestCommonAncestor(this, view);
  return view->pointFromAncestor(pointToAncestor(point, common), common);
}

CGPoint UIView::convertPointFromOtherView(CGPoint point, UIView* view) const {
  if (!view) {
    // From the window's coordinates; most views that take touches stand right in it.
    const UIView* parent = superview();
    if (parent && !parent->superview()) return pointFromSuperview(point);
    return pointFromAncestor(point, nullptr);
  }
  const UIView* common = nearestCommonAncestor(this, view);
  return pointFromAncestor(view->pointToAncestor(point, common), common);
}

namespace {
// A turned rectangle is no longer upright, so all four corners are converted and the upright box
// around them is returned. A 100 × 50 rectangle turned by a quarter gives 50 × 100. After other
// turns the box is larger than the shape, so converting there and back need not give the original.
template <class Convert>
CGRect convertCorners(CGRect rect, Convert convert) {
  // Handled first so that null stays null and its corners never enter the arithmetic.
  if (CGRectIsNull(rect)) return CGRectNull;
  rect = CGRectStandardize(rect);
  const CGPoint corners[4] = {rect.origin,
                              {rect.origin.x + rect.size.width, rect.origin.y},
                              {rect.origin.x, rect.origin.y + rect.size.height},
                              {rect.origin.x + rect.size.width, rect.origin.y + rect.size.height}};
  CGPoint first = convert(corners[0]);
  // The limits start from a converted corner, not from zero, which would stretch the box to
  // include the origin.
  double minX = first.x, maxX = first.x, minY = first.y, maxY = first.y;
  for (int i = 1; i < 4; ++i) {
    CGPoint p = convert(corners[i]);
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}
}  // namespace

CGRect UIView::convertRectToView(CGRect rect, UIView* view) const {
  return convertCorners(rect, [&](CGPoint p) { return convertPointToView(p, view); });
}

CGRect UIView::convertRectFromView(CGRect rect, UIView* view) const {
  return convertCorners(rect, [&](CGPoint p) { return convertPointFromView(p, view); });
}

// --- Hit testing ----------------------------------------------------------------------------

BOOL UIView::pointInsideWithEvent(CGPoint point, UIEvent*) {
  // The point is in this view's own coordinates, so it is tested against the bounds and not the
  // frame.
  return CGRectContainsPoint(layer_->bounds(), point);
}

// Finds the deepest, frontmost view at a point given in this view's coordinates. A view that is
// hidden, disabled, nearly transparent or blocked by an animation takes its whole subtree out of
// the search.
UIView* UIView::hitTestWithEvent(CGPoint point, UIEvent* event) {
  if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01 || blockingAnimations_ > 0)
    return nullptr;
  // Tested before the subviews, so the part of a subview that sticks out of its superview gets no
  // touches, even where it is drawn.
  if (!pointInsideWithEvent(point, event)) return nullptr;
  // Front to back; an override may change the tree, so hold each subview while asking it.
  for (std::size_t i = subviews_.size(); i-- > 0;) {
    // The list may have shrunk during the last call. If the subview at 4 of five removes three of
    // them, two remain; 3 and 2 are passed over and the search goes on at 1.
    if (i >= subviews_.size()) continue;
    std::shared_ptr<UIView> subview = subviews_[i];
    // A view flattened to nothing (a zero scale) covers no point.
    CGAffineTransform t = subview->layer_->transform();
    // The factor by which the transform scales area. A scale of (0, 1) gives 0, and such a
    // transform has no inverse to bring the point into the subview.
    double det = t.a * t.d - t.b * t.c;
    if (det == 0 || !std::isfinite(det)) continue;
    if (UIView* hit = subview->hitTestWithEvent(subview->pointFromSuperview(point), event))
      return hit;
  }
  // No subview claimed the point, but it lies inside this view.
  return this;
}

// --- Gesture recognisers ----------------------------------------------------------------------

NSArray* UIView::gestureRecognizers() const {
  // A view without recognisers answers nil, whereas subviews answers an empty array.
  if (gestureRecognizers_.empty()) return nullptr;
  return autorelease(
      NSArray::withObjects({gestureRecognizers_.begin(), gestureRecognizers_.end()}));
}

void UIView::addGestureRecognizer(UIGestureRecognizer* recognizer) {
  if (!recognizer) return;
  // Removing the recogniser from its old view may drop the last reference to it before it is added
  // here.
  std::shared_ptr<UIGestureRecognizer> keep = retain(recognizer);
  if (UIView* old = recognizer->view()) {
    // Adding it again to the same view changes nothing, so it keeps its place in the list and is
    // not attached twice.
    if (old == this) return;
    old->removeGestureRecognizer(recognizer);
  }
  gestureRecognizers_.push_back(keep);
  recognizer->attachTo(this);
}

void UIView::removeGestureRecognizer(UIGestureRecognizer* recognizer) {
  auto it = std::find_if(gestureRecognizers_.begin(), gestureRecognizers_.end(),
                         [recognizer](const auto& r) { return r.get() == recognizer; });
  if (it == gestureRecognizers_.end()) return;
  // Keeps the recogniser alive past the erase, so it can still be told that it has no view.
  std::shared_ptr<UIGestureRecognizer> keep = *it;
  gestureRecognizers_.erase(it);
  keep->attachTo(nullptr);
}

BOOL UIView::gestureRecognizerShouldBegin(UIGestureRecognizer*) { return YES; }

// --- Sizing --------------------------------------------------------------------------------

CGSize UIView::intrinsicContentSize() const {
  // Neither axis has a natural size by default; a view with content of its own overrides this.
  return {UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric};
}

// The default answers the present size whatever is offered, so sizeToFit leaves a plain view's
// size as it is.
CGSize UIView::sizeThatFits(CGSize) const { return layer_->bounds().size; }

void UIView::sizeToFit() {
  CGRect f = frame();
  f.size = sizeThatFits(layer_->bounds().size);
  // Going through the frame keeps the top left corner in place and moves the centre. An
  // untransformed view at (10, 20, 100, 50) that fits 60 × 30 becomes (10, 20, 60, 30), and with a
  // middle anchor its centre goes from (60, 45) to (40, 35).
  setFrame(f);
}
