// Reads a recorded run of touches and tells which digits a rotary dial took from it.
//
// It is an independent model of the dial: it knows only the dial's geometry (where it
// stands, its diameters and needle, how many items, their size, the wheel's rotation at
// the start) and the platform's gesture rules, and replays the finger through the
// dialling rules — reversal, travel of half a slice, the threshold under the needle, the
// last chance at lift-off, the clear after three full turns, and taps. So a trace can be
// checked without the host, and the host can be checked against the trace.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace koravel::trace {

enum class TouchPhase { Began, Moved, Ended, Cancelled };

struct TouchSample {
  double time = 0;  // seconds
  TouchPhase phase = TouchPhase::Began;
  double x = 0, y = 0;  // window points
  double force = 0;
};

// The dial as it stands on screen when the trace starts.
struct DialGeometry {
  double centerX = 0, centerY = 0;  // the dial's centre, in window points
  double diameter = 0;              // outer diameter; the dial is diameter × diameter
  double innerDiameter = 0;         // the hole in the middle
  double needleWidth = 0, needleHeight = 0;  // the notch at its normal size
  double needleAngle = 1.5707963267948966;   // dial angle of the needle (π/2: the top)
  unsigned items = 10;
  double itemWidth = 0, itemHeight = 0;
  double wheelRotation = 0;  // the angle of the wheel's rotation transform
};

// The platform's recogniser rules that decide between a drag and a tap.
struct GestureRules {
  double panThreshold = 10;       // points a touch moves before a drag begins
  double tapMaxDuration = 0.35;   // seconds from touch-down to lift for a tap
  double tapMaxMovement = 10;     // points a tap may wander
};

// One thing the dial reports: a dialled item (its index) or a clear.
struct DialReport {
  enum class Kind { Digit, Clear } kind = Kind::Digit;
  unsigned index = 0;
  bool operator==(const DialReport&) const = default;
};

class DialTraceDecoder {
 public:
  explicit DialTraceDecoder(DialGeometry geometry, GestureRules rules = {});

  // Feeds one sample; samples arrive in time order, one finger at a time.
  void feed(const TouchSample& sample);
  const std::vector<DialReport>& reports() const { return reports_; }
  // The digits and clears as text: "25c2580".
  std::string text() const;
  double wheelRotation() const { return wheelAngle_; }

  // Whether a point in the dial's own coordinates lies on the ring (not in the hole,
  // the notch or the corners).
  bool isTouchable(double x, double y) const;

 private:
  struct Point {
    double x, y;
  };
  float angleFromCenter(Point p) const;
  double measuredAngle(unsigned index) const;
  std::optional<unsigned> closestItem(double angle) const;
  bool withinThreshold(unsigned index) const;
  bool shouldSelect(unsigned index) const;
  void select(unsigned index);
  void changeOfDirection();
  void panBegan(Point p, double now);
  void panChanged(Point p, double now);
  void panEnded();
  void tap(Point p);
  Point toDial(const TouchSample& s) const;

  DialGeometry g_;
  GestureRules rules_;
  double wheelAngle_;
  double panStart_ = 0, panPrevious_ = 0, panPreviousTime_ = 0, velocity_ = 0, travel_ = 0;
  bool haveTime_ = false;

  enum class Touch { None, Ignored, Possible, Panning, PanFailed } touch_ = Touch::None;
  Point down_{0, 0};
  double downTime_ = 0;
  double moved_ = 0;
  std::vector<DialReport> reports_;
};

// Parses one line of a recorded trace: {"t":…, "phase":"began|moved|ended|cancelled",
// "x":…, "y":…, "force":…}. A header line {"dial": {…}} carries the geometry instead.
// Throws std::invalid_argument naming what is wrong.
struct TraceLine {
  std::optional<TouchSample> sample;
  std::optional<DialGeometry> dial;
};
TraceLine parseTraceLine(const std::string& line);
std::string formatTraceLine(const TouchSample& sample);
std::string formatDialHeader(const DialGeometry& dial);

}  // namespace koravel::trace
