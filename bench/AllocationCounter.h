// Counts heap allocations made through operator new anywhere in the process, the
// platform library included: a benchmark linking AllocationCounter.cpp replaces the
// global allocation functions.
#pragma once

namespace bench {
long allocationCount();
}  // namespace bench
