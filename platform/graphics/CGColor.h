// A colour as a plain value: red, green, blue and alpha, each 0…1, not premultiplied.
// A layer's colour with alpha 0 draws nothing, which is what a nil colour means on
// the device.
#pragma once

#include "objc/encoding.h"

struct CGColor {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 0;
  friend bool operator==(const CGColor&, const CGColor&) = default;
};

template <>
struct objc_struct_encoding<CGColor> {
  static constexpr const char* value = "{CGColor=dddd}";
};

constexpr CGColor CGColorMake(double r, double g, double b, double a) { return {r, g, b, a}; }
inline constexpr CGColor kCGColorClear{0, 0, 0, 0};
inline constexpr CGColor kCGColorBlack{0, 0, 0, 1};
inline constexpr CGColor kCGColorWhite{1, 1, 1, 1};
