/*
 * Works out where an image lands inside a view and which size it asks for. Placement is one free
 * function of mode, image size and bounds, all in points; imageRect feeds it the view's current
 * values on each call, so nothing is cached and a changed image or mode shows in the next answer.
 * Both size queries return the image's size and differ only when there is no image.
 */
#include "uikit/UIImageView.h"

#include <algorithm>
#include <cmath>

CGRect UIViewContentModeImageRect(UIViewContentMode mode, CGSize imageSize, CGRect bounds) {
  const CGRect b = CGRectStandardize(bounds);
  // The negated test also turns away a NaN side, so below this line iw and ih are positive
  // divisors.
  if (!(imageSize.width > 0 && imageSize.height > 0) || CGRectIsEmpty(b)) return CGRectZero;
  const CGFloat bw = b.size.width, bh = b.size.height;
  const CGFloat iw = imageSize.width, ih = imageSize.height;
  const CGFloat x0 = b.origin.x, y0 = b.origin.y;
  auto centred = [&](CGFloat w, CGFloat h) {
    return CGRectMake(x0 + (bw - w) / 2, y0 + (bh - h) / 2, w, h);
  };
  switch (mode) {
    case UIViewContentModeScaleAspectFit: {
      // The smaller ratio keeps both sides inside: a 200 × 100 image in 100 × 100 bounds at the
      // origin gives s = 0.5 and the rectangle (0, 25, 100, 50).
      const CGFloat s = std::min(bw / iw, bh / ih);
      return centred(iw * s, ih * s);
    }
    case UIViewContentModeScaleAspectFill: {
      // The larger ratio leaves no gap: the same image gives s = 1 and (-50, 0, 200, 100),
      // overhanging equally left and right.
      const CGFloat s = std::max(bw / iw, bh / ih);
      return centred(iw * s, ih * s);
    }
    case UIViewContentModeCenter:
      return centred(iw, ih);
    case UIViewContentModeTop:
      return CGRectMake(x0 + (bw - iw) / 2, y0, iw, ih);
    case UIViewContentModeBottom:
      return CGRectMake(x0 + (bw - iw) / 2, y0 + bh - ih, iw, ih);
    case UIViewContentModeLeft:
      return CGRectMake(x0, y0 + (bh - ih) / 2, iw, ih);
    case UIViewContentModeRight:
      return CGRectMake(x0 + bw - iw, y0 + (bh - ih) / 2, iw, ih);
    case UIViewContentModeTopLeft:
      return CGRectMake(x0, y0, iw, ih);
    case UIViewContentModeTopRight:
      return CGRectMake(x0 + bw - iw, y0, iw, ih);
    case UIViewContentModeBottomLeft:
      return CGRectMake(x0, y0 + bh - ih, iw, ih);
    case UIViewContentModeBottomRight:
      return CGRectMake(x0 + bw - iw, y0 + bh - ih, iw, ih);
    default:
      return b;  // scale to fill, redraw
  }
}

UIImageView::UIImageView() { setUserInteractionEnabled(NO); }

UIImageView* UIImageView::initWithImage(UIImage* image) {
  const CGSize size = image ? image->size() : CGSizeZero;
  initWithFrame(CGRectMake(0, 0, size.width, size.height));
  image_ = retain(image);
  return this;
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
