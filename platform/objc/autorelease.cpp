// The autorelease pool stack: one flat list, each pool a mark into it.
#include <vector>

#include "objc/NSObject.h"

namespace {
std::vector<std::shared_ptr<NSObject>>& parked() {
  // Released at exit, after everything that could still hand out a parked object.
  static std::vector<std::shared_ptr<NSObject>> list;
  return list;
}
}  // namespace

id objc_autorelease(std::shared_ptr<NSObject> obj) {
  id raw = obj.get();
  if (obj) parked().push_back(std::move(obj));
  return raw;
}

AutoreleasePool::AutoreleasePool() : mark_(parked().size()) {}
AutoreleasePool::~AutoreleasePool() { drain(); }

void AutoreleasePool::drain() {
  auto& list = parked();
  // Releasing can autorelease more (a destructor that returns an object), so pop one by one.
  while (list.size() > mark_) {
    auto last = std::move(list.back());
    list.pop_back();
    last.reset();
  }
}
