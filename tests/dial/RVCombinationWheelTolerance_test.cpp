// The dial with its tolerance of a real hand, against the exact rules, on touches a
// trembling finger makes: a pause over a passing digit, an overshoot and the way back, a
// lift to re-grab, a clear that stops past three turns; and the time a flick takes to
// dial.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "DialTestSupport.h"
#include "dial/RVCombinationWheel.h"
#include "foundation/Clock.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSlice = 2 * kPi / 10;
// The lock screen's settings.
constexpr rv_dial::Tolerances kHand{0.025, 1.5, 0.5, 4.0, 0.7};

std::shared_ptr<RecordingHost> NewHost() { return RecordingHost::alloc(); }

double eased(double t) { return t * t * t * (10 + t * (-15 + 6 * t)); }

// A finger on a 300-point dial, 100 points from the centre, sampled at 120 Hz, with
// 2.5 points of tremor at 10 Hz unless told otherwise.
struct Finger {
  DialRig& rig;
  double angle = 0;
  double tremor = 2.5;
  double radius = 100;

  CGPoint where(double t) const {
    const CGPoint p = rig.at(angle, radius);
    const double w = 2 * kPi * 10 * t;
    return {p.x + tremor * std::cos(w), p.y + 0.8 * tremor * std::sin(w + 1)};
  }
  void down(double at) {
    angle = at;
    rig.down(where(Clock::now()));
  }
  // An eased turn over `seconds`; with `liftAt` (0…1), the finger lifts that far into it.
  void turn(double by, double seconds, double liftAt = -1) {
    const double from = angle;
    const int n = static_cast<int>(seconds * 120);
    for (int i = 1; i <= n; ++i) {
      const double f = static_cast<double>(i) / n;
      angle = from + by * eased(f);
      rig.move(where(Clock::now() + rig.step));
      if (liftAt >= 0 && f >= liftAt) return up();
    }
  }
  void hold(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 120); ++i)
      rig.move(where(Clock::now() + rig.step));
  }
  void up() { rig.up(where(Clock::now())); }
};

std::string dialled(RecordingDataSource& host) {
  std::string out;
  for (const std::string& call : host.take({"rvCombinationWheel:didSelectCombinationItem:",
                                            "didClearCombinationForRVCombinationWheel:"}))
    out += call.back() == ':' ? std::string("c") : call.substr(call.rfind(' ') + 1);
  return out;
}

// The item at index k on a wheel with item 0 under the needle stands k slices round from
// it: the finger turns it there by −k slices.
double homeOf(int k) { return kPi / 2 + k * kSlice; }

struct Case {
  const char* name;
  std::function<void(Finger&)> hand;
  std::string exact, forgiving;
};

class DialTolerance : public ::testing::TestWithParam<Case> {};

TEST_P(DialTolerance, APersonsHandDialsWhatItMeant) {
  for (bool hand : {false, true}) {
    auto host = NewHost();
    DialRig rig(host);
    rig.step = 1.0 / 120;
    if (hand) rig.dial()->setTolerances(kHand);
    rig.dial()->snapCombinationItemToNeedleAnimated(rig.item(0), NO);
    host->take();
    Finger finger{rig};
    GetParam().hand(finger);
    rig.run(0.5);
    EXPECT_EQ(hand ? GetParam().forgiving : GetParam().exact, dialled(*host))
        << GetParam().name << (hand ? " with the hand's tolerances" : " with the exact rules");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hands, DialTolerance,
    ::testing::Values(
        // Tremor while the finger rests with digit 2 under the needle, on the way to 3.
        Case{"pause over a passing digit",
             [](Finger& f) {
               f.down(homeOf(3));
               f.turn(-2 * kSlice - 0.1, 0.5);
               f.hold(0.4);
               f.turn(-kSlice, 0.3);
               f.hold(0.3);
               f.up();
             },
             "23", "3"},
        // Past digit 3 by 0.3 of a digit, then back onto it and let go at rest.
        Case{"overshoot and back",
             [](Finger& f) {
               f.down(homeOf(3));
               f.turn(-3.3 * kSlice - 0.1, 0.7);
               f.hold(0.15);
               f.turn(0.3 * kSlice, 0.25);
               f.hold(0.3);
               f.up();
             },
             "", "3"},
        // Lifts at full speed with digit 2 under the needle, grabs again and turns on to 3.
        Case{"re-grab half-way",
             [](Finger& f) {
               f.down(homeOf(3));
               f.turn(-2 * (2 * kSlice + 0.1), 0.6, 0.5);
               f.rig.run(0.15);
               f.down(homeOf(1));
               f.turn(-kSlice - 0.1, 0.3);
               f.hold(0.3);
               f.up();
             },
             "23", "3"},
        // Three turns and a digit more in one go, then let go at rest on that digit.
        Case{"clear that stops past three turns",
             [](Finger& f) {
               f.tremor = 0;
               f.down(homeOf(5));
               f.turn(-(6 * kPi + kSlice + 0.1), 3.0);
               f.hold(0.3);
               f.up();
             },
             "c1", "c"},
        // A steady turn and a flick back: both rules dial it once.
        Case{"turn and flick",
             [](Finger& f) {
               f.down(homeOf(4));
               f.turn(-4 * kSlice - 0.1, 0.6);
               f.hold(0.2);
               f.turn(0.12, 0.09);
               f.up();
             },
             "4", "4"}),
    [](const ::testing::TestParamInfo<Case>& row) {
      std::string name = row.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The flick's reversal counts once the filtered finger has come back the hysteresis,
// where the exact rules take the first sample back (one sample, 8 ms at 120 Hz, after the
// turning point). At a typical flick, 7° in 90 ms, what that adds stays within 50 ms.
double flickDelay(bool hand, double tremor) {
  auto host = NewHost();
  DialRig rig(host);
  rig.step = 1.0 / 120;
  if (hand) rig.dial()->setTolerances(kHand);
  rig.dial()->snapCombinationItemToNeedleAnimated(rig.item(0), NO);
  double dialledAt = NAN;
  host->onSelect = [&] { dialledAt = Clock::now(); };
  Finger finger{rig, 0, tremor};
  finger.down(homeOf(4));
  finger.turn(-4 * kSlice - 0.1, 0.6);
  finger.hold(0.2);
  const double turningPoint = Clock::now();
  finger.turn(7 * kPi / 180, 0.09);
  finger.hold(0.1);
  finger.up();
  return dialledAt - turningPoint;
}

TEST(DialToleranceDelay, AFlickDialsWithin50MillisecondsOfItsTurningPoint) {
  const double still = flickDelay(true, 0), trembling = flickDelay(true, 2.5);
  const double firstSampleBack = 1.0 / 120;
  std::printf(
      "a flick of 7 degrees in 90 ms dials %.1f ms after its turning point (%.1f ms "
      "with tremor); the exact rules could take it %.1f ms after\n",
      still * 1000, trembling * 1000, firstSampleBack * 1000);
  EXPECT_LE(still - firstSampleBack, 0.050 + 1e-9);
  EXPECT_LE(trembling - firstSampleBack, 0.050 + 1e-9);
  EXPECT_LT(flickDelay(false, 0), 0) << "the exact rules dial where the finger stops";
}

}  // namespace
