// The lock screen's look: the colour of its text over light and dark wallpapers, the
// layout on the smaller screens, and locking again after an unlock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "host_fixture.h"
#include "quartz/CAShapeLayer.h"
#include "springboard/finger/ScriptedFinger.h"
#include "springboard/host/SBLockScreen.h"
#include "springboard/host/SBPasscodePolicy.h"

using namespace springboard;

namespace {

std::shared_ptr<UIImage> solid(int width, int height, std::uint8_t grey) {
  const std::uint32_t g = grey;
  const std::uint32_t p = 0xff000000u | g << 16 | g << 8 | g;
  return UIImage::imageWithARGB32(
      width, height, 1, std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height), p));
}

bool sameColour(UIColor* a, UIColor* b) {
  return a && b && a->red() == b->red() && a->green() == b->green() && a->blue() == b->blue() &&
         a->alpha() == b->alpha();
}

class LockScreenTest : public HostTest {
 protected:
  void build(CGSize size, std::shared_ptr<UIImage> wallpaper = nullptr) {
    HostOptions options;
    options.screenSize = size;
    options.scale = 1;
    options.wallpaper = std::move(wallpaper);
    host = std::make_unique<LockScreenHost>(options, *PasscodeVerifier::make("2580"));
    runLoop();
  }
  void TearDown() override {
    host.reset();
    HostTest::TearDown();
  }
  std::unique_ptr<LockScreenHost> host;
};

struct Wallpaper {
  const char* name;
  std::uint8_t grey;
  bool blackText;
};
void PrintTo(const Wallpaper& w, std::ostream* os) { *os << w.name; }

class LegibilityTest : public LockScreenTest, public ::testing::WithParamInterface<Wallpaper> {};

// The colour the host hands out for text over its wallpaper (what the dial's digits
// take) is the one its own text has, judged on the wallpaper under the lock screen's veil:
// a light grey that is light on its own reads as mid-grey under the veil, where white
// text still reads and black would not match the clock.
TEST_P(LegibilityTest, TheHostsTextHasTheColourItHandsOut) {
  const Wallpaper& w = GetParam();
  build({390, 844}, solid(390, 844, w.grey));
  _UILegibilitySettings* legibility = host->wallpaperView()->legibilitySettings();
  ASSERT_TRUE(legibility);
  UIColor* primary = legibility->primaryColor();
  EXPECT_EQ(primary->red(), w.blackText ? 0 : 1);
  EXPECT_TRUE(sameColour(host->lockScreen()->timeLabel()->textColor(), primary));
  EXPECT_TRUE(sameColour(host->lockScreen()->dateLabel()->textColor(), primary));
  EXPECT_TRUE(sameColour(host->lockView()->titleLabel()->textColor(), primary));
  EXPECT_TRUE(
      sameColour(host->lockView()->lockNumberPad()->emergencyLabel()->textColor(), primary));
  EXPECT_EQ(host->lockView()->entryField()->dotLayer(0)->strokeColor().r, w.blackText ? 0 : 1);

  // The blurred background is glass of the one luminance that text of that colour reads
  // on: grey over a grey wallpaper, lighter than a dark one and darker than a light one.
  UIImage* blurred = host->wallpaperView()->_blurredImage();
  ASSERT_TRUE(blurred);
  const std::uint32_t p = blurred->pixelAt(blurred->pixelWidth() / 2, blurred->pixelHeight() / 2);
  const double glass = w.blackText ? kGlassLuminanceDarkText : kGlassLuminance;
  const double encoded = 1.055 * std::pow(glass, 1 / 2.4) - 0.055;
  EXPECT_NEAR(double((p >> 8) & 0xff), encoded * 255, 1.0);
  EXPECT_EQ((p >> 16) & 0xff, p & 0xff);  // grey
  EXPECT_EQ(p >> 24, 0xffu);
}

INSTANTIATE_TEST_SUITE_P(Wallpapers, LegibilityTest,
                         ::testing::Values(Wallpaper{"Dark", 0x20, false},
                                           Wallpaper{"LightGrey", 0xc8, false},
                                           Wallpaper{"NearlyWhite", 0xf8, true}),
                         [](const auto& row) { return std::string(row.param.name); });

