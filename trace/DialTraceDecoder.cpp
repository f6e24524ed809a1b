#include "trace/DialTraceDecoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace koravel::trace {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kWrapLimit = kPi / 2;
constexpr double kWrapStep = 0.01;
constexpr double kClearTravel = 6 * kPi;
constexpr double kStartingDistance = std::numeric_limits<double>::max();
}  // namespace

DialTraceDecoder::DialTraceDecoder(DialGeometry geometry, GestureRules rules)
    : g_(geometry), rules_(rules), wheelAngle_(geometry.wheelRotation) {}

// The dial angle of a point about the centre, in single precision as the dial measures:
// the float nearest the true angle of the two narrowed differences. The system's atan2f
// may be a float step off that; the double one, rounded, is not but for inputs a double
// step from halfway between two floats.
float DialTraceDecoder::angleFromCenter(Point p) const {
  double c = g_.diameter * 0.5;
  const float dy = static_cast<float>(c - p.y), dx = static_cast<float>(p.x - c);
  return static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
}

double DialTraceDecoder::SpeedFilter::feed(double x, double t) {
  if (!started) {
    started = true;
    value = x;
    speed = 0;
    time = t;
    return value;
  }
  const double dt = t - time;
  if (!(dt > 0)) return value;
  const auto smoothing = [dt](double cutoff) {
    const double tau = 1 / (2 * kPi * cutoff);
    return 1 / (1 + tau / dt);
  };
  const double rawSpeed = (x - value) / dt;
  speed += smoothing(derivativeCutoff) * (rawSpeed - speed);
  const double before = value;
  value += smoothing(minCutoff + beta * std::fabs(speed)) * (x - value);
  lastSpeed = (value - before) / dt;
  time = t;
  return value;
}

// Where item `index` is seen now: its home point on the unrotated wheel, carried through
// the wheel's rotation about the common centre.
double DialTraceDecoder::measuredAngle(unsigned index) const {
  double c = g_.diameter * 0.5;
  double slice = 2 * kPi / g_.items;
  double theta = index * slice;
  double r = c - g_.itemHeight * 0.5;
  double dx = (c + r * std::cos(theta)) - c;
  double dy = (c + r * std::sin(-theta)) - c;
  double cs = std::cos(wheelAngle_), sn = std::sin(wheelAngle_);
  Point seen{cs * dx - sn * dy + c, sn * dx + cs * dy + c};
  return angleFromCenter(seen);
}

std::optional<unsigned> DialTraceDecoder::closestItem(double x) const {
  if (g_.items == 0) return std::nullopt;
  unsigned best = 0;
  double bestDistance = kStartingDistance;
  bool second = x <= 0 || x >= 2 * kPi;
  for (unsigned i = 0; i < g_.items; ++i) {
    double f = measuredAngle(i);
    if (std::fabs(x - f) < bestDistance) {
      best = i;
      bestDistance = std::fabs(x - f);
    }
    if (second && std::fabs(x - (2 * kPi - f)) < bestDistance) {
      best = i;
      bestDistance = std::fabs(x - (2 * kPi - f));
    }
  }
  return best;
}

bool DialTraceDecoder::withinThreshold(unsigned index, double needle) const {
  double f = measuredAngle(index);
  double xc = g_.diameter * 0.5, h = g_.itemWidth * 0.5;
  double l = angleFromCenter({xc - h, 0}), m = angleFromCenter({xc + h, 0});
  return std::fabs(f - needle) < 0.5 * std::fabs(l - m);
}

bool DialTraceDecoder::shouldSelect(unsigned index, double needle) const {
  double slice = g_.items ? 2 * kPi / g_.items : 0;
  double travel = travel_ + carried_;
  if (travel >= 0 && travel < 0.5 * slice) return false;
  return withinThreshold(index, needle);
}

void DialTraceDecoder::select(unsigned index) {
  reports_.push_back({DialReport::Kind::Digit, index});
}

void DialTraceDecoder::changeOfDirection() {
  if (auto item = closestItem(comparedNeedle()); item && shouldSelect(*item, comparedNeedle()))
    select(*item);
  travel_ = 0;
}

