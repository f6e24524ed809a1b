// bench-dial: one changed drag event of the dial, end to end, against the arithmetic it
// must do (the floor) and against Qt's QDial taking one mouse move (the peer).
//
//   BM_DialDragEvent   one moved touch through the window, the pan recogniser and
//                      onPan: on a 300-point dial with ten items, the needle grown or
//                      shrunk as the item under it allows; counter allocs_per_event
//   BM_DialEventMath   the finger's angle, every item's measured angle and the two
//                      threshold angles, without platform calls
//   BM_QDialMouseMove  (dial_qdial_bench.cpp) QDial 300 × 300 taking one mouse move
//
// Both drags move the finger 1° round a circle per event. The program replaces
// operator new to count heap allocations.
#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "DialStage.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "dial/RVCombinationItem.h"
#include "dial/RVCombinationWheel.h"
#include "dial/RVCombinationWheelProtocols.h"
#include "dial/RVCombinationWheel_p.h"
#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "quartz/CALayer.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UILabel.h"
#include "uikit/UIWindow.h"

// The lock-screen-like stage's host, counting the reports.
class BenchDialHost : public StageDialHost {
  OBJC_INTERFACE(BenchDialHost)
 public:
  BenchDialHost() { labelled = true; }
  void didSelect(RVCombinationWheel*, RVCombinationItem*) { ++selected; }
  void didEnter(RVCombinationWheel*, NSArray*) {}
  void didClear(RVCombinationWheel*) { ++cleared; }
  long selected = 0, cleared = 0;
};

OBJC_IMPLEMENTATION(BenchDialHost, StageDialHost) {
  using H = BenchDialHost;
  RVAdoptProtocolMethod<&H::didSelect>(cls, RVDidSelectCombinationItem);
  RVAdoptProtocolMethod<&H::didEnter>(cls, RVDidEnterCombination);
  RVAdoptProtocolMethod<&H::didClear>(cls, RVDidClearCombination);
}
OBJC_REGISTER(BenchDialHost);

namespace {

constexpr double kDegree = 3.141592653589793 / 180;
constexpr double kFingerRadius = 110;
constexpr int kDrainEvery = 64;

void BM_DialDragEvent(benchmark::State& state) {
  Clock::useVirtual(1000);
  AutoreleasePool pool;
  auto host = BenchDialHost::alloc();
  DialStage stage(host.get());
  UIWindow* window = stage.window.get();
  RVCombinationWheel* dial = stage.dial.get();
  const CGPoint centre = DialStage::kCentre;
  auto at = [&](double angle) {
    return CGPoint{centre.x + kFingerRadius * std::cos(angle),
                   centre.y - kFingerRadius * std::sin(angle)};
  };

  // The drag has begun: down, and moved past the pan's threshold.
  double angle = 0;
  window->sendTouch(UITouchPhaseBegan, at(angle), Clock::now());
  for (int i = 0; i < 8; ++i) {
    Clock::advance(1.0 / 120);
    angle -= kDegree;
    window->sendTouch(UITouchPhaseMoved, at(angle), Clock::now());
  }
  NSRunLoop::mainRunLoop()->runUntilIdle();

  long made = 0;
  long events = 0;
  long grownEvents = 0;
  long allocatingEvents = 0;
  for (auto _ : state) {
    Clock::advance(1.0 / 120);
    angle -= kDegree;
    const long before = bench::allocationCount();
    window->sendTouch(UITouchPhaseMoved, at(angle), Clock::now());
    made += bench::allocationCount() - before;
    if (bench::allocationCount() != before) ++allocatingEvents;
    ++events;
    if (dial->layer()->mask()->animationForKey("growNeedle")) ++grownEvents;
    if (events % kDrainEvery == 0) {
      state.PauseTiming();
      NSRunLoop::mainRunLoop()->runUntilIdle();
      pool.drain();
      state.ResumeTiming();
    }
  }
  state.counters["allocs_per_event"] =
      benchmark::Counter(static_cast<double>(made) / static_cast<double>(events));
  // The events that allocate at all: only the first changes of the needle's form in a
  // dial's life, while the mask layer gathers the outlines and the animation it reuses.
  state.counters["allocating_share"] =
      benchmark::Counter(static_cast<double>(allocatingEvents) / static_cast<double>(events));
  state.counters["grown_share"] =
      benchmark::Counter(static_cast<double>(grownEvents) / static_cast<double>(events));
  state.counters["clears"] = static_cast<double>(host->cleared);
  window->sendTouch(UITouchPhaseEnded, at(angle), Clock::now());
}
BENCHMARK(BM_DialDragEvent);

// The same event's arithmetic alone, with the item centres and the dial's size known.
void BM_DialEventMath(benchmark::State& state) {
  const double c = 150;
  const double r = c - 20;
  const double slice = rv_dial::angleSliceForItems(10);
  std::vector<CGPoint> centres;
  for (int i = 0; i < 10; ++i) {
    centres.push_back({c + r * std::cos(i * slice), c + r * std::sin(-i * slice)});
  }
  const CGPoint mid{c, c};
  const double start = 0;
  double angle = 0;
  for (auto _ : state) {
    angle -= kDegree;
    const CGPoint finger{c + kFingerRadius * std::cos(angle), c - kFingerRadius * std::sin(angle)};
    benchmark::DoNotOptimize(finger);
    const double a = rv_dial::angleFromPointToPoint(finger, mid);
    const double phi = start - a;
    const double cs = std::cos(phi), sn = std::sin(phi);
    auto seen = [&](const CGPoint& p) {
      // The wheel's rotation about the centre.
      const double dx = p.x - c, dy = p.y - c;
      return CGPoint{c + dx * cs - dy * sn, c + dx * sn + dy * cs};
    };
    double nearest = 1e300;
    const CGPoint* best = &centres[0];
    for (const CGPoint& p : centres) {
      const double d = std::fabs(1.5707963267948966 - rv_dial::angleFromPointToPoint(seen(p), mid));
      if (d < nearest) {
        nearest = d;
        best = &p;
      }
    }
    // The threshold measures the item found once more, and the item's half-width at
    // the rim as two angles.
    const double f = rv_dial::angleFromPointToPoint(seen(*best), mid);
    const double l = rv_dial::angleFromPointToPoint({c - 20, 0}, mid);
    const double m = rv_dial::angleFromPointToPoint({c + 20, 0}, mid);
    benchmark::DoNotOptimize(std::fabs(f - 1.5707963267948966) < 0.5 * std::fabs(l - m));
  }
}
BENCHMARK(BM_DialEventMath);

}  // namespace

BENCHMARK_MAIN();
