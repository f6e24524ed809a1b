// The fast path of a message, for objc/message.h and objc/class_builder.h only: the
// parts of a class object and an implementation that a call reads inline, the one-entry
// memos that spare it the class walk and the encoding comparison, and the callee side
// of a thunk. Everything here runs on the main thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "objc/NSObject.h"
#include "objc/encoding.h"
#include "objc/types.h"

struct objc_selector {
  const char* name;
  std::uint32_t index;  // dense: the slot in every class's dispatch cache
};

namespace objc_detail {
// Room for this many selectors in every dispatch cache to begin with: a table of
// unknownImp that every class reads until it caches its first answer.
inline constexpr std::uint32_t kInitialSelectorRoom = 1024;
extern const std::array<IMP, kInitialSelectorRoom> initialUnknownSlots;
}  // namespace objc_detail

// A class object. Its dispatch cache is read inline by send(); the rest is private.
struct objc_class final : NSObject {
  Class objc_dynamicClass() const override { return isa_; }
  std::string description() const override;

  // By selector index: the implementation a message runs, noImp for a known miss,
  // unknownImp for not looked up yet (never nil). Every cache has a slot for every
  // selector registered (the table grows every cache when the selectors outgrow it), so
  // a message reads its slot without a bounds test. A class that has cached nothing
  // since it was made or since the last invalidation reads a shared table of
  // unknownImp. Every method add or implementation swap sends every class back to it,
  // since either can change what a subclass's message finds.
  const IMP* cacheSlots = objc_detail::initialUnknownSlots.data();
  Class superclass_ = nullptr;  // walked inline by the class checks of a call
  struct Details;
  std::unique_ptr<Details> details;

  // Constant: the class standing for "not filled in yet" is whole before any code runs.
  constexpr objc_class() = default;
  ~objc_class() override;
  void setMetaclass(Class meta) { isa_ = meta; }
};

struct objc_imp {
  void (*fn)();                  // the raw function, of the type its encoding names
  const char* types;             // interned: equal encodings are equal pointers
  Class superForward = nullptr;  // set: calls the superclass's method current at call time
  // What a message compares with its call's encoding before it calls fn: `types`, or ""
  // when fn cannot be called as it stands (a known miss, a super-forwarding
  // implementation), which sends such a call down the slow path.
  const char* directTypes = "";
  // The class its receiver must be a kind of, for an implementation that takes its
  // receiver as a particular class; checked when it is installed in a class (or called
  // through callIMP), so a message calls it without checking again. Nil: any object.
  Class (*receiverClass)() = nullptr;
};

