// Messaging: send() for a message by selector, callIMP() for an implementation called
// directly, and selector literals. What a call checks and throws is in objc/runtime.h.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

#include "objc/message_p.h"
#include "objc/runtime.h"

// Sends a message: `send<double>(obj, "diamaterForCombinationWheel:"_sel, wheel)`.
// The call's signature comes from R and the argument types; pass integers as the
// type the method takes (NSUInteger, not int).
//
// The fast path, for a cached method called with its own signature, reads the
// receiver's class, one cache slot and two encoding pointers, and makes one indirect
// call; everything else (first call, miss, mismatch, hooked super call) goes through
// prepareCall.
template <class R = void, class Receiver, class... A>
R send(const Receiver& receiver, SEL sel, A&&... args) {
  using namespace objc_detail;
  id self = objc_detail::receiver(receiver);
  if (!self) return zero<R>();
  IMP imp = sel ? cached(knownIsa(self), sel) : nullptr;
  if (!imp || imp->directTypes != knownCallEncoding<R, arg_t<A>...>) [[unlikely]]
    imp = prepareCall<R, arg_t<A>...>(imp, self, sel);
  return invoke<R, arg_t<A>...>(imp, self, sel, arg<A>::get(args)...);
}

// Calls an implementation directly, as a hook calls the one it replaced; checked as a
// message is. A nil receiver or implementation answers a zero value.
template <class R = void, class Receiver, class... A>
R callIMP(IMP imp, const Receiver& receiver, SEL sel, A&&... args) {
  using namespace objc_detail;
  id self = objc_detail::receiver(receiver);
  if (!self || !imp) return zero<R>();
  if (imp->receiverClass) checkReceiver(imp, self);
  if (imp->directTypes != knownCallEncoding<R, arg_t<A>...>) [[unlikely]]
    imp = prepareCall<R, arg_t<A>...>(imp, self, sel);
  return invoke<R, arg_t<A>...>(imp, self, sel, arg<A>::get(args)...);
}

// Sends a target-action message: `action` with `sender` as its one argument, or with
// none when the target's implementation takes none ("v@:"); checked as send() is. A nil
// target or action sends nothing. The receiver's dispatch cache answers both which form
// and what to call, so a hook or a method added since the last send is found as a
// message finds it.
inline void sendAction(id target, SEL action, id sender) {
  using namespace objc_detail;
  if (!target || !action) return;
  IMP imp = cached(knownIsa(target), action);
  if (imp->directTypes == knownCallEncoding<void, id>) [[likely]]
    return invoke<void, id>(imp, target, action, sender);
  if (imp->directTypes == knownCallEncoding<void>) return invoke<void>(imp, target, action);
  sendActionSlow(target, action, sender);
}

// --- Class tests ----------------------------------------------------------------------

// The object as a T when its runtime class is T's or one below it (what isKindOfClass:
// answers), else null; nil stays nil. T must name its own runtime class: for a C++
// subclass known only by its base's class the test would pass for every base object.
// The last class found to be a kind of T is kept, so a run of one class costs a compare.
template <class T, class Object>
T* objc_cast(Object* obj) {
  static_assert(objc_detail::declares_class_v<T>,
                "objc_cast needs a class that declares its own runtime class (OBJC_INTERFACE)");
  static_assert(std::is_base_of_v<NSObject, std::remove_cv_t<T>> &&
                std::is_base_of_v<NSObject, std::remove_cv_t<Object>>);
  using namespace objc_detail;
  if (!obj) return nullptr;
  id self = const_cast<NSObject*>(static_cast<const NSObject*>(obj));
  if (knownIsa(self) != lastKindOf<std::remove_cv_t<T>> &&
      !isKindAndKept<std::remove_cv_t<T>>(self))
    return nullptr;
  return static_cast<T*>(obj);
}

// --- Selector literals ------------------------------------------------------------------

namespace objc_detail {
template <std::size_t N>
struct SelectorName {
  char text[N];
  constexpr SelectorName(const char (&s)[N]) {  // NOLINT: implicit by design
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};
}  // namespace objc_detail

// "addSubview:"_sel registers the selector once per spelling in the program.
template <objc_detail::SelectorName S>
SEL operator""_sel() {
  static const SEL sel = sel_registerName(S.text);
  return sel;
}
