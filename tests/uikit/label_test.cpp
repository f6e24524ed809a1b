// UILabel: defaults, Pango-measured fitting, and refitting driven by observing "text"
// and "font" the way a view that hosts a label does.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/NSDictionary.h"
#include "foundation/NSKeyValueObserving.h"
#include "foundation/NSString.h"
#include "quartz/CALayer.h"
#include "quartz/CALayerText.h"
#include "uikit/UIDevice.h"
#include "uikit/UILabel.h"

namespace {

NSString* str(const char* text) { return NSString::stringWithUTF8String(text); }

// Hosts a label, observes its text and font, and after every change fits the label
// and centres it in its own bounds.
class LabelHost : public UIView {
  OBJC_INTERFACE(LabelHost)
 public:
  // Makes the label on the first call and returns the same one afterwards, so the observers are
  // added just once. They are added after init, which keeps the label's own set-up out of the
  // recorded keys. The host owns the label; callers get a plain pointer.
  UILabel* label() {
    if (!label_) {
      label_ = UILabel::alloc();
      label_->init();
      addObserver(label_.get(), this, "text", NSKeyValueObservingOptionNew, nullptr);
      addObserver(label_.get(), this, "font", NSKeyValueObservingOptionNew, nullptr);
      addSubview(label_.get());
    }
    return label_.get();
  }
  // Runs inside the label's setter, so the label is already fitted and centred when setText or
  // setFont returns. The tests rely on that and never call sizeToFit on a hosted label themselves.
  void observe(NSString* keyPath, id object, NSDictionary* change, void*) {
    if (object != label_.get()) return;
    keys.push_back(keyPath->str());
    // Pushes a null when there is no change dictionary, so that newValues and keys stay in step
    // index by index.
    newValues.push_back(change ? (*change)[NSKeyValueChangeNewKey] : nullptr);
    // Fitting comes before centring: sizeToFit keeps the origin, so a new size moves the centre
    // and would undo a centring done earlier.
    label_->sizeToFit();
    label_->setCenter(CGPointMake(CGRectGetMidX(bounds()), CGRectGetMidY(bounds())));
  }
  std::vector<std::string> keys;
  std::vector<id> newValues;

