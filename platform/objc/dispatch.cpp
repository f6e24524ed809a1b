// Methods, implementations and the per-class dispatch cache.
//
// The cache of a class maps selector index to the implementation a message runs,
// including inherited ones and known misses. Adding a method or swapping an
// implementation anywhere empties every class's cache (invalidateDispatch), since
// either can change what a subclass's message finds; methods change at start-up and
// when hooks go in, messages all the time, so the message side stays one load: every
// cache has a slot for every registered selector (makeDispatchRoom grows them all
// together), so a message reads its slot without a bounds test.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <set>

#include "objc/class_p.h"

namespace objc_detail {

const objc_imp noImp{nullptr, "", nullptr, "", nullptr};
const objc_imp unknownImp{nullptr, "", nullptr, "", nullptr};

namespace {
constexpr std::array<IMP, kInitialSelectorRoom> allUnknown() {
  std::array<IMP, kInitialSelectorRoom> slots{};
  for (IMP& slot : slots) slot = &unknownImp;
  return slots;
}
// The shared table of unknownImp in use and the number of selectors it has room for.
struct DispatchRoom {
  const IMP* shared;
  std::uint32_t size;
};
constinit DispatchRoom room{initialUnknownSlots.data(), kInitialSelectorRoom};
}  // namespace

constinit const std::array<IMP, kInitialSelectorRoom> initialUnknownSlots = allUnknown();

const IMP* unknownSlots() { return room.shared; }
std::uint32_t dispatchRoom() { return room.size; }

void makeDispatchRoom(std::uint32_t selectors) {
  if (selectors <= room.size) return;
  std::uint32_t size = room.size;
  while (size < selectors) size *= 2;
  // Every table ever shared stays: a class may still be reading the last one.
  static auto* tables = new std::deque<std::vector<IMP>>;
  const IMP* grown = tables->emplace_back(size, &unknownImp).data();
  growDispatchRoom(size, room.shared, grown);
  room = {grown, size};
}

const char* internEncoding(const std::string& types) {
  static auto* interned = new std::set<std::string, std::less<>>;
  return interned->insert(types).first->c_str();
}

namespace {
std::deque<objc_imp>& impStore() {
  static auto* store = new std::deque<objc_imp>;
  return *store;
}

// "-[Class " for an instance, "+[Class " for a class object.
std::string receiverText(id self) {
  Class isa = isaOf(self);
  if (class_isMetaClass(isa))
    return std::string("+[") + class_getName(static_cast<Class>(self)) + " ";
  return std::string("-[") + class_getName(isa) + " ";
}
}  // namespace

IMP makeImp(void (*fn)(), const char* types, Class (*receiverClass)()) {
  const char* interned = internEncoding(types);
  return &impStore().emplace_back(objc_imp{fn, interned, nullptr, interned, receiverClass});
}

IMP makeSuperForwardingImp(Class superclass, const char* types) {
  return &impStore().emplace_back(
      objc_imp{nullptr, internEncoding(types), superclass, "", nullptr});
}

void checkReceiver(IMP imp, id self) {
  Class required = imp->receiverClass();
  if (!inherits(isaOf(self), required)) wrongClass(self, required, "receiver");
}

namespace {
// The class an implementation's receivers must be a kind of, or nil for any object.
Class requiredReceiver(IMP imp) {
  if (imp->superForward) return imp->superForward;
  return imp->receiverClass ? imp->receiverClass() : nullptr;
}

// "objc: class_addMethod -[Class selector]"
std::string operationText(const char* operation, Class cls, SEL sel) {
  return std::string("objc: ") + operation + " " + (class_isMetaClass(cls) ? "+[" : "-[") +
         class_getName(cls) + " " + sel_getName(sel) + "]";
}

// Refuses to put imp where it would receive objects it cannot take.
void checkInstall(const char* operation, Class cls, SEL sel, IMP imp) {
  Class required = requiredReceiver(imp);
  if (required && !inherits(cls, required))
    throw objc_exception(operationText(operation, cls, sel) +
                         ": the implementation takes instances of " + class_getName(required) +
                         ", which " +
                         (class_isMetaClass(cls) ? "class objects of " : "instances of ") +
                         class_getName(cls) + " are not");
}
}  // namespace

IMP checkedImp(IMP imp, id self, SEL sel, const char* called) {
  if (!sel)
    throw objc_exception(receiverText(self) + "(null)]: a message needs a selector, not nil");
  if (!imp || imp == &unknownImp) imp = lookupSlow(isaOf(self), sel);
  if (!imp || imp == &noImp) unrecognized(self, sel);
  if (imp->superForward && !inherits(isaOf(self), imp->superForward))
    wrongClass(self, imp->superForward, "receiver");
  if (imp->types != called) mismatch(self, sel, called, imp->types);
  if (imp->superForward) imp = resolveForwarding(imp, self, sel);
  return imp;
}

void sendActionSlow(id target, SEL action, id sender) {
  // Encodings are interned, so an action without the sender is told by its pointer.
  static const char* const withoutSender = internEncoding("v@:");
  IMP imp = class_getMethodImplementation(isaOf(target), action);
  if (imp && imp->types == withoutSender)
    send<void>(target, action);
  else
    send<void>(target, action, sender);
}

Method ownMethod(Class cls, SEL sel) {
  auto& methods = cls->details->methods;
  auto it = methods.find(sel);
  return it == methods.end() ? nullptr : it->second.get();
}

IMP lookupSlow(Class cls, SEL sel) {
  auto& storage = cls->details->cache;
  // On the shared table (new, or invalidated since): the own cache starts again empty.
  if (storage.empty() || cls->cacheSlots != storage.data())
    storage.assign(dispatchRoom(), &unknownImp);
  Method m = class_getInstanceMethod(cls, sel);
  IMP found = m ? m->imp : nullptr;
  storage[sel->index] = found ? found : &noImp;
  cls->cacheSlots = storage.data();
  return found;
}

IMP resolveForwarding(IMP imp, id self, SEL sel) {
  const char* types = imp->types;
  while (imp->superForward) {
    Class from = imp->superForward;
    IMP next = class_getMethodImplementation(from, sel);
    if (!next)
      throw objc_exception(receiverText(self) + sel_getName(sel) + "]: no implementation left in " +
                           class_getName(from) + " for the hooked method to call");
    // A forwarding implementation found from `from` must forward further up, or
    // following it would never end.
    if (next->superForward && !inherits(from->superclass_, next->superForward))
      throw objc_exception(receiverText(self) + sel_getName(sel) +
                           "]: a super-calling implementation was installed in " +
                           class_getName(from) + ", below the class it calls");
    imp = next;
  }
  if (imp->types != types)
    throw objc_exception(receiverText(self) + sel_getName(sel) + "]: the hooked method's type " +
                         "encoding is \"" + types + "\" but the superclass implementation " +
                         "it calls now has \"" + imp->types + "\"");
  return imp;
}

void defineMethod(Class cls, SEL sel, IMP imp) {
  auto& slot = cls->details->methods[sel];
  if (!slot) slot = std::make_unique<objc_method>();
  *slot = objc_method{sel, imp, cls};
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

std::string objectText(id obj) {
  if (class_isMetaClass(isaOf(obj)))
    return std::string("the class ") + class_getName(static_cast<Class>(obj));
  return std::string("an instance of ") + object_getClassName(obj);
}

void wrongClass(id obj, Class expected, const char* role) {
  std::string want = expected ? class_getName(expected) : "a class object";
  throw objc_exception(std::string("objc: the ") + role + " is " + objectText(obj) + " where " +
                       want + " was expected");
}

void wrongType(id obj, const std::type_info& expected, const char* role) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(expected.name(), nullptr, nullptr, &status), &std::free);
  throw objc_exception(std::string("objc: the ") + role + " is " + objectText(obj) + " where " +
                       (status == 0 && name ? name.get() : expected.name()) + " was expected");
}

}  // namespace objc_detail

using namespace objc_detail;

Method class_getInstanceMethod(Class cls, SEL sel) {
  if (!sel) return nullptr;
  for (; cls; cls = cls->superclass_)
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
  checkInstall("method_setImplementation", m->owner, m->name, imp);
  if (imp->types != m->imp->types)
    throw objc_exception(operationText("method_setImplementation", m->owner, m->name) +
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
    throw objc_exception(operationText("class_addMethod", cls, sel) +
                         ": the implementation's type encoding \"" + imp->types +
                         "\" is not the given \"" + (types ? types : "(null)") + "\"");
  if (ownMethod(cls, sel)) return NO;
  checkInstall("class_addMethod", cls, sel, imp);
  defineMethod(cls, sel, imp);
  return YES;
}

IMP class_getMethodImplementation(Class cls, SEL sel) {
  return cls && sel ? lookup(cls, sel) : nullptr;
}

BOOL class_respondsToSelector(Class cls, SEL sel) {
  return cls && sel && lookup(cls, sel) != nullptr;
}
