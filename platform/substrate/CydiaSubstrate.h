// Method hooking, the way the device's hooking library does it.
//
//   static IMP original;
//   MSHookMessageEx(objc_getClass("SBNumberPadWithDelegate"), "initWithButtons:"_sel,
//                   imp_implementationWithFunction<&replacement>(), &original);
//
// From then on the message, sent to any instance of the class, runs the replacement;
// `original` holds what ran before, for the replacement to call with callIMP. Hook a
// class method by passing the metaclass, object_getClass(cls).
#pragma once

#include "objc/runtime.h"

// - A method the class itself defines: its implementation is swapped and *result
//   receives the old one.
// - A method the class only inherits: the replacement is added to the class with the
//   inherited type encoding (the superclass is not touched), and *result receives an
//   implementation that calls the superclass's implementation current at call time,
//   so a later hook on the superclass is seen.
// - A nil class, selector or implementation, or a method found nowhere in the class
//   chain: one warning line on standard error ("MS:Warning: nil class argument",
//   "MS:Warning: message not found [Class selector]", …), nothing changes and *result
//   is left untouched.
// - A replacement whose type encoding is not the method's: objc_exception naming the
//   class, the selector and both encodings; nothing changes.
// `result` may be null when the previous implementation is not wanted.
void MSHookMessageEx(Class _class, SEL message, IMP hook, IMP* result);
