// The number pad takeover: a dial in front of the host's keys, and keys that draw
// nothing and take no touches.
#include "dial/RVCombinationWheel.h"
#include "foundation/NSArray.h"
#include "lockscreen/RVKoravel_p.h"
#include "quartz/CALayer.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIColor.h"
#include "uikit/UIView.h"

namespace {
// How forgiving the lock screen's dial is of a real hand, chosen by replaying the person
// model's entries (trace/PersonFinger.h) through the dial's rules, 300 entries a class
// for each setting tried: a hysteresis above the filtered tremor at rest and below the
// smallest flick; a filter at 1.5 Hz at rest whose cutoff rises half a hertz per radian
// a second, so that tremor of 1–3 pt at 8–12 Hz keeps to a few thousandths of a radian
// while a flick still comes back the hysteresis before the finger lifts; a rest speed
// between a stop's lift and a re-grab's.
constexpr rv_dial::Tolerances kHandTolerances{
    .reversalHysteresis = 0.025,
    .filterMinCutoff = 1.5,
    .filterBeta = 0.5,
    .filterDerivativeCutoff = 4.0,
    .restSpeed = 0.7,
};
}  // namespace

namespace RVKoravel {

id replacedInitWithButtons(id self, SEL _cmd, id buttons) {
  id built = callIMP<id>(previous.initWithButtons, self, _cmd, buttons);
  // A host initialiser that gives nil (or something that is no view) leaves nothing to
  // take over; its answer is passed back as it is.
  auto* pad = objc_cast<UIView>(built);
  if (!pad) return built;

  auto holder = UIView::alloc();
  holder->initWithFrame(pad->bounds());
  holder->setBackgroundColor(UIColor::clearColor());
  // The snapshot keeps the former back-to-front order while the views move.
  for (id subview : *pad->subviews()) holder->addSubview(static_cast<UIView*>(subview));
  pad->addSubview(holder.get());

  auto dial = RVCombinationWheel::alloc();
  dial->init();
  dial->setTolerances(kHandTolerances);
  pad->addSubview(dial.get());
  pad->addConstraint(
      NSLayoutConstraint::constraintWithItemAttributeRelatedByToItemAttributeMultiplierConstant(
          dial.get(), NSLayoutAttributeCenterX, NSLayoutRelationEqual, pad,
          NSLayoutAttributeCenterX, 1.0, 0.0));
  pad->addConstraint(
      NSLayoutConstraint::constraintWithItemAttributeRelatedByToItemAttributeMultiplierConstant(
          dial.get(), NSLayoutAttributeTop, NSLayoutRelationEqual, pad, NSLayoutAttributeTop, 1.0,
          0.0));
  pad->layoutIfNeeded();
  pad->bringSubviewToFront(dial.get());
  // The delegate first: the reload that setting the data source starts asks the delegate
  // whether a background view may be requested.
  dial->setDelegate(pad);
  dial->setDataSource(pad);
  return built;
}

id replacedButtonForPointForEvent(id, SEL, CGPoint, id) { return nil; }

namespace {
void hideLayer(id layer) {
  if (auto* l = objc_cast<CALayer>(layer)) l->setHidden(YES);
}
}  // namespace

void replacedSetHighlightedGlyphLayer(id self, SEL _cmd, id layer) {
  callIMP<void>(previous.setHighlightedGlyphLayer, self, _cmd, layer);
  hideLayer(layer);
}

void replacedSetGlyphLayer(id self, SEL _cmd, id layer) {
  callIMP<void>(previous.setGlyphLayer, self, _cmd, layer);
  hideLayer(layer);
}

id replacedBezierPathForRectCornerRadius(id self, SEL _cmd, CGRect rect, CGFloat cornerRadius) {
  auto* ring = objc_cast<UIView>(self);
  UIView* superview = ring ? ring->superview() : nullptr;
  if (isKindOf(superview, passcodeNumberPadButtonClass().get())) {
    rect = CGRectZero;
    cornerRadius = 0.0;
  }
  return callIMP<id>(previous.bezierPathForRectCornerRadius, self, _cmd, rect, cornerRadius);
}

}  // namespace RVKoravel
