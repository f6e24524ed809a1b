// The number pad takeover: what the host's pad looks like once the module has built it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeHost.h"
#include "dial/RVCombinationWheel.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIColor.h"
#include "uikit/UIImageView.h"

namespace {

// Copies the view's subviews, in order, into a vector, so that lists can be indexed and compared
// with ==, which compares pointers. The ids are not retained: they are good only while something
// else holds the views.
std::vector<id> subviewsOf(UIView* view) {
  std::vector<id> list;
  for (id v : *view->subviews()) list.push_back(v);
  return list;
}

// The journal is shared by the whole process, so the host is reset on both sides of a test;
// otherwise calls recorded by one test would be counted in the next.
class Takeover : public testing::Test {
 protected:
  void SetUp() override { resetHost(); }
  void TearDown() override { resetHost(); }
};

TEST_F(Takeover, MovesEveryFormerSubviewIntoAHolderBehindTheDial) {
  auto keys = SBNumberPadWithDelegate::digitKeys();
  auto pad = SBNumberPadWithDelegate::make(CGRectMake(0, 0, 280, 400), keys.get());

  // What the host's own initialiser left: the twelve keys in order, then its decoration.
  std::vector<id> former;
  for (id k : *keys) former.push_back(k);
  former.push_back(pad->decoration());

  auto top = subviewsOf(pad.get());
  // An ASSERT, not an EXPECT: the lines below index both elements. The holder comes first, so it
  // lies behind the dial.
  ASSERT_EQ(top.size(), 2u);
  auto* holder = static_cast<UIView*>(top[0]);
  // isMemberOfClass accepts the exact class only, so a subclass of UIView as holder would fail
  // here.
  EXPECT_TRUE(holder->isMemberOfClass(UIView::class_()));
  EXPECT_TRUE(static_cast<NSObject*>(top[1])->isMemberOfClass(RVCombinationWheel::class_()));
  // Compares pointers and order: the holder must have the very same views, keys first and
  // decoration last, not copies or a reshuffled list.
  EXPECT_EQ(subviewsOf(holder), former);
  EXPECT_EQ(holder->frame(), CGRectMake(0, 0, 280, 400));
  ASSERT_NE(holder->backgroundColor(), nullptr);
  EXPECT_EQ(holder->backgroundColor()->alpha(), 0.0);
  EXPECT_TRUE(holder->isUserInteractionEnabled());
  EXPECT_FALSE(holder->clipsToBounds());
  EXPECT_TRUE(holder->constraintList().empty());
}

TEST_F(Takeover, WiresThePadAsTheDialsDelegateAndDataSource) {
  auto pad = SBNumberPadWithDelegate::make(CGRectMake(0, 0, 280, 400), nullptr);
  // The pad is built with no keys at all and must still get its dial, which is the last subview
  // because the holder goes behind it.
  auto* dial = static_cast<RVCombinationWheel*>(subviewsOf(pad.get()).back());
  EXPECT_EQ(dial->delegate(), pad.get());
  EXPECT_EQ(dial->dataSource(), pad.get());
  // The reload asked the pad for its ten digits.
  ASSERT_EQ(dial->wheelCombinationItems()->count(), 10u);
}

// The dial asks for a background view during the reload only when the delegate is
// already set, so a background inside the dial right after the takeover shows that the
// delegate came first.
TEST_F(Takeover, SetsTheDelegateBeforeTheDataSource) {
  // The wallpaper has to be in place before the pad is made, since the dial asks for its
  // background while the pad is being built.
  auto wallpaperView = FakeWallpaperView::make(CGSizeMake(375, 667), UIColor::whiteColor());
  SBWallpaperController::shared = SBWallpaperController::alloc();
  SBWallpaperController::shared->_sharedWallpaperView = wallpaperView;

  auto pad = SBNumberPadWithDelegate::make(CGRectMake(0, 0, 280, 400), nullptr);
  auto* dial = static_cast<RVCombinationWheel*>(subviewsOf(pad.get()).back());
  auto inDial = subviewsOf(dial);
  ASSERT_EQ(inDial.size(), 2u);
  // The wheel is second, so the background at index 0 lies beneath it.
  EXPECT_EQ(inDial[1], dial->wheel());
  auto inBackground = subviewsOf(static_cast<UIView*>(inDial[0]));
  ASSERT_EQ(inBackground.size(), 1u);
  EXPECT_TRUE(static_cast<NSObject*>(inBackground[0])->isKindOfClass(UIImageView::class_()));
}

// A pad's size and the dial diameter expected for it, which is the shorter side: 280 x 400 gives
// 280, 300 x 200 gives 200.
struct PadSize {
  CGFloat width, height, diameter;
};

void PrintTo(const PadSize& s, std::ostream* os) { *os << s.width << " x " << s.height; }

class TakeoverPlacement : public testing::TestWithParam<PadSize> {
 protected:
  void SetUp() override { resetHost(); }
};

TEST_P(TakeoverPlacement, CentresTheDialHorizontallyAndHangsItFromTheTop) {
  const PadSize s = GetParam();
  // The pad's origin is deliberately not zero: the dial's frame is in the pad's own coordinates,
  // so 20 and 30 must not show up in the expected frame.
  auto pad = SBNumberPadWithDelegate::make(CGRectMake(20, 30, s.width, s.height), nullptr);
  auto* dial = static_cast<RVCombinationWheel*>(subviewsOf(pad.get()).back());

  // The two constraints of the pad that involve the dial.
  std::vector<NSLayoutConstraint*> placing;
  // Looks at both ends of each constraint, so one that names the dial second is counted too and
  // then fails the checks on size or first item.
  for (const auto& c : pad->constraintList())
    if (c->firstItem() == dial || c->secondItem() == dial) placing.push_back(c.get());
  ASSERT_EQ(placing.size(), 2u);
  // The order counts: the centring constraint must have been added before the top one.
  const NSLayoutAttribute attributes[] = {NSLayoutAttributeCenterX, NSLayoutAttributeTop};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(placing[i]->firstItem(), dial);
    EXPECT_EQ(placing[i]->firstAttribute(), attributes[i]);
    EXPECT_EQ(placing[i]->relation(), NSLayoutRelationEqual);
    EXPECT_EQ(placing[i]->secondItem(), pad.get());
    EXPECT_EQ(placing[i]->secondAttribute(), attributes[i]);
    EXPECT_EQ(placing[i]->multiplier(), 1.0);
    EXPECT_EQ(placing[i]->constant(), 0.0);
  }

