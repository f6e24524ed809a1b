// Installation: the replacements and the added methods, in a fixed order, with one log
// line for each replacement that cannot be installed.
#include "lockscreen/RVKoravel.h"

#include "dial/RVCombinationWheelProtocols.h"
#include "foundation/CFLog.h"
#include "foundation/NSString.h"
#include "lockscreen/RVKoravel_p.h"
#include "substrate/CydiaSubstrate.h"

namespace RVKoravel {

PreviousImplementations previous;

RememberedClass& passcodeNumberPadButtonClass() {
  static RememberedClass cls("SBPasscodeNumberPadButton");
  return cls;
}
RememberedClass& passcodeLockNumberPadClass() {
  static RememberedClass cls("SBUIPasscodeLockNumberPad");
  return cls;
}
RememberedClass& passcodeLockViewBaseClass() {
  static RememberedClass cls("SBUIPasscodeLockViewBase");
  return cls;
}
RememberedClass& wallpaperControllerClass() {
  static RememberedClass cls("SBWallpaperController");
  return cls;
}

BOOL isKindOf(id object, Class cls) { return send<BOOL>(object, "isKindOfClass:"_sel, cls); }
BOOL respondsTo(id object, SEL sel) { return send<BOOL>(object, "respondsToSelector:"_sel, sel); }

namespace {

// The tag, source name, line and level word are the same in every line; only the
// message differs.
void logInstallFailure(NSString* message) {
  CFLog(3, "[%s: %s:%d] %s: %@", "Koravel", "RVKoravel", 367, "ERROR", message);
}

void logNilClass(const char* className) {
  logInstallFailure(NSString::stringWithFormat("logos: nil class %s", className));
}

struct Replacement {
  SEL selector;
  IMP implementation;
  IMP* slot;
};

// One group of replacements on one class: each is installed, or written to the log.
void installReplacements(const char* className, std::initializer_list<Replacement> group) {
  Class cls = objc_getClass(className);
  for (const Replacement& r : group) {
    if (!cls) {
      logNilClass(className);
      continue;
    }
    Method method = class_getInstanceMethod(cls, r.selector);
    if (!method) {
      logInstallFailure(NSString::stringWithFormat("logos: message not found [%s %s]", className,
                                                   sel_getName(r.selector)));
      continue;
    }
    try {
      MSHookMessageEx(cls, r.selector, r.implementation, r.slot);
    } catch (const objc_exception&) {
      // The host's method has another signature than the replacement. Swapping it in
      // would break every later call, so the method is left as the host made it and the
      // slot stays empty; the next replacement is still tried. Said in the log, or the
      // part of the host it leaves showing would go unexplained.
      *r.slot = nullptr;
      logInstallFailure(NSString::stringWithFormat("logos: type mismatch [%s %s] (host %s)",
                                                   className, sel_getName(r.selector),
                                                   method_getTypeEncoding(method)));
    }
  }
}

// The protocol methods spelled as the dial declares them; the host's own two beside them.
struct Addition {
  RVProtocolMethod method;
  IMP implementation;
};

}  // namespace
}  // namespace RVKoravel

void RVKoravelInstall() {
  using namespace RVKoravel;
  // A second run would hook the replacements over themselves, and each would then call
  // itself as its own previous implementation.
  static bool installed = false;
  if (installed) return;
  installed = true;

  installReplacements(
      "SBNumberPadWithDelegate",
      {{"initWithButtons:"_sel, imp_implementationWithFunction<&replacedInitWithButtons>(),
        &previous.initWithButtons},
       {"buttonForPoint:forEvent:"_sel,
        imp_implementationWithFunction<&replacedButtonForPointForEvent>(),
        &previous.buttonForPointForEvent}});

  // Added whether or not the class exists: for a nil class each add does nothing, and a
  // method the class already defines itself is left as it is. Neither is reported.
  const Addition additions[] = {
      {RVDiamaterForCombinationWheel,
       imp_implementationWithFunction<&diamaterForCombinationWheel>()},
      {RVDiamaterForCombinationWheelInnerMask,
       imp_implementationWithFunction<&diamaterForCombinationWheelInnerMask>()},
      {RVSizeForCombinationNeedleView,
       imp_implementationWithFunction<&sizeForCombinationNeedleView>()},
      {RVNumberOfCombinationItemsInCircumferenceWheel,
       imp_implementationWithFunction<&numberOfCombinationItemsInCircumferenceWheel>()},
      {RVCombinationItemForIndex,
       imp_implementationWithFunction<&rvCombinationWheelCombinationItemForIndex>()},
      {RVBackgroundViewForCombinationWheel,
       imp_implementationWithFunction<&backgroundViewForCombinationWheel>()},
      {{"sbWallpaperView", "@@:"}, imp_implementationWithFunction<&sbWallpaperView>()},
      {RVDidSelectCombinationItem,
       imp_implementationWithFunction<&rvCombinationWheelDidSelectCombinationItem>()},
      {RVDidEnterCombination,
       imp_implementationWithFunction<&rvCombinationWheelDidEnterCombination>()},
      {RVDidClearCombination,
       imp_implementationWithFunction<&didClearCombinationForRVCombinationWheel>()},
      {{"buttonForStringCharacter:", "@@:@"},
       imp_implementationWithFunction<&buttonForStringCharacter>()},
  };
  Class numberPad = objc_getClass("SBNumberPadWithDelegate");
  for (const Addition& a : additions)
    class_addMethod(numberPad, sel_registerName(a.method.selector), a.implementation,
                    a.method.types);

  installReplacements(
      "SBPasscodeNumberPadButton",
      {{"setHighlightedGlyphLayer:"_sel,
        imp_implementationWithFunction<&replacedSetHighlightedGlyphLayer>(),
        &previous.setHighlightedGlyphLayer},
       {"setGlyphLayer:"_sel, imp_implementationWithFunction<&replacedSetGlyphLayer>(),
        &previous.setGlyphLayer}});

  installReplacements("TPRevealingRingView",
                      {{"_bezierPathForRect:cornerRadius:"_sel,
                        imp_implementationWithFunction<&replacedBezierPathForRectCornerRadius>(),
                        &previous.bezierPathForRectCornerRadius}});

  installDialAccessibility();
}
