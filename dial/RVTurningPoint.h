// Where a real finger turns back, told apart from its tremor, and the travel a turn
// keeps when it dials nothing. Plain arithmetic for the dial's forgiving rules.
//
// The finger's dial angle is followed without its wraps and low-passed (when the filter
// is on). A direction counts once the filtered angle has gone the hysteresis from where
// the drag began; the furthest filtered angle in it is the turning point candidate, and a
// reversal counts once the angle has come back the hysteresis from there. The dial judges
// the item with the wheel where it stood at that point: `wayBack` is how far the finger
// has come back since, by which the needle is shifted to judge.
//
// Travel kept: a reversal or lift that dials nothing although its travel was long
// enough keeps that travel for the next one (a lift that may not dial keeps the longest
// stretch, for a drag that sets off the same way); a dial or a clear spends it, and a
// clear spends the drag's lift too. Short turns never add up: tremor would fill them.
#pragma once

#include <cmath>
#include <numbers>

#include "dial/RVOneEuroFilter.h"

namespace rv_dial {

struct Tolerances {
  double reversalHysteresis = 0;  // radians; 0: the exact rules, whatever the rest say
  double filterMinCutoff = 0;     // hertz; 0: no filter
  double filterBeta = 0;          // hertz per radian per second
  double filterDerivativeCutoff = 0;
  double restSpeed = 0;  // radians per second; a lift faster than this is a re-grab
  bool forgiving() const { return reversalHysteresis > 0; }
};

class TurningPoint {
 public:
  void begin(double angle, double time, const Tolerances& t) {
    t_ = t;
    filter_ = OneEuroFilter(t.filterMinCutoff, t.filterBeta, t.filterDerivativeCutoff);
    unwrapped_ = angle;
    filtered_ = feed(angle, time);
    furthest_ = filtered_;
    origin_ = filtered_;
    direction_ = 0;
    carryAwaitsDirection_ = carried_ > 0;
    liftSpent_ = false;
  }

  // Follows a raw step of the finger's angle; true when it makes a reversal, which the
  // caller judges and then reports with `judged`.
  bool follow(double rawStep, double time) {
    if (std::isfinite(rawStep)) unwrapped_ += std::remainder(rawStep, 2 * std::numbers::pi);
    filtered_ = feed(unwrapped_, time);
    return advance();
  }

  // The finger held still since its last move, seen by the filter at the lift; true
  // when the filter has then come back far enough for a reversal, judged before the
  // lift is.
  bool lift(double time) {
    filtered_ = feed(unwrapped_, time);
    return advance();
  }
  // Whether a lift now may dial: not after a clear, nor while the finger still moves.
  bool liftMayDial(double rawVelocity) const {
    if (liftSpent_) return false;
    const double speed = filtering() ? std::fabs(filter_.lastStepSpeed()) : std::fabs(rawVelocity);
    return !(t_.restSpeed > 0 && speed > t_.restSpeed);
  }

  // What the reversal or lift just judged did; `longEnough`: its travel, with what was
  // kept, passed the travel rule. A turn refused for its travel keeps nothing new: it was
  // too short since the last dial, and so is it added to the next.
  void judged(bool dialled, bool longEnough, bool atLift) {
    carried_ = dialled ? 0 : longEnough ? judgedTravel() : carried_;
    origin_ = furthest_;
    if (atLift) {
      carriedDirection_ = direction_;
    } else {
      direction_ = -direction_;
      furthest_ = filtered_;
    }
  }
  // A lift that may not dial keeps the drag's travel for the next drag.
  void liftedWithoutDialling() {
    carried_ = std::fmax(carried_, travelToTurningPoint());
    carriedDirection_ = direction_;
  }
  void cleared() {
    origin_ = filtered_;
    carried_ = 0;
    liftSpent_ = true;
  }

  // How far the finger has come back since the turning point.
  double wayBack() const { return unwrapped_ - furthest_; }
  // The filtered turn since the drag began, the last reversal or the last clear: tremor,
  // which comes and goes, adds nothing to it.
  double travelNow() const { return std::fabs(filtered_ - origin_); }
  // The same up to the turning point, with what earlier turns kept: what a reversal or
  // lift judges by.
  double travelToTurningPoint() const { return std::fabs(furthest_ - origin_); }
  double judgedTravel() const { return travelToTurningPoint() + carried_; }
  double carried() const { return carried_; }

 private:
  bool filtering() const { return t_.filterMinCutoff > 0; }
  double feed(double angle, double time) {
    return filtering() ? filter_.filter(angle, time) : angle;
  }
  bool advance() {
    const double h = t_.reversalHysteresis;
    if (direction_ == 0) {
      if (std::fabs(filtered_ - furthest_) > h) {
        direction_ = filtered_ > furthest_ ? 1 : -1;
        furthest_ = filtered_;
        if (carryAwaitsDirection_ && direction_ != carriedDirection_) carried_ = 0;
        carryAwaitsDirection_ = false;
      }
      return false;
    }
    if ((filtered_ - furthest_) * direction_ > 0) {
      furthest_ = filtered_;
      return false;
    }
    return (furthest_ - filtered_) * direction_ >= h;
  }

  Tolerances t_;
  OneEuroFilter filter_;
  double unwrapped_ = 0, filtered_ = 0, furthest_ = 0, origin_ = 0, carried_ = 0;
  int direction_ = 0, carriedDirection_ = 0;
  bool carryAwaitsDirection_ = false, liftSpent_ = false;
};

}  // namespace rv_dial
