// Instance variables found by name, read through their declared member.
#include "objc/class_p.h"

namespace objc_detail {
void addIvar(Class cls, const char* name, const char* types, std::ptrdiff_t offset,
             IvarGetter get) {
  cls->details->ivars.push_back(std::make_unique<objc_ivar>(objc_ivar{name, types, offset, get}));
}
}  // namespace objc_detail

Ivar class_getInstanceVariable(Class cls, const char* name) {
  if (!name) return nullptr;
  for (; cls; cls = cls->superclass_)
    for (const auto& ivar : cls->details->ivars)
      if (ivar->name == name) return ivar.get();
  return nullptr;
}

const char* ivar_getName(Ivar ivar) { return ivar ? ivar->name.c_str() : nullptr; }
const char* ivar_getTypeEncoding(Ivar ivar) { return ivar ? ivar->types : nullptr; }
std::ptrdiff_t ivar_getOffset(Ivar ivar) { return ivar ? ivar->offset : 0; }

id object_getIvar(id obj, Ivar ivar) {
  if (!obj || !ivar || !ivar->get) return nullptr;  // nil too for an ivar that is no object
  return ivar->get(obj);
}