 private:
  std::shared_ptr<UILabel> label_;
};
// Binds the C++ method to the selector that key-value observing sends to an observer. The method's
// name alone would not connect the two.
OBJC_IMPLEMENTATION(LabelHost, UIView) {
  cls.method<&LabelHost::observe>("observeValueForKeyPath:ofObject:change:context:");
}
OBJC_REGISTER(LabelHost);

class LabelFitting : public ::testing::Test {
 protected:
  void SetUp() override {
    host = LabelHost::alloc();
    // The origin differs from zero so that centring in the frame instead of the bounds would show:
    // it would give (50, 50) and not (40, 30).
    host->initWithFrame(CGRectMake(10, 20, 80, 60));
  }
  // Sets only the font. The other parameters keep their defaults, which have to agree with those
  // of a fresh label for the sizes to compare equal.
  UITextParams paramsFor(UIFont* font) const {
    UITextParams p;
    p.font = font;
    return p;
  }
  AutoreleasePool pool;
  std::shared_ptr<LabelHost> host;
};

// Walks one label through changes of text and font, one property per step, and compares it after
// each step with a size measured separately by UITextFittingSize. The sizes are compared exactly,
// so both ways must round alike.
TEST_F(LabelFitting, EachTextOrFontChangeFitsAndCentresTheLabel) {
  UILabel* label = host->label();
  struct Step {
    const char* text;  // nullptr: leave the text
    double fontSize;   // 0: leave the font
  };
  const Step steps[] = {{"7", 0},      {"42", 0}, {nullptr, 40}, {"Enter Passcode", 0},
                        {nullptr, 12}, {"", 0}};
  for (const Step& s : steps) {
    if (s.text) label->setText(str(s.text));
    if (s.fontSize > 0) send(label, "setFont:"_sel, UIFont::systemFontOfSize(s.fontSize));
    // The label's text can be nil, which is measured here as an empty string.
    const std::string text = label->text() ? label->text()->str() : "";
    const CGSize expected = UITextFittingSize(text, paramsFor(label->font()));
    SCOPED_TRACE("text \"" + text + "\" at " + std::to_string(label->font()->pointSize()));
    EXPECT_EQ(label->bounds().size.width, expected.width);
    EXPECT_EQ(label->bounds().size.height, expected.height);
    EXPECT_EQ(label->center().x, 40);  // the host's own bounds are 80 × 60
    EXPECT_EQ(label->center().y, 30);
  }
  // Six steps give six keys. Fitting and centring inside the callback add none, so the observer
  // does not set itself off again.
  EXPECT_EQ(host->keys, (std::vector<std::string>{"text", "text", "font", "text", "font", "text"}));
  // The new value travels with the change: the 40-point font, not the label's current one.
  ASSERT_NE(objc_cast<UIFont>(host->newValues[2]), nullptr);
  // Index 2 is the third step, the change to 40 points. The label has since gone on to 12 points,
  // so only a value recorded with the change can still say 40.
  EXPECT_EQ(objc_cast<UIFont>(host->newValues[2])->pointSize(), 40);
}

TEST_F(LabelFitting, FittedSizeFollowsTheTextAndTheFont) {
  UILabel* label = host->label();
  label->setText(str("8"));
  const CGSize one = label->bounds().size;
  label->setText(str("8888"));
  const CGSize four = label->bounds().size;
  EXPECT_GT(one.width, 0);
  // More than three times, and not exactly four, because widths are rounded up: a digit 9.4 wide
  // would give 10 for one and 38 for four.
  EXPECT_GT(four.width, 3 * one.width);
  EXPECT_EQ(four.height, one.height);
  // Taking off 1e-6 before rounding up keeps a height such as 20.0000001, a whole number but for
  // floating-point error, from becoming 21.
  EXPECT_EQ(one.height, std::ceil(label->font()->lineHeight() - 1e-6));

  // 34 is twice the default size of 17 points, so width and height should about double.
  label->setFont(UIFont::systemFontOfSize(34));
  const CGSize large = label->bounds().size;
  EXPECT_NEAR(large.width, 2 * four.width, 2.0);  // each size is rounded up once
  EXPECT_NEAR(large.height, 2 * four.height, 2.0);

  label->setFont(UIFont::fontWithNameSize(str("HelveticaNeue-Bold"), 34));
  EXPECT_GT(label->bounds().size.width, large.width);
}

TEST_F(LabelFitting, ColourAlphaAndAlignmentNeitherNotifyNorMove) {
  UILabel* label = host->label();
  label->setText(str("5"));
  const CGRect fitted = label->frame();
  // Counts from here, because setting the text above has already notified once.
  const auto notified = host->keys.size();
  label->setTextColor(UIColor::whiteColor());
  label->setAlpha(0.8);
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setBackgroundColor(UIColor::clearColor());
  EXPECT_EQ(host->keys.size(), notified);
  EXPECT_EQ(label->frame(), fitted);
}

// The setter does not compare old and new: the same string object given twice is reported twice.
// The font is reported too, although the label had the default font before.
TEST_F(LabelFitting, SettingTheSameTextStillNotifies) {
  UILabel* label = host->label();
  NSString* text = str("3");
  label->setText(text);
  label->setText(text);
  label->setFont(nullptr);  // back to the default font, reported as a change
  EXPECT_EQ(host->keys, (std::vector<std::string>{"text", "text", "font"}));
  EXPECT_EQ(label->font()->pointSize(), 17);
}

TEST(UILabelFitting, SizeToFitKeepsTheOriginAndEmptyTextFitsInNothing) {
  AutoreleasePool pool;
  auto label = UILabel::alloc();
  label->initWithFrame(CGRectMake(5, 6, 300, 100));
  label->setText(str("1234"));
  label->sizeToFit();
  EXPECT_EQ(label->frame().origin, CGPointMake(5, 6));
  EXPECT_LT(label->frame().size.width, 300);
  // Nil text shrinks the label to 0 × 0 while the origin stays where it was.
  label->setText(nullptr);
  label->sizeToFit();
  EXPECT_EQ(label->frame(), CGRectMake(5, 6, 0, 0));
}

TEST(UILabelFitting, OneLineIgnoresTheOfferedWidthAndMoreLinesWrapWithinIt) {
  AutoreleasePool pool;
  auto label = UILabel::alloc();
  label->init();
  label->setText(str("the quick brown fox jumps over the lazy dog"));
  // A new label has one line, so the offered width of 60 does not count and the result equals the
  // one for no offer at all.
  const CGSize natural = label->sizeThatFits(CGSizeMake(60, 0));
  const CGSize free = label->sizeThatFits(CGSizeZero);
  EXPECT_EQ(natural, free);
  EXPECT_GT(natural.width, 60);

  // Zero lines means as many as the text needs, which makes the offered width the one to wrap at.
  label->setNumberOfLines(0);
  const CGSize wrapped = label->sizeThatFits(CGSizeMake(100, 0));
  EXPECT_LE(wrapped.width, 100);
  EXPECT_GE(wrapped.height, 3 * natural.height);

  // Widths and line counts beyond Pango's integers are no limit, not an overflow.
  EXPECT_EQ(label->sizeThatFits(CGSizeMake(1e12, 0)), natural);
  // The largest possible count has to act like the zero above and give the same wrapped size.
  label->setNumberOfLines(std::numeric_limits<NSInteger>::max());
  EXPECT_EQ(label->sizeThatFits(CGSizeMake(100, 0)), wrapped);

  // The text needs at least three lines at this width, so the limit of two really cuts it. The
  // height is rounded once for both lines together, not per line.
  label->setNumberOfLines(2);
  const CGSize two = label->sizeThatFits(CGSizeMake(100, 0));
  EXPECT_LE(two.width, 100);
  EXPECT_EQ(two.height, std::ceil(2 * label->font()->lineHeight() - 1e-6));
}

TEST(UILabelDefaults, AsOnTheDeviceForEachSystem) {
  struct Case {
    const char* version;
    NSTextAlignment alignment;
  };
  // "10.3" comes before "9.0" when compared as text, so this case fails if versions are not
  // compared as numbers.
  const Case cases[] = {{"8.4", NSTextAlignmentLeft},
                        {"9.0", NSTextAlignmentNatural},
                        {"10.3", NSTextAlignmentNatural}};
  AutoreleasePool pool;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Set before the label is made, as the default alignment expected below depends on the system
    // version.
    UIDevice::currentDevice()->setSystemVersion(str(c.version));
    auto label = UILabel::alloc();
    label->init();
    EXPECT_EQ(send<NSInteger>(label, "textAlignment"_sel), c.alignment);
    EXPECT_EQ(label->text(), nullptr);
    EXPECT_EQ(label->font()->pointSize(), 17);
    EXPECT_EQ(label->textColor()->CGColor(), kCGColorBlack);
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_FALSE(label->isUserInteractionEnabled());
  }
  // The device object is shared, so the last version must not stay set for tests that run later.
  // The checks in the loop are EXPECTs, which do not return early, so a failed one still leads
  // here.
  UIDevice::currentDevice()->setSystemVersion(nullptr);
}

