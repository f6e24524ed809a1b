#include "objc/class_p.h"

#include <cstdio>

namespace {
id allocThunk(Class self, SEL) {
  auto factory = self->details->factory;
  return factory ? objc_autorelease(factory()) : nullptr;
}
id initThunk(id self, SEL) { return self; }
BOOL respondsThunk(id self, SEL, SEL sel) { return self->respondsToSelector(sel); }
BOOL isKindThunk(id self, SEL, Class cls) { return self->isKindOfClass(cls); }
}  // namespace

Class NSObject::class_() {
  static const Class made = [] {
    Class c = objc_detail::defineClass("NSObject", nullptr,
                                       [] { return NSObject::alloc(); });
    objc_detail::defineMethod(object_getClass(c), "alloc"_sel,
                              imp_implementationWithFunction<&allocThunk>());
    objc_detail::defineMethod(c, "init"_sel, imp_implementationWithFunction<&initThunk>());
    objc_detail::defineMethod(c, "respondsToSelector:"_sel,
                              imp_implementationWithFunction<&respondsThunk>());
    objc_detail::defineMethod(c, "isKindOfClass:"_sel,
                              imp_implementationWithFunction<&isKindThunk>());
    return c;
  }();
  return made;
}
OBJC_REGISTER(NSObject);

BOOL NSObject::respondsToSelector(SEL sel) const {
  return class_respondsToSelector(objc_detail::isaOf(const_cast<NSObject*>(this)), sel);
}

BOOL NSObject::isKindOfClass(Class cls) const {
  return cls && class_isSubclassOf(objc_detail::isaOf(const_cast<NSObject*>(this)), cls);
}

BOOL NSObject::isMemberOfClass(Class cls) const {
  return cls && objc_detail::isaOf(const_cast<NSObject*>(this)) == cls;
}

std::string NSObject::description() const {
  char text[96];
  std::snprintf(text, sizeof text, "<%s: %p>", object_getClassName(const_cast<NSObject*>(this)),
                static_cast<const void*>(this));
  return text;
}
