/*
 * Shows one item of a dial as a transparent view whose label or image view is built on first read.
 * Changes to the label's text or font come back through key-value observation, which resizes the
 * label and centres it again. Selection runs a two-leg scale animation on each subview. The
 * getter, the observation callback and the destructor share the label references, so the order in
 * which those are set matters.
 */
#include "dial/RVCombinationItem.h"

#include "foundation/NSArray.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSKeyValueObserving.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIColor.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"

namespace {

constexpr double kPulseScale = 2.2;
constexpr double kPulseHalfDuration = 0.15;
// Lay out subviews, allow user interaction, allow animated content; default curve.
constexpr UIViewAnimationOptions kPulseOptions = 0x83;

}  // namespace

// The stored references, found by name as the device's ivars are.
struct RVCombinationItemIvars {
  // This struct is a friend of the item, which lets it take pointers to the private members.
  static void describe(objc_detail::ClassBuilder<RVCombinationItem>& cls) {
    cls.ivar<&RVCombinationItem::identifier_>("_identifier");
    cls.ivar<&RVCombinationItem::label_>("_label");
    cls.ivar<&RVCombinationItem::image_>("_image");
  }
};

OBJC_IMPLEMENTATION(RVCombinationItem, UIView) {
  cls.method<&RVCombinationItem::init>("init");
  cls.method<&RVCombinationItem::initWithEffect>("initWithEffect:");
  cls.method<&RVCombinationItem::identifier>("identifier");
  cls.method<&RVCombinationItem::setIdentifier>("setIdentifier:");
  cls.method<&RVCombinationItem::label>("label");
  cls.method<&RVCombinationItem::setLabel>("setLabel:");
  cls.method<&RVCombinationItem::image>("image");
  cls.method<&RVCombinationItem::setImage>("setImage:");
  cls.method<&RVCombinationItem::didGetSelected>("didGetSelected");
  cls.method<&RVCombinationItem::observeValueForKeyPathOfObjectChangeContext>(
      "observeValueForKeyPath:ofObject:change:context:");
  RVCombinationItemIvars::describe(cls);
}
OBJC_REGISTER(RVCombinationItem);

// The label may outlive the item (a host can hold it), so the item takes its
// observations away as it goes.
RVCombinationItem::~RVCombinationItem() {
  // The weak reference yields nothing if the label has already gone, and then there is nothing to
  // take off.
  if (auto observed = observedLabel_.lock()) {
    removeObserver(observed.get(), this, "text");
    removeObserver(observed.get(), this, "font");
  }
}

RVCombinationItem* RVCombinationItem::init() { return initWithEffect(nullptr); }

RVCombinationItem* RVCombinationItem::initWithEffect(id /*effect*/) {
  // A failed base init returns null before any property is touched, so callers have to use the
  // returned pointer.
  if (!UIView::init()) return nullptr;
  setUserInteractionEnabled(NO);
  setBackgroundColor(UIColor::clearColor());
  return this;
}

NSString* RVCombinationItem::identifier() {
  // An empty stored identifier still counts as stored; only a null one falls through to the label,
  // which this read may create.
  if (identifier_) return identifier_.get();
  return label()->text();
}

void RVCombinationItem::setIdentifier(NSString* identifier) { identifier_ = retain(identifier); }

UILabel* RVCombinationItem::label() {
  if (!label_) {
    label_ = UILabel::alloc();
    label_->init();
    label_->setUserInteractionEnabled(NO);
    // label_ is already set here, so a callback that asks for label() gets this one and does not
    // build another.
    addObserver(label_.get(), this, "text", NSKeyValueObservingOptionNew, nullptr);
    addObserver(label_.get(), this, "font", NSKeyValueObservingOptionNew, nullptr);
    observedLabel_ = label_;
    label_->setTextAlignment(NSTextAlignmentCenter);
    label_->setBackgroundColor(UIColor::clearColor());
    label_->setTextColor(UIColor::whiteColor());
    label_->setAlpha(0.8);
    addSubview(label_.get());
  }
  return label_.get();
}

void RVCombinationItem::setLabel(UILabel* label) { label_ = retain(label); }

UIImageView* RVCombinationItem::image() {
  if (!image_) {
    image_ = UIImageView::alloc();
    image_->init();
    image_->setContentMode(UIViewContentModeScaleAspectFit);
    image_->setClipsToBounds(YES);
    image_->setUserInteractionEnabled(NO);
    image_->setTranslatesAutoresizingMaskIntoConstraints(NO);
    image_->setBackgroundColor(UIColor::clearColor());
    addSubview(image_.get());
    // The image view has to be a subview before these are added, as each constraint ties it to the
    // item.
    for (NSLayoutAttribute edge : {NSLayoutAttributeTop, NSLayoutAttributeLeading,
                                   NSLayoutAttributeBottom, NSLayoutAttributeTrailing}) {
      addConstraint(
          NSLayoutConstraint::constraintWithItemAttributeRelatedByToItemAttributeMultiplierConstant(
              image_.get(), edge, NSLayoutRelationEqual, this, edge, 1.0, 0.0));
    }
    // Solves the constraints now, so the caller gets the image view with its frame set.
    layoutIfNeeded();
  }
  return image_.get();
}

void RVCombinationItem::setImage(UIImageView* image) { image_ = retain(image); }

void RVCombinationItem::didGetSelected() {
  // A snapshot of the subviews, in a list the item keeps so that a pulse allocates none.
  pulseViews_.assign(subviewList().begin(), subviewList().end());
  for (const std::shared_ptr<UIView>& view : pulseViews_) {
    UIView* raw = view.get();  // the animations run before the call returns
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        kPulseHalfDuration, 0, kPulseOptions,
        [raw] { raw->setTransform(CGAffineTransformMakeScale(kPulseScale, kPulseScale)); },
        [view](BOOL) {
          // The captured shared pointer keeps the view alive until the second leg ends, even if
          // the item drops it meanwhile.
          UIView* back = view.get();
          UIView::animateWithDurationDelayOptionsAnimationsCompletion(
              kPulseHalfDuration, 0, kPulseOptions,
              [back] { back->setTransform(CGAffineTransformIdentity); },
              [view](BOOL) { view->setTransform(CGAffineTransformIdentity); });
        });
  }
  // The completions hold their own references; clearing keeps the vector's capacity for the next
  // pulse.
  pulseViews_.clear();
}

void RVCombinationItem::observeValueForKeyPathOfObjectChangeContext(NSString* /*keyPath*/,
                                                                    id object,
                                                                    NSDictionary* /*change*/,
                                                                    void* /*context*/) {
  UILabel* current = label();
  if (object != current) return;
  // Size first, then centre in the item's own coordinates: with bounds of 40 by 40 at the origin
  // the label's centre goes to (20, 20), whatever size the text gave it.
  current->sizeToFit();
  const CGRect b = bounds();
  current->setCenter(CGPoint{CGRectGetMidX(b), CGRectGetMidY(b)});
}
