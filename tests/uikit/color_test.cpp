// UIColor: HSB conversion sector by sector, out-of-range input, read-back, named colours.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "uikit/UIColor.h"

namespace {

struct HSBCase {
  double h, s, v;
  double r, g, b;
};

class HSBToRGB : public ::testing::TestWithParam<HSBCase> {};

TEST_P(HSBToRGB, MatchesTheSectorFormula) {
  const HSBCase& c = GetParam();
  AutoreleasePool pool;
  // Through the runtime, as a caller that finds the class by name would make it.
  auto* color = send<UIColor*>(objc_getClass("UIColor"),
                               "colorWithHue:saturation:brightness:alpha:"_sel, c.h, c.s, c.v, 1.0);
  ASSERT_NE(color, nullptr);
  double r = -1, g = -1, b = -1, a = -1;
  EXPECT_TRUE(color->getRedGreenBlueAlpha(&r, &g, &b, &a));
  EXPECT_NEAR(r, c.r, 1e-12);
  EXPECT_NEAR(g, c.g, 1e-12);
  EXPECT_NEAR(b, c.b, 1e-12);
  EXPECT_EQ(a, 1.0);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Sectors, HSBToRGB,
    ::testing::Values(
        // Primaries and secondaries on the sector boundaries.
        HSBCase{0, 1, 1, 1, 0, 0}, HSBCase{1.0 / 6, 1, 1, 1, 1, 0}, HSBCase{2.0 / 6, 1, 1, 0, 1, 0},
        HSBCase{0.5, 1, 1, 0, 1, 1}, HSBCase{4.0 / 6, 1, 1, 0, 0, 1},
        HSBCase{5.0 / 6, 1, 1, 1, 0, 1},
        // Inside each sector, with p, q and t all distinct from v.
        HSBCase{0.05, 1, 1, 1, 0.3, 0},          // 0: (v, t, p)
        HSBCase{0.25, 0.5, 0.8, 0.6, 0.8, 0.4},  // 1: (q, v, p)
        HSBCase{0.4, 1, 1, 0, 1, 0.4},           // 2: (p, v, t)
        HSBCase{0.55, 0.5, 1, 0.5, 0.85, 1},     // 3: (p, q, v)
        HSBCase{0.75, 1, 0.6, 0.3, 0, 0.6},      // 4: (t, p, v)
        HSBCase{0.9, 1, 1, 1, 0, 0.6},           // 5: (v, p, q)
        // Hue 1 is red again; no saturation is grey, not black.
        HSBCase{1.0, 1, 1, 1, 0, 0}, HSBCase{0.3, 0, 0.7, 0.7, 0.7, 0.7},
        HSBCase{0.3, 1, 0, 0, 0, 0},
        // Out of range: the hue wraps, saturation and brightness clamp, NaN counts as 0.
        HSBCase{1.25, 0.5, 0.8, 0.6, 0.8, 0.4}, HSBCase{-0.75, 0.5, 0.8, 0.6, 0.8, 0.4},
        HSBCase{-1e-20, 1, 1, 1, 0, 0}, HSBCase{1e300, 1, 1, 1, 0, 0}, HSBCase{0.5, 2, 1, 0, 1, 1},
        HSBCase{0.5, 1, 5, 0, 1, 1}, HSBCase{0.5, -1, 0.5, 0.5, 0.5, 0.5},
        HSBCase{kNaN, 1, 1, 1, 0, 0}, HSBCase{0.5, kNaN, 1, 1, 1, 1}));

TEST(UIColor, HSBReadBackReturnsWhatMadeTheColour) {
  AutoreleasePool pool;
  for (int i = 0; i < 256; ++i) {
    const double h = i / 256.0;
    const double s = 0.5 + (i % 128) / 256.0;
    const double v = 0.5 + ((i * 37) % 128) / 256.0;
    UIColor* color = UIColor::colorWithHueSaturationBrightnessAlpha(h, s, v, 0.25);
    double hh, ss, vv, aa;
    color->getHueSaturationBrightnessAlpha(&hh, &ss, &vv, &aa);
    SCOPED_TRACE(i);
    EXPECT_NEAR(hh, h, 1e-12);
    EXPECT_NEAR(ss, s, 1e-12);
    EXPECT_NEAR(vv, v, 1e-12);
    EXPECT_EQ(aa, 0.25);
  }
}

TEST(UIColor, RGBIsKeptAsGivenAndAlphaOfHSBIsClamped) {
  AutoreleasePool pool;
  UIColor* c =
      send<UIColor*>(UIColor::class_(), "colorWithRed:green:blue:alpha:"_sel, 0.1, 0.2, 0.3, 0.4);
  EXPECT_EQ(c->CGColor(), CGColorMake(0.1, 0.2, 0.3, 0.4));
  EXPECT_EQ(UIColor::colorWithHueSaturationBrightnessAlpha(0, 1, 1, 7)->alpha(), 1.0);
  EXPECT_EQ(UIColor::colorWithHueSaturationBrightnessAlpha(0, 1, 1, -1)->alpha(), 0.0);
  EXPECT_EQ(c->colorWithAlphaComponent(1)->CGColor(), CGColorMake(0.1, 0.2, 0.3, 1));
  double white = 0;
  c->getWhiteAlpha(&white, nullptr);
  EXPECT_NEAR(white, 0.2, 1e-15);
}

TEST(UIColor, NamedColoursAreSharedWithTheirComponents) {
  struct Named {
    const char* selector;
    CGColor value;
  };
  const Named named[] = {
      {"whiteColor", kCGColorWhite}, {"blackColor", kCGColorBlack}, {"clearColor", kCGColorClear}};
  for (const Named& n : named) {
    SCOPED_TRACE(n.selector);
    SEL sel = sel_registerName(n.selector);
    UIColor* first = send<UIColor*>(UIColor::class_(), sel);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, send<UIColor*>(UIColor::class_(), sel));
    EXPECT_EQ(first->CGColor(), n.value);
    EXPECT_TRUE(first->isEqual(UIColor::colorWithCGColor(n.value)));
  }
}

}  // namespace
