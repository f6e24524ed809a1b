/*
 * Scrolls by moving the bounds origin, which is the only place the offset is stored; the immediate
 * and the animated path both end in setContentOffset.
 */
#include "uikit/UIScrollView.h"

void UIScrollView::setContentOffset(CGPoint offset) {
  CGRect b = bounds();
  // The size is carried over unchanged, so scrolling never resizes the view.
  b.origin = offset;
  setBounds(b);
}

void UIScrollView::setContentOffsetAnimated(CGPoint offset, BOOL animated) {
  if (!animated) {
    setContentOffset(offset);
    return;
  }
  // The offset is set inside the animation block, which makes the bounds change animate.
  UIView::animateWithDurationAnimations(0.3, [this, offset] { setContentOffset(offset); });
}

OBJC_IMPLEMENTATION(UIScrollView, UIView) {
  cls.method<&UIScrollView::contentOffset>("contentOffset");
  cls.method<&UIScrollView::setContentOffset>("setContentOffset:");
  cls.method<&UIScrollView::setContentOffsetAnimated>("setContentOffset:animated:");
  cls.method<&UIScrollView::contentSize>("contentSize");
  cls.method<&UIScrollView::setContentSize>("setContentSize:");
  cls.method<&UIScrollView::isPagingEnabled>("isPagingEnabled");
  cls.method<&UIScrollView::setPagingEnabled>("setPagingEnabled:");
}
OBJC_REGISTER(UIScrollView);
