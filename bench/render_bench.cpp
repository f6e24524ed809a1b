// bench-render: drawing one full lock-screen frame (1170 × 2532 pixels: 390 × 844
// points at 3×) against copying a frame of that size, the least any frame costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "foundation/Clock.h"
#include "render/LayerRenderer.h"
#include "springboard/SBHostClasses.h"
#include "springboard/SBLockScreen.h"

namespace {

constexpr int kWidth = 1170, kHeight = 2532;

void BM_RenderLockScreenFrame(benchmark::State& state) {
  Clock::useVirtual(800000000);
  springboard::registerHostClasses({}, nullptr);
  springboard::HostOptions options;
  options.screenSize = {390, 844};
  options.scale = 3;
  springboard::LockScreenHost host(options, *springboard::PasscodeVerifier::make("1234"));
  LayerRenderer renderer;
  Bitmap frame;
  renderer.render(host.window(), 3, frame);  // the first frame sizes the bitmap
  for (auto _ : state) {
    AutoreleasePool pool;
    renderer.render(host.window(), 3, frame);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = frame.width() * frame.height();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.byteSize()));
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

}  // namespace

BENCHMARK_MAIN();
