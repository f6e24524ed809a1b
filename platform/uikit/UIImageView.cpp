#include "uikit/UIImageView.h"

#include "quartz/CALayer.h"

CALayerContentsGravity UIViewContentModeGravity(UIViewContentMode mode) {
  switch (mode) {
    case UIViewContentModeScaleAspectFit:
      return kCAGravityResizeAspect;
    case UIViewContentModeScaleAspectFill:
      return kCAGravityResizeAspectFill;
    case UIViewContentModeCenter:
      return kCAGravityCenter;
    case UIViewContentModeTop:
      return kCAGravityTop;
    case UIViewContentModeBottom:
      return kCAGravityBottom;
    case UIViewContentModeLeft:
      return kCAGravityLeft;
    case UIViewContentModeRight:
      return kCAGravityRight;
    case UIViewContentModeTopLeft:
      return kCAGravityTopLeft;
    case UIViewContentModeTopRight:
      return kCAGravityTopRight;
    case UIViewContentModeBottomLeft:
      return kCAGravityBottomLeft;
    case UIViewContentModeBottomRight:
      return kCAGravityBottomRight;
    default:
      return kCAGravityResize;  // scale to fill, redraw
  }
}

CGRect UIViewContentModeImageRect(UIViewContentMode mode, CGSize imageSize, CGRect bounds) {
  return CALayerContentsRect(UIViewContentModeGravity(mode), imageSize, bounds);
}

UIImageView::UIImageView() { setUserInteractionEnabled(NO); }

UIImageView* UIImageView::initWithImage(UIImage* image) {
  const CGSize size = image ? image->size() : CGSizeZero;
  initWithFrame(CGRectMake(0, 0, size.width, size.height));
  setImage(image);
  return this;
}

void UIImageView::setImage(UIImage* image) {
  image_ = retain(image);
  updateLayerContents();
}

void UIImageView::setContentMode(UIViewContentMode mode) {
  contentMode_ = mode;
  updateLayerContents();
}

void UIImageView::updateLayerContents() {
  CALayer* shown = layer();
  shown->setContents(image_ ? image_->CGImage() : nullptr);
  shown->setContentsScale(image_ ? image_->scale() : 1);
  shown->setContentsGravity(UIViewContentModeGravity(contentMode_));
}

CGSize UIImageView::intrinsicContentSize() const {
  if (!image_) return CGSizeMake(UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric);
  return image_->size();
}

// The offered size is ignored: the image's own size is the answer even when it is larger.
CGSize UIImageView::sizeThatFits(CGSize) const { return image_ ? image_->size() : CGSizeZero; }

CGRect UIImageView::imageRect() const {
  return image_ ? UIViewContentModeImageRect(contentMode_, image_->size(), bounds()) : CGRectZero;
}

OBJC_IMPLEMENTATION(UIImageView, UIView) {
  cls.method<&UIImageView::initWithImage>("initWithImage:");
  cls.method<&UIImageView::image>("image");
  cls.method<&UIImageView::setImage>("setImage:");
  cls.method<&UIImageView::contentMode>("contentMode");
  cls.method<&UIImageView::setContentMode>("setContentMode:");
  cls.method<&UIImageView::sizeThatFits>("sizeThatFits:");
}
OBJC_REGISTER(UIImageView);
