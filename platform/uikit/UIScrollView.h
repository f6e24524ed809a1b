// UIScrollView: a view whose bounds origin is the offset of its content.
//
// `contentOffset` is bounds.origin: setting one sets the other, and the subviews are
// seen through it. `contentSize` and `contentOffset` start at zero and `pagingEnabled`
// at NO. With paging on, one page is the bounds' size. The offset is taken as given
// (no clamping to the content): the device clamps only at the end of a drag.
#pragma once

#include "uikit/UIView.h"

class UIScrollView : public UIView {
  OBJC_INTERFACE(UIScrollView)
 public:
  CGPoint contentOffset() const { return bounds().origin; }
  void setContentOffset(CGPoint offset);
  // Animated: the bounds move by a 0.3-second view animation.
  void setContentOffsetAnimated(CGPoint offset, BOOL animated);
  CGSize contentSize() const { return contentSize_; }
  void setContentSize(CGSize size) { contentSize_ = size; }
  BOOL isPagingEnabled() const { return pagingEnabled_; }
  BOOL pagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(BOOL enabled) { pagingEnabled_ = enabled; }

 private:
  CGSize contentSize_ = CGSizeZero;
  BOOL pagingEnabled_ = NO;
};