// Turning the wheel back from where it stands to where it stood at the turning point
// moves every item by the finger's way back since then: the item under the needle there
// is the one now nearest the needle shifted by that way.
bool DialTraceDecoder::judgeTurningPoint() {
  travel_ = std::fabs(furthest_ - origin_);
  const double needle = comparedNeedle() + (unwrapped_ - furthest_);
  const auto item = closestItem(needle);
  const double slice = g_.items ? 2 * kPi / g_.items : 0;
  const double travel = travel_ + carried_;
  const bool longEnough = !(travel >= 0 && travel < 0.5 * slice);
  const bool dialled = item && shouldSelect(*item, needle);
  if (dialled) {
    select(*item);
    carried_ = 0;
  } else if (longEnough) {
    carried_ = travel;
  }
  origin_ = furthest_;
  travel_ = 0;
  return dialled;
}

void DialTraceDecoder::followTurningPoint() {
  const double h = g_.tolerances.reversalHysteresis;
  if (direction_ == 0) {
    if (std::fabs(filtered_ - furthest_) > h) {
      direction_ = filtered_ > furthest_ ? 1 : -1;
      furthest_ = filtered_;
      if (carryAwaitsDirection_ && direction_ != carriedDirection_) carried_ = 0;
      carryAwaitsDirection_ = false;
    }
  } else if ((filtered_ - furthest_) * direction_ > 0) {
    furthest_ = filtered_;
  } else if ((furthest_ - filtered_) * direction_ >= h) {
    judgeTurningPoint();
    direction_ = -direction_;
    furthest_ = filtered_;
  }
}

void DialTraceDecoder::panBegan(Point p, double now) {
  double a = angleFromCenter(p);
  double phi0 = std::atan2(static_cast<float>(std::sin(wheelAngle_)),
                           static_cast<float>(std::cos(wheelAngle_)));
  panStart_ = a + phi0;
  panPrevious_ = a;
  velocity_ = 0;
  travel_ = 0;
  panPreviousTime_ = now;
  if (forgiving()) {
    const DialTolerances& t = g_.tolerances;
    filter_ = SpeedFilter{t.filterMinCutoff, t.filterBeta, t.filterDerivativeCutoff};
    unwrapped_ = a;
    filtered_ = t.filterMinCutoff > 0 ? filter_.feed(a, now) : a;
    furthest_ = filtered_;
    origin_ = filtered_;
    direction_ = 0;
    carryAwaitsDirection_ = carried_ > 0;
    liftSpent_ = false;
  }
}

void DialTraceDecoder::panChanged(Point p, double now) {
  double a = angleFromCenter(p);
  double d = a - panPrevious_;
  bool wrap = std::fabs(d) > kWrapLimit;
  double step = wrap ? (d < 0 ? kWrapStep : -kWrapStep) : d;
  double v = step / (now - panPreviousTime_);
  if (!forgiving() && !wrap && velocity_ != 0) {
    bool reversal = (v < 0 && velocity_ >= 0) || (v >= 0 && velocity_ < 0);
    if (reversal) changeOfDirection();
  }
  velocity_ = v;
  panPrevious_ = a;
  panPreviousTime_ = now;
  wheelAngle_ = panStart_ - a;
  if (forgiving()) {
    if (std::isfinite(d)) unwrapped_ += std::remainder(d, 2 * kPi);
    filtered_ = g_.tolerances.filterMinCutoff > 0 ? filter_.feed(unwrapped_, now) : unwrapped_;
    followTurningPoint();
    // The travel is the filtered turn since the drag began, the last reversal or the
    // last clear: tremor, which comes and goes, adds nothing to it.
    travel_ = std::fabs(filtered_ - origin_);
    if (travel_ > kClearTravel) {
      reports_.push_back({DialReport::Kind::Clear, 0});
      origin_ = filtered_;
      travel_ = 0;
      carried_ = 0;
      liftSpent_ = true;
    }
    return;
  }
  travel_ += std::fabs(step);
  if (travel_ > kClearTravel) {
    reports_.push_back({DialReport::Kind::Clear, 0});
    travel_ = 0;
  }
}

void DialTraceDecoder::panEnded(double now) {
  const DialTolerances& t = g_.tolerances;
  if (forgiving()) {
    // The finger held still since its last move: the filter sees it there at the lift.
    const bool filtering = t.filterMinCutoff > 0;
    if (filtering) filtered_ = filter_.feed(unwrapped_, now);
    followTurningPoint();
    const double speed = filtering ? std::fabs(filter_.lastSpeed) : std::fabs(velocity_);
    if (liftSpent_ || (t.restSpeed > 0 && speed > t.restSpeed)) {
      carried_ = std::max(carried_, std::fabs(furthest_ - origin_));
      carriedDirection_ = direction_;
      travel_ = 0;
    } else {
      judgeTurningPoint();
      carriedDirection_ = direction_;
    }
  } else {
    changeOfDirection();
  }
  if (auto item = closestItem(comparedNeedle()))
    wheelAngle_ = *item * (2 * kPi / g_.items) - g_.needleAngle;
}

