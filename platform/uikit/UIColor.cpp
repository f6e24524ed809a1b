/*
 * Builds colours from RGB, grey or HSB input and reads them back in any of those forms. The
 * creators all end in initWithRedGreenBlueAlpha, which stores four numbers unchanged; only the HSB
 * route limits its input first. Nothing but those four numbers is kept, so hue, saturation and
 * white are worked out again at each read. The class creators hand out autoreleased objects, while
 * white, black and clear are single instances held for the life of the process.
 */
#include "uikit/UIColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Infinity becomes 0 as well as NaN, so unit(+inf) is 0, not 1. The test has to come before the
// clamp: NaN compares false with both bounds and would pass through std::clamp unchanged.
double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }
double unit(double v) { return std::clamp(finiteOr0(v), 0.0, 1.0); }

// Returns the owning pointer rather than an autoreleased one, so the statics below can keep the
// object alive.
std::shared_ptr<UIColor> makeShared(double white, double alpha) {
  auto c = UIColor::alloc();
  c->initWithWhiteAlpha(white, alpha);
  return c;
}

}  // namespace

UIColorRGB UIColorHSBToRGB(double hue, double saturation, double brightness) {
  // Wrapping first keeps the sector index in range for any finite hue.
  double h = finiteOr0(hue);
  // The floor wraps negative hues too: -0.25 becomes 0.75, and 1.0 becomes 0.
  h -= std::floor(h);
  const double s = unit(saturation);
  const double v = unit(brightness);
  const double h6 = h * 6.0;
  const double sector = std::floor(h6);
  // h is below 1, but 1 - 1e-20 rounds to 1.0 and makes sector 6: the mod keeps it red.
  const int i = static_cast<int>(sector) % 6;
  // Uses the sector before the mod: when h6 is 6.0 this gives 0, where the reduced index 0 would
  // give 6.
  const double f = h6 - sector;
  // In each sector one channel sits at v, one at the floor p, and the third moves: t climbs from p
  // to v as f grows, q falls from v to p. Hue 0.4 with full saturation and brightness has h6 2.4,
  // sector 2, f 0.4, so p is 0, t is 0.4 and the result is (0, 1, 0.4).
  const double p = v * (1.0 - s);
  const double q = v * (1.0 - s * f);
  const double t = v * (1.0 - s * (1.0 - f));
  switch (i) {
    case 0:
      return {v, t, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, q, v};
    case 4:
      return {t, p, v};
    default:
      return {v, p, q};
  }
}

UIColor* UIColor::initWithRedGreenBlueAlpha(double red, double green, double blue, double alpha) {
  red_ = red;
  green_ = green;
  blue_ = blue;
  alpha_ = alpha;
  return this;
}

UIColor* UIColor::initWithWhiteAlpha(double white, double alpha) {
  return initWithRedGreenBlueAlpha(white, white, white, alpha);
}

// The conversion limits the first three values; alpha does not pass through it and is clamped
// here.
UIColor* UIColor::initWithHueSaturationBrightnessAlpha(double hue, double saturation,
                                                       double brightness, double alpha) {
  const UIColorRGB rgb = UIColorHSBToRGB(hue, saturation, brightness);
  return initWithRedGreenBlueAlpha(rgb.red, rgb.green, rgb.blue, unit(alpha));
}

UIColor* UIColor::colorWithRedGreenBlueAlpha(double red, double green, double blue, double alpha) {
  auto c = alloc();
  c->initWithRedGreenBlueAlpha(red, green, blue, alpha);
  return autorelease(std::move(c));
}

UIColor* UIColor::colorWithWhiteAlpha(double white, double alpha) {
  auto c = alloc();
  c->initWithWhiteAlpha(white, alpha);
  return autorelease(std::move(c));
}

UIColor* UIColor::colorWithHueSaturationBrightnessAlpha(double hue, double saturation,
                                                        double brightness, double alpha) {
  auto c = alloc();
  c->initWithHueSaturationBrightnessAlpha(hue, saturation, brightness, alpha);
  return autorelease(std::move(c));
}

UIColor* UIColor::colorWithCGColor(::CGColor color) {
  return colorWithRedGreenBlueAlpha(color.r, color.g, color.b, color.a);
}

// Callers get the same pointer each time and do not own it. The instance is built on the first
// call.
UIColor* UIColor::whiteColor() {
  static const std::shared_ptr<UIColor> shared = makeShared(1.0, 1.0);
  return shared.get();
}

