// A clean main loop on a virtual clock starting at 0, an empty log sink, and a pool
// that releases what the test autoreleased.
#pragma once

#include <gtest/gtest.h>

#include "foundation/CFLog.h"
#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"

class FoundationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::useVirtual(0);
    NSRunLoop::mainRunLoop()->removeAllPending();
    CFLogSink::clear();
  }
  void TearDown() override {
    NSRunLoop::mainRunLoop()->removeAllPending();
    Clock::useReal();
  }
  NSRunLoop* loop() { return NSRunLoop::mainRunLoop(); }

  AutoreleasePool pool_;
};