double linearLuminance(std::uint32_t p) {
  auto linear = [](std::uint32_t byte) {
    const double c = (byte & 0xff) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(p >> 16) + 0.7152 * linear(p >> 8) + 0.0722 * linear(p);
}

// Whatever the colour behind it, the glass has the one luminance of its text's style,
// keeps the colour's hue (its strongest channel) and a grey stays grey; colours too strong
// to reach it at full saturation (a pure blue under black text) go towards grey instead.
TEST(LegibilityTint, BringsEveryColourToTheGlassLuminanceKeepingItsHue) {
  const std::uint32_t colours[] = {0xff000000, 0xffffffff, 0xff808080, 0xff102060,
                                   0xffffe040, 0xffc02020, 0xff0000ff, 0xff00ff00};
  for (bool darkText : {false, true}) {
    auto picture = UIImage::imageWithARGB32(
        8, 1, 1, std::vector<std::uint32_t>(std::begin(colours), std::end(colours)));
    auto glass = legibilityTint(*picture, darkText);
    const double target = darkText ? kGlassLuminanceDarkText : kGlassLuminance;
    for (int i = 0; i < 8; ++i) {
      const std::uint32_t in = colours[i], out = glass->pixelAt(i, 0);
      SCOPED_TRACE(testing::Message() << std::hex << in << (darkText ? " dark" : " white"));
      EXPECT_EQ(out >> 24, 0xffu);
      EXPECT_NEAR(linearLuminance(out), target, 0.004);
      auto strongest = [](std::uint32_t p) {
        const auto r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        return r > g && r > b ? 0 : g > b ? 1 : 2;
      };
      const bool grey = ((in >> 16) & 0xff) == (in & 0xff) && ((in >> 8) & 0xff) == (in & 0xff);
      if (grey) {
        EXPECT_EQ((out >> 16) & 0xff, out & 0xff);
        EXPECT_EQ((out >> 8) & 0xff, out & 0xff);
      } else {
        EXPECT_EQ(strongest(out), strongest(in));
      }
    }
  }
}

// The backdrop is the least veil, in hundredths, that takes nine in ten of the pixels
// behind the keypad past the mark, and no more than 0.97 where none reaches it.
TEST(PasscodeBackdrop, IsTheLeastVeilThatTakesTheKeypadsPixelsPastTheMark) {
  auto solid = [](std::uint32_t argb) {
    return UIImage::imageWithARGB32(10, 20, 1, std::vector<std::uint32_t>(200, argb));
  };
  struct Case {
    std::uint32_t colour;
    bool darkText;
    double opacity;
  };
  const Case cases[] = {
      {0xff000000, false, 0.0},   // black already
      {0xff0c0c0c, false, 0.30},  // 12 of 255 down to 8, the last level under the mark
      {0xffffffff, false, 0.97},  // white cannot be taken there: the most there is
      {0xffffffff, true, 0.0},    // white already, under black text
      {0xff000000, true, 0.96},   // black brought up to 245 of 255
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(passcodeBackdropOpacity(*solid(c.colour), 0.5, c.darkText), c.opacity, 1e-9)
        << std::hex << c.colour;
  }
  // Only the part from `fromTop` down counts: a light top over a black bottom needs none.
  std::vector<std::uint32_t> half(200, 0xff000000);
  std::fill(half.begin(), half.begin() + 100, 0xffffffff);
  auto split = UIImage::imageWithARGB32(10, 20, 1, half);
  EXPECT_EQ(passcodeBackdropOpacity(*split, 0.5, false), 0);
  EXPECT_EQ(passcodeBackdropOpacity(*split, 0.0, false), kMostBackdrop);
}

TEST(VeiledImage, DarkensColourAndCoversTransparency) {
  auto clear = UIImage::imageWithARGB32(2, 1, 1, {0xffffffffu, 0x00000000u});
  auto veiled = veiledImage(*clear, 0.25);
  EXPECT_EQ(veiled->pixelAt(0, 0), 0xffbfbfbfu);  // white, 3/4 of it through
  EXPECT_EQ(veiled->pixelAt(1, 0), 0x40000000u);  // nothing but the veil
  EXPECT_EQ(veiledImage(*clear, 0)->pixelAt(0, 0), 0xffffffffu);
}

// The blur is three passes of a box, edges repeated, across and then down, as worked
// out plainly here; on images smaller than the box too, and on a block left over at
// the right and bottom edges.
TEST(BlurImage, IsThreeBoxPassesWithTheEdgesRepeated) {
  struct Case {
    int width, height, radius, reduction;
  };
  // Where pixel (x, y) is in an image `width` pixels wide.
  auto at = [](int x, int y, int width) {
    return std::size_t(y) * std::size_t(width) + std::size_t(x);
  };
  for (const Case c : {Case{9, 4, 6, 1}, Case{5, 11, 2, 1}, Case{1, 1, 3, 1}, Case{16, 13, 1, 1},
                       Case{23, 17, 2, 3}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " radius " << c.radius
                                    << " reduction " << c.reduction);
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t i = 0; i < std::uint32_t(c.width * c.height); ++i) {
      const std::uint32_t h = (i ^ (i >> 2)) * 2654435761u, a = 0xff;
      pixels.push_back(a << 24 | (h >> 8 & 0xff) << 16 | (h >> 16 & 0xff) << 8 | (h >> 24));
    }
    auto picture = UIImage::imageWithARGB32(c.width, c.height, 1, pixels);
    auto blurred = blurImage(*picture, c.radius, c.reduction);
    const int w = std::max(1, c.width / c.reduction), h = std::max(1, c.height / c.reduction);
    ASSERT_EQ(blurred->pixelWidth(), w);
    ASSERT_EQ(blurred->pixelHeight(), h);
    for (int shift : {16, 8, 0}) {
      // Block means (the last block takes what is left of the edge), then the passes.
      std::vector<double> v(at(0, h, w));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          double sum = 0;
          int n = 0;
          for (int sy = y * c.reduction; sy < std::min(c.height, (y + 1) * c.reduction); ++sy)
            for (int sx = x * c.reduction; sx < std::min(c.width, (x + 1) * c.reduction); ++sx)
              sum += (pixels[at(sx, sy, c.width)] >> shift) & 0xff, ++n;
          v[at(x, y, w)] = sum / n;
        }
      auto box = [&](bool across) {
        std::vector<double> out(v.size());
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int d = -c.radius; d <= c.radius; ++d) {
              const int sx = across ? std::clamp(x + d, 0, w - 1) : x;
              const int sy = across ? y : std::clamp(y + d, 0, h - 1);
              sum += v[at(sx, sy, w)];
            }
            out[at(x, y, w)] = sum / (2 * c.radius + 1);
          }
        v = out;
      };
      for (int pass = 0; pass < 3; ++pass) box(true), box(false);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_NEAR(double((blurred->pixelAt(x, y) >> shift) & 0xff), v[at(x, y, w)], 0.51)
              << "at " << x << ", " << y << ", channel shift " << shift;
    }
  }
}

