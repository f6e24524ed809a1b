#include "trace/DialFingerPlan.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace koravel::trace {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kClearTravel = 6 * kPi;

void require(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(what);
}

class Planner {
 public:
  Planner(const DialGeometry& dial, double start, FingerPace pace)
      : dial_(dial), model_(dial), time_(start), pace_(pace) {
    require(std::isfinite(start), "the start time is not finite");
    require(std::isfinite(pace.sampleRate) && pace.sampleRate > 0,
            "the sample rate is not a positive number");
    require(std::isfinite(pace.turnSpeed) && pace.turnSpeed > 0,
            "the turning speed is not a positive number");
    require(std::isfinite(pace.reverseBy) && pace.reverseBy > 0,
            "the turn back is not a positive angle");
    require(std::isfinite(pace.tapDuration) && pace.tapDuration >= 0,
            "the tap duration is not a time");
    require(std::isfinite(pace.pauseBetween) && pace.pauseBetween >= 0,
            "the pause between gestures is not a time");
    require(std::isfinite(pace.restBeforeLift) && pace.restBeforeLift >= 0,
            "the rest before lifting is not a time");
    step_ = pace.turnSpeed / pace.sampleRate;
    // Halfway across the ring between the hole and the notch's tip, so that no direction,
    // the needle's included, puts the finger in the notch.
    double outer = dial.diameter * 0.5 - std::max(0.0, dial.needleHeight);
    fingerRadius_ = (dial.innerDiameter * 0.5 + outer) * 0.5;
    // Start opposite the needle, well away from the notch.
    startAngle_ = dial.needleAngle - kPi;
  }

  void digit(unsigned index) {
    double slice = 2 * kPi / dial_.items;
    double target = index * slice - dial_.needleAngle;
    double delta = std::remainder(target - model_.wheelRotation(), 2 * kPi);
    // Too close to turn there with half a slice of travel: bring it round once.
    if (std::fabs(delta) < 0.75 * slice) delta += delta < 0 ? 2 * kPi : -2 * kPi;
    double dir = delta > 0 ? -1 : 1;  // the wheel turns against the finger's dial angle
    std::size_t before = model_.reports().size();
    double a = startAngle_;
    down(a);
    double began = moveUntilPanBegins(a, dir);
    sweepTo(a, began - delta);
    sweepTo(a, a - dir * pace_.reverseBy);
    time_ += pace_.restBeforeLift;
    up(a);
    expect(before, {DialReport::Kind::Digit, index}, "turning a digit to the needle");
  }

  void clear() {
    std::size_t before = model_.reports().size();
    double a = startAngle_;
    down(a);
    moveUntilPanBegins(a, 1);
    // Three full turns and a little: more means the model will never clear.
    auto most = static_cast<long>((kClearTravel + 2 * kPi) / step_);
    for (long i = 0; model_.reports().size() == before && i < most; ++i) {
      a += step_;
      move(a);
    }
    // On a little, and a rest: a dial that follows a filtered finger clears a moment after
    // the model does when its touches arrive a frame late. Its lift is spent by the clear
    // (with the exact rules the lift would dial instead).
    if (model_.reports().size() > before && dial_.tolerances.reversalHysteresis > 0) {
      sweepTo(a, a + 0.6);
      time_ += pace_.restBeforeLift;
    }
    up(a);
    expect(before, {DialReport::Kind::Clear, 0}, "turning on past three full turns");
  }

  void tap(unsigned index) {
    std::size_t before = model_.reports().size();
    double slice = 2 * kPi / dial_.items;
    double seen = index * slice - model_.wheelRotation();
    down(seen);
    time_ += pace_.tapDuration;
    up(seen);
    expect(before, {DialReport::Kind::Digit, index}, "tapping a digit");
  }

  std::vector<TouchSample> samples;

 private:
  const DialGeometry& dial_;
  DialTraceDecoder model_;
  double time_;
  FingerPace pace_;
  double step_ = 0, fingerRadius_ = 0, startAngle_ = 0;

  TouchSample at(double angle, TouchPhase phase) const {
    return {time_, phase, dial_.centerX + fingerRadius_ * std::cos(angle),
            dial_.centerY - fingerRadius_ * std::sin(angle), 0};
  }
  void emit(const TouchSample& s) {
    samples.push_back(s);
    model_.feed(s);
  }
  void down(double angle) {
    TouchSample s = at(angle, TouchPhase::Began);
    double half = dial_.diameter * 0.5;
    require(model_.isTouchable(s.x - (dial_.centerX - half), s.y - (dial_.centerY - half)),
            "the dial has no ring to put a finger on");
    emit(s);
  }
  void move(double angle) {
    time_ += 1 / pace_.sampleRate;
    emit(at(angle, TouchPhase::Moved));
  }
  void up(double angle) {
    time_ += 1 / pace_.sampleRate;
    emit(at(angle, TouchPhase::Ended));
    time_ += pace_.pauseBetween;
  }
  // Moves round until the drag has begun; answers the finger angle it began at.
  double moveUntilPanBegins(double& a, double dir) {
    for (int i = 0; i * step_ < kPi; ++i) {
      a += dir * step_;
      move(a);
      if (model_.dragging()) return a;
    }
    throw std::invalid_argument("a drag does not begin on this dial");
  }
  // Moves round in even steps of at most one sample's turn, the last sample exactly at
  // `to`. Even steps: a last step of almost nothing could measure as no motion at all,
  // which the dial reads as a reversal when turning clockwise.
  void sweepTo(double& a, double to) {
    double from = a;
    auto n = static_cast<long>(std::ceil(std::fabs(to - from) / step_));
    for (long i = 1; i <= n; ++i) {
      a = i == n ? to : from + (to - from) * (static_cast<double>(i) / static_cast<double>(n));
      move(a);
    }
  }
  // Each gesture must do exactly what it is for, as the dial model sees it.
  void expect(std::size_t before, DialReport report, const char* gesture) const {
    const auto& reports = model_.reports();
    if (reports.size() != before + 1 || reports.back() != report)
      throw std::invalid_argument(std::string("this dial does not take ") + gesture +
                                  " as planned (is its geometry one a finger can dial?)");
  }
};
}  // namespace

namespace {
std::vector<TouchSample> plan(const DialGeometry& dial, const std::string& sequence,
                              double startTime, FingerPace pace) {
  Planner plan(dial, startTime, pace);
  auto digitAt = [&](std::size_t i) {
    if (i >= sequence.size() || sequence[i] < '0' || sequence[i] > '9')
      throw std::invalid_argument("expected a digit at position " + std::to_string(i + 1) +
                                  " of the dial sequence");
    unsigned d = static_cast<unsigned>(sequence[i] - '0');
    if (d >= dial.items) throw std::invalid_argument("the dial has no digit " + std::to_string(d));
    return d;
  };
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    char c = sequence[i];
    if (c == 'c')
      plan.clear();
    else if (c == 't')
      plan.tap(digitAt(++i));
    else
      plan.digit(digitAt(i));
  }
  return std::move(plan.samples);
}
}  // namespace

// The planner stops at the first refusal wherever it is found, deep in a gesture; the
// reason comes out here as the readers' errors do.
std::optional<std::vector<TouchSample>> planDialGestures(const DialGeometry& dial,
                                                         const std::string& sequence,
                                                         std::string* error, double startTime,
                                                         FingerPace pace) {
  try {
    return plan(dial, sequence, startTime, pace);
  } catch (const std::invalid_argument& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace koravel::trace
