// The object runtime: classes by name, selectors, methods with type encodings,
// ivars, and messaging.
//
// Edges, decided once:
// - a lookup that finds nothing answers nil (objc_getClass, class_getInstanceMethod…);
// - a message to nil does nothing and answers a zero value;
// - an unknown selector, a call whose signature differs from the method's encoding,
//   or an object of the wrong class where a method expects another, throws
//   objc_exception with a message naming the class, the selector and the encodings.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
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
// Answers the old implementation. Refuses (objc_exception) one of another signature.
IMP method_setImplementation(Method m, IMP imp);
const char* method_getTypeEncoding(Method m);
// Adds when the class itself lacks the selector (an override when only a superclass
// has it) and answers YES; answers NO and changes nothing when the class has it;
// does nothing for a nil class. Refuses an implementation whose real signature is
// not `types`.
BOOL class_addMethod(Class cls, SEL sel, IMP imp, const char* types);
// The implementation a message to an instance of cls would run, or nil.
IMP class_getMethodImplementation(Class cls, SEL sel);
BOOL class_respondsToSelector(Class cls, SEL sel);

// --- Instance variables ------------------------------------------------------------

Ivar class_getInstanceVariable(Class cls, const char* name);  // searches superclasses
const char* ivar_getName(Ivar ivar);
const char* ivar_getTypeEncoding(Ivar ivar);
std::ptrdiff_t ivar_getOffset(Ivar ivar);
// Reads an object ivar through its declared member; nil for a nil object or ivar.
id object_getIvar(id obj, Ivar ivar);

// --- Implementations -----------------------------------------------------------------

const char* imp_getTypeEncoding(IMP imp);

struct objc_selector {
  const char* name;
  std::uint32_t index;  // dense: the slot in every class's dispatch cache
};

// A class object. Its dispatch cache is read inline by send(); the rest is private.
struct objc_class final : NSObject {
  Class objc_dynamicClass() const override { return isa_; }
  std::string description() const override;

  std::vector<IMP> cache;         // by selector index; noImp marks a known miss
  std::uint64_t cacheVersion = 0;  // stale when the runtime's dispatch version moved on
  struct Details;
  std::unique_ptr<Details> details;

  objc_class();
  ~objc_class() override;
  void setMetaclass(Class meta) { isa_ = meta; }
};

struct objc_imp {
  void (*fn)();               // the raw function, of the type its encoding names
  const char* types;          // interned: equal encodings are equal pointers
  Class superForward = nullptr;  // set: calls the superclass's method current at call time
};