UIColor* UIColor::blackColor() {
  static const std::shared_ptr<UIColor> shared = makeShared(0.0, 1.0);
  return shared.get();
}

UIColor* UIColor::clearColor() {
  static const std::shared_ptr<UIColor> shared = makeShared(0.0, 0.0);
  return shared.get();
}

BOOL UIColor::getRedGreenBlueAlpha(double* red, double* green, double* blue, double* alpha) const {
  if (red) *red = red_;
  if (green) *green = green_;
  if (blue) *blue = blue_;
  if (alpha) *alpha = alpha_;
  return YES;
}

// Works on clamped copies, so a stored red of 1.5 reads as 1 while the colour itself is unchanged.
// Alpha is returned as stored.
BOOL UIColor::getHueSaturationBrightnessAlpha(double* hue, double* saturation, double* brightness,
                                              double* alpha) const {
  const double r = unit(red_), g = unit(green_), b = unit(blue_);
  const double maxc = std::max({r, g, b});
  const double minc = std::min({r, g, b});
  const double delta = maxc - minc;
  double h = 0.0;
  // Greys have no spread between channels: skipping them leaves hue 0 and avoids dividing by zero.
  if (delta > 0.0) {
    if (maxc == r)
      h = (g - b) / delta;
    else if (maxc == g)
      h = 2.0 + (b - r) / delta;
    else
      h = 4.0 + (r - g) / delta;
    h /= 6.0;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.5, then -0.083 after the
    // division, and wraps to 0.917.
    if (h < 0.0) h += 1.0;
  }
  if (hue) *hue = h;
  // Black has a maximum of 0, so its saturation is set to 0 instead of being divided.
  if (saturation) *saturation = maxc > 0.0 ? delta / maxc : 0.0;
  if (brightness) *brightness = maxc;
  if (alpha) *alpha = alpha_;
  return YES;
}

// A plain mean with no weighting by perceived brightness: pure red gives 0.333. Components outside
// 0..1 are not clamped first.
BOOL UIColor::getWhiteAlpha(double* white, double* alpha) const {
  if (white) *white = (red_ + green_ + blue_) / 3.0;
  if (alpha) *alpha = alpha_;
  return YES;
}

UIColor* UIColor::colorWithAlphaComponent(double alpha) const {
  return colorWithRedGreenBlueAlpha(red_, green_, blue_, alpha);
}

// Components are compared exactly, so 0.1 + 0.2 and 0.3 make different colours, and a colour
// holding NaN is not equal even to itself.
BOOL UIColor::isEqual(id other) const {
  const auto* c = objc_cast<const UIColor>(other);
  if (!c) return NO;
  return c->red_ == red_ && c->green_ == green_ && c->blue_ == blue_ && c->alpha_ == alpha_;
}

// %g prints six significant digits, so two unequal colours can give the same text. Each number
// takes at most 13 characters, which keeps the whole line within the buffer.
std::string UIColor::description() const {
  char text[96];
  std::snprintf(text, sizeof text, "UIExtendedSRGBColorSpace %g %g %g %g", red_, green_, blue_,
                alpha_);
  return text;
}

OBJC_IMPLEMENTATION(UIColor, NSObject) {
  cls.classMethod<&UIColor::colorWithRedGreenBlueAlpha>("colorWithRed:green:blue:alpha:");
  cls.classMethod<&UIColor::colorWithWhiteAlpha>("colorWithWhite:alpha:");
  cls.classMethod<&UIColor::colorWithHueSaturationBrightnessAlpha>(
      "colorWithHue:saturation:brightness:alpha:");
  cls.classMethod<&UIColor::whiteColor>("whiteColor");
  cls.classMethod<&UIColor::blackColor>("blackColor");
  cls.classMethod<&UIColor::clearColor>("clearColor");
  cls.method<&UIColor::initWithRedGreenBlueAlpha>("initWithRed:green:blue:alpha:");
  cls.method<&UIColor::initWithWhiteAlpha>("initWithWhite:alpha:");
  cls.method<&UIColor::initWithHueSaturationBrightnessAlpha>(
      "initWithHue:saturation:brightness:alpha:");
  cls.classMethod<&UIColor::colorWithCGColor>("colorWithCGColor:");
  cls.method<&UIColor::CGColor>("CGColor");
  cls.method<&UIColor::colorWithAlphaComponent>("colorWithAlphaComponent:");
  cls.method<&UIColor::isEqual>("isEqual:");
}
OBJC_REGISTER(UIColor);
