// Reads a recorded run of touches and tells which digits a rotary dial took from it.
//
// It is an independent model of the dial: it knows only the dial's geometry (where it
// stands, its diameters and needle, how many items, their size, the wheel's rotation at
// the start) and the platform's gesture rules, and replays the finger through the
// dialling rules — reversal, travel of half a slice, the threshold under the needle, the
// last chance at lift-off, the clear after three full turns, and taps. So a trace can be
// checked without the host, and the host can be checked against the trace.
#pragma once

#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "trace/TraceFormat.h"

namespace koravel::trace {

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
  // touch is ignored, and so is a stationary one, as the window delivers nothing for it. Nothing is
  // thrown: any values, also non-finite ones, are replayed.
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
  // The low-pass filter of the finger's angle: a first-order filter whose cutoff grows
  // with the (itself filtered) speed, so that tremor at rest is smoothed and a quick
  // turn is followed closely.
  struct SpeedFilter {
    double minCutoff = 0, beta = 0, derivativeCutoff = 0;
    bool started = false;
    double value = 0, speed = 0, time = 0;
    double lastSpeed = 0;  // of the filtered value, over the last interval
    double feed(double x, double t);
  };
  // Measured angles lie in [-π, π]: a needle above π is compared as the same direction
  // one turn lower, as the dial does; the snap target still uses the stored angle.
  double comparedNeedle() const {
    return g_.needleAngle > std::numbers::pi ? g_.needleAngle - 2 * std::numbers::pi
                                             : g_.needleAngle;
  }
  float angleFromCenter(Point p) const;
  double measuredAngle(unsigned index) const;
  std::optional<unsigned> closestItem(double angle) const;
  bool withinThreshold(unsigned index, double needle) const;
  bool shouldSelect(unsigned index, double needle) const;
  void select(unsigned index);
  void changeOfDirection();
  // The forgiving rules: the item under the needle with the wheel at the turning point
  // is dialled when the rules allow; answers whether it was.
  bool judgeTurningPoint();
  void followTurningPoint();
  bool forgiving() const { return g_.tolerances.reversalHysteresis > 0; }
  void panBegan(Point p, double now);
  void panChanged(Point p, double now);
  void panEnded(double now);
  void tap(Point p);
  bool withinTapLimits(const TouchSample& s) const;
  Point toDial(const TouchSample& s) const;

  DialGeometry g_;
  GestureRules rules_;
  double wheelAngle_;
  double panStart_ = 0, panPrevious_ = 0, panPreviousTime_ = 0, velocity_ = 0, travel_ = 0;
  // The forgiving rules' state: the finger's angle without wraps and filtered, the
  // direction (+1, −1, 0 before the finger has set off) and the furthest filtered angle
  // reached in it, the travel kept from a reversal or lift that dialled nothing (and the
  // direction of a lift's, which the next drag must set off in), and a lift spent by a
  // clear.
  double unwrapped_ = 0, filtered_ = 0, furthest_ = 0, origin_ = 0, carried_ = 0;
  int direction_ = 0, carriedDirection_ = 0;
  bool carryAwaitsDirection_ = false, liftSpent_ = false;
  SpeedFilter filter_;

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

}  // namespace koravel::trace
