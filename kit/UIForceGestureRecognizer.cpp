/*
 * Tells whether the system is older than 9.0, comparing numerically because by characters "10.0"
 * would sort before "9.0".
 */
#include "kit/UIForceGestureRecognizer.h"

BOOL RVSystemVersionBeforeForceTouch() {
  static const std::shared_ptr<NSString> nine = NSString::string("9.0");
  id device = send<id>(objc_getClass("UIDevice"), "currentDevice"_sel);
  NSString* version = send<NSString*>(device, "systemVersion"_sel);
  return send<NSComparisonResult>(version, "compare:options:"_sel, nine.get(), NSNumericSearch) ==
         NSOrderedAscending;
}
