#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"
#include "quartz/CAAnimation.h"
#include "quartz/CALayer.h"
#include "quartz/CAShapeLayer.h"
#include "quartz/CAValue.h"
#include "quartz/UIBezierPath.h"
#include "render/LayerRenderer.h"
#include "render/TextPath.h"
#include "uikit/UIColor.h"
#include "uikit/UIFont.h"
#include "uikit/UIImage.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIView.h"

namespace {

constexpr CGColor kRed{1, 0, 0, 1};
constexpr CGColor kGreen{0, 1, 0, 1};
constexpr CGColor kBlue{0, 0, 1, 1};
constexpr CGColor kWhite{1, 1, 1, 1};

std::uint32_t argb(int a, int r, int g, int b) {
  return (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) |
         std::uint32_t(b);
}
int channel(std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xff); }

// The tests add the result to a parent by raw pointer and then let their own reference go, so they
// rely on the parent to keep its sublayers alive.
std::shared_ptr<CALayer> layerAt(CGRect frame, CGColor color) {
  auto l = CALayer::alloc();
  l->setFrame(frame);
  l->setBackgroundColor(color);
  return l;
}

// The path is in the shape's own coordinates, not its parent's. The fill colour is left at its
// default, which the shape_mask golden depends on.
std::shared_ptr<CAShapeLayer> shapeAt(CGRect frame, UIBezierPath* path) {
  auto s = CAShapeLayer::alloc();
  s->setFrame(frame);
  s->setPath(path->CGPath());
  return s;
}

Bitmap draw(CALayer* root, double scale = 1) {
  LayerRenderer r;
  Bitmap out;
  r.render(root, scale, out);
  return out;
}

// Small pictures of one feature each, against goldens made by this test.
struct GoldenCase {
  // Serves both as the PNG's file name and as the test's name, so it must be unique and hold only
  // letters, digits and underscores.
  const char* name;
  // A function rather than a finished tree, so layers are made when the test runs and not during
  // static initialisation.
  std::function<std::shared_ptr<CALayer>()> build;
};

// The grey of 0.2 comes out as 51 in each colour channel, the background value that the pixel
// tests below expect.
std::shared_ptr<CALayer> rootLayer() {
  return layerAt(CGRectMake(0, 0, 40, 30), {0.2, 0.2, 0.2, 1});
}

