// bench-dial: one changed drag event of the dial, end to end, against the arithmetic it
// must do (the floor) and against Qt's QDial taking one mouse move (the peer).
//
//   BM_DialDragEvent      one moved touch through the window, the pan recogniser and
//                         onPan: on a 300-point dial with ten items, the needle grown or
//                         shrunk as the item under it allows; counter allocs_per_event
//                         (heap allocations per event, the first 100 events of the new
//                         dial left out) and grown_share (how often the needle is grown,
//                         sampled untimed)
//   BM_DialDragEventForgiving  the same drag with the tolerances the lock screen gives
//                         its dial: the finger filtered, the turning point followed
//   BM_DialOwnHandling    the same drag with the window and the recogniser left out: the
//                         finger's point converted into the dial and handed to the dial's
//                         changed-pan step, as onPan does; the drag event less this is what
//                         delivery costs
//   BM_DialEventMath      the arithmetic of that event as the dial does it, with the same
//                         functions: the recogniser's velocity, the touch taken into the
//                         dial, the finger's angle, the wheel's rotation, every item
//                         mapped into the dial and measured, the closest-item search and
//                         the threshold
//   BM_DialReversalEvent  one moved touch that reverses and dials a digit on the lock
//                         screen's dial (the host's classes with the plug-in installed):
//                         window, recogniser, the plug-in's delegate, and the key press it
//                         queues run by the main queue; counter allocs_per_event
//   BM_QDialMouseMove     (dial_qdial_bench.cpp) QDial 300 × 300 taking one mouse move
//
// The drags move the finger 1° round a circle per event. The program replaces
// operator new to count heap allocations.
#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "DialStage.h"
#include "FixedIterations.h"

#include <algorithm>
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
#include "foundation/NSOperationQueue.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "lockscreen/RVKoravel.h"
#include "quartz/CALayer.h"
#include "springboard/host/SBHostClasses.h"
#include "springboard/host/SBLockScreen.h"
#include "springboard/host/SBUIPasscodeLockView.h"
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

// The dial's changed-pan step, reached past the window and the recogniser.
struct RVCombinationWheelTestAccess {
  static void panChanged(RVCombinationWheel* dial, CGPoint location) { dial->panChanged(location); }
};

namespace {

constexpr double kDegree = 3.141592653589793 / 180;
constexpr double kFingerRadius = 110;
// The run loop's work and the pool wait for every 1024th event: pausing the timer costs
// about 1.7 µs, which spread over fewer events no longer shows in the event's time.
constexpr int kDrainEvery = 1024;
constexpr long kSettlingEvents = 100;

// A new dial on the stage with a drag under way: down, and moved past the pan's
// threshold. next() turns the finger on by a degree, 1/120 s later, and gives its point in
// the window; drain() runs the main run loop's work and empties the pool, and whatever
// else it is given, untimed.
struct DraggedDial {
  AutoreleasePool pool;
  std::shared_ptr<BenchDialHost> host = BenchDialHost::alloc();
  DialStage stage{host.get()};
  UIWindow* window = stage.window.get();
  RVCombinationWheel* dial = stage.dial.get();
  double angle = 0;

  explicit DraggedDial(const rv_dial::Tolerances& tolerances = {}) {
    dial->setTolerances(tolerances);
    window->sendTouch(UITouchPhaseBegan, at(angle), Clock::now());
    for (int i = 0; i < 8; ++i) window->sendTouch(UITouchPhaseMoved, next(), Clock::now());
    NSRunLoop::mainRunLoop()->runUntilIdle();
  }
  ~DraggedDial() { window->sendTouch(UITouchPhaseEnded, at(angle), Clock::now()); }

