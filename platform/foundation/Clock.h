// The one clock that everything reads: NSDate, timers, the run loop, animations.
//
// Real time by default. A virtual clock, for tests and scripted runs, moves only when
// advance() is called, so timed behaviour gives the same answer on every machine.
#pragma once

#include "objc/stand_in.h"

class KORAVEL_STAND_IN_ONLY Clock {
 public:
  // Seconds since 2001-01-01 00:00:00 UTC, NSDate's reference date. The real clock is
  // monotonic: it starts at the calendar time and then follows a steady clock.
  static double now();
  // From now on time is virtual, starting at `start`, and moves only by advance().
  static void useVirtual(double start = 0);
  static void useReal();
  static bool isVirtual();
  // Virtual clock only: moves time forward by `seconds` (does not run the loop).
  // Throws std::logic_error on the real clock and std::invalid_argument for a
  // negative or non-finite step.
  static void advance(double seconds);
  // Virtual clock only: moves time to `time` exactly; nothing when that is not later.
  static void advanceTo(double time);
};
