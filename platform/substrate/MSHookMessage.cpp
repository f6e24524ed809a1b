/*
 * Looks the method up through the class chain, checks the hook against it, then either swaps the
 * implementation in place or adds an override to the class. Every check comes before the first
 * change, so a rejected hook leaves the class as it was.
 */
#include <cstdio>
#include <string>

#include "substrate/CydiaSubstrate.h"

void MSHookMessageEx(Class _class, SEL message, IMP hook, IMP* result) {
  if (!_class) {
    std::fprintf(stderr, "MS:Warning: nil class argument\n");
    return;
  }
  if (!message) {
    std::fprintf(stderr, "MS:Warning: nil sel argument\n");
    return;
  }
  if (!hook) {
    std::fprintf(stderr, "MS:Warning: nil imp argument\n");
    return;
  }
  Method method = class_getInstanceMethod(_class, message);
  if (!method) {
    std::fprintf(stderr, "MS:Warning: message not found [%s %s]\n", class_getName(_class),
                 sel_getName(message));
    return;
  }
  const char* types = method_getTypeEncoding(method);
  if (std::string(imp_getTypeEncoding(hook)) != types)
    throw objc_exception(std::string("MSHookMessageEx [") + class_getName(_class) + " " +
                         sel_getName(message) + "]: the hook's type encoding \"" +
                         imp_getTypeEncoding(hook) + "\" is not the method's \"" + types + "\"");

  Class superclass = class_getSuperclass(_class);
  // The lookup also finds inherited methods; getting the same Method from the superclass means
  // this class has none of its own. Swapping that one would alter the superclass and its other
  // subclasses.
  bool inherited = superclass && class_getInstanceMethod(superclass, message) == method;
  if (!inherited) {
    IMP old = method_getImplementation(method);
    // Stored before the swap, so the hook finds its original from its first call.
    if (result) *result = old;
    method_setImplementation(method, hook);
    return;
  }
  if (result) *result = objc_detail::makeSuperForwardingImp(superclass, types);
  class_addMethod(_class, message, hook, types);
}
