// The one line format of a recorded run of touches, as the simulated host records and
// replays it and as the decoder reads it. One JSON object per line:
//
//   {"dial": {"centerX": 187.5, "centerY": 420.0, ..., "wheelRotation": -1.5707963267948966}}
//   {"time": 0.25, "phase": "began", "x": 195.0, "y": 610.5, "force": 0.0}
//   {"time": 0.2583333333333333, "phase": "moved", "x": 195.0, "y": 625.5, "force": 0.0}
//
// - A sample has exactly the keys "time" (seconds from the start of the run, never
//   negative), "phase" (began, moved, stationary, ended or cancelled), "x" and "y"
//   (window points) and "force" (never negative), each once, in any order; numbers
//   finite.
// - The optional header, on the first line that is not blank, holds the dial as it
//   stands on screen when the run starts, "dial", with every field of DialGeometry by
//   its own name, each once and nothing else; and the device the run was made on,
//   "device", likewise with every field of DeviceSettings. Either may stand alone:
//     {"device": {"width": 390, "height": 844, "scale": 3, "systemVersion": "9.3",
//                 "plugins": true}, "dial": {...}}
// - Blank lines are skipped; times never go back from one sample to the next, and none
//   is later than a day (86400 s).
// - A line is at most 4096 bytes; text that an error repeats from it is cut short.
#pragma once

#include <iosfwd>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace koravel::trace {

// The platform's touch phases, in its order. A stationary sample only tells that time
// passed with the finger where it was: the window delivers nothing for it.
enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct TouchSample {
  double time = 0;  // seconds
  TouchPhase phase = TouchPhase::Began;
  double x = 0, y = 0;  // window points
  double force = 0;
  bool operator==(const TouchSample&) const = default;
};

// How forgiving the dial is of a real hand; with a hysteresis of zero, the dial's exact
// rules, whatever the others say.
//  - reversalHysteresis: radians the (filtered) finger must come back from the furthest
//    point of its current direction before that point counts as a reversal; the item is
//    judged with the wheel where it stood there. Above zero, a reversal or lift that
//    dials nothing also keeps the travel for the next one, and a clear spends the drag's
//    lift.
//  - filterMinCutoff, filterBeta, filterDerivativeCutoff: the low-pass filter of the
//    finger's angle (hertz, hertz per radian per second, hertz); off while the first is 0.
//  - restSpeed: radians per second above which a lift is a re-grab and dials nothing.
struct DialTolerances {
  double reversalHysteresis = 0;
  double filterMinCutoff = 0, filterBeta = 0, filterDerivativeCutoff = 0;
  double restSpeed = 0;
  bool operator==(const DialTolerances&) const = default;
  bool any() const { return *this != DialTolerances{}; }
};

// The dial as it stands on screen when the trace starts.
struct DialGeometry {
  double centerX = 0, centerY = 0;            // the dial's centre, in window points
  double diameter = 0;                        // outer diameter; the dial is diameter × diameter
  double innerDiameter = 0;                   // the hole in the middle
  double needleWidth = 0, needleHeight = 0;   // the notch at its normal size
  double needleAngle = std::numbers::pi / 2;  // dial angle of the needle (the top)
  unsigned items = 10;
  double itemWidth = 0, itemHeight = 0;
  double wheelRotation = 0;  // the angle of the wheel's rotation transform
  DialTolerances tolerances;
  bool operator==(const DialGeometry&) const = default;
};

// The simulated device a trace was recorded on: what a replay needs to put every touch
// where it was. Nothing of what was entered.
struct DeviceSettings {
  double width = 0, height = 0;  // the screen, in points
  double scale = 0;              // pixels per point
  std::string systemVersion;     // as the device reports it, e.g. "9.3"
  bool plugins = false;          // plug-ins were opened
  bool operator==(const DeviceSettings&) const = default;
};

// What makes the geometry one no dial can have (a diameter not above 0, an inner
// diameter negative or not below the diameter, no items, a negative needle or item
// size), or nothing. Non-finite values are the line reader's to refuse.
std::optional<std::string> dialGeometryFault(const DialGeometry& dial);

// The phase's name in a trace line: "began", "moved", …
const char* touchPhaseName(TouchPhase phase);

// One line: a sample, or a header with a dial, a device or both.
struct TraceLine {
  std::optional<TouchSample> sample;
  std::optional<DialGeometry> dial;
  std::optional<DeviceSettings> device;
};

// Parses one line on its own (what it cannot know, the line's place in the trace, is
// left to readTrace). Throws std::invalid_argument naming what is wrong: not JSON, not
// an object, a missing, unknown or repeated key, an unknown phase, a value that is not
// a number or not finite, a negative time or force, a time later than a day, a bad dial
// header (also one no dial can have: a diameter not above 0, an inner diameter negative
// or not below the diameter, no items, a negative needle or item size).
TraceLine parseTraceLine(const std::string& line);

// One line, without a newline, that parseTraceLine reads back to the same values, bit
// for bit. Throws std::invalid_argument for a value the reader would refuse (not finite,
// a negative time or force, a time later than a day, more than 1000 items, a geometry no
// dial can have) rather than write a line that cannot be read back.
std::string formatTraceLine(const TouchSample& sample);
std::string formatDialHeader(const DialGeometry& dial);
// A header with what is given of the two; throws std::invalid_argument when neither is,
// or for a value the reader would refuse.
std::string formatHeader(const std::optional<DeviceSettings>& device,
                         const std::optional<DialGeometry>& dial);

struct Trace {
  std::optional<DialGeometry> dial;
  std::optional<DeviceSettings> device;
  std::vector<TouchSample> samples;
};

// Reads a trace line by line, one sample at a time, in memory that does not grow with
// the trace: a line longer than the limit is refused without being read to its end.
class TraceReader {
 public:
  explicit TraceReader(std::istream& in);
  // The next sample; false at the end of the trace or on the first bad line (then
  // failed() and error() say "line N: " and what is wrong), and from then on.
  bool next(TouchSample& sample);
  // The header, once the line holding it has been read (it can only be the first line
  // that is not blank, so after the first next() it is known).
  const std::optional<DialGeometry>& dial() const { return dial_; }
  const std::optional<DeviceSettings>& device() const { return device_; }
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

 private:
  bool readLine(std::string& line);
  bool fail(const std::string& why);

  std::istream& in_;
  std::optional<DialGeometry> dial_;
  std::optional<DeviceSettings> device_;
  std::optional<double> last_;
  unsigned long lineNumber_ = 0;
  bool first_ = true;
  bool tooLong_ = false;
  bool failed_ = false;
  std::string error_;
};

// Why a path cannot be opened as a trace, as a phrase after its name: "is a directory,
// not a trace file", "cannot be read: No such file or directory"; empty for a regular
// file. Anything but a regular file is refused, so a named pipe cannot hang the reader.
std::string traceFileProblem(const std::string& path);

// Reads a whole trace. On the first bad line answers nothing, with `error` saying
// "line N: " and what is wrong (also for a header that is not on the first line, or a
// time before the one of the sample above it).
std::optional<Trace> readTrace(std::istream& in, std::string* error);

}  // namespace koravel::trace
