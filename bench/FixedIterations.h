// A benchmark registered with ->Apply(bench::fixedIterations) runs exactly N iterations
// when the environment sets BENCH_ITERATIONS=N, and as Google Benchmark chooses
// otherwise. scripts/instructions-per-event runs a program under callgrind twice, at two
// such lengths: the difference in instructions over the difference in iterations is the
// cost of one iteration, the set-up and tear-down cancelled out.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace bench {

inline void fixedIterations(benchmark::internal::Benchmark* b) {
  const char* text = std::getenv("BENCH_ITERATIONS");
  if (!text) return;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (end != text && *end == '\0' && n > 0) b->Iterations(n);
}

}  // namespace bench