  // Constraints turn into frames only in a layout pass. For 300 x 200 the dial then sits at x =
  // (300 - 200) / 2 = 50, y = 0, with sides of 200.
  pad->layoutIfNeeded();
  EXPECT_EQ(dial->frame(), CGRectMake((s.width - s.diameter) / 2, 0, s.diameter, s.diameter));
}

INSTANTIATE_TEST_SUITE_P(PadSizes, TakeoverPlacement,
                         testing::Values(PadSize{280, 400, 280}, PadSize{320, 320, 320},
                                         PadSize{300, 200, 200}),
                         [](const auto& row) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names. Without the cast, std::to_string would write 280.000000, whose
                           // dot is refused; with it the name is 280x400.
                           return std::to_string(static_cast<int>(row.param.width)) + "x" +
                                  std::to_string(static_cast<int>(row.param.height));
                         });

TEST_F(Takeover, GivesEachPadItsOwnHolderAndDial) {
  auto first = SBNumberPadWithDelegate::make(CGRectMake(0, 0, 280, 400), nullptr);
  auto second = SBNumberPadWithDelegate::make(CGRectMake(0, 0, 280, 400), nullptr);
  auto a = subviewsOf(first.get());
  auto b = subviewsOf(second.get());
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_NE(a[0], b[0]);
  EXPECT_NE(a[1], b[1]);
  // The second dial must ask its own pad, not the one built first.
  EXPECT_EQ(static_cast<RVCombinationWheel*>(b[1])->dataSource(), second.get());
}

// The dial holds the pad weakly: a pad that the host lets go of is freed with its dial.
TEST_F(Takeover, TheDialDoesNotKeepThePadAlive) {
  std::weak_ptr<SBNumberPadWithDelegate> pad;
  std::weak_ptr<UIView> dial;
  {
    // Declared before the pad's reference, so destroyed after it: the reference goes first, then
    // the pool lets go of whatever was autoreleased while the pad was built and inspected.
    AutoreleasePool pool;
    auto made = SBNumberPadWithDelegate::make(CGRectMake(0, 0, 280, 400), nullptr);
    pad = made;
    // The strong reference from retain is a temporary that ends with this statement; only the weak
    // one outlives the block.
    dial = retain(static_cast<UIView*>(subviewsOf(made.get()).back()));
  }
  EXPECT_TRUE(pad.expired());
  EXPECT_TRUE(dial.expired());
}