const GoldenCase kGoldens[] = {
    {"transform",
     [] {
       auto root = rootLayer();
       auto square = layerAt(CGRectMake(10, 5, 20, 20), kRed);
       // Set after the frame, because once a layer is rotated its frame no longer describes its
       // own box.
       square->setTransform(CGAffineTransformMakeRotation(M_PI / 6));
       auto inner = layerAt(CGRectMake(5, 5, 10, 4), kWhite);
       square->addSublayer(inner.get());
       root->addSublayer(square.get());
       return root;
     }},
    {"opacity_group",
     [] {
       auto root = rootLayer();
       auto group = layerAt(CGRectMake(4, 4, 32, 22), kCGColorClear);
       // The children overlap from x = 12 to 20 in the group. Blended as one, the overlap is blue
       // over grey; with opacity applied to each child, red would show through.
       group->setOpacity(0.5);
       auto a = layerAt(CGRectMake(0, 0, 20, 22), kRed);
       auto b = layerAt(CGRectMake(12, 0, 20, 22), kBlue);
       group->addSublayer(a.get());
       group->addSublayer(b.get());
       root->addSublayer(group.get());
       return root;
     }},
    {"masks_to_bounds",
     [] {
       auto root = rootLayer();
       auto clip = layerAt(CGRectMake(8, 6, 24, 18), kBlue);
       clip->setMasksToBounds(YES);
       // Runs from -10 to 50 across a parent 24 wide, so it must be cut at both sides.
       auto big = layerAt(CGRectMake(-10, 8, 60, 6), kGreen);
       clip->addSublayer(big.get());
       root->addSublayer(clip.get());
       return root;
     }},
    {"shape_fill_stroke",
     [] {
       auto root = rootLayer();
       UIBezierPath* ring = UIBezierPath::bezierPathWithOvalInRect(CGRectMake(2, 2, 24, 24));
       // Both ovals are centred on (14, 14) and wind the same way, so only the even-odd rule set
       // below leaves the middle open; counting windings would fill it.
       ring->appendPath(UIBezierPath::bezierPathWithOvalInRect(CGRectMake(9, 9, 10, 10)));
       auto shape = shapeAt(CGRectMake(6, 1, 28, 28), ring);
       shape->setFillRule(kCAFillRuleEvenOdd);
       shape->setFillColor(kGreen);
       shape->setStrokeColor(kWhite);
       shape->setLineWidth(1.5);
       root->addSublayer(shape.get());
       return root;
     }},
    {"shape_mask",
     [] {
       auto root = rootLayer();
       auto host = layerAt(CGRectMake(5, 0, 30, 30), kRed);
       auto stripe = layerAt(CGRectMake(0, 12, 30, 6), kWhite);
       host->addSublayer(stripe.get());
       // The circle spans 3 to 27, so it trims the ends of the stripe as well as the corners of
       // the host: a mask must act on sublayers too.
       auto mask = shapeAt(CGRectMake(0, 0, 30, 30),
                           UIBezierPath::bezierPathWithOvalInRect(CGRectMake(3, 3, 24, 24)));
       host->setMask(mask.get());
       root->addSublayer(host.get());
       return root;
     }},
    {"alpha_mask",
     [] {
       auto root = rootLayer();
       auto host = layerAt(CGRectMake(0, 0, 40, 30), kGreen);
       // Only the mask's alpha matters, not its black. The left half of the host shows at half
       // strength; the right half, under the opaque sublayer, shows in full.
       auto mask = layerAt(CGRectMake(0, 0, 40, 30), CGColorMake(0, 0, 0, 0.5));
       auto solid = layerAt(CGRectMake(20, 0, 20, 30), kCGColorBlack);
       mask->addSublayer(solid.get());
       host->setMask(mask.get());
       root->addSublayer(host.get());
       return root;
     }},
    {"corners_border_contents",
     [] {
       auto root = rootLayer();
       auto card = layerAt(CGRectMake(3, 3, 20, 24), kBlue);
       card->setCornerRadius(6);
       card->setBorderWidth(2);
       card->setBorderColor(kWhite);
       card->setMasksToBounds(YES);
       auto spill = layerAt(CGRectMake(-5, -5, 12, 12), kGreen);  // clipped by the corner
       card->addSublayer(spill.get());
       root->addSublayer(card.get());
       std::vector<std::uint32_t> px(std::size_t{4} * 4);
       for (std::size_t i = 0; i < 16; ++i)
         px[i] = (i / 4 + i % 4) % 2 ? argb(255, 255, 255, 0) : argb(255, 255, 0, 0);
       auto picture = UIImage::imageWithARGB32(4, 4, 1, px);
       auto shown = layerAt(CGRectMake(26, 8, 12, 12), kCGColorClear);
       shown->setContents(picture->CGImage());
       root->addSublayer(shown.get());
       return root;
     }},
    {"partial_stroke",
     [] {
       auto root = rootLayer();
       UIBezierPath* line = UIBezierPath::bezierPath();
       line->moveToPoint({4, 15});
       line->addLineToPoint({36, 15});
       auto shape = shapeAt(CGRectMake(0, 0, 40, 30), line);
       shape->setFillColor(kCGColorClear);
       shape->setStrokeColor(kWhite);
       shape->setLineWidth(4);
       // The line is 32 long and starts at x = 4, so a quarter to three quarters leaves the part
       // from x = 12 to x = 28.
       shape->setStrokeStart(0.25);
       shape->setStrokeEnd(0.75);
       root->addSublayer(shape.get());
       return root;
     }},
    // A faded layer under a shape mask: with sublayers the mask's coverage is applied
    // to the group, without them it clips; the fade goes over either.
    {"faded_shape_mask",
     [] {
       auto root = rootLayer();
       auto host = layerAt(CGRectMake(1, 1, 20, 28), kRed);
       auto stripe = layerAt(CGRectMake(0, 10, 20, 6), kWhite);
       host->addSublayer(stripe.get());
       host->setOpacity(0.5);
       auto mask = shapeAt(CGRectMake(0, 0, 20, 28),
                           UIBezierPath::bezierPathWithOvalInRect(CGRectMake(1, 1, 18, 26)));
       host->setMask(mask.get());
       root->addSublayer(host.get());
       auto bare = layerAt(CGRectMake(21, 3, 18, 24), kGreen);
       bare->setOpacity(0.4f);
       auto bareMask = shapeAt(CGRectMake(0, 0, 18, 24),
                               UIBezierPath::bezierPathWithOvalInRect(CGRectMake(0, 0, 18, 24)));
       bare->setMask(bareMask.get());
       root->addSublayer(bare.get());
       return root;
     }},
    // Layers that draw one thing each take their opacity into that draw: a background,
    // a shape's fill, an image, and a stroke over a layer behind it.
    {"folded_opacity",
     [] {
       auto root = rootLayer();
       auto back = layerAt(CGRectMake(2, 2, 16, 12), kRed);
       back->setOpacity(0.5);
       root->addSublayer(back.get());
       auto disc = shapeAt(CGRectMake(20, 2, 18, 18),
                           UIBezierPath::bezierPathWithOvalInRect(CGRectMake(0, 0, 18, 18)));
       disc->setFillColor(kGreen);
       disc->setOpacity(0.3f);
       root->addSublayer(disc.get());
       std::vector<std::uint32_t> px(std::size_t{4} * 4);
       for (std::size_t i = 0; i < 16; ++i)
         px[i] = i % 2 ? argb(255, 0, 0, 255) : argb(255, 255, 255, 255);
       auto picture = UIImage::imageWithARGB32(4, 4, 1, px);
       auto shown = layerAt(CGRectMake(2, 16, 12, 12), kCGColorClear);
       shown->setContents(picture->CGImage());
       shown->setOpacity(0.6f);
       root->addSublayer(shown.get());
       UIBezierPath* line = UIBezierPath::bezierPath();
       line->moveToPoint({16, 24});
       line->addLineToPoint({38, 24});
       auto stroke = shapeAt(CGRectMake(0, 0, 40, 30), line);
       stroke->setFillColor(kCGColorClear);
       stroke->setStrokeColor(kWhite);
       stroke->setLineWidth(4);
       stroke->setOpacity(0.5);
       root->addSublayer(stroke.get());
       return root;
     }},
};

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, MatchesGolden) {
  const GoldenCase& c = GetParam();
  auto root = c.build();
  Bitmap picture = draw(root.get(), 2);
  ASSERT_EQ(picture.width(), 80);
  ASSERT_EQ(picture.height(), 60);
  std::string path = std::string(KORAVEL_GOLDEN_DIR) + "/" + c.name + ".png";
  // Recording ends in a skip, not a pass, so a run that only wrote pictures cannot be taken for
  // one that compared them.
  if (std::getenv("KORAVEL_UPDATE_GOLDENS")) {
    ASSERT_TRUE(picture.writePNG(path));
    GTEST_SKIP() << "wrote " << path;
  }
  auto golden = Bitmap::readPNG(path);
  ASSERT_TRUE(golden) << "missing golden " << path << " (run with KORAVEL_UPDATE_GOLDENS=1)";
  // Antialiased edges may move by a level or two between Cairo builds; whole shapes may not.
  BitmapDifference d = compareBitmaps(picture, *golden, 8);
  EXPECT_TRUE(d.sameSize);
  // Twelve pixels out of 80 × 60 = 4800 leave room for stray edge pixels, but not for a shape that
  // moved or went missing.
  EXPECT_LE(d.pixelsOverTolerance, 12u) << c.name << ": largest difference " << d.maxChannelDelta;
}

