#include "trace/DialFingerPlan.h"

#include <cmath>
#include <stdexcept>

namespace koravel::trace {

namespace {
constexpr double kPi = 3.141592653589793;

class Planner {
 public:
  Planner(const DialGeometry& dial, double start, FingerPace pace)
      : dial_(dial), model_(dial), time_(start), pace_(pace) {
    fingerRadius_ = (dial.diameter * 0.5 + dial.innerDiameter * 0.5) * 0.5;
    // Start the finger opposite the needle, well away from the notch.
    startAngle_ = dial.needleAngle - kPi;
  }

  void digit(unsigned index) {
    double slice = 2 * kPi / dial_.items;
    double target = index * slice - dial_.needleAngle;
    double delta = std::remainder(target - model_.wheelRotation(), 2 * kPi);
    // Too close to turn there with half a slice of travel: bring it round once.
    if (std::fabs(delta) < 0.75 * slice) delta += delta < 0 ? 2 * kPi : -2 * kPi;
    double dir = delta > 0 ? -1 : 1;  // the wheel turns against the finger's dial angle
    double a = startAngle_;
    down(a);
    double began = moveUntilPanBegins(a, dir);
    sweepTo(a, began - delta, dir);
    sweepTo(a, a - dir * pace_.reverseBy, -dir);
    up(a);
  }

  void clear() {
    double a = startAngle_;
    down(a);
    moveUntilPanBegins(a, 1);
    std::size_t before = model_.reports().size();
    double step = pace_.turnSpeed / pace_.sampleRate;
    while (model_.reports().size() == before) {
      a += step;
      move(a);
    }
    up(a);
  }

  void tap(unsigned index) {
    double slice = 2 * kPi / dial_.items;
    double seen = index * slice - model_.wheelRotation();
    down(seen, fingerRadius_);
    time_ += pace_.tapDuration;
    up(seen, fingerRadius_);
  }

  std::vector<TouchSample> samples;

 private:
  double fingerRadius_, startAngle_;
  const DialGeometry& dial_;
  DialTraceDecoder model_;
  double time_;
  FingerPace pace_;

  TouchSample at(double angle, double radius, TouchPhase phase) const {
    return {time_, phase, dial_.centerX + radius * std::cos(angle),
            dial_.centerY - radius * std::sin(angle), 0};
  }
  void emit(const TouchSample& s) {
    samples.push_back(s);
    model_.feed(s);
  }
  void down(double angle) { down(angle, fingerRadius_); }
  void down(double angle, double radius) { emit(at(angle, radius, TouchPhase::Began)); }
  void move(double angle) {
    time_ += 1 / pace_.sampleRate;
    emit(at(angle, fingerRadius_, TouchPhase::Moved));
  }
  void up(double angle) { up(angle, fingerRadius_); }
  void up(double angle, double radius) {
    time_ += 1 / pace_.sampleRate;
    emit(at(angle, radius, TouchPhase::Ended));
    time_ += pace_.pauseBetween;
  }
  // Moves round until the drag has begun; answers the finger angle it began at.
  double moveUntilPanBegins(double& a, double dir) {
    double step = pace_.turnSpeed / pace_.sampleRate;
    double threshold = 2 * std::asin(std::min(1.0, 10.0 / (2 * fingerRadius_)));
    while (true) {
      a += dir * step;
      move(a);
      if (std::fabs(a - startAngle_) > threshold) return a;
    }
  }
  // Moves round in direction dir until the finger stands at `to`, the last sample exactly there.
  void sweepTo(double& a, double to, double dir) {
    double step = pace_.turnSpeed / pace_.sampleRate;
    while ((to - a) * dir > step) {
      a += dir * step;
      move(a);
    }
    a = to;
    move(a);
  }
};
}  // namespace

std::vector<TouchSample> planDialGestures(const DialGeometry& dial, const std::string& sequence,
                                          double startTime, FingerPace pace) {
  Planner plan(dial, startTime, pace);
  auto digitAt = [&](std::size_t i) {
    if (i >= sequence.size() || sequence[i] < '0' || sequence[i] > '9')
      throw std::invalid_argument("expected a digit at position " + std::to_string(i + 1) +
                                  " of the dial sequence");
    unsigned d = static_cast<unsigned>(sequence[i] - '0');
    if (d >= dial.items)
      throw std::invalid_argument("the dial has no digit " + std::to_string(d));
    return d;
  };
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    char c = sequence[i];
    if (c == 'c') plan.clear();
    else if (c == 't') plan.tap(digitAt(++i));
    else plan.digit(digitAt(i));
  }
  return std::move(plan.samples);
}

}  // namespace koravel::trace
