#include "foundation/NSArray.h"

#include <algorithm>
#include <string>

namespace {
// The first line follows the indentation the caller has already written, so only text after a
// newline is shifted. Each level of nesting adds four spaces to the inner lines.
std::string indented(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out += "    ";
  }
  return out;
}

// Index 3 in an array of two ends in "index 3 beyond bounds [0 .. 1]". Zero is worded apart
// because count - 1 would wrap round in an unsigned type.
[[noreturn]] void outOfRange(const NSArray* array, const char* method, NSUInteger index,
                             NSUInteger count) {
  throw objc_exception(std::string("-[") + object_getClassName(const_cast<NSArray*>(array)) + " " +
                       method + "]: index " + std::to_string(index) + " beyond bounds " +
                       (count ? "[0 .. " + std::to_string(count - 1) + "]" : "for empty array"));
}
}  // namespace

OBJC_IMPLEMENTATION(NSArray, NSObject) {
  cls.classMethod<&NSArray::array>("array");
  cls.classMethod<&NSArray::arrayWithArray>("arrayWithArray:");
  cls.method<&NSArray::count>("count");
  cls.method<&NSArray::objectAtIndex>("objectAtIndex:");
  cls.method<&NSArray::firstObject>("firstObject");
  cls.method<&NSArray::lastObject>("lastObject");
  cls.method<&NSArray::indexOfObjectIdenticalTo>("indexOfObjectIdenticalTo:");
}
OBJC_REGISTER(NSArray);

OBJC_IMPLEMENTATION(NSMutableArray, NSArray) {
  cls.classMethod<&NSMutableArray::arrayWithCapacity>("arrayWithCapacity:");
  cls.method<&NSMutableArray::addObject>("addObject:");
  cls.method<&NSMutableArray::insertObjectAtIndex>("insertObject:atIndex:");
  cls.method<&NSMutableArray::replaceObjectAtIndexWithObject>("replaceObjectAtIndex:withObject:");
  cls.method<&NSMutableArray::removeObjectAtIndex>("removeObjectAtIndex:");
  cls.method<&NSMutableArray::removeLastObject>("removeLastObject");
  cls.method<&NSMutableArray::removeObjectIdenticalTo>("removeObjectIdenticalTo:");
  cls.method<&NSMutableArray::removeAllObjects>("removeAllObjects");
}
OBJC_REGISTER(NSMutableArray);

// --- Iteration ---------------------------------------------------------------------

NSArray::const_iterator::const_iterator(const NSArray* array, std::size_t index)
    : array_(array), index_(index), mutations_(array->mutations_) {}

void NSArray::const_iterator::check() const {
  if (array_->mutations_ != mutations_)
    throw objc_exception("*** Collection <" +
                         std::string(object_getClassName(const_cast<NSArray*>(array_))) +
                         "> was mutated while being enumerated.");
}

id NSArray::const_iterator::operator*() const {
  check();
  // at() makes dereferencing end() throw std::out_of_range rather than read past the storage.
  return array_->items_.at(index_).get();
}

NSArray::const_iterator& NSArray::const_iterator::operator++() {
  // Checked here too, so a loop body that changes the array on its last pass still throws, though
  // no further dereference would follow.
  check();
  ++index_;
  return *this;
}

NSArray::const_iterator NSArray::const_iterator::operator++(int) {
  auto before = *this;
  ++*this;
  return before;
}

// --- NSArray -------------------------------------------------------------------------

void NSArray::checkElement(id object, const char* operation) {
  if (!object) throw objc_exception(std::string("*** ") + operation + ": object cannot be nil");
}

std::shared_ptr<NSArray> NSArray::withObjects(Storage objects) {
  auto a = alloc();
  a->initWithObjects(std::move(objects));
  return a;
}

NSArray* NSArray::array() { return autorelease(alloc()); }

NSArray* NSArray::arrayWithArray(NSArray* other) {
  // A nil argument gives an empty array. Otherwise the new array shares the elements and copies
  // only the list of references.
  return autorelease(withObjects(other ? other->items_ : Storage{}));
}

NSArray* NSArray::initWithObjects(Storage objects) {
  // Everything is checked before anything is stored, so a nil among the objects leaves the array
  // as it was.
  for (const auto& o : objects) checkElement(o.get(), "-[NSArray initWithObjects:]");
  items_ = std::move(objects);
  ++mutations_;
  return this;
}

