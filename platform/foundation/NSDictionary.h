// Collections of objects keyed by strings, as property lists hold them.
// Keys are compared by their text; a key is copied into the dictionary.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "objc/runtime.h"

class NSMutableDictionary;

class NSDictionary : public NSObject {
  OBJC_INTERFACE(NSDictionary)

 public:
  struct Entry {
    std::shared_ptr<NSString> key;
    std::shared_ptr<NSObject> value;
  };
  using Storage = std::map<std::string, Entry, std::less<>>;

  // C++ convenience: a new dictionary of these pairs (no value may be null).
  static std::shared_ptr<NSDictionary> withEntries(
      std::initializer_list<std::pair<std::string, std::shared_ptr<NSObject>>> entries);
  // Autoreleased.
  static NSDictionary* dictionary();

  NSUInteger count() const { return entries_.size(); }
  // nil when absent, and for a nil key or a key that is not a string.
  id objectForKey(id key) const;
  // C++ convenience lookup; nil when absent.
  id operator[](std::string_view key) const;
  // Autoreleased array of the keys, in sorted order.
  NSArray* allKeys() const;
  NSArray* allValues() const;
  // Sorted by key; setting *stop ends the walk.
  void enumerateKeysAndObjectsUsingBlock(
      const std::function<void(NSString*, id, BOOL*)>& block) const;
  const Storage& entries() const { return entries_; }

  // An immutable snapshot; an immutable dictionary answers itself.
  std::shared_ptr<NSDictionary> copy() const;
  std::shared_ptr<NSMutableDictionary> mutableCopy() const;

  // "{\n    key = value;\n}" as the device writes it.
  std::string description() const override;

 protected:
  Storage entries_;
};

class NSMutableDictionary : public NSDictionary {
  OBJC_INTERFACE(NSMutableDictionary)

 public:
  static std::shared_ptr<NSMutableDictionary> make();
  // Autoreleased.
  static NSMutableDictionary* dictionaryWithCapacity(NSUInteger capacity);

  // A nil object, or a key that is nil or not a string, is an objc_exception.
  void setObjectForKey(id object, id key);
  // C++ convenience.
  void set(const std::string& key, std::shared_ptr<NSObject> object);
  void removeObjectForKey(id key);
  void removeAllObjects();
};
