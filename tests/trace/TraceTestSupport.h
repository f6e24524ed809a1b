// Dials as the lock screen and a larger host lay them out, and a finger that writes
// touch samples by dial angle and radius about a dial's centre.
#pragma once

#include <cmath>
#include <vector>

#include "trace/DialTraceDecoder.h"

namespace koravel::trace::testing {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kSlice = 2 * kPi / 10;

// The lock screen's dial: the number pad is 280 wide, so D 280, d 126, a needle of
// 38.5 × 19.25 and items 40 × 97, item 0 snapped under the needle.
inline DialGeometry lockScreenDial() {
  DialGeometry g;
  g.centerX = 187.5;
  g.centerY = 420;
  g.diameter = 280;
  g.innerDiameter = 126;
  g.needleWidth = 38.5;
  g.needleHeight = 19.25;
  g.items = 10;
  g.itemWidth = 40;
  g.itemHeight = 97;
  g.wheelRotation = -kPi / 2;
  return g;
}

// A 300-point dial of the same proportions.
inline DialGeometry largeDial() {
  DialGeometry g;
  g.centerX = 150;
  g.centerY = 150;
  g.diameter = 300;
  g.innerDiameter = 135;
  g.needleWidth = 41.25;
  g.needleHeight = 20.625;
  g.items = 10;
  g.itemWidth = 43;
  g.itemHeight = 103;
  g.wheelRotation = -kPi / 2;
  return g;
}

// Writes samples 120 times a second; angles are dial angles (counterclockwise on
// screen, 0 to the right), radii in points from the dial's centre.
class Finger {
 public:
  explicit Finger(const DialGeometry& g) : g_(g) {}

  Finger& down(double angle, double radius) {
    angle_ = angle;
    radius_ = radius;
    return add(TouchPhase::Began);
  }
  // Moves straight out (or in) to a radius in one sample.
  Finger& reach(double radius) {
    radius_ = radius;
    return tick().add(TouchPhase::Moved);
  }
  // Turns round the centre by `by` radians in samples of at most `step`.
  Finger& turn(double by, double step = 0.02) {
    int n = static_cast<int>(std::ceil(std::fabs(by) / step - 1e-9));
    double from = angle_;
    for (int i = 1; i <= n; ++i) {
      angle_ = from + by * i / n;
      tick().add(TouchPhase::Moved);
    }
    return *this;
  }
  // A move to where the finger already is.
  Finger& stay() { return tick().add(TouchPhase::Moved); }
  Finger& moveBy(double dx, double dy) {
    offsetX_ += dx;
    offsetY_ += dy;
    return tick().add(TouchPhase::Moved);
  }
  Finger& wait(double seconds) {
    time_ += seconds;
    return *this;
  }
  Finger& up() { return tick().add(TouchPhase::Ended); }
  Finger& cancel() { return tick().add(TouchPhase::Cancelled); }

  const std::vector<TouchSample>& samples() const { return samples_; }
  // Feeds everything not fed yet.
  void feed(DialTraceDecoder& decoder) {
    for (; fed_ < samples_.size(); ++fed_) decoder.feed(samples_[fed_]);
  }

 private:
  Finger& tick() {
    time_ += 1.0 / 120;
    return *this;
  }
  Finger& add(TouchPhase phase) {
    samples_.push_back({time_, phase, g_.centerX + radius_ * std::cos(angle_) + offsetX_,
                        g_.centerY - radius_ * std::sin(angle_) + offsetY_, 0});
    return *this;
  }

  DialGeometry g_;
  double time_ = 1, angle_ = 0, radius_ = 0, offsetX_ = 0, offsetY_ = 0;
  std::vector<TouchSample> samples_;
  std::size_t fed_ = 0;
};

}  // namespace koravel::trace::testing
