#include "foundation/Clock.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

#include "foundation/NSDate.h"

namespace {
struct ClockState {
  bool isVirtual = false;
  double virtualNow = 0;
  // The real clock: calendar time read once, then a steady clock, so that time never
  // runs backwards under the run loop when the system clock is set.
  double realBase = 0;
  std::chrono::steady_clock::time_point steadyBase;
  ClockState() {
    using namespace std::chrono;
    realBase =
        duration<double>(system_clock::now().time_since_epoch()).count() - NSTimeIntervalSince1970;
    steadyBase = steady_clock::now();
  }
};
ClockState& state() {
  static ClockState s;
  return s;
}
}  // namespace

double Clock::now() {
  auto& s = state();
  if (s.isVirtual) return s.virtualNow;
  using namespace std::chrono;
  return s.realBase + duration<double>(steady_clock::now() - s.steadyBase).count();
}

void Clock::useVirtual(double start) {
  if (!std::isfinite(start)) throw std::invalid_argument("Clock::useVirtual: start is not finite");
  auto& s = state();
  s.isVirtual = true;
  s.virtualNow = start;
}

// The old virtual time stays stored but unread, and real time resumes as though it had run
// throughout.
void Clock::useReal() { state().isVirtual = false; }

bool Clock::isVirtual() { return state().isVirtual; }

void Clock::advance(double seconds) {
  auto& s = state();
  if (!s.isVirtual) throw std::logic_error("Clock::advance: the clock is real");
  if (!std::isfinite(seconds) || seconds < 0)
    throw std::invalid_argument("Clock::advance: the step must be finite and not negative");
  s.virtualNow += seconds;
}

void Clock::advanceTo(double time) {
  auto& s = state();
  if (!s.isVirtual) throw std::logic_error("Clock::advanceTo: the clock is real");
  if (std::isnan(time)) throw std::invalid_argument("Clock::advanceTo: the time is not a number");
  // An earlier time is ignored: at 10, advanceTo(7) leaves 10.
  if (time > s.virtualNow) s.virtualNow = time;
}
