#include "foundation/NSBlock.h"

OBJC_IMPLEMENTATION(NSBlock, NSObject) { cls.method<&NSBlock::invoke>("invoke"); }
OBJC_REGISTER(NSBlock);

std::shared_ptr<NSBlock> NSBlock::withFunction(std::function<void()> fn) {
  auto b = alloc();
  b->fn_ = std::move(fn);
  return b;
}

void NSBlock::invoke() const {
  if (!fn_) return;
  // A copy, so a block that drops the last reference to itself still runs to its end.
  auto fn = fn_;
  fn();
}
