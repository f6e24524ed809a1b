// Random gestures on a rotary dial, as a restless finger makes them: drags of any length
// and speed with reversals, rests and trembling, drags on past three full turns, taps on
// the ring, touches in the hole, the notch and the corners, slips off the ring's edges,
// and touches that are cancelled.
//
// Every gesture is a list of touch samples with times from its own start. Each gesture
// comes from its own seed, so one of them can be made again from the run's seed and
// its index alone.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "trace/DialTraceDecoder.h"

namespace soak {

struct Gesture {
  std::string kind;  // "drag", "clear", "tap", "hole", "notch", "corner", …
  std::vector<koravel::trace::TouchSample> samples;  // times from the gesture's start
};

// Where a touch-down in window points may go, besides the dial: false for a point
// whose touch would reach something else of the screen that acts on it.
using PointFilter = std::function<bool(double x, double y)>;

class GestureMaker {
 public:
  GestureMaker(const koravel::trace::DialGeometry& dial, koravel::trace::GestureRules rules,
               PointFilter mayTouchDown);

  // The seed of gesture `index` of a run with seed `runSeed`.
  static std::uint64_t gestureSeed(std::uint64_t runSeed, std::uint64_t index);

  // A gesture whose touch-down point, and the point where a drag would begin, lie
  // clearly on one side of every edge of the ring, so the dial and a model of it
  // cannot honestly differ on whether the dial takes the touch.
  Gesture make(std::uint64_t seed) const;

 private:
  using Rng = std::mt19937_64;
  struct Finger;

  Gesture makeAny(Rng& rng) const;
  void drag(Rng& rng, Finger& f, double radius, double angle, bool wander) const;
  void clear(Rng& rng, Finger& f) const;
  void tap(Rng& rng, Finger& f, double x, double y) const;
  void offRing(Rng& rng, Finger& f, const char* where) const;
  void slip(Rng& rng, Finger& f) const;
  bool decidable(const Gesture& g) const;
  // The same answer of the model for the point and for points a little way round it.
  bool clearlyOneSide(double x, double y) const;
  bool onRing(double x, double y) const;

  double windowX(double radius, double angle) const;
  double windowY(double radius, double angle) const;

  koravel::trace::DialGeometry dial_;
  koravel::trace::GestureRules rules_;
  PointFilter mayTouchDown_;
  koravel::trace::DialTraceDecoder shape_;  // only its isTouchable is used
};

}  // namespace soak
