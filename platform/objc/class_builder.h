// Declaring C++ classes to the runtime (OBJC_IMPLEMENTATION), adding methods to a class
// it already has (OBJC_CATEGORY), and implementations made from C++ functions.
#pragma once

#include <bit>
#include <cstddef>
#include <memory>
#include <type_traits>

#include "objc/message.h"
#include "objc/message_p.h"
#include "objc/runtime.h"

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
    // A data member pointer is its byte offset in this ABI (Itanium C++). clang-tidy
    // reads sizeof(Member) as the size of an object pointer; it is a member pointer's.
    static_assert(sizeof(Member) == sizeof(std::ptrdiff_t));  // NOLINT(bugprone-sizeof-expression)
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

namespace objc_detail {

// Adds methods to a class the runtime already has. Each goes in through class_addMethod,
// so a selector the class itself already has keeps its method.
template <class T>
class CategoryBuilder {
 public:
  explicit CategoryBuilder(Class cls) : cls_(cls) {}
  Class cls() const { return cls_; }

  // An instance method from a function `R f(T* self, SEL, A…)` (or id, or a base of T).
  template <auto F>
  CategoryBuilder& function(const char* selector) {
    using Self =
        std::remove_cv_t<std::remove_pointer_t<typename function_traits<decltype(F)>::self>>;
    static_assert(std::is_base_of_v<Self, T>, "the function's receiver is not a T");
    add(cls_, selector, FunctionThunk<F>::imp());
    return *this;
  }
  // A class method from a function `R f(Class self, SEL, A…)`; self is the class object
  // the message went to (T's or a subclass's).
  template <auto F>
  CategoryBuilder& classFunction(const char* selector) {
    static_assert(std::is_same_v<typename function_traits<decltype(F)>::self, Class>,
                  "a class method's function takes the class object as Class");
    add(object_getClass(cls_), selector, FunctionThunk<F>::imp());
    return *this;
  }

 private:
  static void add(Class cls, const char* selector, IMP imp) {
    class_addMethod(cls, sel_registerName(selector), imp, imp_getTypeEncoding(imp));
  }

  Class cls_;
};

}  // namespace objc_detail

// Adds methods to an existing class when the library loads, as the category `Category`
// of `Name`; follow with a block using `cls`:
//
//   OBJC_CATEGORY(UIScrollView, RV) {
//     cls.function<&pageInCentre>("pageInCentre");
//   }
#define OBJC_CATEGORY(Name, Category)                                                     \
  static void objc_category_##Name##_##Category(objc_detail::CategoryBuilder<Name>& cls); \
  [[maybe_unused]] static const bool objc_installed_##Name##_##Category = [] {            \
    objc_detail::CategoryBuilder<Name> builder(Name::class_());                           \
    objc_category_##Name##_##Category(builder);                                           \
    return true;                                                                          \
  }();                                                                                    \
  static void objc_category_##Name##_##Category(                                          \
      [[maybe_unused]] objc_detail::CategoryBuilder<Name>& cls)