void NSArray::objectAtIndexOutOfRange(NSUInteger index) const {
  outOfRange(this, "objectAtIndex:", index, items_.size());
}

id NSArray::firstObject() const { return items_.empty() ? nil : items_.front().get(); }

id NSArray::lastObject() const { return items_.empty() ? nil : items_.back().get(); }

// Gives the first match from the front. Nil is answered with NSNotFound, as no element is nil.
NSUInteger NSArray::indexOfObjectIdenticalTo(id object) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == object) return i;
  return NSNotFound;
}

std::shared_ptr<NSArray> NSArray::copy() const {
  // Tests for the exact class, because a mutable array is also a kind of NSArray and returning it
  // would hand out a snapshot that can still change.
  if (isMemberOfClass(NSArray::class_()))
    return std::static_pointer_cast<NSArray>(retain(const_cast<NSArray*>(this)));
  return withObjects(items_);
}

std::shared_ptr<NSMutableArray> NSArray::mutableCopy() const {
  auto m = NSMutableArray::make();
  for (const auto& o : items_) m->addObject(o.get());
  return m;
}

std::string NSArray::description() const {
  if (items_.empty()) return "(\n)";
  std::string out = "(";
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // The separator is written before each element but the first, so no comma trails the last one.
    out += i ? ",\n    " : "\n    ";
    out += indented(items_[i]->description());
  }
  return out + "\n)";
}

// --- NSMutableArray ----------------------------------------------------------------------

std::shared_ptr<NSMutableArray> NSMutableArray::make() { return alloc(); }

NSMutableArray* NSMutableArray::arrayWithCapacity(NSUInteger capacity) {
  auto a = make();
  // The capacity is only a hint, so a huge request cannot claim memory up front: 5000 is cut to
  // 1024, and the vector grows beyond that as elements arrive.
  a->items_.reserve(std::min<NSUInteger>(capacity, 1024));
  return autorelease(a);
}

void NSMutableArray::addObject(id object) {
  checkElement(object, "-[NSMutableArray addObject:]");
  items_.push_back(retain(object));
  ++mutations_;
}

void NSMutableArray::insertObjectAtIndex(id object, NSUInteger index) {
  checkElement(object, "-[NSMutableArray insertObject:atIndex:]");
  // An index equal to the count is allowed and appends: with three elements, 3 works and 4 throws.
  if (index > items_.size()) outOfRange(this, "insertObject:atIndex:", index, items_.size());
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), retain(object));
  ++mutations_;
}

void NSMutableArray::replaceObjectAtIndexWithObject(NSUInteger index, id object) {
  checkElement(object, "-[NSMutableArray replaceObjectAtIndex:withObject:]");
  if (index >= items_.size())
    outOfRange(this, "replaceObjectAtIndex:withObject:", index, items_.size());
  auto old = std::move(items_[index]);  // released after the array is consistent again
  items_[index] = retain(object);
  ++mutations_;
}

void NSMutableArray::removeObjectAtIndex(NSUInteger index) {
  if (index >= items_.size()) outOfRange(this, "removeObjectAtIndex:", index, items_.size());
  // The local is destroyed at the return, hence after the erase and the new mutation count.
  auto old = std::move(items_[index]);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  ++mutations_;
}

void NSMutableArray::removeLastObject() {
  if (items_.empty()) return;
  auto old = std::move(items_.back());
  items_.pop_back();
  ++mutations_;
}

void NSMutableArray::removeObjectIdenticalTo(id object) {
  Storage removed;
  // Moves the survivors to the front in their order: taking x out of [a, x, b, x] gives [a, b, x,
  // x] with `keep` at the third place.
  auto keep = std::stable_partition(items_.begin(), items_.end(),
                                    [object](const auto& o) { return o.get() != object; });
  // Without a match mutations_ stays as it is, so a loop in progress can go on.
  if (keep == items_.end()) return;
  removed.assign(std::make_move_iterator(keep), std::make_move_iterator(items_.end()));
  items_.erase(keep, items_.end());
  ++mutations_;
}

void NSMutableArray::removeAllObjects() {
  Storage removed;
  removed.swap(items_);
  // Raised even when the array was already empty, unlike in removeLastObject().
  ++mutations_;
}
