// The two protocols of RVCombinationWheel, and helpers for hosts that implement them.
//
// RVCombinationWheelDataSource. The first five are required: the dial sends them
// without asking, while its data source is set.
//   diamaterForCombinationWheel:                  "d@:@"   CGFloat (wheel)
//       the side of the dial and the outer diameter of the ring; asked on every
//       layoutIfNeeded of the dial and whenever an outline is built
//   diamaterForCombinationWheelInnerMask:         "d@:@"   CGFloat (wheel)
//       the diameter of the hole in the ring
//   sizeForCombinationNeedleView:                 "{CGSize=dd}@:@"   CGSize (wheel)
//       the notch's width at the rim and its depth from the rim, at normal size
//   numberOfCombinationItemsInCircumferenceWheel: "Q@:@"   NSUInteger (wheel)
//       once per reload
//   rvCombinationWheel:combinationItemForIndex:   "@@:@Q"  RVCombinationItem* (wheel, index)
//       once per index, ascending, per reload
// and one optional:
//   backgroundViewForCombinationWheel:            "@@:@"   UIView* or nil (wheel)
//       asked only while the delegate is set and answers that it implements it (the
//       dial also checks the data source); placed below the wheel.
//
// RVCombinationWheelDelegate, all optional (sent after a responds-to check):
//   rvCombinationWheel:didSelectCombinationItem:  "v@:@@"  (wheel, item)
//   rvCombinationWheel:didEnterCombination:       "v@:@@"  (wheel, NSArray of items)
//   didClearCombinationForRVCombinationWheel:     "v@:@"   (wheel)
//
// A C++ host implements a protocol by registering its member functions under these
// selectors, in the OBJC_IMPLEMENTATION block of its class:
//
//   OBJC_IMPLEMENTATION(MyPad, NSObject) {
//     RVAdoptProtocolMethod<&MyPad::diameter>(cls, RVDiamaterForCombinationWheel);
//     RVAdoptProtocolMethod<&MyPad::itemForIndex>(cls, RVCombinationItemForIndex);
//   }
//
// or, for a class that already exists (as a plug-in adds methods to a host's class),
// with functions `R f(Self* self, SEL _cmd, args…)`:
//
//   RVAddProtocolMethod<&padDiameter>(objc_getClass("Pad"), RVDiamaterForCombinationWheel);
//
// Both check that the function's signature gives the protocol's encoding and throw an
// objc_exception naming the selector and both encodings if it does not, so a wrong
// return type (float for CGFloat, int for NSUInteger) fails at registration rather than
// on the first message.
#pragma once

#include <cstring>
#include <string>

#include "objc/runtime.h"

struct RVProtocolMethod {
  const char* selector;
  const char* types;
};

// RVCombinationWheelDataSource, required.
inline constexpr RVProtocolMethod RVDiamaterForCombinationWheel{"diamaterForCombinationWheel:",
                                                                "d@:@"};
inline constexpr RVProtocolMethod RVDiamaterForCombinationWheelInnerMask{
    "diamaterForCombinationWheelInnerMask:", "d@:@"};
inline constexpr RVProtocolMethod RVSizeForCombinationNeedleView{"sizeForCombinationNeedleView:",
                                                                 "{CGSize=dd}@:@"};
inline constexpr RVProtocolMethod RVNumberOfCombinationItemsInCircumferenceWheel{
    "numberOfCombinationItemsInCircumferenceWheel:", "Q@:@"};
inline constexpr RVProtocolMethod RVCombinationItemForIndex{
    "rvCombinationWheel:combinationItemForIndex:", "@@:@Q"};
// RVCombinationWheelDataSource, optional.
inline constexpr RVProtocolMethod RVBackgroundViewForCombinationWheel{
    "backgroundViewForCombinationWheel:", "@@:@"};
// RVCombinationWheelDelegate, all optional.
inline constexpr RVProtocolMethod RVDidSelectCombinationItem{
    "rvCombinationWheel:didSelectCombinationItem:", "v@:@@"};
inline constexpr RVProtocolMethod RVDidEnterCombination{"rvCombinationWheel:didEnterCombination:",
                                                        "v@:@@"};
inline constexpr RVProtocolMethod RVDidClearCombination{"didClearCombinationForRVCombinationWheel:",
                                                        "v@:@"};

// The method's selector, registered on first use: `send<double>(source,
// RVSelector<RVDiamaterForCombinationWheel>(), wheel)`.
template <const RVProtocolMethod& M>
SEL RVSelector() {
  static const SEL sel = sel_registerName(M.selector);
  return sel;
}

inline constexpr RVProtocolMethod RVCombinationWheelDataSourceRequired[] = {
    RVDiamaterForCombinationWheel, RVDiamaterForCombinationWheelInnerMask,
    RVSizeForCombinationNeedleView, RVNumberOfCombinationItemsInCircumferenceWheel,
    RVCombinationItemForIndex};

// YES when the object answers every required data-source selector.
inline BOOL RVConformsToCombinationWheelDataSource(id object) {
  if (!object) return NO;
  for (const RVProtocolMethod& m : RVCombinationWheelDataSourceRequired) {
    if (!object->respondsToSelector(sel_registerName(m.selector))) return NO;
  }
  return YES;
}

namespace rv_protocol_detail {
inline void checkTypes(IMP imp, const RVProtocolMethod& m) {
  if (std::strcmp(imp->types, m.types) != 0) {
    throw objc_exception(std::string("RVCombinationWheel protocol method ") + m.selector +
                         " must have the encoding " + m.types + ", not " + imp->types);
  }
}
}  // namespace rv_protocol_detail

// Registers the member function M of T under the protocol method's selector.
template <auto M, class T>
void RVAdoptProtocolMethod(objc_detail::ClassBuilder<T>& cls, const RVProtocolMethod& m) {
  rv_protocol_detail::checkTypes(objc_detail::MemberThunk<T, M>::imp(), m);
  cls.template method<M>(m.selector);
}

// Adds the function F, `R f(Self self, SEL, args…)`, to an existing class under the
// protocol method's selector. Answers NO when the class itself already has it.
template <auto F>
BOOL RVAddProtocolMethod(Class cls, const RVProtocolMethod& m) {
  IMP imp = imp_implementationWithFunction<F>();
  rv_protocol_detail::checkTypes(imp, m);
  return class_addMethod(cls, sel_registerName(m.selector), imp, m.types);
}
