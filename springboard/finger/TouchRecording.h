// Touch samples, as the scripted finger plans them and as --record/--replay keep them.
// The lines are the trace format (trace/TraceFormat.h): an optional header line (the
// device, the dial), then one JSON object per sample,
//   {"time": 0.25, "phase": "began", "x": 195.0, "y": 610.5, "force": 0.0}
// with the time in seconds from the start of the run, the phase one of "began",
// "moved", "stationary", "ended", "cancelled", and the location in window points.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "graphics/CGGeometry.h"
#include "trace/TraceFormat.h"
#include "uikit/UITouch.h"

namespace springboard {

struct TouchSample {
  double time = 0;
  UITouchPhase phase = UITouchPhaseBegan;
  CGPoint location;
  double force = 0;
  friend bool operator==(const TouchSample&, const TouchSample&) = default;
};

// Between the window's samples and the trace's. Throws std::invalid_argument for a
// phase outside UITouchPhase.
koravel::trace::TouchSample toTraceSample(const TouchSample& sample);
TouchSample fromTraceSample(const koravel::trace::TouchSample& sample);
UITouchPhase hostPhase(koravel::trace::TouchPhase phase);

// One trace line, without a newline; the numbers read back bit for bit. Throws
// std::invalid_argument for what the reader would refuse (a phase outside UITouchPhase,
// a value that is not finite, a negative time or force).
std::string formatTouchSample(const TouchSample& sample);

// The samples of a trace; a header line is read and checked, then left out. On
// the first bad line answers nothing, with `error` naming the line and what is wrong.
std::optional<std::vector<TouchSample>> readTouchSamples(std::istream& in, std::string* error);
void writeTouchSample(std::ostream& out, const TouchSample& sample);

// The same one sample at a time, for a trace too long to hold: next() answers false at
// the end or on the first bad line (then failed() and error() tell which).
class TouchSampleReader {
 public:
  explicit TouchSampleReader(std::istream& in) : reader_(in) {}
  bool next(TouchSample& sample);
  bool failed() const { return reader_.failed(); }
  const std::string& error() const { return reader_.error(); }

 private:
  koravel::trace::TraceReader reader_;
};

const char* touchPhaseName(UITouchPhase phase);

}  // namespace springboard
