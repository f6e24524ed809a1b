// Touch samples, as the scripted finger plans them and as --record/--replay keep them:
// one JSON object per line,
//   {"time": 0.25, "phase": "began", "x": 195.0, "y": 610.5, "force": 0}
// with the time in seconds from the start of the run, the phase one of "began",
// "moved", "stationary", "ended", "cancelled", and the location in window points.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "graphics/CGGeometry.h"
#include "uikit/UITouch.h"

namespace springboard {

struct TouchSample {
  double time = 0;
  UITouchPhase phase = UITouchPhaseBegan;
  CGPoint location;
  double force = 0;
  friend bool operator==(const TouchSample&, const TouchSample&) = default;
};

std::string formatTouchSample(const TouchSample& sample);

// Exactly the five keys, each once, in any order; numbers finite; times never going
// back; nothing else on the line but spaces. Blank lines are skipped. On the first bad
// line answers nothing, with `error` naming the line and what is wrong.
std::optional<std::vector<TouchSample>> readTouchSamples(std::istream& in, std::string* error);
void writeTouchSample(std::ostream& out, const TouchSample& sample);

const char* touchPhaseName(UITouchPhase phase);

}  // namespace springboard
