// The number pad's answers to the dial's data-source questions, asked as the dial asks
// them: by message.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "FakeHost.h"
#include "dial/RVCombinationItem.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIFont.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"

namespace {

// The pad is built at 280 x 400 before each test, and the expected numbers follow from those
// bounds unless a test sets others. showWallpaper leaves its controller in a static variable that
// outlives the fixture, so the tests that expect no wallpaper depend on resetHost having run
// first.
class DataSource : public testing::Test {
 protected:
  void SetUp() override {
    resetHost();
    pad = SBNumberPadWithDelegate::make(CGRectMake(0, 0, 280, 400), nullptr);
  }
  void TearDown() override { resetHost(); }

  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do not
  // compile in a function that returns one. A null answer is therefore recorded as a failure and
  // still handed to the caller.
  RVCombinationItem* item(NSUInteger index) {
    id answer = send<id>(pad, "rvCombinationWheel:combinationItemForIndex:"_sel, nullptr, index);
    auto* item = objc_cast<RVCombinationItem>(answer);
    EXPECT_NE(item, nullptr);
    return item;
  }
  UIView* background() {
    return static_cast<UIView*>(send<id>(pad, "backgroundViewForCombinationWheel:"_sel, nullptr));
  }
  void showWallpaper(CGSize size, UIColor* primary) {
    wallpaperView = FakeWallpaperView::make(size, primary);
    SBWallpaperController::shared = SBWallpaperController::alloc();
    SBWallpaperController::shared->_sharedWallpaperView = wallpaperView;
  }

  std::shared_ptr<SBNumberPadWithDelegate> pad;
  std::shared_ptr<FakeWallpaperView> wallpaperView;
};

struct BoundsCase {
  CGSize bounds;
  double diameter, inner;
  CGSize needle;
  CGRect itemFrame;
};

void PrintTo(const BoundsCase& c, std::ostream* os) {
  *os << c.bounds.width << " x " << c.bounds.height;
}

class DataSourceBounds : public DataSource, public testing::WithParamInterface<BoundsCase> {};

TEST_P(DataSourceBounds, AnswersFromTheSmallerSideOfThePad) {
  const BoundsCase c = GetParam();
  pad->setBounds(CGRect{{0, 0}, c.bounds});
  EXPECT_DOUBLE_EQ(send<double>(pad, "diamaterForCombinationWheel:"_sel, nullptr), c.diameter);
  EXPECT_DOUBLE_EQ(send<double>(pad, "diamaterForCombinationWheelInnerMask:"_sel, nullptr),
                   c.inner);
  CGSize needle = send<CGSize>(pad, "sizeForCombinationNeedleView:"_sel, nullptr);
  EXPECT_DOUBLE_EQ(needle.width, c.needle.width);
  EXPECT_DOUBLE_EQ(needle.height, c.needle.height);
  EXPECT_EQ(send<NSUInteger>(pad, "numberOfCombinationItemsInCircumferenceWheel:"_sel, nullptr),
            10u);
  EXPECT_EQ(item(3)->frame(), c.itemFrame);
}

// The item widths agree with a seventh of the smaller side brought to a whole number: 280 / 7 =
// 40, 320 / 7 = 45.7 gives 46, 200 / 7 = 28.6 gives 29. In the 300 x 200 row the height is the
// smaller side, and for the empty pad just the item's extra 20 of height is left.
INSTANTIATE_TEST_SUITE_P(
    PadBounds, DataSourceBounds,
    testing::Values(BoundsCase{{280, 400}, 280, 126, {38.5, 19.25}, {{0, 0}, {40, 97}}},
                    BoundsCase{{320, 320}, 320, 144, {44, 22}, {{0, 0}, {46, 108}}},
                    BoundsCase{{300, 200}, 200, 90, {27.5, 13.75}, {{0, 0}, {29, 75}}},
                    BoundsCase{{0, 0}, 0, 0, {0, 0}, {{0, 0}, {0, 20}}}),
    [](const auto& row) {
      // Suffixes must be unique and made of letters, digits and underscores, so the sides are cut
      // to whole numbers: "280x400".
      return std::to_string(static_cast<int>(row.param.bounds.width)) + "x" +
             std::to_string(static_cast<int>(row.param.bounds.height));
    });

// The answers follow the pad's bounds at each question: nothing is kept from before.
TEST_F(DataSource, RecomputesEveryAnswerFromTheCurrentBounds) {
  EXPECT_DOUBLE_EQ(send<double>(pad, "diamaterForCombinationWheel:"_sel, nullptr), 280);
  // Now the height is the smaller side: 50, and 0.45 x 50 = 22.5.
  pad->setBounds(CGRectMake(0, 0, 100, 50));
  EXPECT_DOUBLE_EQ(send<double>(pad, "diamaterForCombinationWheel:"_sel, nullptr), 50);
  EXPECT_DOUBLE_EQ(send<double>(pad, "diamaterForCombinationWheelInnerMask:"_sel, nullptr), 22.5);
}

TEST_F(DataSource, LabelsEachItemWithTheDecimalDigitsOfItsIndex) {
  // 12 lies past the ten items of the wheel: the text follows the index with no wrap to a valid
  // item, and two digits stay two digits.
  for (NSUInteger index : {0ul, 7ul, 9ul, 12ul}) {
    SCOPED_TRACE(index);
    RVCombinationItem* i = item(index);
    const std::string digits = std::to_string(index);
    ASSERT_NE(i->label()->text(), nullptr);
    EXPECT_EQ(i->label()->text()->str(), digits);
    ASSERT_NE(i->identifier(), nullptr);
    EXPECT_EQ(i->identifier()->str(), digits);
    // Stored, not the label's fallback: it stays when the label changes.
    i->label()->setText(NSString::stringWithUTF8String("x"));
    EXPECT_EQ(i->identifier()->str(), digits);
  }
}

// Comparing addresses tells the two answers apart only while both items are alive, since a freed
// object's address can be used again.
TEST_F(DataSource, MakesANewItemForEveryQuestion) { EXPECT_NE(item(4), item(4)); }

TEST_F(DataSource, SetsTheLockScreenFontAndFitsTheLabelInTheItem) {
  RVCombinationItem* i = item(5);
  UIFont* font = i->label()->font();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->fontName()->str(), ".HelveticaNeueInterface-Regular");
  EXPECT_EQ(font->pointSize(), 27.0);
  // Fitted after the frame was set, so centred in the item's final bounds.
  EXPECT_EQ(i->label()->center(), CGPointMake(20, 48.5));
}

