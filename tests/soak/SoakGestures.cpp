#include "SoakGestures.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace soak {

using koravel::trace::TouchPhase;
using koravel::trace::TouchSample;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kClearTravel = 6 * kPi;
// Samples in one stretch of a drag at most; a slower finger is sampled less often.
constexpr int kMaxStepsPerStretch = 400;
// How far from a decision's edge (a distance or a duration) a gesture must stay.
constexpr double kEdgeMargin = 1e-6;
// How far from an edge of the ring a touch-down, or the point where a drag begins, must
// stay. The dial's outline and the model's agree to far less than this; the margin only
// keeps points off the edges themselves, where either answer is right.
constexpr double kSideMargin = 0.01;

double uniform(std::mt19937_64& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}
double logUniform(std::mt19937_64& rng, double lo, double hi) {
  return std::exp(uniform(rng, std::log(lo), std::log(hi)));
}
bool chance(std::mt19937_64& rng, double p) { return uniform(rng, 0, 1) < p; }
int integer(std::mt19937_64& rng, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}
double normal(std::mt19937_64& rng, double sigma) {
  return std::normal_distribution<double>(0, sigma)(rng);
}

}  // namespace

struct GestureMaker::Finger {
  Gesture g;
  double t = 0, x = 0, y = 0;
  void add(TouchPhase phase) { g.samples.push_back({t, phase, x, y, 0}); }
  void down(double px, double py) {
    x = px;
    y = py;
    add(TouchPhase::Began);
  }
  void move(double px, double py, double dt) {
    t += dt;
    x = px;
    y = py;
    add(TouchPhase::Moved);
  }
  void lift(bool cancelled, double dt) {
    t += dt;
    add(cancelled ? TouchPhase::Cancelled : TouchPhase::Ended);
  }
};

GestureMaker::GestureMaker(const koravel::trace::DialGeometry& dial,
                           koravel::trace::GestureRules rules, PointFilter mayTouchDown)
    : dial_(dial), rules_(rules), mayTouchDown_(std::move(mayTouchDown)), shape_(dial, rules) {}

