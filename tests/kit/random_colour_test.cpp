// randomColour (category RV on UIColor): the masks and ranges of its three draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>

#include "kit/UIColor+RV.h"
#include "kit/UIColor+RV_p.h"

namespace {

struct HSB {
  double h, s, b, a;
};

HSB components(UIColor* c) {
  HSB out{};
  c->getHueSaturationBrightnessAlpha(&out.h, &out.s, &out.b, &out.a);
  return out;
}

// Steps of 1/256 read back from RGB are exact to far better than half a step.
int steps256(double v) { return static_cast<int>(std::lround(v * 256)); }

TEST(RandomColour, ManyDrawsStayInTheirRangesAndCoverTheirGrids) {
  std::set<int> hues, saturations, brightnesses;
  for (int i = 0; i < 20000; ++i) {
    AutoreleasePool pool;
    UIColor* c = send<UIColor*>(objc_getClass("UIColor"), "randomColour"_sel);
    ASSERT_NE(c, nullptr);
    const HSB v = components(c);
    ASSERT_EQ(v.a, 1.0);
    ASSERT_GE(v.s, 0.5);
    ASSERT_LT(v.s, 1.0);
    ASSERT_GE(v.b, 0.5);
    ASSERT_LT(v.b, 1.0);
    ASSERT_GE(v.h, 0.0);
    ASSERT_LT(v.h, 1.0);
    ASSERT_NEAR(v.h * 256, steps256(v.h), 1e-6);
    ASSERT_NEAR(v.s * 256, steps256(v.s), 1e-6);
    hues.insert(steps256(v.h) % 256);
    saturations.insert(steps256(v.s) - 128);
    brightnesses.insert(steps256(v.b) - 128);
  }
  // 8 bits of hue, 7 of saturation and brightness: every value shows up in 20000 draws.
  EXPECT_EQ(hues.size(), 256u);
  EXPECT_EQ(saturations.size(), 128u);
  EXPECT_EQ(brightnesses.size(), 128u);
  EXPECT_EQ(*saturations.begin(), 0);
  EXPECT_EQ(*saturations.rbegin(), 127);
}

std::uint32_t scripted() {
  // Hue from the first draw's low 8 bits, then saturation and brightness from the low
  // 7 bits of the next two; the high bits must not leak in.
  static const std::uint32_t draws[] = {0xabcd01c0u, 0xffffff80u, 0x0000017fu};
  static int next = 0;
  return draws[next++ % 3];
}

TEST(RandomColour, DrawsAreUsedInOrderThroughTheirMasks) {
  AutoreleasePool pool;
  const RVRandomFunction previous = RVSetRandomFunction(&scripted);
  UIColor* c = UIColorRV::randomColour();
  RVSetRandomFunction(previous);
  const HSB v = components(c);
  EXPECT_NEAR(v.h, 0xc0 / 256.0, 1e-12);
  EXPECT_NEAR(v.s, 0.5, 1e-12);
  EXPECT_NEAR(v.b, 0.5 + 127 / 256.0, 1e-12);
  EXPECT_EQ(v.a, 1.0);
}

}  // namespace
