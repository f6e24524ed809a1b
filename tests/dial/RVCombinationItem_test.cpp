/*
 * Exercises a single combination item on its own, with no dial around it. The fixture gives each
 * test a new 40 by 40 item, a virtual clock and an emptied main run loop, so animations move on
 * when a test calls Run. The label and the image view come into being when first read, so the
 * order in which a test touches them decides the subview count and the stacking. Key-value
 * observation ties the label's text and font to its size and position, and the later tests check
 * that this tie is made once and undone at teardown.
 */
#include "dial/RVCombinationItem.h"

#include <gtest/gtest.h>

#include "foundation/Clock.h"
#include "foundation/NSArray.h"
#include "foundation/NSKeyValueObserving.h"
#include "foundation/NSRunLoop.h"
#include "quartz/CALayer.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIColor.h"
#include "uikit/UIFont.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"

namespace {

NSString* Str(const char* s) { return NSString::stringWithUTF8String(s); }

class CombinationItem : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::useVirtual(500);
    NSRunLoop::mainRunLoop()->removeAllPending();
    item = RVCombinationItem::alloc();
    item->init();
    item->setFrame(CGRect{{0, 0}, {40, 40}});
  }
  // Work left pending by one test could otherwise fire during the next, after the item it belongs
  // to is gone.
  void TearDown() override { NSRunLoop::mainRunLoop()->removeAllPending(); }
  void Run(double seconds) { NSRunLoop::mainRunLoop()->runFor(seconds); }
  // The presentation layer carries what is on the screen in mid-animation, while the view's own
  // transform is the model value, which jumps to its end at once. The pulse tests compare the two.
  CGAffineTransform Shown(UIView* view) { return view->layer()->presentationLayer()->transform(); }

  // Members are destroyed in reverse order, so the item goes before the pool.
  AutoreleasePool pool;
  std::shared_ptr<RVCombinationItem> item;
};

TEST_F(CombinationItem, FreshItemIsTransparentUntouchableAndEmpty) {
  EXPECT_FALSE(item->isUserInteractionEnabled());
  EXPECT_TRUE(item->backgroundColor()->isEqual(UIColor::clearColor()));
  EXPECT_EQ(0u, item->subviews()->count());
  // With no subviews there is nothing to scale: the pulse must neither create the label nor turn
  // to the item's own transform.
  item->didGetSelected();
  Run(1);
  EXPECT_EQ(0u, item->subviews()->count());
  EXPECT_EQ(CGAffineTransformIdentity, item->transform());
  auto viaEffect = RVCombinationItem::alloc();
  EXPECT_EQ(viaEffect.get(), viaEffect->initWithEffect(item.get()));
  EXPECT_FALSE(viaEffect->isUserInteractionEnabled());
}

TEST_F(CombinationItem, IdentifierFallsBackToTheLabelText) {
  // Reading the identifier goes through the label, which makes it; its text is still unset, so the
  // answer is nil.
  EXPECT_EQ(nullptr, item->identifier());
  ASSERT_EQ(1u, item->subviews()->count()) << "reading the identifier made the label";
  UILabel* label = item->label();
  EXPECT_EQ(label, item->subviews()->objectAtIndex(0));
  EXPECT_EQ(NSTextAlignmentCenter, label->textAlignment());
  EXPECT_TRUE(label->textColor()->isEqual(UIColor::whiteColor()));
  EXPECT_TRUE(label->backgroundColor()->isEqual(UIColor::clearColor()));
  EXPECT_EQ(0.8, label->alpha());
  EXPECT_FALSE(label->isUserInteractionEnabled());
  label->setText(Str("7"));
  EXPECT_EQ("7", item->identifier()->str());
  item->setIdentifier(Str("seven"));
  label->setText(Str("8"));
  EXPECT_EQ("seven", item->identifier()->str());
}

TEST_F(CombinationItem, LabelIsMadeAndObservedOnce) {
  UILabel* label = item->label();
  EXPECT_EQ(label, item->label());
  EXPECT_EQ(1u, item->subviews()->count());
  // Registering again on the second read would give four here.
  EXPECT_EQ(2u, observationCount(label)) << "text and font, once each";
}

TEST_F(CombinationItem, LabelFitsAndCentresAfterTextOrFont) {
  UILabel* label = item->label();
  label->setText(Str("5"));
  const CGRect one = label->frame();
  EXPECT_GT(one.size.width, 0);
  EXPECT_EQ(label->sizeThatFits(CGSizeZero), one.size) << "sized to its content";
  // The item is 40 by 40, so its middle is (20, 20).
  EXPECT_EQ((CGPoint{20, 20}), label->center());

  label->setText(Str("55555"));
  EXPECT_GT(label->frame().size.width, one.size.width);
  EXPECT_EQ((CGPoint{20, 20}), label->center());

  label->setFont(UIFont::systemFontOfSize(40));
  const CGRect big = label->frame();
  EXPECT_GT(big.size.height, one.size.height) << "a font change re-fits too";
  EXPECT_EQ((CGPoint{20, 20}), label->center());

  // Colour and alpha are not observed and move nothing.
  label->setCenter({3, 3});
  label->setTextColor(UIColor::blackColor());
  label->setAlpha(0.5);
  EXPECT_EQ((CGPoint{3, 3}), label->center());

  // The item's later resizing does not re-centre the label.
  label->setCenter({20, 20});
  item->setFrame(CGRect{{0, 0}, {100, 100}});
  EXPECT_EQ((CGPoint{20, 20}), label->center());
}

