// Plans the touches of a person dialling a sequence on a rotary dial.
//
// Sequence: each digit is dialled by turning it under the needle and reversing; "c"
// clears (turning on past three full turns without a reversal); "tD" taps digit D.
// The plan is checked against the dial model as it is made, so each gesture does
// exactly what it is for: a digit that is already under the needle is brought round
// a full turn, and a clear stops turning as soon as it has cleared.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "trace/DialTraceDecoder.h"

namespace koravel::trace {

struct FingerPace {
  double sampleRate = 120;       // touch samples per second
  double turnSpeed = 3.0;        // radians per second round the centre
  double tapDuration = 0.08;     // seconds a tap stays down
  double pauseBetween = 0.35;    // seconds between gestures
  double reverseBy = 0.12;       // radians turned back to reverse (about 7°, a person's flick)
  double restBeforeLift = 0.15;  // seconds the finger rests after turning back
};

// Nothing, with the reason in `error` (when given), for a sequence it cannot dial (a
// character other than
// a digit, "c" or "t" followed by a digit, or a digit the dial does not carry), for a pace
// that is not a positive rate, speed and turn back with times of 0 or more, and for a
// dial on which a gesture would not do what it is for (no ring to touch, items too
// narrow to come within the needle's threshold).
std::optional<std::vector<TouchSample>> planDialGestures(const DialGeometry& dial,
                                                         const std::string& sequence,
                                                         std::string* error, double startTime = 0,
                                                         FingerPace pace = {});

}  // namespace koravel::trace
