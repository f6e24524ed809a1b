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
  std::vector<IMP> cache;  // the storage of cacheSlots once the class caches an answer
};

namespace objc_detail {
Method ownMethod(Class cls, SEL sel);
void invalidateDispatch();
// The shared table of unknownImp, with a slot for every selector there is room for.
const IMP* unknownSlots();
std::uint32_t dispatchRoom();
// Makes room for at least `selectors` selectors: the shared table and every class's own
// cache grow.
void makeDispatchRoom(std::uint32_t selectors);
// The classes' part of it: a class on the old shared table moves to the new one, every
// other class's own cache grows to `room` slots of unknownImp.
void growDispatchRoom(std::uint32_t room, const IMP* oldShared, const IMP* newShared);
}  // namespace objc_detail
