// NSSet: an immutable, unordered collection of distinct objects (by identity).
//
// Touch handlers receive their touches in one. The members keep the order they were
// given in, so anyObject and iteration are the same on every run.
#pragma once

#include <memory>
#include <vector>

#include "objc/runtime.h"

class NSArray;

class NSSet : public NSObject {
  OBJC_INTERFACE(NSSet)
 public:
  using Storage = std::vector<std::shared_ptr<NSObject>>;

  // C++ convenience: a new set of these objects; nulls and repeats are left out.
  static std::shared_ptr<NSSet> withObjects(Storage objects);
  // Autoreleased.
  static NSSet* set();
  static NSSet* setWithObject(id object);

  NSSet* initWithObjects(Storage objects);

  NSUInteger count() const { return items_.size(); }
  // One member (the first given), nil for an empty set.
  id anyObject() const { return items_.empty() ? nullptr : items_.front().get(); }
  BOOL containsObject(id object) const;
  NSArray* allObjects() const;  // autoreleased
  const Storage& objects() const { return items_; }

  class const_iterator {
   public:
    using value_type = id;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    explicit const_iterator(Storage::const_iterator it) : it_(it) {}
    id operator*() const { return it_->get(); }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return it_ == other.it_; }

   private:
    Storage::const_iterator it_;
  };
  const_iterator begin() const { return const_iterator(items_.begin()); }
  const_iterator end() const { return const_iterator(items_.end()); }

  std::string description() const override;

 private:
  Storage items_;
};