TEST_F(Takeover, NoKeyLiesUnderAnyPoint) {
  auto keys = SBNumberPadWithDelegate::digitKeys();
  auto pad = SBNumberPadWithDelegate::make(CGRectMake(0, 0, 280, 400), keys.get());
  // A corner, a point outside the pad, one far away and the middle; the centre of every key is
  // added below.
  std::vector<CGPoint> points = {{0, 0}, {-5, -5}, {1e6, 1e6}, {140, 200}};
  for (id k : *keys) {
    CGRect f = static_cast<UIView*>(k)->frame();
    // Key frames are in the holder's coordinates, which match the pad's because the holder starts
    // at the pad's origin.
    points.push_back({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2});
  }
  for (CGPoint p : points) {
    SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
    EXPECT_EQ(send<id>(pad, "buttonForPoint:forEvent:"_sel, p, nullptr), nullptr);
  }
  // The answer is nil without the pad's own hit test ever being consulted.
  EXPECT_EQ(pad->ownButtonForPointCalls, 0);
}

TEST_F(Takeover, HidesEveryGlyphLayerAKeyInstalls) {
  auto key = SBPasscodeNumberPadButton::key("4");
  ASSERT_NE(key->glyphLayer(), nullptr);
  ASSERT_NE(key->highlightedGlyphLayer(), nullptr);
  EXPECT_TRUE(key->glyphLayer()->hidden());
  EXPECT_TRUE(key->highlightedGlyphLayer()->hidden());

  // A later change of look installs new layers; those are hidden too, each only after
  // the key's own setter has received it.
  for (const char* selector : {"setGlyphLayer:", "setHighlightedGlyphLayer:"}) {
    SCOPED_TRACE(selector);
    resetHost();
    // The key notes here whether a layer was already hidden when its setter received it. A single
    // false therefore shows that the setter ran first and the hiding followed.
    key->hiddenWhenInstalled.clear();
    CALayer* layer = CALayer::layer();
    send<void>(key, sel_registerName(selector), layer);
    EXPECT_EQ(hostJournal(), (std::vector<HostCall>{{selector, key.get(), layer}}));
    EXPECT_EQ(key->hiddenWhenInstalled, std::vector<bool>{false});
    EXPECT_TRUE(layer->hidden());
  }
}

TEST_F(Takeover, PassesANilGlyphLayerToTheKey) {
  auto key = SBPasscodeNumberPadButton::key("4");
  // Clears the calls made while the key was being built, so the journal holds just the two sends
  // below.
  resetHost();
  for (const char* selector : {"setGlyphLayer:", "setHighlightedGlyphLayer:"})
    send<void>(key, sel_registerName(selector), nullptr);
  EXPECT_EQ(hostJournal(),
            (std::vector<HostCall>{{"setGlyphLayer:", key.get(), nullptr},
                                   {"setHighlightedGlyphLayer:", key.get(), nullptr}}));
  // The nil really replaced the layer that the key was created with.
  EXPECT_EQ(key->glyphLayer(), nullptr);
}

// Where the ring is placed, and the rectangle and radius that should then reach the ring's own
// path method.
struct RingCase {
  const char* name;
  enum Home { InKey, InPlainView, Alone } home;
  CGRect expectedRect;
  CGFloat expectedRadius;
};

void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name; }

class RingOutline : public testing::TestWithParam<RingCase> {};

TEST_P(RingOutline, IsEmptyOnlyForTheRingOfAPasscodeKey) {
  const RingCase c = GetParam();
  auto key = SBPasscodeNumberPadButton::key("1");
  auto plain = UIView::alloc();
  plain->init();
  auto ring = TPRevealingRingView::alloc();
  ring->initWithFrame(CGRectMake(0, 0, 75, 75));
  // At most one of these parents takes the ring; in the Alone case it has no superview at all.
  if (c.home == RingCase::InKey) key->addSubview(ring.get());
  if (c.home == RingCase::InPlainView) plain->addSubview(ring.get());

  // The request is the same in all cases, a radius of 37.5 being half of 75. Inside a key it must
  // arrive as an empty rectangle with radius 0, elsewhere unchanged.
  id answer =
      send<id>(ring, "_bezierPathForRect:cornerRadius:"_sel, CGRectMake(0, 0, 75, 75), 37.5);
  ASSERT_EQ(ring->requests.size(), 1u);
  EXPECT_EQ(ring->requests[0].rect, c.expectedRect);
  EXPECT_EQ(ring->requests[0].cornerRadius, c.expectedRadius);
  // Even for the emptied outline, the caller gets the object that the ring's own method returned,
  // not a substitute.
  EXPECT_EQ(answer, ring->requests[0].answer);
}

INSTANTIATE_TEST_SUITE_P(
    Rings, RingOutline,
    testing::Values(RingCase{"InKey", RingCase::InKey, CGRectZero, 0.0},
                    RingCase{"InPlainView", RingCase::InPlainView, CGRectMake(0, 0, 75, 75), 37.5},
                    RingCase{"Alone", RingCase::Alone, CGRectMake(0, 0, 75, 75), 37.5}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