namespace objc_detail {

const char* internEncoding(const std::string& types);
IMP makeImp(void (*fn)(), const char* types, Class (*receiverClass)() = nullptr);
IMP makeSuperForwardingImp(Class superclass, const char* types);
extern const objc_imp noImp;
extern const objc_imp unknownImp;
IMP lookupSlow(Class cls, SEL sel);
// Whether cls is ancestor or one of its subclasses.
inline bool inherits(Class cls, Class ancestor) {
  for (; cls; cls = cls->superclass_)
    if (cls == ancestor) return true;
  return false;
}
// The cache's answer for a message to an instance of cls: an implementation, noImp for
// a known miss, unknownImp when the cache does not know.
inline IMP cached(Class cls, SEL sel) {
  IMP slot = cls->cacheSlots[sel->index];
  if (!slot) __builtin_unreachable();  // see cacheSlots: spares send() a test
  return slot;
}
// The implementation a message to an instance of cls runs; nil when nothing answers.
inline IMP lookup(Class cls, SEL sel) {
  IMP found = cached(cls, sel);
  if (found && found != &unknownImp) return found == &noImp ? nullptr : found;
  return lookupSlow(cls, sel);
}
Class asClass(id obj, const char* role);
[[noreturn]] void unrecognized(id self, SEL sel);
[[noreturn]] void mismatch(id self, SEL sel, const char* called, const char* declared);
[[noreturn]] void wrongClass(id obj, Class expected, const char* role);
[[noreturn]] void wrongType(id obj, const std::type_info& expected, const char* role);
// The implementation a super-forwarding one stands for at this moment.
IMP resolveForwarding(IMP imp, id self, SEL sel);
// The slow path of a call with the encoding `called`: finds the implementation when
// imp is nil, throws for a nil selector, an unknown selector or a signature mismatch,
// and resolves a super-forwarding implementation.
IMP checkedImp(IMP imp, id self, SEL sel, const char* called);
// sendAction() for an implementation the cache does not have ready to call: looks it
// up, then sends with the sender or without it as its encoding says.
[[gnu::noinline]] void sendActionSlow(id target, SEL action, id sender);
// Throws unless self may be passed to imp (callIMP's check of what installing checks).
void checkReceiver(IMP imp, id self);

// The class of an object, filled in on first use.
inline Class isaOf(id obj) {
  Class isa = obj->isa_;
  return isa != &unfilledClass ? isa : (obj->isa_ = obj->objc_dynamicClass());
}
// The class of an object as far as it is filled in yet: unfilledClass before first use.
inline Class knownIsa(id obj) { return obj->isa_; }

// The value a message to nil answers.
template <class R>
R zero() {
  if constexpr (std::is_void_v<R>)
    return;
  else
    return R{};
}

// The class a C++ type stands for in the runtime.
template <class T>
Class classOf() {
  static const Class cls = std::remove_cv_t<T>::class_();
  return cls;
}

// Whether T names its own runtime class (OBJC_INTERFACE in its body) rather than
// inheriting the one of a base.
template <class T>
inline constexpr bool declares_class_v =
    std::is_same_v<decltype(std::remove_cv_t<T>::alloc()), std::shared_ptr<std::remove_cv_t<T>>>;

// The last class seen to be a kind of T: a one-entry memo that spares the class walk
// when the same class comes again. It starts as no class at all, so an object whose
// class is not filled in yet takes the walk. Everything runs on the main thread.
inline constexpr char noClassSeen = 0;
template <class T>
inline constinit const void* lastKindOf = &noClassSeen;

// objc_cast's test for an object of another class than the one it saw last: out of
// line, so that the cast of a run of one class is a load and a compare.
template <class T>
[[gnu::noinline]] bool isKindAndKept(id obj) {
  const Class isa = isaOf(obj);
  if (!inherits(isa, classOf<T>())) return false;
  lastKindOf<T> = isa;
  return true;
}

template <class T>
[[gnu::noinline]] void checkKind(id value, const char* role) {
  Class isa = isaOf(value);
  if (!inherits(isa, classOf<T>())) wrongClass(value, classOf<T>(), role);
  lastKindOf<T> = isa;
}

// A value on its way into a message.
template <class T>
raw_t<T> toRaw(T value) {
  if constexpr (is_object_pointer_v<T>)
    return const_cast<NSObject*>(static_cast<const NSObject*>(value));
  else
    return static_cast<raw_t<T>>(value);
}

// A value on its way out of a message, checked when it is an object of a class.
// Returned by value: a parameter declared `const CGRect&` binds to the copy.
template <class T>
std::remove_cvref_t<T> fromRaw(raw_t<T> value, const char* role) {
  using V = std::remove_cvref_t<T>;
  if constexpr (is_object_pointer_v<V>) {
    using Pointee = std::remove_cv_t<std::remove_pointer_t<V>>;
    if constexpr (std::is_same_v<Pointee, NSObject>) {
      return value;
    } else if constexpr (declares_class_v<Pointee>) {
      if (value && knownIsa(value) != lastKindOf<Pointee>) checkKind<Pointee>(value, role);
      return static_cast<V>(value);
    } else {
      // A C++ subclass the runtime knows only by its base's class: ask C++.
      V cast = dynamic_cast<V>(value);
      if (value && !cast) wrongType(value, typeid(Pointee), role);
      return cast;
    }
  } else {
    return static_cast<V>(value);
  }
}

// What a caller's argument travels as: shared pointers as their object, nullptr
// (and nil) as an object, a string literal as const char*.
template <class A>
struct argOf {
  using type = A;
  static type get(const type& a) { return a; }
};
template <class T>
struct argOf<std::shared_ptr<T>> {
  using type = T*;
  static T* get(const std::shared_ptr<T>& a) { return a.get(); }
};
template <>
struct argOf<std::nullptr_t> {
  using type = id;
  static id get(std::nullptr_t) { return nullptr; }
};
template <class A>
using arg = argOf<std::decay_t<A>>;
template <class A>
using arg_t = typename arg<A>::type;

template <class R, class... A>
const char* callEncoding() {
  static const char* const types = internEncoding(signatureEncoding<R, A...>());
  return types;
}

// The interned encoding of R(A...) once a call of that signature has been made, nil
// before: constant-initialised, so the fast path of a message reads it without a guard.
// Everything runs on the main thread.
template <class R, class... A>
inline constinit const char* knownCallEncoding = nullptr;

template <class R, class... A>
[[gnu::noinline]] IMP prepareCall(IMP imp, id self, SEL sel) {
  const char* called = callEncoding<R, A...>();
  knownCallEncoding<R, A...> = called;
  return checkedImp(imp, self, sel, called);
}

// Calls an implementation whose encoding is that of R(A...) and that can be called
// directly.
template <class R, class... A>
R invoke(IMP imp, id self, SEL sel, A... args) {
  using Fn = raw_t<R> (*)(id, SEL, raw_t<A>...);
  auto fn = reinterpret_cast<Fn>(imp->fn);
  if constexpr (std::is_void_v<R>)
    fn(self, sel, toRaw<A>(args)...);
  else
    return fromRaw<R>(fn(self, sel, toRaw<A>(args)...), "result");
}

inline id receiver(id r) { return r; }
template <class T>
id receiver(const std::shared_ptr<T>& r) {
  return r.get();
}
template <class T>
id receiver(T* r) {
  return const_cast<NSObject*>(static_cast<const NSObject*>(r));
}

// How an implementation takes its receiver: as any object, as a class object (checked
// at call time), or as an instance of a class the runtime knows (checked when the
// implementation is installed, so not again here). A C++ subclass that shares its
// base's runtime class is checked by C++ at call time.
template <class Self>
struct ReceiverAs {
  using Pointee = std::remove_cv_t<std::remove_pointer_t<Self>>;
  static constexpr bool known = is_object_pointer_v<Self> && !std::is_same_v<Pointee, NSObject>;
  static Self get(id self) {
    if constexpr (std::is_same_v<Self, Class>)
      return asClass(self, "receiver");
    else if constexpr (!known)
      return self;
    else if constexpr (declares_class_v<Pointee>)
      return static_cast<Self>(self);
    else
      return fromRaw<Self>(self, "receiver");
  }
  static constexpr Class (*receiverClass)() = known ? &classOf<Pointee> : nullptr;
};

// Whether an argument may be taken without walking its class chain: it is no object
// of a particular class, it is nil, or its class is the one last seen for its type.
template <class A>
bool argumentSeen(raw_t<A> value) {
  using V = std::remove_cvref_t<A>;
  if constexpr (is_object_pointer_v<V>) {
    using Pointee = std::remove_cv_t<std::remove_pointer_t<V>>;
    if constexpr (std::is_same_v<Pointee, NSObject>)
      return true;
    else if constexpr (declares_class_v<Pointee>)
      return !value || knownIsa(value) == lastKindOf<Pointee>;
    else
      return false;
  } else {
    return true;
  }
}

template <bool Checked, class A>
std::remove_cvref_t<A> takeArgument(raw_t<A> value) {
  if constexpr (Checked)
    return fromRaw<A>(value, "argument");
  else
    return static_cast<std::remove_cvref_t<A>>(value);
}

// The function an implementation's fn points to. When every argument is seen it runs
// the body as it stands; otherwise it takes an out-of-line path that checks them, so
// the common case needs no stack frame of its own.
template <class Thunk, class R, class... A>
struct ThunkCall {
  [[gnu::noinline]] static raw_t<R> callChecking(id self, SEL sel, raw_t<A>... a) {
    return Thunk::template run<true>(self, sel, a...);
  }
  static raw_t<R> call(id self, SEL sel, raw_t<A>... a) {
    if (!(argumentSeen<A>(a) && ...)) [[unlikely]]
      return callChecking(self, sel, a...);
    return Thunk::template run<false>(self, sel, a...);
  }
};

}  // namespace objc_detail
