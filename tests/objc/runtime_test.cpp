/*
 * Registers a one-method class with the runtime, then checks that a send by selector reaches the
 * C++ member and that lookup by name gives the same class object.
 */
#include <gtest/gtest.h>
#include "objc/runtime.h"

class Probe : public NSObject {
  OBJC_INTERFACE(Probe)
 public:
  double twice(double x) { return 2 * x; }
};
OBJC_IMPLEMENTATION(Probe, NSObject) { cls.method<&Probe::twice>("twice:"); }
OBJC_REGISTER(Probe);

TEST(Smoke, Sends) {
  auto p = Probe::alloc();
  EXPECT_EQ(send<double>(p, "twice:"_sel, 2.0), 4.0);
  EXPECT_EQ(objc_getClass("Probe"), Probe::class_());
}