INSTANTIATE_TEST_SUITE_P(Features, GoldenTest, ::testing::ValuesIn(kGoldens),
                         [](const auto& p) { return std::string(p.param.name); });

// --- Properties checked pixel by pixel ------------------------------------------------

TEST(LayerRendererTest, GroupOpacityBlendsTheWholeSubtreeOnce) {
  // Two overlapping opaque children under a half-transparent parent: the overlap shows
  // the front child at half strength, not the two stacked.
  auto root = rootLayer();
  auto group = layerAt(CGRectMake(0, 0, 40, 30), kCGColorClear);
  group->setOpacity(0.5);
  auto a = layerAt(CGRectMake(0, 0, 30, 30), kRed);
  auto b = layerAt(CGRectMake(10, 0, 30, 30), kRed);
  group->addSublayer(a.get());
  group->addSublayer(b.get());
  root->addSublayer(group.get());
  Bitmap p = draw(root.get());
  // At x = 5 only the first child lies; at x = 20 both do. The two must match exactly.
  EXPECT_EQ(p.pixel(5, 15), p.pixel(20, 15));
  // Half red over grey 51 gives 153. Blending each child by itself would put 204 in the overlap.
  EXPECT_NEAR(channel(p.pixel(20, 15), 16), 0.5 * 255 + 0.5 * 51, 2);
}

TEST(LayerRendererTest, SkipsHiddenTransparentAndCollapsedLayersAndWhatTheyHold) {
  struct Case {
    const char* name;
    std::function<void(CALayer&)> hide;
  };
  const Case cases[] = {
      {"hidden", [](CALayer& l) { l.setHidden(YES); }},
      {"opacity 0", [](CALayer& l) { l.setOpacity(0); }},
      {"scale 0", [](CALayer& l) { l.setTransform(CGAffineTransformMakeScale(0, 1)); }},
  };
  for (const Case& c : cases) {
    auto root = rootLayer();
    auto parent = layerAt(CGRectMake(0, 0, 20, 30), kRed);
    auto child = layerAt(CGRectMake(0, 0, 10, 10), kGreen);
    parent->addSublayer(child.get());
    c.hide(*parent);
    root->addSublayer(parent.get());
    // A later sibling still draws: a skipped layer leaves the drawing state sound.
    auto after = layerAt(CGRectMake(30, 0, 10, 30), kBlue);
    root->addSublayer(after.get());
    Bitmap p = draw(root.get());
    // This point lies in the child and the next one in the parent alone, so both have to be gone.
    EXPECT_EQ(p.pixel(5, 5), argb(255, 51, 51, 51)) << c.name;
    EXPECT_EQ(p.pixel(15, 20), argb(255, 51, 51, 51)) << c.name;
    EXPECT_EQ(p.pixel(35, 15), argb(255, 0, 0, 255)) << c.name;
  }
}

TEST(LayerRendererTest, AMaskHidesWhatLiesOutsideItsPath) {
  struct Case {
    const char* name;
    CGColor fill;  // an opaque fill clips; a translucent one masks by alpha
  };
  for (const Case& c : {Case{"opaque", kCGColorBlack}, Case{"half", {0, 0, 0, 0.5}}}) {
    auto root = rootLayer();
    auto host = layerAt(CGRectMake(0, 0, 40, 30), kRed);
    auto mask = shapeAt(CGRectMake(0, 0, 40, 30),
                        UIBezierPath::bezierPathWithRect(CGRectMake(10, 0, 20, 30)));
    mask->setFillColor(c.fill);
    host->setMask(mask.get());
    root->addSublayer(host.get());
    Bitmap p = draw(root.get());
    EXPECT_EQ(p.pixel(5, 15), argb(255, 51, 51, 51)) << c.name;
    EXPECT_EQ(p.pixel(35, 15), argb(255, 51, 51, 51)) << c.name;
    // The opaque fill expects 255, the half one 0.5 * 255 + 0.5 * 51 = 153. The slack of 2 covers
    // the rounding of half alpha.
    EXPECT_NEAR(channel(p.pixel(20, 15), 16), c.fill.a * 255 + (1 - c.fill.a) * 51, 2) << c.name;
  }
}

