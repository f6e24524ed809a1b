// A block as an object, so it can travel where an object does (a timer's user info,
// a dictionary value). Runs a std::function.
#pragma once

#include <functional>
#include <memory>

#include "objc/runtime.h"

class NSBlock : public NSObject {
  OBJC_INTERFACE(NSBlock)

 public:
  static std::shared_ptr<NSBlock> withFunction(std::function<void()> fn);
  // Nothing for an empty block. Registered as "invoke".
  void invoke() const;
  const std::function<void()>& function() const { return fn_; }

 private:
  std::function<void()> fn_;
};