  static CGPoint at(double a) {
    const CGPoint centre = DialStage::kCentre;
    return CGPoint{centre.x + kFingerRadius * std::cos(a), centre.y - kFingerRadius * std::sin(a)};
  }
  CGPoint next() {
    Clock::advance(1.0 / 120);
    angle -= kDegree;
    return at(angle);
  }
  void drain(benchmark::State& state) {
    drain(state, [] {});
  }
  template <class Untimed>
  void drain(benchmark::State& state, Untimed untimed) {
    state.PauseTiming();
    untimed();
    NSRunLoop::mainRunLoop()->runUntilIdle();
    pool.drain();
    state.ResumeTiming();
  }
};

rv_dial::Tolerances lockScreenTolerances();

void dragEvents(benchmark::State& state, const rv_dial::Tolerances& tolerances) {
  Clock::useVirtual(1000);
  DraggedDial drag(tolerances);
  UIWindow* window = drag.window;

  long made = 0;
  long events = 0;
  long grownSamples = 0;
  long samples = 0;
  long allocatingEvents = 0;
  for (auto _ : state) {
    const CGPoint finger = drag.next();
    const long before = bench::allocationCount();
    window->sendTouch(UITouchPhaseMoved, finger, Clock::now());
    // The first events of a new dial gather what later ones reuse.
    if (++events > kSettlingEvents) {
      made += bench::allocationCount() - before;
      if (bench::allocationCount() != before) ++allocatingEvents;
    }
    if (events % kDrainEvery == 0) {
      // Sampled untimed; 1024° a sample walks the samples through every phase of a slice.
      drag.drain(state, [&] {
        ++samples;
        if (drag.dial->layer()->mask()->animationForKey("growNeedle")) ++grownSamples;
      });
    }
  }
  const double counted = static_cast<double>(std::max(1L, events - kSettlingEvents));
  state.counters["allocs_per_event"] = benchmark::Counter(static_cast<double>(made) / counted);
  state.counters["allocating_share"] =
      benchmark::Counter(static_cast<double>(allocatingEvents) / counted);
  state.counters["grown_share"] = benchmark::Counter(static_cast<double>(grownSamples) /
                                                     static_cast<double>(std::max(1L, samples)));
  state.counters["clears"] = static_cast<double>(drag.host->cleared);
}

void BM_DialDragEvent(benchmark::State& state) { dragEvents(state, {}); }
BENCHMARK(BM_DialDragEvent)->Apply(bench::fixedIterations);

void BM_DialDragEventForgiving(benchmark::State& state) {
  static const rv_dial::Tolerances hand = lockScreenTolerances();
  dragEvents(state, hand);
}
BENCHMARK(BM_DialDragEventForgiving)->Apply(bench::fixedIterations);

void BM_DialOwnHandling(benchmark::State& state) {
  Clock::useVirtual(1000);
  DraggedDial drag;
  RVCombinationWheel* dial = drag.dial;
  long events = 0;
  for (auto _ : state) {
    // The finger's point in the dial, as locationInView takes it from the window.
    const CGPoint location = dial->convertPointFromView(drag.next(), nullptr);
    RVCombinationWheelTestAccess::panChanged(dial, location);
    if (++events % kDrainEvery == 0) drag.drain(state);
  }
  state.counters["clears"] = static_cast<double>(drag.host->cleared);
}
BENCHMARK(BM_DialOwnHandling)->Apply(bench::fixedIterations);

// The same event's arithmetic alone, as the dial does it, with the item centres, the
// wheel's geometry and the dial's size known.
void BM_DialEventMath(benchmark::State& state) {
  const double c = 150;
  const double r = c - 20;
  const double slice = rv_dial::angleSliceForItems(10);
  CGPoint centres[10];
  for (int i = 0; i < 10; ++i)
    centres[i] = {c + r * std::cos(i * slice), c + r * std::sin(-i * slice)};
  const CGPoint mid{c, c};
  // The dial stands in the window as on the drag's stage: 300 × 300 about kCentre.
  const CGPoint window = DialStage::kCentre;
  const CGRect dialBounds{{0, 0}, {2 * c, 2 * c}};
  CGPoint previousTouch{window.x + kFingerRadius, window.y};
  const double needle = 1.5707963267948966;
  // The threshold's half-angle depends only on the sizes, so the dial keeps it.
  const double halfAngle = 0.5 * std::fabs(rv_dial::angleFromPointToPoint({c - 20, 0}, mid) -
                                           rv_dial::angleFromPointToPoint({c + 20, 0}, mid));
  double angle = 0;
  double start = 0;
  double previous = 0, previousTime = 0, now = 0, velocity = -1, travel = 0;
  long grown = 0;
  for (auto _ : state) {
    angle -= kDegree;
    now += 1.0 / 120;
    const CGPoint touch{window.x + kFingerRadius * std::cos(angle),
                        window.y - kFingerRadius * std::sin(angle)};
    benchmark::DoNotOptimize(touch);
    // The recogniser's velocity, and the touch taken into the dial's coordinates.
    const CGPoint touchVelocity{(touch.x - previousTouch.x) / (1.0 / 120),
                                (touch.y - previousTouch.y) / (1.0 / 120)};
    benchmark::DoNotOptimize(touchVelocity);
    previousTouch = touch;
    const CGPoint finger = UIViewPointFromUnturnedSuperview(touch, dialBounds, {0.5, 0.5}, window);
    // The finger's angle, the step, the wrap rule, the velocity and the reversal test.
    const double a = rv_dial::angleFromPointToPoint(finger, mid);
    const double d = a - previous;
    const bool wrap = std::fabs(d) > RVCombinationWheel::kWrapLimit;
    const double step =
        wrap ? (d < 0 ? RVCombinationWheel::kWrapStep : -RVCombinationWheel::kWrapStep) : d;
    const double v = step / (now - previousTime);
    const bool reversal =
        !wrap && velocity != 0 && ((v < 0 && velocity >= 0) || (v >= 0 && velocity < 0));
    benchmark::DoNotOptimize(reversal);
    velocity = v;
    previous = a;
    previousTime = now;
    // The wheel turned with the finger; the travel and the clear rule.
    const UIViewSuperviewMapping wheel{mid, CGAffineTransformMakeRotation(start - a), mid};
    benchmark::DoNotOptimize(wheel);
    travel += std::fabs(step);
    if (travel > RVCombinationWheel::kClearTravel) travel = 0;
    // Every item measured, the closest to the needle, and whether it may be dialled.
    double xs[10], ys[10];
    float angles[10];
    for (int i = 0; i < 10; ++i) {
      const CGPoint p = UIViewPointToSuperview(centres[i], wheel);
      xs[i] = p.x;
      ys[i] = p.y;
    }
    rv_dial::anglesFromPointsToPoint(xs, ys, 10, mid, angles);
    rv_dial::Closest best;
    rv_dial::searchClosest(angles, 10, 0, needle, false, best);
    const bool select =
        !(travel >= 0 && travel < 0.5 * slice) && std::fabs(best.angle - needle) < halfAngle;
    grown += select;
  }
  benchmark::DoNotOptimize(grown);
}
BENCHMARK(BM_DialEventMath)->Apply(bench::fixedIterations);

UIView* findDial(UIView* view) {
  if (view->isKindOfClass(RVCombinationWheel::class_())) return view;
  for (id sub : *view->subviews())
    if (UIView* found = findDial(static_cast<UIView*>(sub))) return found;
  return nullptr;
}

// A reversal on the lock screen's own dial. Between two timed events the finger turns
// on, untimed, until the next item stands exactly under the needle, and the digit is
// taken back from the entry, so every timed event dials one and the passcode is never
// checked.
void installPlugIn() {
  static const bool installed = [] {
    springboard::registerHostClasses({}, nullptr);
    RVKoravelInstall();
    return true;
  }();
  benchmark::DoNotOptimize(installed);
}

// The tolerances the lock screen gives its dial, read from a lock screen of the host's
// classes with the plug-in installed.
rv_dial::Tolerances lockScreenTolerances() {
  installPlugIn();
  AutoreleasePool pool;
  springboard::HostOptions options;
  options.scale = 1;
  const auto verifier = springboard::PasscodeVerifier::make("1234");
  springboard::LockScreenHost host(options, *verifier);
  const auto* dial = static_cast<RVCombinationWheel*>(findDial(host.window()));
  return dial ? dial->tolerances() : rv_dial::Tolerances{};
}

void BM_DialReversalEvent(benchmark::State& state) {
  Clock::useVirtual(2000);
  AutoreleasePool pool;
  installPlugIn();
  springboard::HostOptions options;
  options.scale = 1;
  springboard::LockScreenHost host(options, *springboard::PasscodeVerifier::make("1234"));
  UIWindow* window = host.window();
  auto* dial = static_cast<RVCombinationWheel*>(findDial(window));
  if (!dial) {
    state.SkipWithError("the lock screen shows no dial");
    return;
  }
  const CGRect b = dial->bounds();
  const CGPoint mid{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
  const CGPoint centre = dial->convertPointToView(mid, nullptr);
  const double radius = 0.37 * b.size.width;
  auto at = [&](double a) {
    return CGPoint{centre.x + radius * std::cos(a), centre.y - radius * std::sin(a)};
  };
  double angle = 0;
  auto move = [&](double to) {
    Clock::advance(1.0 / 120);
    angle = to;
    window->sendTouch(UITouchPhaseMoved, at(angle), Clock::now());
  };
  window->sendTouch(UITouchPhaseBegan, at(angle), Clock::now());
  for (int i = 0; i < 8; ++i) move(angle + kDegree);
  // Item k stands exactly under the needle when the finger is at start − (k·slice − π/2).
  const double slice = dial->angleSliceForItems(10);
  const double start = dial->panStartAngleFromOrigin();
  const double needle = dial->needleAngle();
  auto fingerFor = [&](double item) { return start - (item * slice - needle); };
  // A finger turning counterclockwise brings items of lower index under the needle.
  double k = std::floor((start - angle + needle) / slice) - 1;
  double direction = 1;
  auto turnTo = [&](double target) {
    while ((target - angle) * direction > kDegree) move(angle + direction * kDegree);
    move(target);
  };
  turnTo(fingerFor(k));
  NSRunLoop::mainRunLoop()->runUntilIdle();

  SBUIPasscodeLockViewBase* lockView = host.lockView();
  long made = 0, counted = 0, reversals = 0;
  const NSUInteger before0 = lockView->numberOfEnteredCharacters();
  for (auto _ : state) {
    direction = -direction;
    const long before = bench::allocationCount();
    move(angle + direction * kDegree);
    NSRunLoop::mainRunLoop()->runOnce();
    const long allocations = bench::allocationCount() - before;
    state.PauseTiming();
    if (lockView->numberOfEnteredCharacters() > before0) {
      ++reversals;
      lockView->passcodeLockNumberPadBackspaceButtonHit(nullptr);
    }
    // The first digits are left out, while the layers gather what they reuse.
    if (reversals > 10) {
      made += allocations;
      ++counted;
    }
    k -= direction;
    turnTo(fingerFor(k));
    NSRunLoop::mainRunLoop()->runUntilIdle();
    pool.drain();
    state.ResumeTiming();
  }
  state.counters["allocs_per_event"] =
      benchmark::Counter(static_cast<double>(made) / static_cast<double>(std::max(1L, counted)));
  state.counters["dialled_share"] = benchmark::Counter(
      static_cast<double>(reversals) / static_cast<double>(std::max<long>(1, state.iterations())));
  window->sendTouch(UITouchPhaseEnded, at(angle), Clock::now());
  NSRunLoop::mainRunLoop()->runFor(5.0);
  NSRunLoop::mainRunLoop()->removeAllPending();
}
BENCHMARK(BM_DialReversalEvent)->Apply(bench::fixedIterations);

}  // namespace

BENCHMARK_MAIN();
