// The cost of a message: our runtime's send of a cached method against the same work
// done through a C++ virtual call. The GNU libobjc peer is in runtime_libobjc_bench.cpp.
//
// Each benchmark runs one call per iteration that reads a double of its object argument,
// adds it to a double of the receiver and answers the sum. Nothing is stored, so one
// iteration does not wait for the last and the figures are the cost of the call.
#include <benchmark/benchmark.h>

#include "objc/runtime.h"
#include "runtime_virtual_bench.h"

namespace {

class BenchValue : public NSObject {
  OBJC_INTERFACE(BenchValue)
 public:
  double value = 0;
};

class BenchTotal : public NSObject {
  OBJC_INTERFACE(BenchTotal)
 public:
  double addValueOf(BenchValue* v) const { return total_ + v->value; }

 private:
  double total_ = 0.25;
};

}  // namespace

OBJC_IMPLEMENTATION(BenchValue, NSObject) {}
OBJC_IMPLEMENTATION(BenchTotal, NSObject) { cls.method<&BenchTotal::addValueOf>("addValueOf:"); }

static void BM_RuntimeSend(benchmark::State& state) {
  auto total = BenchTotal::alloc();
  auto value = BenchValue::alloc();
  value->value = 1.5;
  NSObject* receiver = total.get();
  BenchValue* argument = value.get();
  SEL sel = "addValueOf:"_sel;
  send<double>(receiver, sel, argument);  // fills the cache
  for (auto _ : state) {
    benchmark::DoNotOptimize(receiver);
    benchmark::DoNotOptimize(send<double>(receiver, sel, argument));
  }
}
BENCHMARK(BM_RuntimeSend);

static void BM_VirtualCall(benchmark::State& state) {
  auto total = makeVirtualTotal();
  VirtualValue value{1.5};
  VirtualTotalBase* receiver = total.get();
  VirtualValue* argument = &value;
  for (auto _ : state) {
    benchmark::DoNotOptimize(receiver);  // unknown dynamic type: no devirtualisation
    benchmark::DoNotOptimize(receiver->addValueOf(argument));
  }
}
BENCHMARK(BM_VirtualCall);
