// KORAVEL_STAND_IN_ONLY marks a member the device's own classes do not have: one this
// platform keeps for its renderer, the host and tests. In code built for the plug-in
// (KORAVEL_PLUGIN_CODE defined) a use of such a member is a compile error, so the
// plug-in keeps to what it could call on the device.
#pragma once

#ifdef KORAVEL_PLUGIN_CODE
#define KORAVEL_STAND_IN_ONLY \
  __attribute__((unavailable("not on the device; the plug-in may not use it")))
#else
#define KORAVEL_STAND_IN_ONLY
#endif
