// UIColor: an immutable colour in device RGB with alpha.
//
// Components are kept as given by the RGB and white creators. The HSB creator wraps
// the hue into 0..1 (so 1.0 and 0.0 are both red), clamps saturation, brightness and
// alpha into 0..1, and treats a value that is not a number as 0. A saturation of 0
// gives grey (brightness, brightness, brightness).
#pragma once

#include "graphics/CGColor.h"
#include "graphics/CGGeometry.h"
#include "objc/runtime.h"

class UIColor : public NSObject {
  OBJC_INTERFACE(UIColor)
 public:
  static UIColor* colorWithRedGreenBlueAlpha(CGFloat red, CGFloat green, CGFloat blue,
                                             CGFloat alpha);
  static UIColor* colorWithWhiteAlpha(CGFloat white, CGFloat alpha);
  static UIColor* colorWithHueSaturationBrightnessAlpha(CGFloat hue, CGFloat saturation,
                                                        CGFloat brightness, CGFloat alpha);
  // Shared instances: white 1 alpha 1, white 0 alpha 1, white 0 alpha 0.
  static UIColor* whiteColor();
  static UIColor* blackColor();
  static UIColor* clearColor();

  UIColor* initWithRedGreenBlueAlpha(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
  UIColor* initWithWhiteAlpha(CGFloat white, CGFloat alpha);
  UIColor* initWithHueSaturationBrightnessAlpha(CGFloat hue, CGFloat saturation, CGFloat brightness,
                                                CGFloat alpha);

  CGFloat red() const { return red_; }
  CGFloat green() const { return green_; }
  CGFloat blue() const { return blue_; }
  CGFloat alpha() const { return alpha_; }

  // Read-back as on the device; any pointer may be null. Always YES: every colour
  // here is in RGB.
  BOOL getRedGreenBlueAlpha(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const;
  // Hue in 0..1 (0 for greys), saturation and brightness in 0..1.
  BOOL getHueSaturationBrightnessAlpha(CGFloat* hue, CGFloat* saturation, CGFloat* brightness,
                                       CGFloat* alpha) const;
  BOOL getWhiteAlpha(CGFloat* white, CGFloat* alpha) const;  // white: the mean of r, g, b

  // The plain value a layer holds.
  ::CGColor CGColor() const { return {red_, green_, blue_, alpha_}; }
  static UIColor* colorWithCGColor(::CGColor color);

  // A copy with another alpha.
  UIColor* colorWithAlphaComponent(CGFloat alpha) const;
  BOOL isEqual(id other) const;
  std::string description() const override;

 private:
  CGFloat red_ = 0, green_ = 0, blue_ = 0, alpha_ = 0;
};

// The HSB to RGB conversion itself, for callers that need no object.
struct UIColorRGB {
  CGFloat red, green, blue;
};
UIColorRGB UIColorHSBToRGB(CGFloat hue, CGFloat saturation, CGFloat brightness);