// What the label shows reaches its layer as a text record, and every setter of a value
// that changes the picture makes a new one: drawing reads the layer alone.
TEST(UILabelLayerText, EverySetterOfTheLookReachesTheLayer) {
  AutoreleasePool pool;
  struct Case {
    const char* name;
    std::function<void(UILabel&)> change;
    std::function<bool(const CALayerText&)> shows;
  };
  const Case cases[] = {
      {"text", [](UILabel& l) { l.setText(str("7 8")); },
       [](const CALayerText& t) { return t.string() == "7 8"; }},
      {"font", [](UILabel& l) { l.setFont(UIFont::boldSystemFontOfSize(31)); },
       [](const CALayerText& t) {
         return t.font().pointSize == 31 && t.font().weight == UIFont::kWeightSemibold;
       }},
      {"colour",
       [](UILabel& l) {
         l.setTextColor(UIColor::colorWithCGColor({1, 0, 0, 0.5}));
       },
       [](const CALayerText& t) {
         return t.color() == CGColor{1, 0, 0, 0.5};
       }},
      {"alignment", [](UILabel& l) { l.setTextAlignment(NSTextAlignmentRight); },
       [](const CALayerText& t) { return t.alignment() == NSTextAlignmentRight; }},
      {"lines", [](UILabel& l) { l.setNumberOfLines(3); },
       [](const CALayerText& t) { return t.numberOfLines() == 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto label = UILabel::alloc();
    label->init();
    label->setText(str("12"));
    auto* before = objc_cast<CALayerText>(label->layer()->contents());
    ASSERT_NE(before, nullptr);
    const std::uint64_t look = before->lookHash();
    c.change(*label);
    auto* after = objc_cast<CALayerText>(label->layer()->contents());
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(c.shows(*after));
    EXPECT_NE(after->lookHash(), look);
  }
}

TEST(UILabelLayerText, NoTextLeavesTheLayerWithoutContents) {
  AutoreleasePool pool;
  auto label = UILabel::alloc();
  label->init();
  EXPECT_EQ(label->layer()->contents(), nullptr);
  label->setText(str("5"));
  EXPECT_NE(label->layer()->contents(), nullptr);
  label->setText(str(""));
  EXPECT_EQ(label->layer()->contents(), nullptr);
  label->setText(str("5"));
  label->setText(nullptr);
  EXPECT_EQ(label->layer()->contents(), nullptr);
}

}  // namespace
