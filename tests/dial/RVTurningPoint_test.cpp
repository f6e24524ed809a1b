// The low-pass filter of the finger's angle and the turning point it tells apart from
// tremor.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dial/RVOneEuroFilter.h"
#include "dial/RVTurningPoint.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Tremor of 0.03 rad at 10 Hz on a still finger, sampled at 120 Hz for a second.
double filteredTremorSwing(rv_dial::OneEuroFilter f) {
  double lo = INFINITY, hi = -INFINITY;
  for (int i = 0; i <= 120; ++i) {
    const double t = i / 120.0;
    const double v = f.filter(0.03 * std::sin(2 * kPi * 10 * t), t);
    if (t > 0.5) lo = std::fmin(lo, v), hi = std::fmax(hi, v);
  }
  return hi - lo;
}

TEST(OneEuroFilter, SmoothsTremorAtRestAndKeepsUpWithATurn) {
  // A plain first-order filter at 1.5 Hz keeps about a sixth of 10 Hz tremor.
  EXPECT_LT(filteredTremorSwing({1.5, 2, 2}), 0.06 * 0.25);
  EXPECT_GT(filteredTremorSwing({1000, 0, 2}), 0.06 * 0.9);

  // A steady turn of 6 rad/s: the speed steers the cutoff up, so the lag stays small
  // where a filter without it falls far behind.
  rv_dial::OneEuroFilter quick(1.5, 2, 2), plain(1.5, 0, 2);
  double q = 0, p = 0;
  for (int i = 0; i <= 60; ++i) {
    q = quick.filter(6.0 * i / 120, i / 120.0);
    p = plain.filter(6.0 * i / 120, i / 120.0);
  }
  EXPECT_LT(3.0 - q, 0.1);
  EXPECT_GT(3.0 - p, 0.4);
  EXPECT_GT(quick.speed(), 3.0);
}

TEST(OneEuroFilter, IgnoresSamplesWithoutTimeOrValue) {
  rv_dial::OneEuroFilter f(1, 1, 1);
  EXPECT_EQ(f.filter(2.0, 1.0), 2.0);  // the first sample as it is
  EXPECT_EQ(f.filter(5.0, 1.0), 2.0);  // no interval
  EXPECT_EQ(f.filter(5.0, 0.5), 2.0);  // back in time
  EXPECT_EQ(f.filter(NAN, 2.0), 2.0);
  EXPECT_EQ(f.filter(5.0, INFINITY), 2.0);
  const double v = f.filter(5.0, 2.0);
  EXPECT_GT(v, 2.0);
  EXPECT_LT(v, 5.0);
  EXPECT_TRUE(std::isfinite(f.speed()));
}

rv_dial::Tolerances hysteresisOnly(double h) {
  rv_dial::Tolerances t;
  t.reversalHysteresis = h;
  return t;
}

TEST(TurningPoint, AReversalCountsOnceTheFingerComesBackTheHysteresis) {
  rv_dial::TurningPoint tp;
  tp.begin(1.0, 0, hysteresisOnly(0.05));
  double t = 0;
  auto step = [&](double d) { return tp.follow(d, t += 0.01); };
  EXPECT_FALSE(step(0.04));  // not yet a direction
  EXPECT_FALSE(step(0.5));
  EXPECT_NEAR(tp.travelNow(), 0.54, 1e-12);
  EXPECT_FALSE(step(-0.03));  // back less than the hysteresis: tremor
  EXPECT_NEAR(tp.wayBack(), -0.03, 1e-12);
  EXPECT_TRUE(step(-0.02));  // back the hysteresis from the furthest point
  EXPECT_NEAR(tp.wayBack(), -0.05, 1e-12);
  EXPECT_NEAR(tp.travelToTurningPoint(), 0.54, 1e-12);
  tp.judged(false, true, false);
  // Nothing dialled there: its travel is kept for the next turning point.
  EXPECT_NEAR(tp.carried(), 0.54, 1e-12);
  EXPECT_NEAR(tp.travelNow(), 0.05, 1e-12);
  EXPECT_FALSE(step(-0.1));
  EXPECT_TRUE(step(0.06));
  EXPECT_NEAR(tp.judgedTravel(), 0.54 + 0.15, 1e-12);
  tp.judged(true, true, false);
  EXPECT_EQ(tp.carried(), 0);
}

TEST(TurningPoint, TremorKeepsNoTravelAndALiftIsJudgedBySpeed) {
  rv_dial::Tolerances t{0.03, 1.5, 2, 2, 0.5};
  rv_dial::TurningPoint tp;
  tp.begin(0, 0, t);
  double time = 0, a = 0, prev = 0;
  auto to = [&](double angle) {
    const bool r = tp.follow(angle - prev, time += 1 / 120.0);
    prev = angle;
    return r;
  };
  // Tremor of 0.03 rad at 10 Hz on a still finger for half a second: no reversal, and
  // no travel to speak of, where its path adds up to 0.6 rad.
  for (int i = 0; i < 60; ++i) EXPECT_FALSE(to(a + 0.03 * std::sin(2 * kPi * 10 * i / 120.0)));
  EXPECT_LT(tp.travelNow(), 0.03);
  // A lift a moment later, the finger at rest, may dial; one right after a quick move
  // may not.
  tp.lift(time + 0.1);
  EXPECT_TRUE(tp.liftMayDial(0));
  rv_dial::TurningPoint moving;
  moving.begin(0, 0, t);
  for (int i = 1; i <= 10; ++i) moving.follow(0.05, i / 120.0);
  moving.lift(11 / 120.0);
  EXPECT_FALSE(moving.liftMayDial(0));
  // A clear spends the lift.
  tp.cleared();
  EXPECT_FALSE(tp.liftMayDial(0));
}

}  // namespace
