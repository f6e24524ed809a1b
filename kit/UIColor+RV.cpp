/*
 * Makes a random colour from three draws of a replaceable source, which the category method and
 * RVSetRandomFunction share through randomSource().
 */
#include "kit/UIColor+RV.h"

#include <cstdlib>

#include "kit/UIColor+RV_p.h"

namespace {

std::uint32_t systemRandom() { return arc4random(); }

RVRandomFunction& randomSource() {
  static RVRandomFunction source = &systemRandom;
  return source;
}

UIColor* randomColour(Class self, SEL) {
  // Separate statements fix the order of the draws; as arguments of one call they could be
  // evaluated in any order.
  const std::uint32_t hueDraw = randomSource()();
  const std::uint32_t saturationDraw = randomSource()();
  const std::uint32_t brightnessDraw = randomSource()();
  const double hue = (hueDraw & 0xff) / 256.0;
  // A draw of 0xC0 keeps its low 7 bits, 0x40 = 64, and gives 64 / 256 + 0.5 = 0.75.
  const double saturation = (saturationDraw & 0x7f) / 256.0 + 0.5;
  const double brightness = (brightnessDraw & 0x7f) / 256.0 + 0.5;
  return send<UIColor*>(self, "colorWithHue:saturation:brightness:alpha:"_sel, hue, saturation,
                        brightness, 1.0);
}

OBJC_CATEGORY(UIColor, RV) { cls.classFunction<&randomColour>("randomColour"); }

}  // namespace

RVRandomFunction RVSetRandomFunction(RVRandomFunction source) {
  RVRandomFunction previous = randomSource();
  randomSource() = source ? source : &systemRandom;
  return previous;
}

UIColor* UIColorRV::randomColour() { return send<UIColor*>(UIColor::class_(), "randomColour"_sel); }