namespace objc_detail {

const char* internEncoding(const std::string& types);
IMP makeImp(void (*fn)(), const char* types);
IMP makeSuperForwardingImp(Class superclass, const char* types);
extern std::uint64_t dispatchVersion;  // bumped by every method add or swap
extern const objc_imp noImp;
IMP lookupSlow(Class cls, SEL sel);
// The implementation a message to an instance of cls runs; nil when nothing answers.
inline IMP lookup(Class cls, SEL sel) {
  if (cls->cacheVersion == dispatchVersion && sel->index < cls->cache.size()) {
    IMP found = cls->cache[sel->index];
    if (found) return found == &noImp ? nullptr : found;
  }
  return lookupSlow(cls, sel);
}
Class asClass(id obj, const char* role);
[[noreturn]] void unrecognized(id self, SEL sel);
[[noreturn]] void mismatch(id self, SEL sel, const char* called, const char* declared);
[[noreturn]] void wrongClass(id obj, Class expected, const char* role);
IMP resolveForwarding(IMP imp, SEL sel);

inline Class isaOf(id obj) {
  return obj->isa_ ? obj->isa_ : (obj->isa_ = obj->objc_dynamicClass());
}

// The value a message to nil answers.
template <class R>
R zero() {
  if constexpr (std::is_void_v<R>) return;
  else return R{};
}

// The class a C++ type stands for in the runtime.
template <class T>
Class classOf() {
  return std::remove_cv_t<T>::class_();
}

// A value on its way into a message.
template <class T>
raw_t<T> toRaw(T value) {
  if constexpr (is_object_pointer_v<T>) return const_cast<NSObject*>(static_cast<const NSObject*>(value));
  else return static_cast<raw_t<T>>(value);
}

// A value on its way out of a message, checked when it is an object of a class.
template <class T>
T fromRaw(raw_t<T> value, const char* role) {
  if constexpr (is_object_pointer_v<T>) {
    using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
    if constexpr (std::is_same_v<Pointee, NSObject>) {
      return value;
    } else {
      if (value && !class_isSubclassOf(isaOf(value), classOf<Pointee>()))
        wrongClass(value, classOf<Pointee>(), role);
      return static_cast<T>(value);
    }
  } else {
    return static_cast<T>(value);
  }
}

// What a caller's argument travels as: shared pointers as their object, nullptr as nil.
template <class A>
struct arg {
  using type = std::remove_cvref_t<A>;
  static type get(const type& a) { return a; }
};
template <class T>
struct arg<std::shared_ptr<T>> {
  using type = T*;
  static T* get(const std::shared_ptr<T>& a) { return a.get(); }
};
template <class T>
struct arg<std::shared_ptr<T>&> : arg<std::shared_ptr<T>> {};
template <class T>
struct arg<const std::shared_ptr<T>&> : arg<std::shared_ptr<T>> {};
template <>
struct arg<std::nullptr_t> {
  using type = id;
  static id get(std::nullptr_t) { return nullptr; }
};
template <class A>
using arg_t = typename arg<A>::type;

template <class R, class... A>
const char* callEncoding() {
  static const char* const types = internEncoding(signatureEncoding<R, A...>());
  return types;
}

// Calls an implementation known to have the encoding of R(A...).
template <class R, class... A>
R invoke(IMP imp, id self, SEL sel, A... args) {
  using Fn = raw_t<R> (*)(id, SEL, raw_t<A>...);
  if (imp->superForward) imp = resolveForwarding(imp, sel);
  auto fn = reinterpret_cast<Fn>(imp->fn);
  if constexpr (std::is_void_v<R>) fn(self, sel, toRaw<A>(args)...);
  else return fromRaw<R>(fn(self, sel, toRaw<A>(args)...), "result");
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
template <class R = void, class Receiver, class... A>
R send(const Receiver& receiver, SEL sel, A&&... args) {
  using namespace objc_detail;
  id self = objc_detail::receiver(receiver);
  if (!self) return zero<R>();
  IMP imp = lookup(isaOf(self), sel);
  if (!imp) unrecognized(self, sel);
  const char* called = callEncoding<R, arg_t<A>...>();
  if (imp->types != called) mismatch(self, sel, called, imp->types);
  return invoke<R, arg_t<A>...>(imp, self, sel, arg<A>::get(args)...);
}

// Calls an implementation directly, as a hook calls the one it replaced.
template <class R = void, class Receiver, class... A>
R callIMP(IMP imp, const Receiver& receiver, SEL sel, A&&... args) {
  using namespace objc_detail;
  id self = objc_detail::receiver(receiver);
  if (!self || !imp) return zero<R>();
  const char* called = callEncoding<R, arg_t<A>...>();
  if (imp->types != called) mismatch(self, sel, called, imp->types);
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

template <auto F, class Fn = decltype(F)>
struct FunctionThunk;
template <auto F, class R, class Self, class... A>
struct FunctionThunk<F, R (*)(Self, SEL, A...)> {
  static raw_t<R> call(id self, SEL sel, raw_t<A>... a) {
    Self s;
    if constexpr (std::is_same_v<Self, Class>) s = asClass(self, "receiver");
    else s = fromRaw<Self>(self, "receiver");
    if constexpr (std::is_void_v<R>) F(s, sel, fromRaw<A>(a, "argument")...);
    else return toRaw<R>(F(s, sel, fromRaw<A>(a, "argument")...));
  }
  static IMP imp() {
    static const IMP made = makeImp(reinterpret_cast<void (*)()>(&call), callEncoding<R, A...>());
    return made;
  }
};

template <class T, auto M, class Fn = decltype(M)>
struct MemberThunk;
template <class T, auto M, class C, class R, class... A>
struct MemberThunkBase {
  static raw_t<R> call(id self, SEL, raw_t<A>... a) {
    T* obj = fromRaw<T*>(self, "receiver");
    if constexpr (std::is_void_v<R>) (obj->*M)(fromRaw<A>(a, "argument")...);
    else return toRaw<R>((obj->*M)(fromRaw<A>(a, "argument")...));
  }
  static IMP imp() {
    static const IMP made = makeImp(reinterpret_cast<void (*)()>(&call),
                                    callEncoding<R, std::remove_cvref_t<A>...>());
    return made;
  }
};
template <class T, auto M, class C, class R, class... A>
struct MemberThunk<T, M, R (C::*)(A...)> : MemberThunkBase<T, M, C, R, A...> {};
template <class T, auto M, class C, class R, class... A>
struct MemberThunk<T, M, R (C::*)(A...) const> : MemberThunkBase<T, M, C, R, A...> {};

template <auto F, class Fn = decltype(F)>
struct StaticThunk;
template <auto F, class R, class... A>
struct StaticThunk<F, R (*)(A...)> {
  static raw_t<R> call(id, SEL, raw_t<A>... a) {
    if constexpr (std::is_void_v<R>) F(fromRaw<A>(a, "argument")...);
    else return toRaw<R>(F(fromRaw<A>(a, "argument")...));
  }
  static IMP imp() {
    static const IMP made = makeImp(reinterpret_cast<void (*)()>(&call),
                                    callEncoding<R, std::remove_cvref_t<A>...>());
    return made;
  }
};

}  // namespace objc_detail

// An implementation from a function `R f(Self self, SEL _cmd, A… args)`; Self is id
// or a pointer to the class the method belongs to (checked at call time).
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
id memberAsId(const M& m) {
  if constexpr (std::is_pointer_v<M>) return toRaw<M>(m);
  else if constexpr (requires { m.lock(); }) return m.lock().get();  // weak: autoreleased below
  else return m.get();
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
    defineMethod(object_getClass(cls_), sel_registerName(selector),
                 StaticThunk<F>::imp());
    return *this;
  }
  // An instance method from a function `R f(T* self, SEL, A…)`.
  template <auto F>
  ClassBuilder& function(const char* selector) {
    defineMethod(cls_, sel_registerName(selector), FunctionThunk<F>::imp());
    return *this;
  }
  // An object ivar found by name; read through the member, never an accessor.
  template <auto Member>
  ClassBuilder& ivar(const char* name) {
    addIvar(cls_, name, "@", memberOffset<Member>(), &readIvar<Member>);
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
  static void objc_describe_##Name(objc_detail::ClassBuilder<Name>& cls);            \
  Class Name::class_() {                                                            \
    static const Class made = [] {                                                  \
      Class c = objc_detail::defineClass(#Name, Super::class_(),                    \
                                         [] {                                       \
                                           return std::static_pointer_cast<NSObject>( \
                                               Name::alloc());                      \
                                         });                                        \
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
