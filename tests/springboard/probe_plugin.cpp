// A test plug-in: its constructor says what it finds when it is opened and hooks the
// number pad's initialiser, so a run shows that it was opened before any number pad
// was built and that its hook took effect.
#include "foundation/CFLog.h"
#include "objc/runtime.h"
#include "substrate/CydiaSubstrate.h"

namespace {

IMP previousInit = nullptr;
int numberPadsBuilt = 0;

id hookedInitWithButtons(id self, SEL cmd, id buttons) {
  ++numberPadsBuilt;
  CFLog(kCFLogLevelNotice, "probe: number pad %d built through the hook", numberPadsBuilt);
  return callIMP<id>(previousInit, self, cmd, buttons);
}

__attribute__((constructor)) void probeOpened() {
  CFLog(kCFLogLevelNotice, "probe: constructor ran, %d number pads built so far", numberPadsBuilt);
  for (const char* name : {"SBNumberPadWithDelegate", "SBPasscodeNumberPadButton",
                           "TPRevealingRingView", "SBWallpaperController"})
    if (!objc_getClass(name)) CFLog(kCFLogLevelNotice, "probe: no class %s", name);
  if (Class pad = objc_getClass("SBNumberPadWithDelegate"))
    MSHookMessageEx(pad, sel_registerName("initWithButtons:"),
                    imp_implementationWithFunction<&hookedInitWithButtons>(), &previousInit);
}

}  // namespace