// A clip to bounds that is no box on the device (turned, or with round corners) still
// cuts what reaches past it, and keeps whole what lies inside it.
TEST(LayerRendererTest, BoundsThatAreNoBoxStillClipWhatTheyHold) {
  struct Case {
    const char* name;
    CGAffineTransform transform;
    double cornerRadius;
    CGPoint cut;  // lies inside the large sublayer but outside the clip
  };
  const Case cases[] = {
      {"turned", CGAffineTransformMakeRotation(M_PI / 4), 0, {8, 8}},
      {"round corners", CGAffineTransformIdentity, 10, {6, 6}},
  };
  for (const Case& c : cases) {
    auto root = layerAt(CGRectMake(0, 0, 60, 60), {0.2, 0.2, 0.2, 1});
    auto clipper = layerAt(CGRectMake(5, 5, 50, 50), kCGColorClear);
    clipper->setMasksToBounds(YES);
    clipper->setCornerRadius(c.cornerRadius);
    clipper->setTransform(c.transform);
    // A sublayer reaching far past the bounds, and a small one well inside them.
    auto large = layerAt(CGRectMake(-30, -30, 110, 110), kGreen);
    auto small = layerAt(CGRectMake(20, 20, 10, 10), kRed);
    clipper->addSublayer(large.get());
    clipper->addSublayer(small.get());
    root->addSublayer(clipper.get());
    Bitmap p = draw(root.get(), 2);
    // Turns points into device pixels at the scale of 2 used above, so (8, 8) reads pixel (16,
    // 16).
    auto at = [&](CGPoint pt) { return p.pixel(int(pt.x * 2), int(pt.y * 2)); };
    EXPECT_EQ(at(c.cut), argb(255, 51, 51, 51)) << c.name;
    // The small sublayer is centred on the clip's centre, so turning leaves it over this point.
    EXPECT_EQ(at({30, 30}), argb(255, 255, 0, 0)) << c.name;
    // Inside both clips but clear of the small sublayer, so the large one must show here.
    EXPECT_EQ(at({30, 14}), argb(255, 0, 255, 0)) << c.name;
  }
}

TEST(LayerRendererTest, DrawsThePresentationOfARunningAnimation) {
  // Virtual time starts before the animation is added, so the half second below is measured from
  // its start exactly.
  Clock::useVirtual(100);
  auto root = rootLayer();
  auto moving = layerAt(CGRectMake(0, 0, 10, 10), kGreen);
  root->addSublayer(moving.get());
  // The model already holds the end position. A renderer that read the model instead of the
  // presentation would draw the square at x = 35 straight away.
  moving->setPosition({35, 5});
  auto slide = retain(CABasicAnimation::animationWithKeyPath("position"));
  slide->setFromValue(CAValue::valueWithCGPoint({5, 5}));
  slide->setToValue(CAValue::valueWithCGPoint({35, 5}));
  slide->setDuration(1);
  // With linear timing, half the duration is half the distance: 5 + 0.5 * 30 = 20.
  slide->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
  moving->addAnimationForKey(slide.get(), "slide");
  Clock::advance(0.5);
  Bitmap p = draw(root.get());
  EXPECT_EQ(p.pixel(20, 5), argb(255, 0, 255, 0));   // the layer is half way
  EXPECT_EQ(p.pixel(35, 5), argb(255, 51, 51, 51));  // not yet at its model position
  // Work still queued on the shared run loop, and the virtual clock, would otherwise carry over
  // into later tests.
  NSRunLoop::mainRunLoop()->removeAllPending();
  Clock::useReal();
}

TEST(LayerRendererTest, ScalesToDevicePixelsAndPlacesTheRootAtTheTopLeft) {
  // The root's origin lies far outside the picture, which is only as large as its bounds: 10 × 5
  // points at 3 pixels each give 30 × 15.
  auto root = layerAt(CGRectMake(100, 200, 10, 5), kBlue);
  auto mark = layerAt(CGRectMake(0, 0, 1, 1), kWhite);
  root->addSublayer(mark.get());
  Bitmap p = draw(root.get(), 3);
  ASSERT_EQ(p.width(), 30);
  ASSERT_EQ(p.height(), 15);
  EXPECT_EQ(p.pixel(1, 1), argb(255, 255, 255, 255));
  // The mark is one point, so it covers pixels 0 to 2; pixel 3 is the first blue one.
  EXPECT_EQ(p.pixel(2, 2), argb(255, 255, 255, 255));
  EXPECT_EQ(p.pixel(3, 3), argb(255, 0, 0, 255));
}

// A text drawn through a label shows inside the frame the label fits itself to.
TEST(LayerRendererTest, LabelTextFallsInsideItsFittedFrame) {
  struct Case {
    const char* text;
    NSTextAlignment alignment;
  };
  for (const Case& c : {Case{"Enter Passcode", NSTextAlignmentCenter},
                        Case{"0", NSTextAlignmentLeft}, Case{"Emergency", NSTextAlignmentRight}}) {
    auto root = UIView::alloc();
    root->initWithFrame(CGRectMake(0, 0, 200, 60));
    root->setBackgroundColor(UIColor::blackColor());
    auto label = UILabel::alloc();
    label->init();
    label->setText(NSString::stringWithUTF8String(c.text));
    label->setFont(UIFont::systemFontOfSize(20));
    label->setTextColor(UIColor::whiteColor());
    label->setTextAlignment(c.alignment);
    label->sizeToFit();
    CGRect fitted = label->bounds();
    label->setCenter({100, 30});
    root->addSubview(label.get());
    LayerRenderer r;
    Bitmap p = r.render(root->layer(), 2);
    CGRect frame = label->frame();
    int inside = 0, outside = 0;
    for (int y = 0; y < p.height(); ++y)
      for (int x = 0; x < p.width(); ++x) {
        if (channel(p.pixel(x, y), 8) < 128) continue;
        CGPoint pt{(x + 0.5) / 2, (y + 0.5) / 2};
        CGRect grown = CGRectInset(frame, -1, -1);
        (CGRectContainsPoint(grown, pt) ? inside : outside)++;
      }
    EXPECT_GT(inside, 20) << c.text << " " << fitted.size.width;
    EXPECT_EQ(outside, 0) << c.text;
  }
}

