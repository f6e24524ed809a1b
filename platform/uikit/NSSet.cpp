/*
 * Keeps the set as a vector searched linearly by pointer, which preserves the given order. The
 * factories all go through initWithObjects(), where nulls and repeats are dropped, so the other
 * methods can assume distinct, non-null members.
 */
#include "uikit/NSSet.h"

#include <algorithm>

#include "foundation/NSArray.h"

OBJC_IMPLEMENTATION(NSSet, NSObject) {
  cls.method<&NSSet::count>("count");
  cls.method<&NSSet::anyObject>("anyObject");
  cls.method<&NSSet::containsObject>("containsObject:");
  cls.method<&NSSet::allObjects>("allObjects");
  cls.classMethod<&NSSet::set>("set");
  cls.classMethod<&NSSet::setWithObject>("setWithObject:");
}
OBJC_REGISTER(NSSet);

std::shared_ptr<NSSet> NSSet::withObjects(Storage objects) {
  auto set = alloc();
  set->initWithObjects(std::move(objects));
  return set;
}

NSSet* NSSet::set() { return autorelease(withObjects({})); }

NSSet* NSSet::setWithObject(id object) {
  Storage one;
  // A nil object gives an empty set.
  if (object) one.push_back(retain(object));
  return autorelease(withObjects(std::move(one)));
}

NSSet* NSSet::initWithObjects(Storage objects) {
  items_.clear();
  items_.reserve(objects.size());
  for (auto& object : objects) {
    // The search covers only the members accepted so far, so the first of several repeats
    // survives: a, b, a becomes a, b. The cost grows with the square of the count.
    if (object && !containsObject(object.get())) items_.push_back(std::move(object));
  }
  return this;
}

BOOL NSSet::containsObject(id object) const {
  return object && std::any_of(items_.begin(), items_.end(),
                               [object](const auto& item) { return item.get() == object; });
}

NSArray* NSSet::allObjects() const { return autorelease(NSArray::withObjects(items_)); }

std::string NSSet::description() const {
  std::string text = "{(";
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // The separator precedes each member but the first, and an empty set prints as "{()}".
    text += i ? ",\n    " : "\n    ";
    text += items_[i]->description();
  }
  text += items_.empty() ? ")}" : "\n)}";
  return text;
}
