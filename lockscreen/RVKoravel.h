// The lock-screen hook module: puts a rotary dial on the host's passcode number pad
// and turns every dialled digit into a key press on that pad.
//
// The module reaches the host only as a plug-in would: its classes are found by name
// ("SBNumberPadWithDelegate", "SBPasscodeNumberPadButton", "TPRevealingRingView",
// "SBUIPasscodeLockNumberPad", "SBUIPasscodeLockViewBase", "SBWallpaperController")
// and its objects are sent messages by selector. Nothing here links against the host.
#pragma once

// Installs the module into the host's classes, as the library's load-time constructor
// does: five method replacements with MSHookMessageEx, then the eleven methods added to
// the number pad class with class_addMethod. A class or method that cannot be found is
// written to the system log with CFLog at level 3, one line per replacement, and the
// installation goes on. Last, the dial's accessibility category is added to the dial's
// own class, which logs nothing. Runs once per process, before the host builds a number
// pad; a later call does nothing. Nothing is ever uninstalled.
void RVKoravelInstall();