TEST(LayerRendererTest, ImageViewsPlaceTheirImageByContentMode) {
  // A 2 × 1 point image (left half red, right half blue) in a 20 × 20 view.
  std::vector<std::uint32_t> pixels(std::size_t{8} * 4);
  for (std::size_t i = 0; i < 32; ++i)
    pixels[i] = i % 8 < 4 ? argb(255, 255, 0, 0) : argb(255, 0, 0, 255);
  auto image = UIImage::imageWithARGB32(8, 4, 4, pixels);
  struct Case {
    UIViewContentMode mode;
    CGPoint probe;
    std::uint32_t expected;
  };
  const std::uint32_t back = argb(255, 0, 0, 0), red = argb(255, 255, 0, 0),
                      blue = argb(255, 0, 0, 255);
  const Case cases[] = {
      {UIViewContentModeScaleToFill, {2, 2}, red},
      {UIViewContentModeScaleToFill, {18, 18}, blue},
      {UIViewContentModeScaleAspectFit, {10, 2}, back},
      {UIViewContentModeScaleAspectFit, {15, 10}, blue},
      {UIViewContentModeScaleAspectFill, {2, 2}, red},
      {UIViewContentModeCenter, {9.5, 10}, red},
      {UIViewContentModeCenter, {5, 10}, back},
      {UIViewContentModeTopLeft, {0.5, 0.5}, red},
      {UIViewContentModeTopLeft, {0.5, 3}, back},
  };
  for (const Case& c : cases) {
    auto root = UIView::alloc();
    root->initWithFrame(CGRectMake(0, 0, 20, 20));
    root->setBackgroundColor(UIColor::blackColor());
    auto view = UIImageView::alloc();
    view->initWithImage(image.get());
    view->setFrame(root->bounds());
    view->setContentMode(c.mode);
    root->addSubview(view.get());
    LayerRenderer r;
    Bitmap p = r.render(root->layer(), 4);
    EXPECT_EQ(p.pixel(int(c.probe.x * 4), int(c.probe.y * 4)), c.expected)
        << "mode " << c.mode << " at " << c.probe.x << "," << c.probe.y;
  }
}

// A renderer keeps the pictures of content that did not change; whatever changes must
// show at once, as a renderer that never saw the earlier frames draws it.
TEST(LayerRendererTest, CachedContentNeverOutlivesAChange) {
  struct Change {
    const char* name;
    std::function<void(UILabel&, CAShapeLayer&)> apply;
  };
  const Change changes[] = {
      {"text",
       [](UILabel& l, CAShapeLayer&) { l.setText(NSString::stringWithUTF8String("Delete")); }},
      {"text colour",
       [](UILabel& l, CAShapeLayer&) {
         l.setTextColor(UIColor::colorWithRedGreenBlueAlpha(1, 0, 0, 1));
       }},
      {"font", [](UILabel& l, CAShapeLayer&) { l.setFont(UIFont::systemFontOfSize(24)); }},
      {"label moved a fraction",
       [](UILabel& l, CAShapeLayer&) {
         l.setCenter({l.center().x + 0.4, l.center().y});
       }},
      {"label moved whole points",
       [](UILabel& l, CAShapeLayer&) {
         l.setCenter({l.center().x + 7, l.center().y + 3});
       }},
      {"path",
       [](UILabel&, CAShapeLayer& s) {
         s.setPath(UIBezierPath::bezierPathWithOvalInRect(CGRectMake(0, 0, 30, 10))->CGPath());
       }},
      {"path changed in place",
       [](UILabel&, CAShapeLayer& s) {
         s.path()->addLineToPoint({40, 0});
       }},
      {"fill", [](UILabel&, CAShapeLayer& s) { s.setFillColor(kBlue); }},
      {"stroke width", [](UILabel&, CAShapeLayer& s) { s.setLineWidth(5); }},
      {"rotation",
       [](UILabel&, CAShapeLayer& s) { s.setTransform(CGAffineTransformMakeRotation(0.3)); }},
  };
  for (const Change& c : changes) {
    auto root = UIView::alloc();
    root->initWithFrame(CGRectMake(0, 0, 120, 60));
    root->setBackgroundColor(UIColor::blackColor());
    auto label = UILabel::alloc();
    label->init();
    label->setText(NSString::stringWithUTF8String("Cancel"));
    label->setTextColor(UIColor::whiteColor());
    label->setFrame(CGRectMake(5, 5, 70, 24));
    root->addSubview(label.get());
    auto shape = shapeAt(CGRectMake(70, 30, 40, 20),
                         UIBezierPath::bezierPathWithOvalInRect(CGRectMake(0, 0, 40, 20)));
    shape->setFillColor(kGreen);
    shape->setStrokeColor(kWhite);
    shape->setLineWidth(2);
    root->layer()->addSublayer(shape.get());
    LayerRenderer longLived;
    Bitmap frame;
    for (int i = 0; i < 3; ++i) longLived.render(root->layer(), 2, frame);  // cached by now
    c.apply(*label, *shape);
    longLived.render(root->layer(), 2, frame);
    LayerRenderer fresh;
    Bitmap expected = fresh.render(root->layer(), 2);
    BitmapDifference d = compareBitmaps(frame, expected, 3);
    EXPECT_EQ(d.pixelsOverTolerance, 0u) << c.name << ": off by up to " << d.maxChannelDelta;
  }
}

TEST(TextPathTest, OutlinesTextWithinItsMeasuredSize) {
  UITextParams params;
  params.font = UIFont::systemFontOfSize(30);
  CGSize size;
  auto path = CGPathCreateWithText("8", UITextStyleOf(params), &size);
  CGSize measured = UITextMeasure("8", params);
  EXPECT_DOUBLE_EQ(size.width, measured.width);
  EXPECT_DOUBLE_EQ(size.height, measured.height);
  ASSERT_FALSE(path->isEmpty());
  CGRect box = path->boundingBox();
  EXPECT_GE(box.origin.x, -0.5);
  EXPECT_GE(box.origin.y, -0.5);
  EXPECT_LE(CGRectGetMaxX(box), size.width + 0.5);
  EXPECT_LE(CGRectGetMaxY(box), size.height + 0.5);
  EXPECT_TRUE(CGPathCreateWithText("", UITextStyleOf(params))->isEmpty());
}

}  // namespace