TEST_F(CombinationItem, ObservationOfOtherObjectsIsIgnored) {
  UILabel* label = item->label();
  label->setText(Str("1"));
  // A position away from the middle serves as a marker: any re-fit would bring the label back to
  // (20, 20).
  label->setCenter({3, 3});
  auto other = UILabel::alloc();
  other->init();
  // The key path is one the item does observe, so the object alone tells this notification apart.
  item->observeValueForKeyPathOfObjectChangeContext(Str("text"), other.get(), nullptr, nullptr);
  EXPECT_EQ((CGPoint{3, 3}), label->center());
}

TEST_F(CombinationItem, ImageViewFillsTheItem) {
  UILabel* label = item->label();
  UIImageView* image = item->image();
  EXPECT_EQ(image, item->image());
  ASSERT_EQ(2u, item->subviews()->count());
  EXPECT_EQ(image, item->subviews()->objectAtIndex(1)) << "above the label made before it";
  EXPECT_EQ(label, item->subviews()->objectAtIndex(0));
  EXPECT_EQ(UIViewContentModeScaleAspectFit, image->contentMode());
  EXPECT_TRUE(image->clipsToBounds());
  EXPECT_FALSE(image->isUserInteractionEnabled());
  EXPECT_FALSE(image->translatesAutoresizingMaskIntoConstraints());
  // No frame was set on the image view; with mask translation off, it comes from the constraints
  // held by the item.
  EXPECT_EQ(item->bounds(), image->frame());
  EXPECT_EQ(4u, item->constraints()->count());
}

TEST_F(CombinationItem, PulseScalesEverySubviewAndReturnsToIdentity) {
  UILabel* label = item->label();
  label->setText(Str("3"));
  UIImageView* image = item->image();
  // A rotation other than identity, so that a pulse applied to the item itself would show.
  const CGAffineTransform turned = CGAffineTransformMakeRotation(0.9);
  item->setTransform(turned);
  item->didGetSelected();
  const CGAffineTransform big = CGAffineTransformMakeScale(2.2, 2.2);
  EXPECT_EQ(big, label->transform()) << "the first half's model value, at once";
  EXPECT_EQ(big, image->transform());
  Run(0.15);
  EXPECT_EQ(big, Shown(label));
  EXPECT_EQ(big, Shown(image));
  EXPECT_EQ(CGAffineTransformIdentity, label->transform()) << "the second half has begun";
  // This lands at 0.225 s, inside the second half, where the shown scale lies between 2.2 and 1.
  // The next 0.1 s reaches 0.325 s, by which time the pulse is over.
  Run(0.075);
  const CGAffineTransform mid = Shown(label);
  EXPECT_GT(mid.a, 1.0);
  EXPECT_LT(mid.a, 2.2);
  Run(0.1);
  EXPECT_EQ(CGAffineTransformIdentity, Shown(label));
  EXPECT_EQ(CGAffineTransformIdentity, Shown(image));
  EXPECT_EQ(turned, item->transform()) << "the item's own rotation is never touched";
  EXPECT_EQ((CGPoint{20, 20}), label->center()) << "scaled about its own centre";
}

TEST_F(CombinationItem, PulseDuringAPulseStillEndsAtNormalSize) {
  UILabel* label = item->label();
  label->setText(Str("3"));
  item->didGetSelected();
  // Each new selection comes 0.1 s after the one before, within its 0.15 s first half, so the
  // enlarged value is still on its way when the next pulse starts.
  Run(0.1);
  item->didGetSelected();
  Run(0.1);
  item->didGetSelected();
  Run(1.0);
  EXPECT_EQ(CGAffineTransformIdentity, label->transform());
  EXPECT_EQ(CGAffineTransformIdentity, Shown(label));
}

TEST_F(CombinationItem, TeardownStopsObservingTheLabelItMade) {
  UILabel* label = item->label();
  // Keeps the first label alive beyond the item, so its observers can still be counted after the
  // item is destroyed.
  std::shared_ptr<UILabel> keep = retain(label);
  auto replacement = UILabel::alloc();
  replacement->init();
  item->setLabel(replacement.get());
  EXPECT_EQ(replacement.get(), item->label());
  EXPECT_EQ(0u, observationCount(replacement.get())) << "a label set from outside is not observed";
  EXPECT_EQ(1u, item->subviews()->count()) << "nor added";
  EXPECT_EQ(2u, observationCount(keep.get()));
  // The replaced label is still observed but its changes are not the label's any more.
  keep->setCenter({3, 3});
  keep->setText(Str("9"));
  EXPECT_EQ((CGPoint{3, 3}), keep->center());
  item->removeFromSuperview();
  item.reset();
  // The count falls to zero although the item's current label was the replacement, so teardown has
  // to remember the label it registered on.
  EXPECT_EQ(0u, observationCount(keep.get()));
  keep->setText(Str("10"));
}

TEST_F(CombinationItem, RegisteredForTheRuntime) {
  Class cls = objc_getClass("RVCombinationItem");
  ASSERT_NE(nullptr, cls);
  EXPECT_TRUE(item->respondsToSelector("didGetSelected"_sel));
  EXPECT_TRUE(item->respondsToSelector("initWithEffect:"_sel));
  // Goes through the selector by name, which tests the registered method and not just the C++
  // member.
  send<void>(item, "setIdentifier:"_sel, Str("x"));
  EXPECT_EQ("x", send<NSString*>(item, "identifier"_sel)->str());
  EXPECT_NE(nullptr, class_getInstanceVariable(cls, "_label"));
}

}  // namespace
