// Private state of a class object.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "objc/runtime.h"

struct objc_method {
  SEL name;
  IMP imp;
  Class owner;  // the class whose method this is
};

struct objc_ivar {
  std::string name;
  const char* types;
  std::ptrdiff_t offset;
  objc_detail::IvarGetter get;
};

struct objc_class::Details {
  std::string name;
  bool isMeta = false;
  objc_detail::Factory factory = nullptr;
  // Methods the class itself defines, by selector; stable addresses for Method handles.
  std::unordered_map<SEL, std::unique_ptr<objc_method>> methods;
  std::vector<std::unique_ptr<objc_ivar>> ivars;
  std::vector<IMP> cache;  // the storage of cacheSlots; may be longer than cacheSize
};

namespace objc_detail {
Method ownMethod(Class cls, SEL sel);
void invalidateDispatch();
}  // namespace objc_detail