// The blur, the backdrop and the text colour read the wallpaper through its veil pixel by
// pixel; what they make is what they make of the veiled copy.
TEST(VeiledImage, ReadThroughTheVeilIsTheVeiledCopy) {
  // Colours of every level, a few of them translucent, over a width no block divides.
  const int width = 37, height = 23;
  std::vector<std::uint32_t> pixels;
  for (std::uint32_t i = 0; i < std::uint32_t(width * height); ++i) {
    std::uint32_t h = (i ^ (i >> 3)) * 2654435761u;
    const std::uint32_t a = i % 7 == 0 ? (h >> 24) : 0xff;
    const auto level = [&](int shift) { return ((h >> shift) & 0xff) * a / 255; };
    pixels.push_back(a << 24 | level(0) << 16 | level(8) << 8 | level(16));
  }
  auto picture = UIImage::imageWithARGB32(width, height, 2, std::move(pixels));
  for (double veil : {0.0, 0.28, 0.75}) {
    SCOPED_TRACE(veil);
    auto veiled = veiledImage(*picture, veil);
    auto blurred = blurImage(*picture, 2, 3, veil), expected = blurImage(*veiled, 2, 3);
    ASSERT_EQ(blurred->pixelWidth(), expected->pixelWidth());
    ASSERT_EQ(blurred->pixelHeight(), expected->pixelHeight());
    EXPECT_EQ(blurred->scale(), expected->scale());
    for (int y = 0; y < expected->pixelHeight(); ++y)
      for (int x = 0; x < expected->pixelWidth(); ++x)
        ASSERT_EQ(blurred->pixelAt(x, y), expected->pixelAt(x, y)) << x << ", " << y;
    for (bool darkText : {false, true})
      EXPECT_EQ(passcodeBackdropOpacity(*picture, 0.3, darkText, veil),
                passcodeBackdropOpacity(*veiled, 0.3, darkText));
    EXPECT_EQ(_UILegibilitySettings::forImage(picture.get(), veil)->darkText(),
              _UILegibilitySettings::forImage(veiled.get())->darkText());
  }
}

class LockScreenLayoutTest : public LockScreenTest, public ::testing::WithParamInterface<CGSize> {};

