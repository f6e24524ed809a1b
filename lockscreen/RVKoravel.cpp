// Installation: the replacements and the added methods, in a fixed order, with one log
// line for each replacement that cannot be installed.
#include "lockscreen/RVKoravel.h"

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

struct Addition {
  SEL selector;
  IMP implementation;
  const char* types;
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
      {"diamaterForCombinationWheel:"_sel,
       imp_implementationWithFunction<&diamaterForCombinationWheel>(), "d@:@"},
      {"diamaterForCombinationWheelInnerMask:"_sel,
       imp_implementationWithFunction<&diamaterForCombinationWheelInnerMask>(), "d@:@"},
      {"sizeForCombinationNeedleView:"_sel,
       imp_implementationWithFunction<&sizeForCombinationNeedleView>(), "{CGSize=dd}@:@"},
      {"numberOfCombinationItemsInCircumferenceWheel:"_sel,
       imp_implementationWithFunction<&numberOfCombinationItemsInCircumferenceWheel>(), "Q@:@"},
      {"rvCombinationWheel:combinationItemForIndex:"_sel,
       imp_implementationWithFunction<&rvCombinationWheelCombinationItemForIndex>(), "@@:@Q"},
      {"backgroundViewForCombinationWheel:"_sel,
       imp_implementationWithFunction<&backgroundViewForCombinationWheel>(), "@@:@"},
      {"sbWallpaperView"_sel, imp_implementationWithFunction<&sbWallpaperView>(), "@@:"},
      {"rvCombinationWheel:didSelectCombinationItem:"_sel,
       imp_implementationWithFunction<&rvCombinationWheelDidSelectCombinationItem>(), "v@:@@"},
      {"rvCombinationWheel:didEnterCombination:"_sel,
       imp_implementationWithFunction<&rvCombinationWheelDidEnterCombination>(), "v@:@@"},
      {"didClearCombinationForRVCombinationWheel:"_sel,
       imp_implementationWithFunction<&didClearCombinationForRVCombinationWheel>(), "v@:@"},
      {"buttonForStringCharacter:"_sel, imp_implementationWithFunction<&buttonForStringCharacter>(),
       "@@:@"},
  };
  Class numberPad = objc_getClass("SBNumberPadWithDelegate");
  for (const Addition& a : additions)
    class_addMethod(numberPad, a.selector, a.implementation, a.types);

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
