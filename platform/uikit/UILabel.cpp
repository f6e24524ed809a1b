#include "uikit/UILabel.h"

#include "foundation/NSKeyValueObserving.h"
#include "quartz/CALayer.h"
#include "quartz/CALayerText.h"
#include "uikit/UIDevice.h"

namespace {

UIFont* defaultFont() {
  // Made on the first call and shared by the labels that use it; the static reference keeps the
  // returned raw pointer valid.
  static const std::shared_ptr<UIFont> font =
      retain(UIFont::systemFontOfSize(UIFont::labelFontSize()));
  return font.get();
}

NSTextAlignment defaultAlignment() {
  static const std::shared_ptr<NSString> nine = NSString::string("9.0");
  NSString* version = UIDevice::currentDevice()->systemVersion();
  // The numeric option compares digit runs as numbers, so "10.0" ranks after "9.0"; a plain
  // character comparison would put it before.
  return version->compareOptions(nine.get(), NSNumericSearch) == NSOrderedAscending
             ? NSTextAlignmentLeft
             : NSTextAlignmentNatural;
}

}  // namespace

UILabel::UILabel()
    : font_(retain(defaultFont())),
      textColor_(retain(UIColor::blackColor())),
      alignment_(defaultAlignment()) {
  setUserInteractionEnabled(NO);
  updateLayerText();
}

void UILabel::setText(NSString* text) {
  text_ = retain(text);
  updateLayerText();
  didChangeValueForKey(this, "text", text);
}

void UILabel::setFont(UIFont* font) {
  font_ = retain(font ? font : defaultFont());
  updateLayerText();
  didChangeValueForKey(this, "font", font_.get());
}

void UILabel::setTextColor(UIColor* color) {
  textColor_ = retain(color ? color : UIColor::blackColor());
  updateLayerText();
}

void UILabel::setTextAlignment(NSTextAlignment alignment) {
  alignment_ = alignment;
  updateLayerText();
}

void UILabel::setNumberOfLines(NSInteger lines) {
  numberOfLines_ = lines < 0 ? 0 : lines;
  updateLayerText();
}

void UILabel::updateLayerText() {
  if (!text_ || text_->str().empty()) {
    layer()->setContents(nullptr);
    return;
  }
  auto record = CALayerText::textWithString(text_->str(), UITextFontOf(font_.get()),
                                            textColor_->CGColor(), alignment_, numberOfLines_);
  layer()->setContents(record.get());
}

UITextParams UILabel::textParams(CGFloat width) const {
  UITextParams params;
  params.font = font_.get();
  params.numberOfLines = numberOfLines_;
  params.maxWidth = width;
  params.alignment = alignment_;
  return params;
}

CGSize UILabel::sizeThatFits(CGSize size) const {
  if (!text_ || text_->str().empty()) return CGSizeZero;
  return UITextFittingSize(text_->str(), textParams(size.width));
}

CGSize UILabel::intrinsicContentSize() const {
  // A one-line label does not wrap, so it offers no width. Otherwise the current bounds width
  // decides the wrapping, and the answer changes when the bounds are resized.
  return sizeThatFits(CGSizeMake(numberOfLines_ == 1 ? 0 : bounds().size.width, 0));
}

OBJC_IMPLEMENTATION(UILabel, UIView) {
  cls.method<&UILabel::text>("text");
  cls.method<&UILabel::setText>("setText:");
  cls.method<&UILabel::font>("font");
  cls.method<&UILabel::setFont>("setFont:");
  cls.method<&UILabel::textColor>("textColor");
  cls.method<&UILabel::setTextColor>("setTextColor:");
  cls.method<&UILabel::textAlignment>("textAlignment");
  cls.method<&UILabel::setTextAlignment>("setTextAlignment:");
  cls.method<&UILabel::numberOfLines>("numberOfLines");
  cls.method<&UILabel::setNumberOfLines>("setNumberOfLines:");
  cls.method<&UILabel::sizeThatFits>("sizeThatFits:");
}
OBJC_REGISTER(UILabel);