// Everything the lock screen shows fits the screen, top to bottom in order without
// overlapping: the time, the date, "Enter Passcode", the dots, the keypad.
TEST_P(LockScreenLayoutTest, ShowsAllOfItself) {
  const CGSize size = GetParam();
  build(size);
  SBLockScreenView* lock = host->lockScreen();
  SBUIPasscodeLockViewBase* lockView = host->lockView();
  auto frameOf = [&](UIView* v) { return v->convertRectToView(v->bounds(), nullptr); };
  for (UILabel* label : {lock->timeLabel(), lock->dateLabel(), lockView->titleLabel()}) {
    EXPECT_FALSE(label->isHidden()) << label->text()->str();
    // The text fits its line.
    EXPECT_LE(label->sizeThatFits(label->bounds().size).height, label->bounds().size.height + 0.5)
        << label->text()->str();
  }
  const CGRect time = frameOf(lock->timeLabel()), date = frameOf(lock->dateLabel());
  const CGRect title = frameOf(lockView->titleLabel()), dots = frameOf(lockView->entryField());
  const CGRect pad = frameOf(lockView->lockNumberPad());
  EXPECT_GE(CGRectGetMinY(time), 0);
  EXPECT_LE(CGRectGetMaxY(date), CGRectGetMinY(title));
  EXPECT_LE(CGRectGetMaxY(title), CGRectGetMinY(dots));
  EXPECT_LE(CGRectGetMaxY(dots), CGRectGetMinY(pad));
  EXPECT_LE(CGRectGetMaxY(pad), size.height);
  EXPECT_GE(CGRectGetMinX(pad), 0);
  EXPECT_LE(CGRectGetMaxX(pad), size.width);
}

INSTANTIATE_TEST_SUITE_P(Screens, LockScreenLayoutTest,
                         ::testing::Values(CGSize{320, 568}, CGSize{375, 667}, CGSize{390, 844},
                                           CGSize{768, 1024}),
                         [](const auto& row) {
                           return std::to_string(int(row.param.width)) + "x" +
                                  std::to_string(int(row.param.height));
                         });

class RelockTest : public LockScreenTest {
 protected:
  void enter(const char* code) {
    SBUIPasscodeLockViewBase* v = host->lockView();
    for (const char* c = code; *c; ++c) {
      UIView* key = KeypadPlanner::keyForDigit(host->window(), *c);
      ASSERT_TRUE(key) << *c;
      v->passcodeLockNumberPadKeyDown(nullptr, key);
      v->passcodeLockNumberPadKeyUp(nullptr, key);
    }
    runLoop();
  }
};

TEST_F(RelockTest, LockingAgainShowsAnEmptyLockScreenThatTakesTheCodeAgain) {
  build({390, 844});
  host->lock();  // locked already: nothing happens
  EXPECT_FALSE(host->isUnlocked());
  enter("2580");
  ASSERT_TRUE(host->isUnlocked());
  runLoop(1);
  EXPECT_TRUE(host->lockScreen()->isHidden());
  auto pad = std::static_pointer_cast<SBUIPasscodeLockNumberPad>(
      host->lockView()->lockNumberPad()->shared_from_this());
  const CGRect padFrame = pad->frame();
  host->lock();
  // A keypad of its own, as a new lock screen has, where the last one stood.
  EXPECT_NE(host->lockView()->lockNumberPad(), pad.get());
  EXPECT_EQ(pad->superview(), nullptr);
  EXPECT_TRUE(CGRectEqualToRect(host->lockView()->lockNumberPad()->frame(), padFrame));
  EXPECT_FALSE(host->isUnlocked());
  EXPECT_FALSE(host->lockScreen()->isHidden());
  EXPECT_EQ(host->lockScreen()->alpha(), 1);
  EXPECT_TRUE(host->homeScreen()->isHidden());
  EXPECT_EQ(host->lockView()->numberOfEnteredCharacters(), 0u);
  EXPECT_EQ(host->lockView()->entryField()->numberOfFilledDots(), 0u);
  enter("2580");
  EXPECT_TRUE(host->isUnlocked());
}

// Locked again while the lock screen still fades out: the fade's end must not hide it.
TEST_F(RelockTest, LockingAgainDuringTheFadeKeepsTheLockScreen) {
  build({390, 844});
  enter("2580");
  ASSERT_TRUE(host->isUnlocked());
  runLoop(0.1);
  host->lock();
  runLoop(1);
  EXPECT_FALSE(host->lockScreen()->isHidden());
  EXPECT_TRUE(host->homeScreen()->isHidden());
}

}  // namespace