void DialTraceDecoder::tap(Point p) {
  if (auto item = closestItem(angleFromCenter(p))) select(*item);
}

// The tap recogniser's test, as it writes it: it fails once the touch stands too far from
// where it went down or has been down too long, so a NaN distance or time never fails it.
bool DialTraceDecoder::withinTapLimits(const TouchSample& s) const {
  double distance = std::hypot(s.x - downWindow_.x, s.y - downWindow_.y);
  return !(distance > rules_.tapMaxMovement || s.time - downTime_ > rules_.tapMaxDuration);
}

DialTraceDecoder::Point DialTraceDecoder::toDial(const TouchSample& s) const {
  double half = g_.diameter * 0.5;
  return {s.x - (g_.centerX - half), s.y - (g_.centerY - half)};
}

bool DialTraceDecoder::isTouchable(double x, double y) const {
  double R = g_.diameter * 0.5;
  double dx = x - R, dy = y - R;
  double dist = std::hypot(dx, dy);
  if (!(dist < R) || !(dist > g_.innerDiameter * 0.5)) return false;
  if (!(g_.needleHeight > 0)) return true;
  // Turn the point back so the needle lies along dial angle 0, to the right; y points
  // down, so the needle's direction on screen is (cos α, −sin α).
  double cs = std::cos(g_.needleAngle), sn = std::sin(g_.needleAngle);
  double ux = cs * dx - sn * dy, uy = sn * dx + cs * dy;
  double tipX = R - g_.needleHeight;
  if (!(ux > tipX)) return true;
  // The notch is the V from the tip out to the tangent at the rim, where it is the
  // needle's width across: a point in it is closer to the centre line than its edges.
  double halfWidthPerDepth = (g_.needleWidth * 0.5) / g_.needleHeight;
  return !(std::fabs(uy) < (ux - tipX) * halfWidthPerDepth);
}

void DialTraceDecoder::feed(const TouchSample& s) {
  Point p = toDial(s);
  switch (s.phase) {
    case TouchPhase::Began:
      // A touch off the ring is hit-tested past the dial: its recognisers never see it.
      touch_ = isTouchable(p.x, p.y) ? Touch::Possible : Touch::Ignored;
      tapPossible_ = touch_ == Touch::Possible;
      downWindow_ = {s.x, s.y};
      downDial_ = p;
      downTime_ = s.time;
      return;
    case TouchPhase::Moved:
      if (touch_ == Touch::Panning) {
        panChanged(p, s.time);
      } else if (touch_ == Touch::Possible &&
                 std::hypot(s.x - downWindow_.x, s.y - downWindow_.y) > rules_.panThreshold) {
        // The drag asks the dial whether it may begin, at the point it has reached.
        if (isTouchable(p.x, p.y)) {
          touch_ = Touch::Panning;
          panBegan(p, s.time);
        } else {
          touch_ = Touch::PanFailed;
        }
      }
      // A drag that begins makes the tap fail; so does a touch past the tap's limits.
      if (touch_ == Touch::Panning || !withinTapLimits(s)) tapPossible_ = false;
      return;
    case TouchPhase::Ended:
      if (touch_ == Touch::Panning) {
        panEnded(s.time);
      } else if (tapPossible_ && withinTapLimits(s)) {
        tap(downDial_);
      }
      touch_ = Touch::None;
      tapPossible_ = false;
      return;
    case TouchPhase::Cancelled:
      touch_ = Touch::None;
      tapPossible_ = false;
      return;
    case TouchPhase::Stationary:
      // Time passes with the finger where it was; nothing reaches the recognisers, so
      // neither the tap's limits nor the drag's velocity see this sample.
      return;
  }
}

std::string DialTraceDecoder::text() const {
  std::string out;
  for (const auto& r : reports_)
    out += r.kind == DialReport::Kind::Clear ? std::string("c") : std::to_string(r.index);
  return out;
}

}  // namespace koravel::trace
