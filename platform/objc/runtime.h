// The object runtime: classes by name, selectors, methods with type encodings,
// ivars, and messaging.
//
// Edges, decided once:
// - a lookup that finds nothing answers nil (objc_getClass, class_getInstanceMethod…);
// - a message to nil does nothing and answers a zero value;
// - an unknown selector, a call whose signature differs from the method's encoding,
//   or an object of the wrong class where a method expects another, throws
//   objc_exception with a message naming the class, the selector and the encodings;
// - an implementation that takes its receiver as a particular class can only be
//   installed (class_addMethod, method_setImplementation) in that class or below, so
//   a message never hands a method an object it cannot take.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "objc/NSObject.h"
#include "objc/encoding.h"
#include "objc/types.h"

// A misuse of the runtime; what() is the whole story.
class objc_exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// --- Classes -------------------------------------------------------------------

Class objc_getClass(const char* name);
const char* class_getName(Class cls);
Class class_getSuperclass(Class cls);
BOOL class_isMetaClass(Class cls);
// The class of an object; for a class object, its metaclass.
Class object_getClass(id obj);
const char* object_getClassName(id obj);
BOOL class_isSubclassOf(Class cls, Class ancestor);  // a class counts as its own subclass

// --- Selectors ------------------------------------------------------------------

SEL sel_registerName(const char* name);
const char* sel_getName(SEL sel);

// --- Methods --------------------------------------------------------------------

Method class_getInstanceMethod(Class cls, SEL sel);  // searches superclasses
Method class_getClassMethod(Class cls, SEL sel);     // on the metaclass
SEL method_getName(Method m);
IMP method_getImplementation(Method m);
// Answers the old implementation. Refuses (objc_exception) one of another signature,
// or one whose receivers are of a class the method's class is not.
IMP method_setImplementation(Method m, IMP imp);
const char* method_getTypeEncoding(Method m);
// Adds when the class itself lacks the selector (an override when only a superclass
// has it) and answers YES; answers NO and changes nothing when the class has it;
// does nothing for a nil class. Refuses (objc_exception) an implementation whose
// real signature is not `types`, or whose receivers are of a class cls is not.
BOOL class_addMethod(Class cls, SEL sel, IMP imp, const char* types);
// The implementation a message to an instance of cls would run, or nil.
IMP class_getMethodImplementation(Class cls, SEL sel);
BOOL class_respondsToSelector(Class cls, SEL sel);

// --- Instance variables ------------------------------------------------------------

Ivar class_getInstanceVariable(Class cls, const char* name);  // searches superclasses
const char* ivar_getName(Ivar ivar);
const char* ivar_getTypeEncoding(Ivar ivar);
std::ptrdiff_t ivar_getOffset(Ivar ivar);
// Reads an object ivar through its declared member; nil for a nil object or ivar,
// or an ivar that holds no object. Throws when obj is not of the ivar's class.
id object_getIvar(id obj, Ivar ivar);

// --- Implementations -----------------------------------------------------------------

const char* imp_getTypeEncoding(IMP imp);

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

}  // namespace objc_detail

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

// --- Making implementations from C++ functions ---------------------------------------

