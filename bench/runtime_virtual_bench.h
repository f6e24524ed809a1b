// The C++ peer of BM_RuntimeSend: a virtual call whose implementation the caller
// cannot see, so the compiler cannot turn it into a direct one.
#pragma once

#include <memory>

struct VirtualValue {
  double value = 0;
};

struct VirtualTotalBase {
  virtual ~VirtualTotalBase() = default;
  virtual double addValueOf(VirtualValue* v) = 0;
};

std::unique_ptr<VirtualTotalBase> makeVirtualTotal();
