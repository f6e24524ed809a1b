// Ordered collections of objects. NSArray is immutable; NSMutableArray grows and
// shrinks, and copy() of either gives an immutable snapshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "objc/runtime.h"

class NSMutableArray;

class NSArray : public NSObject {
  OBJC_INTERFACE(NSArray)

 public:
  using Storage = std::vector<std::shared_ptr<NSObject>>;

  // Iterates as plain object pointers. Changing a mutable array while iterating it is an
  // objc_exception ("was mutated while being enumerated"), never a stale read.
  class const_iterator {
   public:
    using value_type = id;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    const_iterator(const NSArray* array, std::size_t index);
    id operator*() const;
    const_iterator& operator++();
    const_iterator operator++(int);
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }

   private:
    void check() const;
    const NSArray* array_ = nullptr;
    std::size_t index_ = 0;
    std::uint64_t mutations_ = 0;
  };

  // C++ convenience: a new array of these objects (none may be null).
  static std::shared_ptr<NSArray> withObjects(Storage objects);
  // Autoreleased.
  static NSArray* array();
  static NSArray* arrayWithArray(NSArray* other);

  NSArray* initWithObjects(Storage objects);

  NSUInteger count() const { return items_.size(); }
  // Out of range is an objc_exception naming the index and the bounds. Inline: a control
  // takes each of its parts by index on every touch event.
  id objectAtIndex(NSUInteger index) const {
    if (index >= items_.size()) [[unlikely]]
      objectAtIndexOutOfRange(index);
    return items_[index].get();
  }
  id firstObject() const;  // nil when empty
  id lastObject() const;   // nil when empty
  // NSNotFound when absent; compares identity.
  NSUInteger indexOfObjectIdenticalTo(id object) const;
  KORAVEL_STAND_IN_ONLY const Storage& objects() const { return items_; }

  // An immutable snapshot; an immutable array answers itself.
  std::shared_ptr<NSArray> copy() const;
  std::shared_ptr<NSMutableArray> mutableCopy() const;

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, items_.size()); }

  // "(\n    a,\n    b\n)" as the device writes it.
  std::string description() const override;

 protected:
  static void checkElement(id object, const char* operation);
  [[noreturn]] void objectAtIndexOutOfRange(NSUInteger index) const;
  Storage items_;
  std::uint64_t mutations_ = 0;
};

inline constexpr NSUInteger NSNotFound = static_cast<NSUInteger>(INT64_MAX);

class NSMutableArray : public NSArray {
  OBJC_INTERFACE(NSMutableArray)

 public:
  // C++ convenience: a new, empty array the caller owns.
  static std::shared_ptr<NSMutableArray> make();
  // Autoreleased.
  static NSMutableArray* arrayWithCapacity(NSUInteger capacity);

  // Adding nil, or an index out of range, is an objc_exception.
  void addObject(id object);
  void insertObjectAtIndex(id object, NSUInteger index);
  void replaceObjectAtIndexWithObject(NSUInteger index, id object);
  void removeObjectAtIndex(NSUInteger index);
  void removeLastObject();  // nothing when empty
  void removeObjectIdenticalTo(id object);
  void removeAllObjects();
};
