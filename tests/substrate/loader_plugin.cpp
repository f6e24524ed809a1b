// A plug-in for the loader tests: at load it hooks -[LoaderProbe answer] so that the
// answer gains this plug-in's digit, after those of the plug-ins loaded before it.
#include "substrate/CydiaSubstrate.h"

namespace {

IMP previousAnswer = nullptr;

NSUInteger answer(id self, SEL sel) {
  return callIMP<NSUInteger>(previousAnswer, self, sel) * 10 + PLUGIN_DIGIT;
}

[[gnu::constructor]] void installHooks() {
  MSHookMessageEx(objc_getClass("LoaderProbe"), "answer"_sel,
                  imp_implementationWithFunction<&answer>(), &previousAnswer);
}

}  // namespace
