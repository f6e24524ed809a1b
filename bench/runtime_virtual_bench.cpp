/*
 * Hides the adder in its own translation unit, so callers reach it only virtually.
 */
#include "runtime_virtual_bench.h"

namespace {
struct VirtualTotal final : VirtualTotalBase {
  double addValueOf(VirtualValue* v) override { return total_ + v->value; }
  double total_ = 0.25;
};
}  // namespace

std::unique_ptr<VirtualTotalBase> makeVirtualTotal() { return std::make_unique<VirtualTotal>(); }
