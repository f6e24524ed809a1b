// The dial as one adjustable element for a screen reader: it reads the digit under the
// needle, turns one slice at a time, dials through the same path a reversal takes, and
// clears as three turns do. Added to the dial's class as a category when the module is
// installed; nothing of the dial's own behaviour changes.
//
// What is spoken never holds an entered digit: dialling says only that a digit went in,
// and the lock screen itself says how many are in. The digit under the needle is the
// dial's value, which the screen reader speaks after each turn, as the stock keypad
// speaks the key under a finger.
#include <memory>
#include <string>

#include "dial/RVCombinationItem.h"
#include "dial/RVCombinationWheel.h"
#include "dial/RVCombinationWheelProtocols.h"
#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "lockscreen/RVKoravel_p.h"
#include "uikit/UIAccessibility.h"

namespace RVKoravel {

namespace {

constexpr const char* kLabel = "Passcode dial";
constexpr const char* kHint =
    "Swipe up or down to turn, double-tap to dial the digit under the needle";
constexpr const char* kDigitEntered = "Digit entered";
constexpr const char* kClearEntry = "Clear entry";
constexpr const char* kEntryCleared = "Entry cleared";

void announce(const std::string& text) {
  if (!UIAccessibilityIsVoiceOverRunning()) return;
  UIAccessibilityPostNotification(UIAccessibilityAnnouncementNotification,
                                  NSString::stringWithUTF8String(text.c_str()));
}

// While the dial or a view it lies in refuses touches (a locked-out keypad), a finger can
// neither turn it nor dial: nor can the screen reader, which says it is dimmed instead.
bool takesInput(RVCombinationWheel* dial) {
  for (UIView* v = dial; v; v = v->superview())
    if (!v->isUserInteractionEnabled() || v->isHidden()) return false;
  return true;
}

RVCombinationItem* itemUnderNeedle(RVCombinationWheel* dial) {
  return dial->combinationItemClosestToAngle(dial->needleAngle());
}

// The item's digit as the data source gave it; its place in the ring when it has none.
std::string digitOf(RVCombinationWheel* dial, RVCombinationItem* item) {
  if (NSString* identifier = item->identifier()) return identifier->str();
  return std::to_string(dial->wheelCombinationItems()->indexOfObjectIdenticalTo(item));
}

// One slice on from the item under the needle (`step` +1 or −1, round the ring), with
// the snap's spring. Item indices grow counterclockwise, so the next digit comes under
// the needle when the wheel turns clockwise. Nothing is announced: the screen reader
// speaks the new value after an adjustment by itself.
void turnOneSlice(RVCombinationWheel* dial, long step) {
  NSArray* items = dial->wheelCombinationItems();
  RVCombinationItem* under = itemUnderNeedle(dial);
  if (!under || !takesInput(dial)) return;
  const long n = static_cast<long>(items->count());
  const long i = static_cast<long>(items->indexOfObjectIdenticalTo(under));
  auto* next = static_cast<RVCombinationItem*>(items->objectAtIndex(((i + step) % n + n) % n));
  dial->snapCombinationItemToNeedleAnimated(next, YES);
}

BOOL isAccessibilityElement(RVCombinationWheel*, SEL) { return YES; }
NSString* accessibilityLabel(RVCombinationWheel*, SEL) {
  return NSString::stringWithUTF8String(kLabel);
}
NSString* accessibilityHint(RVCombinationWheel*, SEL) {
  return NSString::stringWithUTF8String(kHint);
}
UIAccessibilityTraits accessibilityTraits(RVCombinationWheel* self, SEL) {
  return UIAccessibilityTraitAdjustable | (takesInput(self) ? 0 : UIAccessibilityTraitNotEnabled);
}
NSString* accessibilityValue(RVCombinationWheel* self, SEL) {
  RVCombinationItem* under = itemUnderNeedle(self);
  return under ? NSString::stringWithUTF8String(digitOf(self, under).c_str()) : nullptr;
}
void accessibilityIncrement(RVCombinationWheel* self, SEL) { turnOneSlice(self, +1); }
void accessibilityDecrement(RVCombinationWheel* self, SEL) { turnOneSlice(self, -1); }

// Dials as a reversal over the item would, without the travel a finger has to make
// first: the person asked for this digit.
BOOL accessibilityActivate(RVCombinationWheel* self, SEL) {
  RVCombinationItem* under = itemUnderNeedle(self);
  if (!under || !takesInput(self)) return NO;
  // As the dial's own handlers do: a report may make the host let go of the dial.
  const auto keepAlive = retain(self);
  self->selectItem(under);
  announce(kDigitEntered);
  return YES;
}

BOOL accessibilityClearEntry(RVCombinationWheel* self, SEL, UIAccessibilityCustomAction*) {
  if (!takesInput(self)) return NO;
  const std::shared_ptr<NSObject> delegate = retain(self->delegate());
  if (!respondsTo(delegate.get(), RVSelector<RVDidClearCombination>())) return NO;
  announce(kEntryCleared);
  const auto keepAlive = retain(self);
  send<void>(delegate, RVSelector<RVDidClearCombination>(), self);
  return YES;
}

NSArray* accessibilityCustomActions(RVCombinationWheel* self, SEL) {
  auto clear = UIAccessibilityCustomAction::alloc();
  clear->initWithNameTargetSelector(NSString::stringWithUTF8String(kClearEntry), self,
                                    "accessibilityClearEntry:"_sel);
  return autorelease(NSArray::withObjects({clear}));
}

template <auto F>
void addToDial(const char* selector) {
  IMP imp = imp_implementationWithFunction<F>();
  class_addMethod(RVCombinationWheel::class_(), sel_registerName(selector), imp,
                  imp_getTypeEncoding(imp));
}

}  // namespace

void installDialAccessibility() {
  addToDial<&isAccessibilityElement>("isAccessibilityElement");
  addToDial<&accessibilityLabel>("accessibilityLabel");
  addToDial<&accessibilityValue>("accessibilityValue");
  addToDial<&accessibilityHint>("accessibilityHint");
  addToDial<&accessibilityTraits>("accessibilityTraits");
  addToDial<&accessibilityActivate>("accessibilityActivate");
  addToDial<&accessibilityIncrement>("accessibilityIncrement");
  addToDial<&accessibilityDecrement>("accessibilityDecrement");
  addToDial<&accessibilityCustomActions>("accessibilityCustomActions");
  addToDial<&accessibilityClearEntry>("accessibilityClearEntry:");
}

}  // namespace RVKoravel