// --- Incremental frames ----------------------------------------------------------------

// A dial-like screen: a picture behind everything under a veil, and a ring (a path
// mask) holding a scaled-up blurred picture and ten translucent labels on a wheel that
// turns.
struct TurningDial {
  std::shared_ptr<UIView> root, veil, ring, wheel;
  std::shared_ptr<UIImageView> blurred;
  std::shared_ptr<CAShapeLayer> mask;
  std::vector<std::shared_ptr<UILabel>> labels;

  // A ring (of arcs) with a notch cut into its rim at the right, `half` radians each
  // side: widening the notch moves the ends of the rim's arc.
  static UIBezierPath* notchedRing(double half) {
    UIBezierPath* path = UIBezierPath::bezierPath();
    // The notch's tip, 30 from the centre and so between the hole's radius of 20 and the rim's of
    // 50. The arc starts and ends `half` radians from the right; for 0.2 its ends are near (99,
    // 40) and (99, 60).
    path->moveToPoint({80, 50});
    path->addArcWithCenterRadiusStartAngleEndAngleClockwise({50, 50}, 50, half, 2 * M_PI - half,
                                                            YES);
    path->closePath();
    // Runs against the outer outline, so the windings cancel and the middle stays open under the
    // default fill rule.
    path->appendPath(UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
        {50, 50}, 20, 0, 2 * M_PI, NO));
    return path;
  }

  static std::shared_ptr<UIImage> gradient(int w, int h, double scale) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
           static_cast<std::size_t>(x)] = argb(255, x * 255 / w, y * 255 / h, ((x + y) * 7) & 0xff);
    return UIImage::imageWithARGB32(w, h, scale, std::move(px));
  }

  TurningDial() {
    root = UIView::alloc();
    root->initWithFrame(CGRectMake(0, 0, 120, 160));
    auto back = UIImageView::alloc();
    back->initWithImage(gradient(240, 320, 2).get());
    back->setFrame(root->bounds());
    root->addSubview(back.get());
    veil = UIView::alloc();
    veil->initWithFrame(CGRectMake(0, 20, 120, 140));
    veil->setBackgroundColor(UIColor::colorWithWhiteAlpha(0, 0.3));
    root->addSubview(veil.get());
    ring = UIView::alloc();
    ring->initWithFrame(CGRectMake(10, 30, 100, 100));
    mask = shapeAt(ring->bounds(), notchedRing(0.2));
    mask->setFillColor(kCGColorBlack);
    ring->layer()->setMask(mask.get());
    root->addSubview(ring.get());
    blurred = UIImageView::alloc();
    blurred->initWithImage(gradient(25, 25, 1).get());
    blurred->setFrame(ring->bounds());
    ring->addSubview(blurred.get());
    wheel = UIView::alloc();
    wheel->initWithFrame(ring->bounds());
    ring->addSubview(wheel.get());
    for (int i = 0; i < 10; ++i) {
      auto label = UILabel::alloc();
      label->init();
      label->setText(NSString::stringWithUTF8String(std::to_string(i).c_str()));
      label->setTextColor(UIColor::whiteColor());
      label->setFont(UIFont::systemFontOfSize(14));
      label->sizeToFit();
      const double a = i * 2 * M_PI / 10;
      label->setCenter({50 + 38 * std::cos(a), 50 + 38 * std::sin(a)});
      label->setTransform(CGAffineTransformMakeRotation(a + M_PI / 2));
      label->setAlpha(0.8);
      wheel->addSubview(label.get());
      labels.push_back(label);
    }
  }
};

// A renderer drawing `root` incrementally at scale 3, each frame held against a whole
// one that a new renderer draws.
struct IncrementalAgainstWhole {
  CALayer* root;
  LayerRenderer incremental;
  Bitmap frame;
  explicit IncrementalAgainstWhole(CALayer* layer) : root(layer) {
    incremental.setIncremental(true);
    incremental.render(root, 3, frame);
  }
  // Draws the next frame: how many of its pixels differ from the whole frame's.
  BitmapDifference next() {
    incremental.render(root, 3, frame);
    return compareBitmaps(frame, draw(root, 3), 0);
  }
};

