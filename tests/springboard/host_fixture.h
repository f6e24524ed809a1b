// What the host's tests share: the host classes in the runtime, a virtual clock, a
// drained run loop, and a way to swap a method for the length of a test.
#pragma once

#include <gtest/gtest.h>

#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"
#include "objc/runtime.h"
#include "springboard/host/SBHostClasses.h"
#include "substrate/CydiaSubstrate.h"

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(springboard::registerHostClasses({}, &error)) << error;
    Clock::useVirtual(800000000);  // a fixed day, so clock texts are the same on every run
    NSRunLoop::mainRunLoop()->removeAllPending();
  }
  void TearDown() override {
    for (auto it = swapped_.rbegin(); it != swapped_.rend(); ++it)
      method_setImplementation(it->method, it->previous);
    swapped_.clear();
    NSRunLoop::mainRunLoop()->removeAllPending();
    Clock::useReal();
  }
  // Hooks the method as a plug-in would, and puts the previous implementation back at
  // the end of the test.
  void hook(const char* className, SEL sel, IMP replacement, IMP* previous) {
    Class cls = objc_getClass(className);
    ASSERT_TRUE(cls) << className;
    MSHookMessageEx(cls, sel, replacement, previous);
    Method m = class_getInstanceMethod(cls, sel);
    ASSERT_TRUE(m);
    swapped_.push_back({m, *previous});
  }
  static void runLoop(double seconds = 0) {
    if (seconds > 0) NSRunLoop::mainRunLoop()->runFor(seconds);
    NSRunLoop::mainRunLoop()->runUntilIdle();
  }

 private:
  struct Swap {
    Method method;
    IMP previous;
  };
  std::vector<Swap> swapped_;
};
