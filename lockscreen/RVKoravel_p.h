// Private parts of the hook module: the previous-implementation slots, the host
// classes it remembers by name, and the functions it installs.
//
// Every installed function takes the receiver as a plain `id`: the module knows the
// host's classes only by name, so it reads them through messages, never through a
// C++ type of the host.
#pragma once

#include "graphics/CGGeometry.h"
#include "objc/runtime.h"

namespace RVKoravel {

// What each replaced method answered with before it was replaced. Written once by the
// installer; a slot whose replacement was not installed stays nil and is never read.
struct PreviousImplementations {
  IMP initWithButtons = nullptr;
  IMP buttonForPointForEvent = nullptr;
  IMP setHighlightedGlyphLayer = nullptr;
  IMP setGlyphLayer = nullptr;
  IMP bezierPathForRectCornerRadius = nullptr;
};
extern PreviousImplementations previous;

// A host class looked up by name on first use and kept once found. A lookup that
// finds nothing is not kept, so a class that appears later is still found.
class RememberedClass {
 public:
  explicit constexpr RememberedClass(const char* name) : name_(name) {}
  Class get() {
    if (!found_) found_ = objc_getClass(name_);
    return found_;
  }

 private:
  const char* name_;
  Class found_ = nullptr;
};
RememberedClass& passcodeNumberPadButtonClass();  // shared by the takeover and the entry
RememberedClass& passcodeLockNumberPadClass();
RememberedClass& passcodeLockViewBaseClass();
RememberedClass& wallpaperControllerClass();

// Messages the module sends to the host's objects; a nil receiver answers NO.
BOOL isKindOf(id object, Class cls);
BOOL respondsTo(id object, SEL sel);

// --- Replacements (number pad takeover) ------------------------------------------------

// SBNumberPadWithDelegate initWithButtons:: lets the host build the pad, then moves its
// subviews into a holder and puts a dial in front of them.
id replacedInitWithButtons(id self, SEL _cmd, id buttons);
// SBNumberPadWithDelegate buttonForPoint:forEvent:: no key lies under any point.
id replacedButtonForPointForEvent(id self, SEL _cmd, CGPoint point, id event);
// SBPasscodeNumberPadButton setHighlightedGlyphLayer: / setGlyphLayer:: the key installs
// the layer, which is then hidden.
void replacedSetHighlightedGlyphLayer(id self, SEL _cmd, id layer);
void replacedSetGlyphLayer(id self, SEL _cmd, id layer);
// TPRevealingRingView _bezierPathForRect:cornerRadius:: an empty outline for the ring of
// a passcode key, any other ring unchanged.
id replacedBezierPathForRectCornerRadius(id self, SEL _cmd, CGRect rect, CGFloat cornerRadius);

// --- Added to the number pad: the dial's data source -------------------------------------

double diamaterForCombinationWheel(id self, SEL _cmd, id wheel);
double diamaterForCombinationWheelInnerMask(id self, SEL _cmd, id wheel);
CGSize sizeForCombinationNeedleView(id self, SEL _cmd, id wheel);
NSUInteger numberOfCombinationItemsInCircumferenceWheel(id self, SEL _cmd, id wheel);
id rvCombinationWheelCombinationItemForIndex(id self, SEL _cmd, id wheel, NSUInteger index);
id backgroundViewForCombinationWheel(id self, SEL _cmd, id wheel);
id sbWallpaperView(id self, SEL _cmd);

// --- Added to the number pad: the dial's delegate and the key lookup ------------------------

void rvCombinationWheelDidSelectCombinationItem(id self, SEL _cmd, id wheel, id item);
void rvCombinationWheelDidEnterCombination(id self, SEL _cmd, id wheel, id combination);
void didClearCombinationForRVCombinationWheel(id self, SEL _cmd, id wheel);
id buttonForStringCharacter(id self, SEL _cmd, id character);

// --- Added to the dial: the accessibility category ------------------------------------------

// Makes the dial one adjustable element for a screen reader; the dial's own methods stay.
void installDialAccessibility();

}  // namespace RVKoravel
