// bench-render: lock-screen frames of 1170 × 2532 pixels (390 × 844 points at 3×)
// against copying a frame of that size, the least any frame costs.
//
//   BM_RenderLockScreenFrame  the stock keypad screen, drawn whole
//   BM_RenderDialFrame        the screen with the plug-in opened by the loader, as
//                             koravel-sim opens it, at rest, drawn whole (its rasters kept)
//   BM_RenderDialDragFrame    one moved touch of a drag on the dial and the frame after
//                             it, drawn incrementally, as the window draws
//   BM_FrameMemcpy            the peer
//
// The plug-in changes the host's classes for the rest of the process, so the stock
// screen is measured before the first dial benchmark opens it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"
#include "render/LayerRenderer.h"
#include "springboard/finger/DialPlanner.h"
#include "springboard/host/SBHostClasses.h"
#include "springboard/host/SBLockScreen.h"
#include "substrate/DynamicLibraries.h"

namespace {

constexpr int kWidth = 1170, kHeight = 2532;

std::unique_ptr<springboard::LockScreenHost> makeHost() {
  Clock::useVirtual(800000000);
  springboard::registerHostClasses({}, nullptr);
  springboard::HostOptions options;
  options.screenSize = {390, 844};
  options.scale = 3;
  auto host = std::make_unique<springboard::LockScreenHost>(
      options, *springboard::PasscodeVerifier::make("1234"));
  NSRunLoop::mainRunLoop()->runUntilIdle();
  return host;
}

// The plug-in of the build tree, opened once, as the host's loader opens it.
void openPlugin() {
  static const bool opened = [] {
    // As in the host: its classes exist before the plug-in's constructor looks for them.
    springboard::registerHostClasses({}, nullptr);
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    auto folder =
        exe.parent_path().parent_path() / "Library" / "MobileSubstrate" / "DynamicLibraries";
    DynamicLibrariesReport report = loadDynamicLibraries(folder);
    return !report.opened.empty() && report.failed.empty();
  }();
  if (!opened) throw std::runtime_error("the plug-in of the build tree did not open");
}

void measure(benchmark::State& state, const Bitmap& frame) {
  state.counters["pixels"] = frame.width() * frame.height();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.byteSize()));
}

void BM_RenderLockScreenFrame(benchmark::State& state) {
  auto host = makeHost();
  LayerRenderer renderer;
  Bitmap frame;
  renderer.render(host->window(), 3, frame);  // the first frame sizes the bitmap
  for (auto _ : state) {
    AutoreleasePool pool;
    renderer.render(host->window(), 3, frame);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  measure(state, frame);
}
BENCHMARK(BM_RenderLockScreenFrame)->Unit(benchmark::kMillisecond);

void BM_FrameMemcpy(benchmark::State& state) {
  std::vector<std::uint32_t> from(static_cast<std::size_t>(kWidth) * kHeight, 0xff336699u);
  std::vector<std::uint32_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(from.size() * 4));
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMillisecond);

void BM_RenderDialFrame(benchmark::State& state) {
  openPlugin();
  auto host = makeHost();
  if (!springboard::DialPlanner::dialInWindow(host->window())) {
    state.SkipWithError("the plug-in put no dial on the lock screen");
    return;
  }
  LayerRenderer renderer;
  renderer.setIncremental(true);
  Bitmap frame;
  renderer.render(host->window(), 3, frame);
  for (auto _ : state) {
    AutoreleasePool pool;
    renderer.invalidate();
    renderer.render(host->window(), 3, frame);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  measure(state, frame);
}
BENCHMARK(BM_RenderDialFrame)->Unit(benchmark::kMillisecond);

void BM_RenderDialDragFrame(benchmark::State& state) {
  openPlugin();
  auto host = makeHost();
  UIWindow* window = host->window();
  auto geometry =
      springboard::DialPlanner::readGeometry(springboard::DialPlanner::dialInWindow(window));
  if (!geometry) {
    state.SkipWithError("the plug-in put no dial on the lock screen");
    return;
  }
  // The finger on the ring of digits, half-way between its inner and outer edge.
  const double radius = (geometry->diameter + geometry->innerDiameter) / 4;
  auto at = [&](double angle) {
    return CGPoint{geometry->centerX + radius * std::cos(angle),
                   geometry->centerY - radius * std::sin(angle)};
  };
  constexpr double kDegree = M_PI / 180;
  LayerRenderer renderer;
  renderer.setIncremental(true);
  Bitmap frame;
  double angle = M_PI / 4;
  std::chrono::steady_clock::duration drawn{};
  auto step = [&] {
    AutoreleasePool pool;
    Clock::advance(1.0 / 120);
    angle -= kDegree;
    window->sendTouch(UITouchPhaseMoved, at(angle), Clock::now());
    NSRunLoop::mainRunLoop()->runUntilIdle();
    const auto drawing = std::chrono::steady_clock::now();
    renderer.render(window, 3, frame);
    drawn += std::chrono::steady_clock::now() - drawing;
  };
  {
    AutoreleasePool pool;
    window->sendTouch(UITouchPhaseBegan, at(angle), Clock::now());
    renderer.render(window, 3, frame);
  }
  for (int i = 0; i < 8; ++i) step();  // past the pan's threshold, the dial turning
  drawn = {};
  double redrawn = 0;
  for (auto _ : state) {
    step();
    redrawn += renderer.damageBounds().size.width * renderer.damageBounds().size.height;
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  window->sendTouch(UITouchPhaseEnded, at(angle), Clock::now());
  measure(state, frame);
  // Of the frame's time, the drawing (the rest is the touch and what it sets off).
  state.counters["drawing_ms"] =
      benchmark::Counter(std::chrono::duration<double, std::milli>(drawn).count() /
                         static_cast<double>(state.iterations()));
  // The share of the picture inside the box each frame redrew.
  state.counters["redrawn_share"] =
      redrawn / static_cast<double>(state.iterations()) / (frame.width() * frame.height());
}
BENCHMARK(BM_RenderDialDragFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
