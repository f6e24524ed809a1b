/*
 * Describes the root class to the runtime and answers an object's questions about its own class.
 * The thunks adapt messages to the member functions, which read the object's class through isaOf;
 * class_() installs them once, on the class for instance messages and on the class's own class for
 * messages to the class object.
 */
#include "objc/class_p.h"

#include <cstdio>

namespace {
// The factory returns an owning pointer but a message returns a plain id, so the pool holds the
// object until it drains; a caller keeping it longer must retain it. A class without a factory
// answers null.
id allocThunk(Class self, SEL) {
  auto factory = self->details->factory;
  return factory ? objc_autorelease(factory()) : nullptr;
}
id initThunk(id self, SEL) { return self; }
BOOL respondsThunk(id self, SEL, SEL sel) { return self->respondsToSelector(sel); }
BOOL isKindThunk(id self, SEL, Class cls) { return self->isKindOfClass(cls); }
BOOL isMemberThunk(id self, SEL, Class cls) { return self->isMemberOfClass(cls); }
Class classThunk(id self, SEL) { return object_getClass(self); }
// A class object's class is itself, as messages to it see it.
Class classClassThunk(Class self, SEL) { return self; }
}  // namespace

// Selectors by sel_registerName here: clang 14 fails on a selector literal inside the
// lambda of a static's initialiser.
Class NSObject::class_() {
  // The static local makes later calls return the same class without defining it again.
  static const Class made = [] {
    Class c = objc_detail::defineClass("NSObject", nullptr, [] { return NSObject::alloc(); });
    objc_detail::defineMethod(object_getClass(c), sel_registerName("alloc"),
                              imp_implementationWithFunction<&allocThunk>());
    objc_detail::defineMethod(c, sel_registerName("init"),
                              imp_implementationWithFunction<&initThunk>());
    objc_detail::defineMethod(c, sel_registerName("respondsToSelector:"),
                              imp_implementationWithFunction<&respondsThunk>());
    objc_detail::defineMethod(c, sel_registerName("isKindOfClass:"),
                              imp_implementationWithFunction<&isKindThunk>());
    objc_detail::defineMethod(c, sel_registerName("isMemberOfClass:"),
                              imp_implementationWithFunction<&isMemberThunk>());
    objc_detail::defineMethod(c, sel_registerName("class"),
                              imp_implementationWithFunction<&classThunk>());
    objc_detail::defineMethod(object_getClass(c), sel_registerName("class"),
                              imp_implementationWithFunction<&classClassThunk>());
    return c;
  }();
  return made;
}
// Runs class_() during static initialisation, so the class is registered even if no code names it.
OBJC_REGISTER(NSObject);

BOOL NSObject::respondsToSelector(SEL sel) const {
  // isaOf takes a mutable id, hence the cast in a const method.
  return class_respondsToSelector(objc_detail::isaOf(const_cast<NSObject*>(this)), sel);
}

BOOL NSObject::isKindOfClass(Class cls) const {
  return cls && class_isSubclassOf(objc_detail::isaOf(const_cast<NSObject*>(this)), cls);
}

BOOL NSObject::isMemberOfClass(Class cls) const {
  return cls && objc_detail::isaOf(const_cast<NSObject*>(this)) == cls;
}

std::string NSObject::description() const {
  // snprintf ends the text within the buffer, so a description beyond 95 characters is cut short.
  char text[96];
  std::snprintf(text, sizeof text, "<%s: %p>", object_getClassName(const_cast<NSObject*>(this)),
                static_cast<const void*>(this));
  return text;
}