TEST_F(DataSource, ColoursItemsWithTheWallpapersPrimaryColour) {
  UIColor* primary = UIColor::colorWithRedGreenBlueAlpha(0.2, 0.4, 0.6, 1.0);
  showWallpaper(CGSizeMake(375, 667), primary);
  EXPECT_EQ(item(1)->label()->textColor(), primary);
}

TEST_F(DataSource, KeepsTheItemsOwnColourWithoutAWallpaper) {
  // A bare item, not touched by the pad, supplies the colour to compare with. The two colours need
  // not be the same object, hence isEqual.
  auto plain = RVCombinationItem::alloc();
  UIColor* own = plain->init()->label()->textColor();
  UIColor* made = item(1)->label()->textColor();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isEqual(own));
  EXPECT_EQ(send<id>(pad, "sbWallpaperView"_sel), nullptr);
  EXPECT_EQ(background(), nullptr);
}

TEST_F(DataSource, FindsTheWallpaperViewThroughTheControllersVariable) {
  showWallpaper(CGSizeMake(375, 667), UIColor::whiteColor());
  EXPECT_EQ(send<id>(pad, "sbWallpaperView"_sel), wallpaperView.get());
  // A controller that holds no view yet.
  SBWallpaperController::shared->_sharedWallpaperView = nullptr;
  // The controller still exists here, so this covers the empty variable apart from the missing
  // controller of the test above.
  EXPECT_EQ(send<id>(pad, "sbWallpaperView"_sel), nullptr);
  EXPECT_EQ(background(), nullptr);
}

TEST_F(DataSource, LaysTheBlurredWallpaperCentredBehindTheDial) {
  showWallpaper(CGSizeMake(375, 667), UIColor::whiteColor());
  UIView* holder = background();
  ASSERT_NE(holder, nullptr);
  EXPECT_TRUE(holder->isMemberOfClass(UIView::class_()));
  ASSERT_EQ(holder->subviews()->count(), 1u);
  auto* imageView = static_cast<UIImageView*>(holder->subviews()->objectAtIndex(0));
  ASSERT_TRUE(imageView->isKindOfClass(UIImageView::class_()));
  EXPECT_EQ(imageView->image(), wallpaperView->blurredImage());
  EXPECT_EQ(imageView->contentMode(), UIViewContentModeScaleAspectFill);
  // Left on, the autoresizing mask would add constraints of its own that compete with the four
  // checked below.
  EXPECT_FALSE(imageView->translatesAutoresizingMaskIntoConstraints());

  struct Expected {
    NSLayoutAttribute attribute;
    UIView* second;
    NSLayoutAttribute secondAttribute;
    CGFloat constant;
  };
  // A fixed size has no second item, which is why those two rows hold null and NotAnAttribute; 375
  // and 667 are the wallpaper view's own bounds.
  const Expected expected[] = {
      {NSLayoutAttributeWidth, nullptr, NSLayoutAttributeNotAnAttribute, 375},
      {NSLayoutAttributeHeight, nullptr, NSLayoutAttributeNotAnAttribute, 667},
      {NSLayoutAttributeCenterX, holder, NSLayoutAttributeCenterX, 0},
      {NSLayoutAttributeCenterY, holder, NSLayoutAttributeCenterY, 0},
  };
  const auto& constraints = holder->constraintList();
  ASSERT_EQ(constraints.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(constraints[k]->firstItem(), imageView);
    EXPECT_EQ(constraints[k]->firstAttribute(), expected[k].attribute);
    EXPECT_EQ(constraints[k]->relation(), NSLayoutRelationEqual);
    EXPECT_EQ(constraints[k]->secondItem(), expected[k].second);
    EXPECT_EQ(constraints[k]->secondAttribute(), expected[k].secondAttribute);
    EXPECT_EQ(constraints[k]->multiplier(), 1.0);
    EXPECT_EQ(constraints[k]->constant(), expected[k].constant);
  }

  // Whatever size the dial gives the holder, the image keeps the wallpaper's size,
  // taken when the background was made, and stays centred.
  wallpaperView->setBounds(CGRectMake(0, 0, 10, 10));
  // Both holders are smaller than the image, so its origin is negative: 280 gives (-47.5, -193.5)
  // and 200 gives (-87.5, -233.5).
  for (CGSize size : {CGSizeMake(280, 280), CGSizeMake(200, 200)}) {
    holder->setFrame(CGRect{{0, 0}, size});
    holder->setNeedsLayout();
    holder->layoutIfNeeded();
    EXPECT_EQ(imageView->frame(),
              CGRectMake((size.width - 375) / 2, (size.height - 667) / 2, 375, 667));
  }
}

TEST_F(DataSource, MakesANewBackgroundForEveryQuestion) {
  showWallpaper(CGSizeMake(375, 667), UIColor::whiteColor());
  UIView* first = background();
  UIView* second = background();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
}

}  // namespace
