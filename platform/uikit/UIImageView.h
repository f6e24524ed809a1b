// UIImageView: a view that shows one UIImage.
//
// initWithImage: makes the frame the image's size in points at origin (0, 0).
// The intrinsic content size is the image's size (none without an image). Like a
// label, an image view takes no touches unless told to. The image goes to the view's
// layer as its contents, placed by the gravity of the content mode.
#pragma once

#include <memory>

#include "quartz/CALayer.h"
#include "uikit/UIImage.h"
#include "uikit/UIView.h"

// How content is placed in a view's bounds, with the device's values.
using UIViewContentMode = NSInteger;
inline constexpr UIViewContentMode UIViewContentModeScaleToFill = 0;
inline constexpr UIViewContentMode UIViewContentModeScaleAspectFit = 1;
inline constexpr UIViewContentMode UIViewContentModeScaleAspectFill = 2;
inline constexpr UIViewContentMode UIViewContentModeRedraw = 3;
inline constexpr UIViewContentMode UIViewContentModeCenter = 4;
inline constexpr UIViewContentMode UIViewContentModeTop = 5;
inline constexpr UIViewContentMode UIViewContentModeBottom = 6;
inline constexpr UIViewContentMode UIViewContentModeLeft = 7;
inline constexpr UIViewContentMode UIViewContentModeRight = 8;
inline constexpr UIViewContentMode UIViewContentModeTopLeft = 9;
inline constexpr UIViewContentMode UIViewContentModeTopRight = 10;
inline constexpr UIViewContentMode UIViewContentModeBottomLeft = 11;
inline constexpr UIViewContentMode UIViewContentModeBottomRight = 12;

// Where an image of `imageSize` points is drawn in `bounds` under a content mode: the
// rectangle the whole image is scaled into (it may reach outside the bounds for
// aspect fill and the fixed-size modes). Redraw behaves as scale to fill; an unknown
// mode as well. An empty image or bounds gives CGRectZero.
CGRect UIViewContentModeImageRect(UIViewContentMode mode, CGSize imageSize, CGRect bounds);
// The layer's contentsGravity that places contents as the mode does.
CALayerContentsGravity UIViewContentModeGravity(UIViewContentMode mode);

class UIImageView : public UIView {
  OBJC_INTERFACE(UIImageView)
 public:
  UIImageView();

  UIImageView* initWithImage(UIImage* image);

  UIImage* image() const { return image_.get(); }
  void setImage(UIImage* image);
  UIViewContentMode contentMode() const { return contentMode_; }
  void setContentMode(UIViewContentMode mode);

  CGSize intrinsicContentSize() const override;
  CGSize sizeThatFits(CGSize size) const override;

  // Where the image is drawn in this view's bounds.
  CGRect imageRect() const;

 private:
  std::shared_ptr<UIImage> image_;
  UIViewContentMode contentMode_ = UIViewContentModeScaleToFill;
  void updateLayerContents();
};