// An opaque picture, scaled and placed off the pixel grid, larger than what clips or
// masks it, with a translucent square moving a pixel a frame across the clip's edge
// above it: where the clip or mask keeps the picture from a pixel or part of one, what
// lies under the picture shows, and a border over it stays, in every incremental frame
// as in a whole one.
TEST(LayerRendererTest, AnOpaquePictureHidesWhatLiesUnderItOnlyWithinItsClips) {
  struct Clip {
    const char* name;
    std::function<void(CALayer& holder, CALayer& picture)> apply;
  };
  const Clip clips[] = {
      {"clipped by its holder's bounds", [](CALayer& h, CALayer&) { h.setMasksToBounds(YES); }},
      // On whole pixels: a stroke's antialiasing may come a level apart where the redrawn
      // box cuts it elsewhere than the whole frame.
      {"clipped by its holder's bounds, with a border drawn over it",
       [](CALayer& h, CALayer&) {
         h.setFrame(CGRectMake(20, 20, 50, 50));
         h.setMasksToBounds(YES);
         h.setBorderWidth(2);
         h.setBorderColor({1, 0, 0, 0.5});
       }},
      {"masked by a path of its own",
       [](CALayer&, CALayer& picture) {
         auto mask = shapeAt(CGRectMake(0, 0, 90, 90),
                             UIBezierPath::bezierPathWithRect(CGRectMake(20.2, 20.2, 50, 50)));
         mask->setFillColor(kCGColorBlack);
         picture.setMask(mask.get());
       }},
      {"masked by a path of its own, over a layer it holds",
       [](CALayer&, CALayer& picture) {
         auto mask = shapeAt(CGRectMake(0, 0, 90, 90),
                             UIBezierPath::bezierPathWithRect(CGRectMake(20.2, 20.2, 50, 50)));
         mask->setFillColor(kCGColorBlack);
         picture.setMask(mask.get());
         // With a sublayer the mask's coverage is kept as a raster.
         picture.addSublayer(layerAt(CGRectMake(60, 60, 5, 5), kBlue).get());
       }},
  };
  for (const Clip& c : clips) {
    auto root = layerAt(CGRectMake(0, 0, 100, 100), {0.1, 0.2, 0.3, 1});
    // A border ends what is kept of the drawing order as one picture, so that the
    // picture is drawn in each frame.
    auto framed = layerAt(CGRectMake(5, 5, 90, 90), kCGColorClear);
    framed->setBorderWidth(1);
    framed->setBorderColor(kGreen);
    auto holder = layerAt(CGRectMake(20.3, 20.3, 50, 50), kCGColorClear);
    auto picture = CALayer::alloc();
    picture->setFrame(CGRectMake(-20.2, -20.2, 90, 90));
    picture->setContents(TurningDial::gradient(30, 30, 1)->CGImage());
    holder->addSublayer(picture.get());
    c.apply(*holder, *picture);
    auto square = layerAt(CGRectMake(17, 21, 12, 12), {1, 1, 1, 0.5});
    root->addSublayer(framed.get());
    root->addSublayer(holder.get());
    root->addSublayer(square.get());
    IncrementalAgainstWhole frames(root.get());
    for (int step = 1; step <= 30; ++step) {
      square->setPosition({23 + step / 3.0, 27});
      const BitmapDifference d = frames.next();
      EXPECT_TRUE(d.sameSize && d.pixelsOverTolerance == 0)
          << c.name << ", step " << step << ": " << d.pixelsOverTolerance
          << " pixels differ, by up to " << d.maxChannelDelta;
    }
  }
}

// A mask whose outline changes in every frame, as an animated notch does, keeps its
// raster and redraws part of it: each frame matches one drawn by a new renderer, to
// the bit.
TEST(LayerRendererTest, AMaskOutlineChangingEveryFrameDrawsAsOneDrawnAnew) {
  auto root = layerAt(CGRectMake(0, 0, 120, 120), {0.1, 0.2, 0.3, 1});
  auto ring = layerAt(CGRectMake(10, 10, 100, 100), {0.9, 0.8, 0.2, 1});
  auto inside = layerAt(CGRectMake(0, 40, 100, 20), {0.2, 0.6, 0.9, 1});
  ring->addSublayer(inside.get());  // with a sublayer the mask's coverage is kept
  auto mask = shapeAt(ring->bounds(), TurningDial::notchedRing(0.2));
  mask->setFillColor(kCGColorBlack);
  ring->setMask(mask.get());
  root->addSublayer(ring.get());
  IncrementalAgainstWhole frames(root.get());
  for (int i = 1; i <= 24; ++i) {
    // The notch opens and closes again, by uneven steps.
    const double half = 0.2 + 0.3 * std::sin(i * 0.37) * std::sin(i * 0.37);
    mask->setPath(TurningDial::notchedRing(half)->CGPath());
    const BitmapDifference d = frames.next();
    EXPECT_TRUE(d.sameSize) << "notch of half-angle " << half;
    EXPECT_EQ(d.pixelsOverTolerance, 0u) << "notch of half-angle " << half;
  }
}

