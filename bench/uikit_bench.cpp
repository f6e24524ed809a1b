// One moved touch through the window and a pan recogniser that has begun, to a target
// action, on a 300-point view: hit-tested once at touch-down, then per event the touch
// update, the recogniser's changed state and the action sent through the runtime. The
// peer sends the same action message alone, the floor under the delivery.
//
// The program replaces operator new to count heap allocations per event
// (allocs_per_event); once the pan has begun a moved touch allocates nothing.
#include <benchmark/benchmark.h>

#include "AllocationCounter.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "foundation/Clock.h"
#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UIWindow.h"

namespace {

// The target: reads what a drag handler reads, the state and the location in the view.
class PanTarget : public NSObject {
  OBJC_INTERFACE(PanTarget)
 public:
  void onPan(UIPanGestureRecognizer* pan) {
    if (pan->state() == UIGestureRecognizerStateChanged) {
      CGPoint p = pan->locationInView(pan->view());
      sum += p.x + p.y;
    }
  }
  double sum = 0;
};
OBJC_IMPLEMENTATION(PanTarget, NSObject) { cls.method<&PanTarget::onPan>("onPan:"); }
OBJC_REGISTER(PanTarget);

struct Scene {
  std::shared_ptr<UIWindow> window = UIWindow::alloc();
  std::shared_ptr<UIView> view = UIView::alloc();
  std::shared_ptr<UIPanGestureRecognizer> pan = UIPanGestureRecognizer::alloc();
  std::shared_ptr<PanTarget> target = PanTarget::alloc();
  Scene() {
    window->initWithFrame({{0, 0}, {320, 480}});
    view->initWithFrame({{10, 90}, {300, 300}});
    window->addSubview(view.get());
    pan->initWithTargetAction(target.get(), "onPan:"_sel);
    view->addGestureRecognizer(pan.get());
  }
};

// A point on a circle of radius 100 about the view's centre, as a finger turning a dial.
CGPoint onCircle(long i) {
  const double a = static_cast<double>(i % 360) * 0.0174532925199432957;
  return {160 + 100 * std::cos(a), 240 + 100 * std::sin(a)};
}

void BM_WindowPanMove(benchmark::State& state) {
  Clock::useVirtual(0);
  Scene scene;
  double t = 0;
  scene.window->sendTouch(UITouchPhaseBegan, onCircle(0), t);
  scene.window->sendTouch(UITouchPhaseMoved, onCircle(30), t += 0.008);  // the pan begins
  if (scene.pan->state() != UIGestureRecognizerStateBegan) state.SkipWithError("pan did not begin");
  long i = 30;
  const long before = bench::allocationCount();
  for (auto _ : state) {
    scene.window->sendTouch(UITouchPhaseMoved, onCircle(++i), t += 0.008);
  }
  const long allocated = bench::allocationCount() - before;
  scene.window->sendTouch(UITouchPhaseEnded, onCircle(i), t += 0.008);
  benchmark::DoNotOptimize(scene.target->sum);
  state.counters["allocs_per_event"] =
      benchmark::Counter(static_cast<double>(allocated) / static_cast<double>(state.iterations()));
  Clock::useReal();
}
BENCHMARK(BM_WindowPanMove);

void BM_PanActionAlone(benchmark::State& state) {
  Clock::useVirtual(0);
  Scene scene;
  scene.window->sendTouch(UITouchPhaseBegan, onCircle(0), 0);
  scene.window->sendTouch(UITouchPhaseMoved, onCircle(30), 0.008);
  scene.window->sendTouch(UITouchPhaseMoved, onCircle(31), 0.016);  // changed
  const long before = bench::allocationCount();
  for (auto _ : state) {
    send<void>(scene.target, "onPan:"_sel, scene.pan.get());
  }
  const long allocated = bench::allocationCount() - before;
  benchmark::DoNotOptimize(scene.target->sum);
  state.counters["allocs_per_event"] =
      benchmark::Counter(static_cast<double>(allocated) / static_cast<double>(state.iterations()));
  scene.window->sendTouch(UITouchPhaseEnded, onCircle(31), 0.024);
  Clock::useReal();
}
BENCHMARK(BM_PanActionAlone);

}  // namespace

BENCHMARK_MAIN();
