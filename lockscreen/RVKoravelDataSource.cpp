// The number pad as the dial's data source: sizes from the pad's bounds, ten digit
// items in the lock screen's font and colour, and the blurred wallpaper behind them.
#include <cmath>
#include <numbers>

#include "dial/RVCombinationItem.h"
#include "dial/RVCombinationWheelProtocols.h"
#include "foundation/NSString.h"
#include "lockscreen/RVKoravel_p.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIColor.h"
#include "uikit/UIFont.h"
#include "uikit/UIImage.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIView.h"

namespace RVKoravel {

namespace {

constexpr double kInnerMaskRatio = 0.45;
constexpr NSUInteger kItemCount = 10;
constexpr double kItemExtraHeight = 20.0;
constexpr double kItemFontSize = 27.0;
constexpr const char* kItemFontName = ".HelveticaNeueInterface-Regular";

CGRect boundsOf(id view) {
  auto* v = objc_cast<UIView>(view);
  return v ? v->bounds() : CGRectZero;
}

double smallerSide(id view) {
  CGRect bounds = boundsOf(view);
  return std::fmin(bounds.size.width, bounds.size.height);
}

NSLayoutConstraint* constraint(UIView* item, NSLayoutAttribute attribute, UIView* other,
                               NSLayoutAttribute otherAttribute, CGFloat constant) {
  return NSLayoutConstraint::constraintWithItemAttributeRelatedByToItemAttributeMultiplierConstant(
      item, attribute, NSLayoutRelationEqual, other, otherAttribute, 1.0, constant);
}

}  // namespace

double diamaterForCombinationWheel(id self, SEL, id) { return smallerSide(self); }

double diamaterForCombinationWheelInnerMask(id self, SEL, id) {
  return kInnerMaskRatio * smallerSide(self);
}

CGSize sizeForCombinationNeedleView(id self, SEL, id) {
  double outer = send<double>(self, RVSelector<RVDiamaterForCombinationWheel>(), nil);
  double inner = send<double>(self, RVSelector<RVDiamaterForCombinationWheelInnerMask>(), nil);
  // Half the ring's width wide, a quarter of it deep.
  double height = (outer - inner) * 0.5 * 0.5 * 0.5;
  return CGSize{2 * height, height};
}

NSUInteger numberOfCombinationItemsInCircumferenceWheel(id, SEL, id) { return kItemCount; }

id rvCombinationWheelCombinationItemForIndex(id self, SEL, id wheel, NSUInteger index) {
  auto item = RVCombinationItem::alloc();
  item->init();
  double inner = send<double>(self, RVSelector<RVDiamaterForCombinationWheelInnerMask>(), wheel);
  NSUInteger count =
      send<NSUInteger>(self, RVSelector<RVNumberOfCombinationItemsInCircumferenceWheel>(), wheel);
  double outer = send<double>(self, RVSelector<RVDiamaterForCombinationWheel>(), wheel);
  double innerAgain =
      send<double>(self, RVSelector<RVDiamaterForCombinationWheelInnerMask>(), wheel);
  // The inner circle's circumference shared out among the items; the ring's width plus
  // a margin.
  double width = inner * std::numbers::pi / static_cast<double>(count);
  double height = (outer - innerAgain) * 0.5 + kItemExtraHeight;
  // The frame comes before the label is first read, so the label is fitted and centred
  // in the item's final bounds.
  item->setFrame(CGRectIntegral(CGRect{{0, 0}, {width, height}}));

  UILabel* label = item->label();
  label->setText(NSString::stringWithFormat("%lu", index));
  // The key press looks for the key whose character equals the identifier.
  item->setIdentifier(label->text());
  label->setFont(
      UIFont::fontWithNameSize(NSString::stringWithUTF8String(kItemFontName), kItemFontSize));
  if (id wallpaper = send<id>(self, "sbWallpaperView"_sel)) {
    id settings = send<id>(wallpaper, "legibilitySettings"_sel);
    // A colour that is missing leaves the item's own text colour.
    if (auto* colour = objc_cast<UIColor>(send<id>(settings, "primaryColor"_sel)))
      label->setTextColor(colour);
  }
  return autorelease(item);
}

id backgroundViewForCombinationWheel(id self, SEL, id) {
  id wallpaper = send<id>(self, "sbWallpaperView"_sel);
  if (!wallpaper) return nil;

  auto imageView = UIImageView::alloc();
  imageView->initWithImage(objc_cast<UIImage>(send<id>(wallpaper, "_blurredImage"_sel)));
  imageView->setContentMode(UIViewContentModeScaleAspectFill);
  imageView->setTranslatesAutoresizingMaskIntoConstraints(NO);

  auto holder = UIView::alloc();
  holder->init();
  holder->addSubview(imageView.get());
  // The image keeps the wallpaper's size, taken now, and stays centred whatever size
  // the dial gives the holder.
  holder->addConstraint(constraint(imageView.get(), NSLayoutAttributeWidth, nullptr,
                                   NSLayoutAttributeNotAnAttribute,
                                   boundsOf(wallpaper).size.width));
  holder->addConstraint(constraint(imageView.get(), NSLayoutAttributeHeight, nullptr,
                                   NSLayoutAttributeNotAnAttribute,
                                   boundsOf(wallpaper).size.height));
  holder->addConstraint(constraint(imageView.get(), NSLayoutAttributeCenterX, holder.get(),
                                   NSLayoutAttributeCenterX, 0.0));
  holder->addConstraint(constraint(imageView.get(), NSLayoutAttributeCenterY, holder.get(),
                                   NSLayoutAttributeCenterY, 0.0));
  holder->layoutIfNeeded();
  return autorelease(holder);
}

id sbWallpaperView(id, SEL) {
  id controller = send<id>(wallpaperControllerClass().get(), "sharedInstance"_sel);
  if (!controller) return nil;
  // Read from the controller's storage by the variable's name, as the host keeps no
  // accessor for it.
  Ivar ivar = class_getInstanceVariable(object_getClass(controller), "_sharedWallpaperView");
  return ivar ? object_getIvar(controller, ivar) : nil;
}

}  // namespace RVKoravel
