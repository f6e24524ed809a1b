// The root of every platform object.
//
// Ownership is std::shared_ptr (strong) and std::weak_ptr (weak). Creation is
// two-phase: `T::alloc()` makes the object, an `init…` method sets it up.
#pragma once

#include <memory>
#include <string>

#include "objc/types.h"

// Declares a class to the runtime; goes first in the class body. The methods and
// ivars the runtime knows of are listed once, in the .cpp, with OBJC_IMPLEMENTATION.
#define OBJC_INTERFACE(Name)                                                     \
 public:                                                                         \
  static Class class_();                                                         \
  static std::shared_ptr<Name> alloc() { return objc_detail::allocate<Name>(); } \
  Class objc_dynamicClass() const override { return class_(); }                  \
                                                                                 \
 private:

namespace objc_detail {
template <class T>
std::shared_ptr<T> allocate();
// The same with the memory taken from `alloc`, as std::allocate_shared takes it.
template <class T, class Alloc>
std::shared_ptr<T> allocateWith(const Alloc& alloc);
inline Class isaOf(id obj);
inline Class knownIsa(id obj);
// Stands for "class not filled in yet": a class object with an empty dispatch cache,
// so a message to such an object takes the slow path, which fills the class in.
extern objc_class unfilledClass;
}  // namespace objc_detail

class NSObject : public std::enable_shared_from_this<NSObject> {
 public:
  static Class class_();
  static std::shared_ptr<NSObject> alloc() { return objc_detail::allocate<NSObject>(); }

  NSObject() = default;
  NSObject(const NSObject&) = delete;
  NSObject& operator=(const NSObject&) = delete;
  virtual ~NSObject() = default;

  NSObject* init() { return this; }
  BOOL respondsToSelector(SEL sel) const;
  BOOL isKindOfClass(Class cls) const;
  BOOL isMemberOfClass(Class cls) const;
  // "<ClassName: 0x…>" unless a subclass says more.
  virtual std::string description() const;

  // The most derived runtime class; OBJC_INTERFACE overrides it.
  virtual Class objc_dynamicClass() const { return class_(); }

 private:
  friend Class objc_detail::isaOf(id obj);
  friend Class objc_detail::knownIsa(id obj);
  template <class T>
  friend std::shared_ptr<T> objc_detail::allocate();
  template <class T, class Alloc>
  friend std::shared_ptr<T> objc_detail::allocateWith(const Alloc& alloc);
  friend struct objc_class;
  // Filled on first use from objc_dynamicClass(), so a message costs no virtual call.
  mutable Class isa_ = &objc_detail::unfilledClass;
};

// A strong reference to an object that something else already owns.
template <class T>
std::shared_ptr<T> retain(T* obj) {
  if (!obj) return nullptr;
  return std::static_pointer_cast<T>(
      std::const_pointer_cast<NSObject>(static_cast<const NSObject*>(obj)->shared_from_this()));
}

// Parks a new object in the innermost autorelease pool and hands it out as a plain
// reference, the way a method returns an object its caller did not create.
id objc_autorelease(std::shared_ptr<NSObject> obj);
template <class T>
T* autorelease(std::shared_ptr<T> obj) {
  T* raw = obj.get();
  objc_autorelease(std::move(obj));
  return raw;
}

// Releases what was autoreleased since it was made; pools nest.
class AutoreleasePool {
 public:
  AutoreleasePool();
  ~AutoreleasePool();
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;
  // Releases what the pool holds now and keeps it open.
  void drain();

 private:
  std::size_t mark_;
};

namespace objc_detail {
template <class T>
std::shared_ptr<T> allocate() {
  auto obj = std::make_shared<T>();
  // Set once the object is whole: a message sent from a base's constructor would
  // otherwise have left the base's class behind.
  NSObject* base = obj.get();
  base->isa_ = base->objc_dynamicClass();
  return obj;
}
template <class T, class Alloc>
std::shared_ptr<T> allocateWith(const Alloc& alloc) {
  auto obj = std::allocate_shared<T>(alloc);
  NSObject* base = obj.get();
  base->isa_ = base->objc_dynamicClass();
  return obj;
}
}  // namespace objc_detail
