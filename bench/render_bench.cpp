// bench-render: lock-screen frames of 1170 × 2532 pixels (390 × 844 points at 3×)
// against copying a frame of that size, the least any frame costs.
//
//   BM_RenderLockScreenFrame  the stock keypad screen, drawn whole
//   BM_RenderDialFrame        the screen with the plug-in opened by the loader, as
//                             koravel-sim opens it, at rest, drawn whole (its rasters kept)
//   BM_RenderDialDragFrame    one moved touch of a drag on the dial and the frame after
//                             it, drawn incrementally, as the window draws
//   BM_FirstFrame             start-up to the first frame with the plug-in opened: the
//                             wallpaper made, the host built, the frame drawn whole by a
//                             new renderer
//   BM_OverDamagedArea        one plain OVER blend of the box a drag frame redraws, for
//                             each frame of a turn of the drag in turn: the drag frame's
//                             floor
//   BM_FrameMemcpy            the peer
//
// The plug-in changes the host's classes for the rest of the process, so the stock
// screen is measured before the first dial benchmark opens it.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "FixedIterations.h"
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
  renderer.render(host->window()->layer(), 3, frame);  // the first frame sizes the bitmap
  for (auto _ : state) {
    AutoreleasePool pool;
    renderer.render(host->window()->layer(), 3, frame);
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
  renderer.render(host->window()->layer(), 3, frame);
  for (auto _ : state) {
    AutoreleasePool pool;
    renderer.invalidate();
    renderer.render(host->window()->layer(), 3, frame);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  measure(state, frame);
}
BENCHMARK(BM_RenderDialFrame)->Unit(benchmark::kMillisecond);

// A drag on the dial as the window sees it: a finger on the ring of digits, half-way
// between its inner and outer edge, moving a degree each 120th of a second, each move
// followed by an incremental frame.
class DialDrag {
 public:
  bool start() {
    openPlugin();
    host_ = makeHost();
    window_ = host_->window();
    geometry_ =
        springboard::DialPlanner::readGeometry(springboard::DialPlanner::dialInWindow(window_));
    if (!geometry_) return false;
    renderer_.setIncremental(true);
    AutoreleasePool pool;
    window_->sendTouch(UITouchPhaseBegan, at(angle_), Clock::now());
    renderer_.render(window_->layer(), 3, frame_);
    for (int i = 0; i < 8; ++i) step();  // past the pan's threshold, the dial turning
    drawn_ = {};
    return true;
  }
  void step() {
    AutoreleasePool pool;
    Clock::advance(1.0 / 120);
    angle_ -= M_PI / 180;
    window_->sendTouch(UITouchPhaseMoved, at(angle_), Clock::now());
    NSRunLoop::mainRunLoop()->runUntilIdle();
    const auto drawing = std::chrono::steady_clock::now();
    renderer_.render(window_->layer(), 3, frame_);
    drawn_ += std::chrono::steady_clock::now() - drawing;
  }
  void finish() { window_->sendTouch(UITouchPhaseEnded, at(angle_), Clock::now()); }

  Bitmap& frame() { return frame_; }
  CGRect damageBounds() const { return renderer_.damageBounds(); }
  // The time spent drawing since start, without the touches.
  double drawnMilliseconds() const {
    return std::chrono::duration<double, std::milli>(drawn_).count();
  }

 private:
  CGPoint at(double angle) const {
    const double radius = (geometry_->diameter + geometry_->innerDiameter) / 4;
    return CGPoint{geometry_->centerX + radius * std::cos(angle),
                   geometry_->centerY - radius * std::sin(angle)};
  }
  std::unique_ptr<springboard::LockScreenHost> host_;
  UIWindow* window_ = nullptr;
  std::optional<koravel::trace::DialGeometry> geometry_;
  LayerRenderer renderer_;
  Bitmap frame_;
  double angle_ = M_PI / 4;
  std::chrono::steady_clock::duration drawn_{};
};

void BM_RenderDialDragFrame(benchmark::State& state) {
  DialDrag drag;
  if (!drag.start()) {
    state.SkipWithError("the plug-in put no dial on the lock screen");
    return;
  }
  double redrawn = 0;
  for (auto _ : state) {
    drag.step();
    redrawn += drag.damageBounds().size.width * drag.damageBounds().size.height;
    benchmark::DoNotOptimize(drag.frame().data());
    benchmark::ClobberMemory();
  }
  drag.finish();
  const Bitmap& frame = drag.frame();
  measure(state, frame);
  // Of the frame's time, the drawing (the rest is the touch and what it sets off).
  state.counters["drawing_ms"] =
      benchmark::Counter(drag.drawnMilliseconds() / static_cast<double>(state.iterations()));
  // The share of the picture inside the box each frame redrew.
  state.counters["redrawn_share"] =
      redrawn / static_cast<double>(state.iterations()) / (frame.width() * frame.height());
}
BENCHMARK(BM_RenderDialDragFrame)->Unit(benchmark::kMillisecond)->Apply(bench::fixedIterations);

void BM_FirstFrame(benchmark::State& state) {
  openPlugin();  // once per process, as dlopen makes it: not part of each start-up
  for (auto _ : state) {
    AutoreleasePool pool;
    auto host = makeHost();
    LayerRenderer renderer;
    Bitmap frame;
    renderer.render(host->window()->layer(), 3, frame);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
    state.PauseTiming();  // taking the screen down is not starting up
    host.reset();
    NSRunLoop::mainRunLoop()->runUntilIdle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

// The floor of a drag frame: one plain OVER blend (Cairo's, of a translucent picture)
// of exactly the box a drag frame redraws, onto the frame. The boxes are those of a
// whole turn of the same drag, frame by frame (a digit passing under the needle grows
// the redrawn box in some frames and not in others), blended in turn.
void BM_OverDamagedArea(benchmark::State& state) {
  DialDrag drag;
  if (!drag.start()) {
    state.SkipWithError("the plug-in put no dial on the lock screen");
    return;
  }
  std::vector<CGRect> boxes;
  for (int degree = 0; degree < 360; ++degree) {
    drag.step();
    const CGRect box = drag.damageBounds();
    if (box.size.width <= 0 || box.size.height <= 0) {
      state.SkipWithError("a drag frame redrew nothing");
      return;
    }
    boxes.push_back(box);
  }
  drag.finish();
  Bitmap& frame = drag.frame();
  // One picture as large as the largest box, placed at each box in turn.
  double w = 0, h = 0;
  for (const CGRect& box : boxes) w = std::max(w, box.size.width), h = std::max(h, box.size.height);
  const int sw = static_cast<int>(w), sh = static_cast<int>(h);
  std::vector<std::uint32_t> layer(static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh),
                                   0x80402010u);
  cairo_surface_t* source = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(layer.data()), CAIRO_FORMAT_ARGB32, sw, sh, sw * 4);
  cairo_surface_t* target = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(frame.data()), CAIRO_FORMAT_ARGB32, frame.width(),
      frame.height(), frame.stride());
  cairo_t* cr = cairo_create(target);
  double blended = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    const CGRect& box = boxes[next];
    next = (next + 1) % boxes.size();
    cairo_set_source_surface(cr, source, box.origin.x, box.origin.y);
    cairo_rectangle(cr, box.origin.x, box.origin.y, box.size.width, box.size.height);
    cairo_fill(cr);
    cairo_surface_flush(target);
    blended += box.size.width * box.size.height;
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  cairo_destroy(cr);
  cairo_surface_destroy(target);
  cairo_surface_destroy(source);
  state.counters["pixels"] = blended / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OverDamagedArea)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
