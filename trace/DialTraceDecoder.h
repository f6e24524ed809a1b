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
  double centerX = 0, centerY = 0;           // the dial's centre, in window points
  double diameter = 0;                       // outer diameter; the dial is diameter × diameter
  double innerDiameter = 0;                  // the hole in the middle
  double needleWidth = 0, needleHeight = 0;  // the notch at its normal size
  double needleAngle = 1.5707963267948966;   // dial angle of the needle (π/2: the top)
  unsigned items = 10;
  double itemWidth = 0, itemHeight = 0;
  double wheelRotation = 0;  // the angle of the wheel's rotation transform
};

// The platform's recogniser rules that decide between a drag and a tap. Distances are
// taken in window points from where the touch went down.
//  - A drag begins at the first move that stands more than `panThreshold` away (exactly
//    the threshold is not enough), provided that point is on the ring; otherwise it never
//    begins for that touch.
//  - A tap is a touch whose every sample, the lift included, stays within
//    `tapMaxMovement` (exactly that far still counts) and within `tapMaxDuration` seconds
//    of touch-down (exactly that long still counts), and that no drag took over. It
//    dials the direction of the touch-down point, not of the lift.
struct GestureRules {
  double panThreshold = 10;
  double tapMaxDuration = 0.5;
  double tapMaxMovement = 10;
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

  // Feeds one sample; samples arrive in time order, one finger at a time. A touch-down
  // while a touch is still down cancels that touch first; a sample that belongs to no
  // touch is ignored. Nothing is thrown: any values, also non-finite ones, are replayed.
  void feed(const TouchSample& sample);
  const std::vector<DialReport>& reports() const { return reports_; }
  // The digits and clears as text: "25c2580".
  std::string text() const;
  double wheelRotation() const { return wheelAngle_; }
  // Whether a drag is under way: the touch that is down began one and has not lifted.
  bool dragging() const { return touch_ == Touch::Panning; }
  // The travel of the current drag since it began, its last reversal or its last clear.
  double travel() const { return travel_; }

  // Whether a point in the dial's own coordinates (origin at the top left corner of the
  // dial's square) lies on the ring: inside the rim, outside the hole, outside the notch.
  // Points on the rim, the hole's edge or a notch edge may fall either way.
  bool isTouchable(double x, double y) const;

 private:
  struct Point {
    double x, y;
  };
  // Measured angles lie in [-π, π]: a needle above π is compared as the same direction
  // one turn lower, as the dial does; the snap target still uses the stored angle.
  double comparedNeedle() const {
    return g_.needleAngle > 3.141592653589793 ? g_.needleAngle - 2 * 3.141592653589793
                                              : g_.needleAngle;
  }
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
  bool withinTapLimits(const TouchSample& s) const;
  Point toDial(const TouchSample& s) const;

  DialGeometry g_;
  GestureRules rules_;
  double wheelAngle_;
  double panStart_ = 0, panPrevious_ = 0, panPreviousTime_ = 0, velocity_ = 0, travel_ = 0;

  // None: no touch down. Ignored: it went down off the ring, so the dial never sees it.
  // Possible: on the ring, not yet moved past the drag threshold. PanFailed: it moved
  // past it at a point off the ring.
  enum class Touch { None, Ignored, Possible, Panning, PanFailed } touch_ = Touch::None;
  bool tapPossible_ = false;
  Point downWindow_{0, 0};  // touch-down, window points
  Point downDial_{0, 0};    // touch-down, the dial's points
  double downTime_ = 0;
  std::vector<DialReport> reports_;
};

// Parses one line of a recorded trace: {"t":…, "phase":"began|moved|ended|cancelled",
// "x":…, "y":…, "force":…} ("force" may be left out: 0). A header line {"dial": {…}}
// carries the geometry instead, every field of DialGeometry by its own name, and nothing
// beside it. Keys not named here are ignored; a key given twice is an error. Throws
// std::invalid_argument naming what is wrong (not JSON, not an object, a missing or
// unknown phase, a missing, non-number or non-finite value, a bad dial header).
struct TraceLine {
  std::optional<TouchSample> sample;
  std::optional<DialGeometry> dial;
};
TraceLine parseTraceLine(const std::string& line);
// One line, without a newline, that parseTraceLine reads back to the same values, bit for
// bit. Throws std::invalid_argument for a value that is not finite (JSON has no way to
// write it), rather than write a line that cannot be read back.
std::string formatTraceLine(const TouchSample& sample);
std::string formatDialHeader(const DialGeometry& dial);

}  // namespace koravel::trace