namespace objc_detail {

template <class F>
struct function_traits;
template <class R, class Self, class... A>
struct function_traits<R (*)(Self, SEL, A...)> {
  using result = R;
  using self = Self;
};
template <class R, class Self, class... A>
struct function_traits<R (*)(Self, SEL, A...) noexcept> : function_traits<R (*)(Self, SEL, A...)> {
};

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

template <auto F, class Fn = decltype(F)>
struct FunctionThunk;
template <auto F, class R, class Self, class... A>
struct FunctionThunk<F, R (*)(Self, SEL, A...)>
    : ThunkCall<FunctionThunk<F, R (*)(Self, SEL, A...)>, R, A...> {
  static_assert(std::is_same_v<Self, Class> || std::is_same_v<Self, id> || ReceiverAs<Self>::known,
                "the receiver is id, Class or a pointer to an object");
  template <bool Checked>
  static raw_t<R> run(id self, SEL sel, raw_t<A>... a) {
    Self s = ReceiverAs<Self>::get(self);
    if constexpr (std::is_void_v<R>)
      F(s, sel, takeArgument<Checked, A>(a)...);
    else
      return toRaw<R>(F(s, sel, takeArgument<Checked, A>(a)...));
  }
  static IMP imp() {
    using Call = ThunkCall<FunctionThunk, R, A...>;
    static const IMP made = makeImp(reinterpret_cast<void (*)()>(&Call::call),
                                    callEncoding<R, A...>(), ReceiverAs<Self>::receiverClass);
    return made;
  }
};
template <auto F, class R, class Self, class... A>
struct FunctionThunk<F, R (*)(Self, SEL, A...) noexcept>
    : FunctionThunk<F, R (*)(Self, SEL, A...)> {};

template <class T, auto M, class Fn = decltype(M)>
struct MemberThunk;
template <class T, auto M, class C, class R, class... A>
struct MemberThunkBase : ThunkCall<MemberThunkBase<T, M, C, R, A...>, R, A...> {
  static_assert(declares_class_v<T>);
  template <bool Checked>
  static raw_t<R> run(id self, SEL, raw_t<A>... a) {
    T* obj = ReceiverAs<T*>::get(self);
    if constexpr (std::is_void_v<R>)
      (obj->*M)(takeArgument<Checked, A>(a)...);
    else
      return toRaw<R>((obj->*M)(takeArgument<Checked, A>(a)...));
  }
  static IMP imp() {
    using Call = ThunkCall<MemberThunkBase, R, A...>;
    static const IMP made =
        makeImp(reinterpret_cast<void (*)()>(&Call::call),
                callEncoding<R, std::remove_cvref_t<A>...>(), ReceiverAs<T*>::receiverClass);
    return made;
  }
};
template <class T, auto M, class C, class R, class... A>
struct MemberThunk<T, M, R (C::*)(A...)> : MemberThunkBase<T, M, C, R, A...> {};
template <class T, auto M, class C, class R, class... A>
struct MemberThunk<T, M, R (C::*)(A...) const> : MemberThunkBase<T, M, C, R, A...> {};
template <class T, auto M, class C, class R, class... A>
struct MemberThunk<T, M, R (C::*)(A...) noexcept> : MemberThunkBase<T, M, C, R, A...> {};
template <class T, auto M, class C, class R, class... A>
struct MemberThunk<T, M, R (C::*)(A...) const noexcept> : MemberThunkBase<T, M, C, R, A...> {};

template <auto F, class Fn = decltype(F)>
struct StaticThunk;
template <auto F, class R, class... A>
struct StaticThunk<F, R (*)(A...)> : ThunkCall<StaticThunk<F, R (*)(A...)>, R, A...> {
  template <bool Checked>
  static raw_t<R> run(id, SEL, raw_t<A>... a) {
    if constexpr (std::is_void_v<R>)
      F(takeArgument<Checked, A>(a)...);
    else
      return toRaw<R>(F(takeArgument<Checked, A>(a)...));
  }
  static IMP imp() {
    using Call = ThunkCall<StaticThunk, R, A...>;
    static const IMP made = makeImp(reinterpret_cast<void (*)()>(&Call::call),
                                    callEncoding<R, std::remove_cvref_t<A>...>());
    return made;
  }
};
template <auto F, class R, class... A>
struct StaticThunk<F, R (*)(A...) noexcept> : StaticThunk<F, R (*)(A...)> {};

}  // namespace objc_detail

// An implementation from a function `R f(Self self, SEL _cmd, A… args)`; Self is id,
// Class (for a class method) or a pointer to the class the method belongs to, which
// class_addMethod and method_setImplementation check the class against.
template <auto F>
IMP imp_implementationWithFunction() {
  return objc_detail::FunctionThunk<F>::imp();
}

// --- Declaring C++ classes to the runtime ------------------------------------------------

