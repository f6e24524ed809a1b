// Category RV on UIColor: a random colour.
//
// Class method added to UIColor when the library loads:
//   randomColour  three draws of arc4random, in this order: hue from the first draw's
//                 low 8 bits / 256 (0 … 255/256), saturation from the second's low 7 bits
//                 / 256 + 0.5 and brightness from the third's the same way (0.5 …
//                 0.99609375); alpha 1. Made with colorWithHue:saturation:brightness:alpha:.
#pragma once

#include "uikit/UIColor.h"

struct UIColorRV {
  // C++ entry point that sends the category's message. Autoreleased.
  static UIColor* randomColour();
};
