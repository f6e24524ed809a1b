// UIScrollView geometry: the content offset is the bounds origin, seen by subviews and
// conversions; frame and bounds part ways under a transform.
#include <gtest/gtest.h>

#include "graphics/CGAffineTransform.h"
#include "uikit/UIScrollView.h"

namespace {

class ScrollGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    root = UIView::alloc();
    root->initWithFrame(CGRectMake(0, 0, 1000, 1000));
    scroll = UIScrollView::alloc();
    scroll->initWithFrame(CGRectMake(10, 20, 320, 480));
    root->addSubview(scroll.get());
    page2 = UIView::alloc();
    page2->initWithFrame(CGRectMake(640, 0, 320, 480));
    scroll->addSubview(page2.get());
  }
  AutoreleasePool pool;
  std::shared_ptr<UIView> root, page2;
  std::shared_ptr<UIScrollView> scroll;
};

TEST_F(ScrollGeometry, StartsAtRestWithNoContentAndNoPaging) {
  EXPECT_EQ(send<CGPoint>(scroll, "contentOffset"_sel), CGPointZero);
  EXPECT_EQ(send<CGSize>(scroll, "contentSize"_sel), CGSizeZero);
  EXPECT_FALSE(send<BOOL>(scroll, "isPagingEnabled"_sel));
}

TEST_F(ScrollGeometry, TheOffsetIsTheBoundsOriginAndMovesTheContent) {
  send(scroll, "setContentSize:"_sel, CGSizeMake(960, 480));
  send(scroll, "setPagingEnabled:"_sel, YES);
  send(scroll, "setContentOffset:"_sel, CGPointMake(640, 0));
  EXPECT_EQ(scroll->bounds(), CGRectMake(640, 0, 320, 480));
  EXPECT_EQ(scroll->frame(), CGRectMake(10, 20, 320, 480));  // the view itself stays
  EXPECT_EQ(scroll->contentSize(), CGSizeMake(960, 480));
  EXPECT_TRUE(scroll->isPagingEnabled());
  // The third page now sits where the scroll view is on screen.
  EXPECT_EQ(page2->convertPointToView(CGPointZero, root.get()), CGPointMake(10, 20));

  scroll->setBounds(CGRectMake(-5, 7, 320, 480));
  EXPECT_EQ(scroll->contentOffset(), CGPointMake(-5, 7));  // no clamping to the content

  scroll->setContentOffsetAnimated(CGPointMake(320, 0), NO);
  EXPECT_EQ(scroll->contentOffset(), CGPointMake(320, 0));
}

TEST_F(ScrollGeometry, FrameAndBoundsDifferUnderATransform) {
  scroll->setTransform(CGAffineTransformMakeScale(2, 0.5));
  EXPECT_EQ(scroll->bounds().size, CGSizeMake(320, 480));
  EXPECT_EQ(scroll->frame().size, CGSizeMake(640, 240));
  send(scroll, "setContentOffset:"_sel, CGPointMake(320, 0));
  EXPECT_EQ(scroll->frame().size, CGSizeMake(640, 240));
}

}  // namespace