namespace objc_detail {

using Factory = std::shared_ptr<NSObject> (*)();
using IvarGetter = id (*)(id);

Class defineClass(const char* name, Class superclass, Factory factory);
void addIvar(Class cls, const char* name, const char* types, std::ptrdiff_t offset, IvarGetter get);
void defineMethod(Class cls, SEL sel, IMP imp);  // replaces: used only while describing

template <class M>
inline constexpr bool is_object_member_v = is_object_pointer_v<M>;
template <class T>
inline constexpr bool is_object_member_v<std::shared_ptr<T>> = std::is_base_of_v<NSObject, T>;
template <class T>
inline constexpr bool is_object_member_v<std::weak_ptr<T>> = std::is_base_of_v<NSObject, T>;

template <class M>
id memberAsId(const M& m) {
  if constexpr (std::is_pointer_v<M>)
    return toRaw<M>(m);
  else if constexpr (requires { m.lock(); })
    return m.lock().get();  // weak: autoreleased below
  else
    return m.get();
}

template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(Class cls) : cls_(cls) {}
  Class cls() const { return cls_; }

  // An instance method from a member function of T (or of a base of T).
  template <auto M>
  ClassBuilder& method(const char* selector) {
    defineMethod(cls_, sel_registerName(selector), MemberThunk<T, M>::imp());
    return *this;
  }
  // A class method from a static function; the class object is not passed.
  template <auto F>
  ClassBuilder& classMethod(const char* selector) {
    defineMethod(object_getClass(cls_), sel_registerName(selector), StaticThunk<F>::imp());
    return *this;
  }
  // An instance method from a function `R f(T* self, SEL, A…)` (or id, or a base of T).
  template <auto F>
  ClassBuilder& function(const char* selector) {
    using Self =
        std::remove_cv_t<std::remove_pointer_t<typename function_traits<decltype(F)>::self>>;
    static_assert(std::is_base_of_v<Self, T>, "the function's receiver is not a T");
    defineMethod(cls_, sel_registerName(selector), FunctionThunk<F>::imp());
    return *this;
  }
  // An ivar found by name. An object ivar (a pointer, shared or weak pointer to an
  // object) is read through the member by object_getIvar, never through an accessor;
  // any other member is known by name, encoding and offset.
  template <auto Member>
  ClassBuilder& ivar(const char* name) {
    using M = std::remove_cvref_t<decltype(std::declval<T&>().*Member)>;
    if constexpr (is_object_member_v<M>)
      addIvar(cls_, name, "@", memberOffset<Member>(), &readIvar<Member>);
    else
      addIvar(cls_, name, encode<M>(), memberOffset<Member>(), nullptr);
    return *this;
  }

 private:
  template <auto Member>
  static id readIvar(id obj) {
    T* self = fromRaw<T*>(obj, "receiver");
    if constexpr (requires { (self->*Member).lock(); }) {
      auto strong = (self->*Member).lock();
      return strong ? objc_autorelease(strong) : nullptr;
    } else {
      return memberAsId(self->*Member);
    }
  }
  template <auto Member>
  static std::ptrdiff_t memberOffset() {
    // A data member pointer is its byte offset in this ABI (Itanium C++).
    static_assert(sizeof(Member) == sizeof(std::ptrdiff_t));
    return std::bit_cast<std::ptrdiff_t>(Member);
  }

  Class cls_;
};

}  // namespace objc_detail

// Lists a class's runtime methods and ivars; follow with a block using `cls`:
//
//   OBJC_IMPLEMENTATION(UIView, UIResponder) {
//     cls.method<&UIView::addSubview>("addSubview:");
//   }
//
// The class is registered by name when first used; OBJC_REGISTER makes that happen
// when the library loads.
#define OBJC_IMPLEMENTATION(Name, Super)                                            \
  static_assert(std::is_base_of_v<Super, Name>, #Name " must derive from " #Super); \
  static void objc_describe_##Name(objc_detail::ClassBuilder<Name>& cls);           \
  Class Name::class_() {                                                            \
    static const Class made = [] {                                                  \
      Class c = objc_detail::defineClass(#Name, Super::class_(), [] {               \
        return std::static_pointer_cast<NSObject>(Name::alloc());                   \
      });                                                                           \
      objc_detail::ClassBuilder<Name> builder(c);                                   \
      objc_describe_##Name(builder);                                                \
      return c;                                                                     \
    }();                                                                            \
    return made;                                                                    \
  }                                                                                 \
  static void objc_describe_##Name([[maybe_unused]] objc_detail::ClassBuilder<Name>& cls)

#define OBJC_REGISTER(Name) \
  [[maybe_unused]] static const Class objc_registered_##Name = Name::class_()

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
