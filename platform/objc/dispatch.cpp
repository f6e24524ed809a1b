// Methods, implementations and the per-class dispatch cache.
//
// The cache of a class maps selector index to the implementation a message runs,
// including inherited ones and known misses. One global version number stands for
// "every cache is stale": adding a method or swapping an implementation anywhere
// bumps it, since either can change what a subclass's message finds.
#include <cstdio>
#include <deque>
#include <set>

#include "objc/class_p.h"

namespace objc_detail {

std::uint64_t dispatchVersion = 1;
const objc_imp noImp{nullptr, "", nullptr};

void invalidateDispatch() { ++dispatchVersion; }

const char* internEncoding(const std::string& types) {
  static auto* interned = new std::set<std::string, std::less<>>;
  return interned->insert(types).first->c_str();
}

namespace {
std::deque<objc_imp>& impStore() {
  static auto* store = new std::deque<objc_imp>;
  return *store;
}

std::string receiverText(id self) {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(self));
  Class isa = isaOf(self);
  if (class_isMetaClass(isa))
    return std::string("+[") + class_getName(static_cast<Class>(self)) + " ";
  return std::string("-[") + class_getName(isa) + " ";
}
}  // namespace

IMP makeImp(void (*fn)(), const char* types) {
  return &impStore().emplace_back(objc_imp{fn, internEncoding(types), nullptr});
}

IMP makeSuperForwardingImp(Class superclass, const char* types) {
  return &impStore().emplace_back(objc_imp{nullptr, internEncoding(types), superclass});
}

Method ownMethod(Class cls, SEL sel) {
  auto& methods = cls->details->methods;
  auto it = methods.find(sel);
  return it == methods.end() ? nullptr : it->second.get();
}

IMP lookupSlow(Class cls, SEL sel) {
  if (cls->cacheVersion != dispatchVersion) {
    std::fill(cls->cache.begin(), cls->cache.end(), nullptr);
    cls->cacheVersion = dispatchVersion;
  }
  if (cls->cache.size() <= sel->index) cls->cache.resize(sel->index + 1 + sel->index / 2, nullptr);
  Method m = class_getInstanceMethod(cls, sel);
  IMP found = m ? m->imp : nullptr;
  cls->cache[sel->index] = found ? found : &noImp;
  return found;
}

IMP resolveForwarding(IMP imp, SEL sel) {
  while (imp && imp->superForward) {
    IMP next = class_getMethodImplementation(imp->superForward, sel);
    if (!next)
      throw objc_exception(std::string("objc: no implementation of ") + sel_getName(sel) +
                           " left in " + class_getName(imp->superForward) +
                           " for a hooked method to call");
    imp = next;
  }
  return imp;
}

void defineMethod(Class cls, SEL sel, IMP imp) {
  auto& slot = cls->details->methods[sel];
  if (!slot) slot = std::make_unique<objc_method>();
  *slot = objc_method{sel, imp};
  invalidateDispatch();
}

void unrecognized(id self, SEL sel) {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(self));
  bool isClass = class_isMetaClass(isaOf(self));
  throw objc_exception(receiverText(self) + sel_getName(sel) + "]: unrecognized selector sent to " +
                       (isClass ? "class " : "instance ") + address);
}

void mismatch(id self, SEL sel, const char* called, const char* declared) {
  throw objc_exception(receiverText(self) + sel_getName(sel) + "]: called with type encoding \"" +
                       called + "\" but the method's type encoding is \"" + declared + "\"");
}

void wrongClass(id obj, Class expected, const char* role) {
  std::string want = expected ? class_getName(expected) : "a class object";
  throw objc_exception(std::string("objc: the ") + role + " is an instance of " +
                       object_getClassName(obj) + " where " + want + " was expected");
}

}  // namespace objc_detail

using namespace objc_detail;

Method class_getInstanceMethod(Class cls, SEL sel) {
  if (!sel) return nullptr;
  for (; cls; cls = cls->details->superclass)
    if (Method m = ownMethod(cls, sel)) return m;
  return nullptr;
}

Method class_getClassMethod(Class cls, SEL sel) {
  return cls ? class_getInstanceMethod(object_getClass(cls), sel) : nullptr;
}

SEL method_getName(Method m) { return m ? m->name : nullptr; }
IMP method_getImplementation(Method m) { return m ? m->imp : nullptr; }
const char* method_getTypeEncoding(Method m) { return m ? m->imp->types : nullptr; }
const char* imp_getTypeEncoding(IMP imp) { return imp ? imp->types : nullptr; }

IMP method_setImplementation(Method m, IMP imp) {
  if (!m || !imp) return nullptr;
  if (imp->types != m->imp->types)
    throw objc_exception(std::string("objc: method_setImplementation for ") + sel_getName(m->name) +
                         ": the implementation's type encoding \"" + imp->types +
                         "\" is not the method's \"" + m->imp->types + "\"");
  IMP old = m->imp;
  m->imp = imp;
  invalidateDispatch();
  return old;
}

BOOL class_addMethod(Class cls, SEL sel, IMP imp, const char* types) {
  if (!cls || !sel || !imp) return NO;
  if (!types || internEncoding(types) != imp->types)
    throw objc_exception(std::string("objc: class_addMethod ") + class_getName(cls) + " " +
                         sel_getName(sel) + ": the implementation's type encoding \"" +
                         imp->types + "\" is not the given \"" + (types ? types : "(null)") +
                         "\"");
  if (ownMethod(cls, sel)) return NO;
  defineMethod(cls, sel, imp);
  return YES;
}

IMP class_getMethodImplementation(Class cls, SEL sel) {
  return cls && sel ? lookup(cls, sel) : nullptr;
}

BOOL class_respondsToSelector(Class cls, SEL sel) {
  return cls && sel && lookup(cls, sel) != nullptr;
}
