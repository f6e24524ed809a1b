// The object that stands for "nothing" inside collections.
#pragma once

#include "objc/runtime.h"

class NSNull : public NSObject {
  OBJC_INTERFACE(NSNull)

 public:
  // The one instance.
  static NSNull* null();
  std::string description() const override { return "<null>"; }
};