// Frames drawn incrementally (only what changed since the last frame redrawn) against
// the same frames drawn whole, by the same renderer and by one that keeps no rasters.
TEST(LayerRendererTest, IncrementalFramesMatchWholeOnes) {
  struct Step {
    const char* name;
    std::function<void(TurningDial&)> apply;
    // At most this share of the ring's box may be redrawn.
    double redrawnShare = std::numeric_limits<double>::infinity();
  };
  const Step steps[] = {
      {"nothing changed", [](TurningDial&) {}},
      {"the wheel turned",
       [](TurningDial& d) { d.wheel->setTransform(CGAffineTransformMakeRotation(0.05)); }},
      {"the wheel turned on",
       [](TurningDial& d) { d.wheel->setTransform(CGAffineTransformMakeRotation(0.4)); }},
      {"a label's text changed",
       [](TurningDial& d) { d.labels[3]->setText(NSString::stringWithUTF8String("X")); }},
      {"a label faded", [](TurningDial& d) { d.labels[5]->setAlpha(0.3); }},
      {"a label went", [](TurningDial& d) { d.labels[7]->removeFromSuperview(); }},
      {"a label was hidden", [](TurningDial& d) { d.labels[1]->setHidden(YES); }},
      {"the notch in the ring widened",
       [](TurningDial& d) { d.mask->setPath(TurningDial::notchedRing(0.25)->CGPath()); }, 0.6},
      {"the notch in the ring narrowed",
       [](TurningDial& d) { d.mask->setPath(TurningDial::notchedRing(0.15)->CGPath()); }, 0.6},
      {"the ring moved",
       [](TurningDial& d) {
         d.ring->setCenter({62, 81});
       }},
      // What lies under the ring, unchanged for a few frames, is kept as one picture:
      // a change anywhere in it shows.
      {"the wheel turned back",
       [](TurningDial& d) { d.wheel->setTransform(CGAffineTransformMakeRotation(0.1)); }},
      {"the veil under the ring darkened",
       [](TurningDial& d) { d.veil->setBackgroundColor(UIColor::colorWithWhiteAlpha(0, 0.5)); }},
      {"the wheel turned again",
       [](TurningDial& d) { d.wheel->setTransform(CGAffineTransformMakeRotation(0.2)); }},
      {"the wheel turned once more",
       [](TurningDial& d) { d.wheel->setTransform(CGAffineTransformMakeRotation(0.3)); }},
      {"the veil went", [](TurningDial& d) { d.veil->removeFromSuperview(); }},
      {"the wheel turned after the veil went",
       [](TurningDial& d) { d.wheel->setTransform(CGAffineTransformMakeRotation(0.35)); }},
      {"the veil came back",
       [](TurningDial& d) { d.root->insertSubviewBelowSubview(d.veil.get(), d.ring.get()); }},
      {"the wheel turned after the veil came back",
       [](TurningDial& d) { d.wheel->setTransform(CGAffineTransformMakeRotation(0.45)); }},
      // Inside the ring, under the turning wheel, the same: what the ring holds under
      // the wheel, unchanged while the wheel turns, may not be shown as it was.
      {"the wheel turned over the ring's picture",
       [](TurningDial& d) { d.wheel->setTransform(CGAffineTransformMakeRotation(0.5)); }},
      {"the ring's picture changed between turns",
       [](TurningDial& d) {
         d.blurred->setImage(TurningDial::gradient(20, 30, 1).get());
         d.wheel->setTransform(CGAffineTransformMakeRotation(0.55));
       }},
      {"the ring's picture faded between turns",
       [](TurningDial& d) {
         d.blurred->setAlpha(0.6);
         d.wheel->setTransform(CGAffineTransformMakeRotation(0.6));
       }},
      {"the wheel turned over the faded picture",
       [](TurningDial& d) { d.wheel->setTransform(CGAffineTransformMakeRotation(0.65)); }},
      {"a layer was put under the wheel between turns",
       [](TurningDial& d) {
         auto band = UIView::alloc();
         band->initWithFrame(CGRectMake(0, 40, 100, 20));
         band->setBackgroundColor(UIColor::colorWithWhiteAlpha(1, 0.4));
         d.ring->insertSubviewBelowSubview(band.get(), d.wheel.get());
         d.wheel->setTransform(CGAffineTransformMakeRotation(0.7));
       }},
      {"the wheel turned over the new layer",
       [](TurningDial& d) { d.wheel->setTransform(CGAffineTransformMakeRotation(0.75)); }},
  };
  TurningDial dial;
  LayerRenderer incremental;
  incremental.setIncremental(true);
  Bitmap frame;
  incremental.render(dial.root->layer(), 3, frame);
  for (const Step& s : steps) {
    s.apply(dial);
    incremental.render(dial.root->layer(), 3, frame);
    EXPECT_EQ(incremental.changed(), s.name != std::string("nothing changed")) << s.name;
    // A changed outline redraws where its coverage changed, not all that it masks. (The
    // rows it crosses may change by a level all along, as the rasteriser treats a row
    // with an edge's end in it apart, so the box spans the ring's width.)
    const CGRect damage = incremental.damageBounds();
    EXPECT_LE(damage.size.width * damage.size.height, s.redrawnShare * 300 * 300) << s.name;
    const Bitmap& kept = frame;

    std::vector<CGPoint> glyphs;
    for (const auto& label : dial.labels)
      if (label->superview() && !label->isHidden())
        glyphs.push_back(dial.wheel->layer()->convertPointToLayer(label->layer()->position(),
                                                                  dial.root->layer()));
    // How many pixels differ by more than `onText` levels near a label's centre, and by
    // more than `offText` elsewhere.
    auto differing = [&](const Bitmap& other, int onText, int offText) {
      std::pair<std::size_t, std::size_t> n{0, 0};
      for (int y = 0; y < kept.height(); ++y)
        for (int x = 0; x < kept.width(); ++x) {
          const std::uint32_t a = kept.pixel(x, y), b = other.pixel(x, y);
          int worst = 0;
          for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(channel(a, shift) - channel(b, shift)));
          const bool text = std::any_of(glyphs.begin(), glyphs.end(), [&](CGPoint g) {
            return std::hypot(x / 3.0 - g.x, y / 3.0 - g.y) < 11;
          });
          if (text ? worst > onText : worst > offText) ++(text ? n.first : n.second);
        }
      return n;
    };

    // Drawn whole by a renderer that saw no earlier frame. Away from the text the two
    // agree to the bit; rotated text is resampled from the same raster, but Cairo steps
    // across a clipped span from where the span starts, so its samples may land a
    // fraction apart: a level or two.
    LayerRenderer wholeRenderer;
    Bitmap whole = wholeRenderer.render(dial.root->layer(), 3);
    auto [textOff, elsewhereOff] = differing(whole, 2, 0);
    EXPECT_EQ(textOff + elsewhereOff, 0u)
        << s.name << ": the incremental frame differs from the whole one at " << textOff
        << " pixels of text and " << elsewhereOff << " pixels elsewhere";

    // Drawn anew with no rasters at all, text laid out rotated: glyph edges differ by
    // their antialiasing (at the few pixels where the hinting of the two differs, by up
    // to about half the range). Anywhere else the pictures agree within two levels.
    LayerRenderer reference;
    reference.setKeepsRasters(false);
    Bitmap direct = reference.render(dial.root->layer(), 3);
    auto [edges, elsewhere] = differing(direct, 128, 2);
    EXPECT_EQ(elsewhere, 0u) << s.name << ": pixels away from the text differ from drawing anew";
    EXPECT_LE(edges, 60u) << s.name << ": glyph edges differ by more than half the range";
  }
}
