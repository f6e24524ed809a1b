// The peer of BM_RuntimeSend on Debian's GNU Objective-C runtime: the same method on
// classes made at run time, called through objc_msg_lookup as compiled code calls it.
// Kept apart from our headers, which define id, Class and SEL too.
#include <benchmark/benchmark.h>

#include <objc/message.h>
#include <objc/runtime.h>

#include <cstddef>
#include <stdexcept>

namespace {

std::ptrdiff_t totalOffset = 0;
std::ptrdiff_t valueOffset = 0;

// Between function types through void(*)(), the one GCC accepts as "any function".
template <class To, class From>
To functionCast(From f) {
  return reinterpret_cast<To>(reinterpret_cast<void (*)()>(f));
}

double& field(id obj, std::ptrdiff_t offset) {
  return *reinterpret_cast<double*>(reinterpret_cast<char*>(obj) + offset);
}

double addValueOf(id self, SEL, id value) {
  return field(self, totalOffset) + field(value, valueOffset);
}

// GNU libobjc sets itself up when the first compiled Objective-C module announces
// itself through __objc_exec_class. This program has none, so it announces an empty
// module, laid out as GCC's code generator lays one out (module ABI version 8).
struct EmptySymtab {
  unsigned long selectorReferenceCount;
  void* selectorReferences;
  unsigned short classCount;
  unsigned short categoryCount;
  void* definitions[1];
};
struct Module {
  unsigned long version;
  unsigned long size;
  const char* name;
  EmptySymtab* symtab;
};
extern "C" void __objc_exec_class(Module* module);

void startLibobjc() {
  static EmptySymtab symtab{0, nullptr, 0, 0, {nullptr}};
  static Module module{8, sizeof(Module), "bench-runtime", &symtab};
  static const bool started = (__objc_exec_class(&module), true);
  (void)started;
}

Class makeClass(const char* name, const char* ivar) {
  startLibobjc();
  // A root class declares the class pointer every instance starts with.
  Class cls = objc_allocateClassPair(Nil, name, 0);
  if (!cls || !class_addIvar(cls, "isa", sizeof(Class), 3, "#") ||
      !class_addIvar(cls, ivar, sizeof(double), 3, "d"))
    throw std::runtime_error("libobjc refused the benchmark class");
  return cls;
}

}  // namespace

// GNU libobjc keeps its class and selector tables for the life of the process; under
// LeakSanitizer that memory is not this program's leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libobjc.so\n"; }

static void BM_LibobjcSend(benchmark::State& state) {
  static Class valueClass = [] {
    Class cls = makeClass("LibobjcBenchValue", "value");
    objc_registerClassPair(cls);
    valueOffset = ivar_getOffset(class_getInstanceVariable(cls, "value"));
    return cls;
  }();
  static Class totalClass = [] {
    Class cls = makeClass("LibobjcBenchTotal", "total");
    SEL sel = sel_registerName("addValueOf:");
    class_addMethod(cls, sel, functionCast<IMP>(&addValueOf), "d@:@");
    objc_registerClassPair(cls);
    totalOffset = ivar_getOffset(class_getInstanceVariable(cls, "total"));
    return cls;
  }();
  id total = class_createInstance(totalClass, 0);
  id value = class_createInstance(valueClass, 0);
  field(total, totalOffset) = 0.25;
  field(value, valueOffset) = 1.5;
  SEL sel = sel_registerName("addValueOf:");
  using Fn = double (*)(id, SEL, id);
  functionCast<Fn>(objc_msg_lookup(total, sel))(total, sel, value);  // fills the cache
  for (auto _ : state) {
    benchmark::DoNotOptimize(total);
    Fn fn = functionCast<Fn>(objc_msg_lookup(total, sel));
    benchmark::DoNotOptimize(fn(total, sel, value));
  }
  object_dispose(total);
  object_dispose(value);
}
BENCHMARK(BM_LibobjcSend);