std::uint64_t GestureMaker::gestureSeed(std::uint64_t runSeed, std::uint64_t index) {
  // SplitMix64 of the pair: neighbouring indices give unrelated seeds.
  std::uint64_t z = runSeed + (index + 1) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double GestureMaker::windowX(double radius, double angle) const {
  return dial_.centerX + radius * std::cos(angle);
}
double GestureMaker::windowY(double radius, double angle) const {
  return dial_.centerY - radius * std::sin(angle);  // dial angles turn counterclockwise
}

bool GestureMaker::onRing(double x, double y) const {
  const double half = dial_.diameter / 2;
  return shape_.isTouchable(x - (dial_.centerX - half), y - (dial_.centerY - half));
}

bool GestureMaker::clearlyOneSide(double x, double y) const {
  const bool side = onRing(x, y);
  for (int k = 0; k < 8; ++k) {
    const double a = k * kPi / 4;
    if (onRing(x + kSideMargin * std::cos(a), y + kSideMargin * std::sin(a)) != side) return false;
  }
  return true;
}

void GestureMaker::drag(Rng& rng, Finger& f, double radius, double angle, bool wander) const {
  const double rim = dial_.diameter / 2, hole = dial_.innerDiameter / 2;
  f.down(windowX(radius, angle), windowY(radius, angle));
  double direction = chance(rng, 0.5) ? 1 : -1;
  // A trembling finger turns back and forth by a hair on its way.
  const double tremble = chance(rng, 0.2) ? logUniform(rng, 0.0005, 0.02) : 0;
  const int stretches = chance(rng, 0.5) ? integer(rng, 1, 2) : integer(rng, 3, 7);
  for (int i = 0; i < stretches; ++i) {
    const double p = uniform(rng, 0, 1);
    const double length = p < 0.4    ? uniform(rng, 0.02, 0.6)
                          : p < 0.85 ? uniform(rng, 0.6, 4)
                                     : uniform(rng, 4, 12);
    // From a crawl to a flick; a long stretch is not crawled.
    const double speed = logUniform(rng, length > 1 ? 0.5 : 0.05, 80);
    double dt = uniform(rng, 1.0 / 240, 1.0 / 25);
    int steps = static_cast<int>(std::ceil(length / (speed * dt)));
    if (steps > kMaxStepsPerStretch) {
      steps = kMaxStepsPerStretch;
      dt = length / (speed * steps);
    }
    const double step = length / steps;
    for (int k = 0; k < steps; ++k) {
      angle += direction * step;
      radius += normal(rng, wander ? 1.5 : 0.3);
      radius = wander ? std::clamp(radius, 2.0, rim + 15) : std::clamp(radius, hole + 3, rim - 3);
      const double shown = angle + (tremble > 0 ? normal(rng, tremble) : 0);
      f.move(windowX(radius, shown), windowY(radius, shown), dt * uniform(rng, 0.7, 1.3));
    }
    if (chance(rng, 0.15)) {  // the finger rests, still down
      for (int k = integer(rng, 1, 3); k > 0; --k) f.move(f.x, f.y, uniform(rng, 0.05, 0.4));
    }
    if (chance(rng, 0.75)) direction = -direction;
  }
  f.lift(chance(rng, 0.15), uniform(rng, 1.0 / 240, 0.1));
}

void GestureMaker::clear(Rng& rng, Finger& f) const {
  const double rim = dial_.diameter / 2, hole = dial_.innerDiameter / 2;
  double radius = uniform(rng, hole + 4, rim - 4);
  double angle = uniform(rng, -kPi, kPi);
  f.down(windowX(radius, angle), windowY(radius, angle));
  const double direction = chance(rng, 0.5) ? 1 : -1;
  const double turns = chance(rng, 0.75) ? 1 : 2;
  const double length = turns * kClearTravel + uniform(rng, 0.02, 2.5);
  const double speed = uniform(rng, 4, 25);
  const double dt = uniform(rng, 1.0 / 120, 1.0 / 40);
  const int steps = static_cast<int>(std::ceil(length / (speed * dt)));
  for (int k = 0; k < steps; ++k) {
    angle += direction * length / steps;
    radius = std::clamp(radius + normal(rng, 0.3), hole + 3, rim - 3);
    f.move(windowX(radius, angle), windowY(radius, angle), dt);
  }
  if (chance(rng, 0.35)) {  // then back a little, which may dial what is under the needle
    const double back = uniform(rng, 0.05, 0.8);
    for (int k = 0; k < 8; ++k) {
      angle -= direction * back / 8;
      f.move(windowX(radius, angle), windowY(radius, angle), dt);
    }
  }
  f.lift(chance(rng, 0.1), uniform(rng, 1.0 / 240, 0.1));
}

void GestureMaker::tap(Rng& rng, Finger& f, double x, double y) const {
  f.down(x, y);
  // Most are quick; some are held too long to be a tap.
  const double duration = chance(rng, 0.85) ? uniform(rng, 0.02, 0.45) : uniform(rng, 0.45, 0.9);
  const int moves = integer(rng, 0, 3);
  double t = 0;
  for (int k = 0; k < moves; ++k) {
    const double wobble = chance(rng, 0.8) ? uniform(rng, 0, 8) : uniform(rng, 8, 16);
    const double a = uniform(rng, -kPi, kPi);
    const double at = duration * (k + 1) / (moves + 1);
    f.move(x + wobble * std::cos(a), y + wobble * std::sin(a), at - t);
    t = at;
  }
  f.lift(chance(rng, 0.08), duration - t);
}

void GestureMaker::offRing(Rng& rng, Finger& f, const char* where) const {
  const double rim = dial_.diameter / 2, hole = dial_.innerDiameter / 2;
  const std::string w = where;
  double x = 0, y = 0;
  if (w == "hole") {
    const double r = uniform(rng, 0, std::max(0.0, hole - 3)), a = uniform(rng, -kPi, kPi);
    x = windowX(r, a);
    y = windowY(r, a);
  } else if (w == "notch") {
    // Between the notch's edges: they meet at the tip, the needle's height inside the
    // rim, and stand the needle's width apart at the rim.
    const double depth = uniform(rng, 0.2, 0.8) * dial_.needleHeight;
    const double r = rim - depth;
    const double halfWidth =
        (dial_.needleHeight - depth) * (dial_.needleWidth / 2) / std::max(dial_.needleHeight, 1e-9);
    const double across = uniform(rng, -0.5, 0.5) * halfWidth;
    const double a = dial_.needleAngle;
    x = windowX(r, a) + across * std::sin(a);
    y = windowY(r, a) + across * std::cos(a);
  } else if (w == "corner") {
    const double sx = chance(rng, 0.5) ? 1 : -1, sy = chance(rng, 0.5) ? 1 : -1;
    x = dial_.centerX + sx * uniform(rng, 0.8, 0.98) * rim;
    y = dial_.centerY + sy * uniform(rng, 0.8, 0.98) * rim;
  } else {  // just outside the rim
    const double r = uniform(rng, rim + 3, rim + 30), a = uniform(rng, -kPi, kPi);
    x = windowX(r, a);
    y = windowY(r, a);
  }
  if (chance(rng, 0.6)) {
    tap(rng, f, x, y);
    return;
  }
  // A slide from there, which may cross onto the ring.
  f.down(x, y);
  const double heading = uniform(rng, -kPi, kPi), length = uniform(rng, 5, 150);
  const int steps = integer(rng, 2, 40);
  const double dt = uniform(rng, 1.0 / 240, 1.0 / 25);
  for (int k = 1; k <= steps; ++k)
    f.move(x + length * k / steps * std::cos(heading), y + length * k / steps * std::sin(heading),
           dt);
  f.lift(chance(rng, 0.15), dt);
}

void GestureMaker::slip(Rng& rng, Finger& f) const {
  // Down on the ring close to one of its edges, then straight across it, so the drag
  // would begin, if at all, off the ring.
  const double rim = dial_.diameter / 2, hole = dial_.innerDiameter / 2;
  const int edge = integer(rng, 0, 2);
  double radius = 0, angle = uniform(rng, -kPi, kPi), heading = 0;
  if (edge == 0) {  // the rim, outwards
    radius = rim - uniform(rng, 0.05, 9);
    heading = -angle;
  } else if (edge == 1) {  // the hole's edge, inwards
    radius = hole + uniform(rng, 0.05, 9);
    heading = kPi - angle;
  } else {  // beside the notch, sideways into it
    radius = rim - uniform(rng, 0.1, 0.9) * dial_.needleHeight;
    const double side = chance(rng, 0.5) ? 1 : -1;
    angle = dial_.needleAngle + side * uniform(rng, 0.02, 0.12);
    heading = -(dial_.needleAngle + side * kPi / 2) + kPi;
  }
  f.down(windowX(radius, angle), windowY(radius, angle));
  const double step = uniform(rng, 0.5, 6), dt = uniform(rng, 1.0 / 240, 1.0 / 30);
  for (int k = 1, steps = integer(rng, 3, 30); k <= steps; ++k)
    f.move(f.x + step * std::cos(heading), f.y + step * std::sin(heading), dt);
  f.lift(chance(rng, 0.15), dt);
}

bool GestureMaker::decidable(const Gesture& g) const {
  if (g.samples.size() < 2) return false;
  const TouchSample& down = g.samples.front();
  if (!clearlyOneSide(down.x, down.y) || !mayTouchDown_(down.x, down.y)) return false;
  const double duration = g.samples.back().time - down.time;
  if (std::fabs(duration - rules_.tapMaxDuration) < kEdgeMargin) return false;
  bool beyondThreshold = false;
  for (const TouchSample& s : g.samples) {
    const double d = std::hypot(s.x - down.x, s.y - down.y);
    if (std::fabs(d - rules_.panThreshold) < kEdgeMargin ||
        std::fabs(d - rules_.tapMaxMovement) < kEdgeMargin)
      return false;
    // Where a tap may still be decided, and the point where a drag would begin.
    if (!beyondThreshold && !clearlyOneSide(s.x, s.y)) return false;
    if (s.phase == TouchPhase::Moved && d > rules_.panThreshold) beyondThreshold = true;
  }
  return true;
}

Gesture GestureMaker::makeAny(Rng& rng) const {
  const double rim = dial_.diameter / 2, hole = dial_.innerDiameter / 2;
  Finger f;
  const double p = uniform(rng, 0, 1);
  if (p < 0.45) {
    f.g.kind = "drag";
    drag(rng, f, uniform(rng, hole + 3, rim - 3), uniform(rng, -kPi, kPi), false);
  } else if (p < 0.52) {
    f.g.kind = "wandering drag";
    drag(rng, f, uniform(rng, hole + 3, rim - 3), uniform(rng, -kPi, kPi), true);
  } else if (p < 0.60) {
    f.g.kind = "clear";
    clear(rng, f);
  } else if (p < 0.75) {
    f.g.kind = "tap";
    const double r = uniform(rng, hole + 2, rim - 2), a = uniform(rng, -kPi, kPi);
    tap(rng, f, windowX(r, a), windowY(r, a));
  } else if (p < 0.80) {
    f.g.kind = "slip";
    slip(rng, f);
  } else {
    static constexpr const char* kPlaces[] = {"hole", "notch", "corner", "outside"};
    const char* where = kPlaces[integer(rng, 0, 3)];
    f.g.kind = where;
    offRing(rng, f, where);
  }
  return std::move(f.g);
}

Gesture GestureMaker::make(std::uint64_t seed) const {
  Rng rng(seed);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    Gesture g = makeAny(rng);
    if (decidable(g)) return g;
  }
  throw std::runtime_error("no gesture could be made on this dial: its ring is too thin");
}

}  // namespace soak
