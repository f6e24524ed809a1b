// The One Euro filter (Casiez, Roussel and Vogel, 2012) of a noisy pointer's value: a
// first-order low-pass filter whose cutoff grows with the value's speed, itself
// low-passed. At rest the cutoff is `minCutoff` and jitter is smoothed away; in a quick
// move it rises by `beta` per unit of speed, so the filtered value keeps up.
//
// The first sample is taken as it is. A sample no later than the one before it changes
// nothing (no interval to filter over), and neither does one that is not finite, so the
// state never turns not-a-number.
#pragma once

#include <cmath>
#include <numbers>

namespace rv_dial {

class OneEuroFilter {
 public:
  OneEuroFilter() = default;
  OneEuroFilter(double minCutoff, double beta, double derivativeCutoff)
      : minCutoff_(minCutoff), beta_(beta), derivativeCutoff_(derivativeCutoff) {}

  double filter(double value, double time) {
    if (!std::isfinite(value) || !std::isfinite(time)) return value_;
    if (!started_) {
      started_ = true;
      value_ = value;
      speed_ = 0;
      lastStepSpeed_ = 0;
      time_ = time;
      return value_;
    }
    const double dt = time - time_;
    if (!(dt > 0)) return value_;
    const double rawSpeed = (value - value_) / dt;
    speed_ += smoothing(derivativeCutoff_, dt) * (rawSpeed - speed_);
    const double before = value_;
    value_ += smoothing(minCutoff_ + beta_ * std::fabs(speed_), dt) * (value - value_);
    lastStepSpeed_ = (value_ - before) / dt;
    time_ = time;
    return value_;
  }
  void reset() { started_ = false; }
  double value() const { return value_; }
  // The speed estimate that steers the cutoff, per second.
  double speed() const { return speed_; }
  // How fast the filtered value moved over the last interval: at a sample long after
  // the one before, the speed of a finger that held still in between.
  double lastStepSpeed() const { return lastStepSpeed_; }

 private:
  // The weight of a new sample for a first-order filter of the cutoff (hertz) over dt.
  static double smoothing(double cutoff, double dt) {
    const double tau = 1 / (2 * std::numbers::pi * cutoff);
    return 1 / (1 + tau / dt);
  }

  double minCutoff_ = 1, beta_ = 0, derivativeCutoff_ = 1;
  bool started_ = false;
  double value_ = 0, speed_ = 0, lastStepSpeed_ = 0, time_ = 0;
};

}  // namespace rv_dial
