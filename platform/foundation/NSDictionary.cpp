/*
 * Maps text to strongly held objects. Entries are found by the key's text, and each also holds a
 * key object, made by set(), which allKeys() and the enumeration hand out. Keys that arrive as
 * objects pass through asString(), which gives null for anything but a string: lookup then answers
 * nil and removal does nothing, while setObjectForKey() throws. An immutable dictionary gets its
 * contents by copying the table of another one.
 */
#include "foundation/NSDictionary.h"

#include <cctype>

namespace {
std::string indented(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out += "    ";
  }
  return out;
}

// The device quotes a key or string value unless it is plain letters, digits and _.
std::string quotedIfNeeded(const std::string& text) {
  // Empty text counts as not plain, so it prints as a pair of quotes rather than as nothing. A dot
  // is accepted as plain too.
  bool plain = !text.empty();
  for (char c : text)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) plain = false;
  if (plain) return text;
  std::string out = "\"";
  for (char c : text) {
    // Escapes the two characters that would make the quoted form ambiguous: a"b becomes "a\"b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

const NSString* asString(id key) { return objc_cast<NSString>(key); }
}  // namespace

OBJC_IMPLEMENTATION(NSDictionary, NSObject) {
  cls.classMethod<&NSDictionary::dictionary>("dictionary");
  cls.method<&NSDictionary::count>("count");
  cls.method<&NSDictionary::objectForKey>("objectForKey:");
  cls.method<&NSDictionary::allKeys>("allKeys");
  cls.method<&NSDictionary::allValues>("allValues");
}
OBJC_REGISTER(NSDictionary);

OBJC_IMPLEMENTATION(NSMutableDictionary, NSDictionary) {
  cls.classMethod<&NSMutableDictionary::dictionaryWithCapacity>("dictionaryWithCapacity:");
  cls.method<&NSMutableDictionary::setObjectForKey>("setObject:forKey:");
  cls.method<&NSMutableDictionary::removeObjectForKey>("removeObjectForKey:");
  cls.method<&NSMutableDictionary::removeAllObjects>("removeAllObjects");
}
OBJC_REGISTER(NSMutableDictionary);

std::shared_ptr<NSDictionary> NSDictionary::withEntries(
    std::initializer_list<std::pair<std::string, std::shared_ptr<NSObject>>> entries) {
  auto m = NSMutableDictionary::make();
  // A key listed twice keeps its last value, as set() replaces; a null value throws.
  for (const auto& [key, value] : entries) m->set(key, value);
  return m->copy();
}

NSDictionary* NSDictionary::dictionary() { return autorelease(alloc()); }

id NSDictionary::objectForKey(id key) const {
  const NSString* k = asString(key);
  return k ? (*this)[k->str()] : nil;
}

id NSDictionary::operator[](std::string_view key) const {
  auto found = entries_.find(key);
  // Stored values are not nil, so a nil answer means that the key is absent.
  return found == entries_.end() ? nil : found->second.value.get();
}

NSArray* NSDictionary::allKeys() const {
  NSArray::Storage keys;
  for (const auto& [text, entry] : entries_) keys.push_back(entry.key);
  return autorelease(NSArray::withObjects(std::move(keys)));
}

NSArray* NSDictionary::allValues() const {
  NSArray::Storage values;
  for (const auto& [text, entry] : entries_) values.push_back(entry.value);
  return autorelease(NSArray::withObjects(std::move(values)));
}

void NSDictionary::enumerateKeysAndObjectsUsingBlock(
    const std::function<void(NSString*, id, BOOL*)>& block) const {
  // Over a snapshot, so a block that changes a mutable dictionary cannot break the walk.
  std::vector<Entry> snapshot;
  snapshot.reserve(entries_.size());
  // Each copied entry holds its key and value strongly, so both stay alive during the call even if
  // the block removes them from the dictionary.
  for (const auto& [text, entry] : entries_) snapshot.push_back(entry);
  BOOL stop = NO;
  for (const auto& entry : snapshot) {
    block(entry.key.get(), entry.value.get(), &stop);
    // Read after the block returns, so the entry that sets it is the last one visited.
    if (stop) break;
  }
}

std::shared_ptr<NSDictionary> NSDictionary::copy() const {
  // Only an exact NSDictionary may answer itself; a mutable one could change under the holder of
  // the copy.
  if (isMemberOfClass(NSDictionary::class_()))
    return std::static_pointer_cast<NSDictionary>(retain(const_cast<NSDictionary*>(this)));
  auto d = NSDictionary::alloc();
  // Copies the table, while the keys and values themselves stay shared.
  d->entries_ = entries_;
  return d;
}

std::shared_ptr<NSMutableDictionary> NSDictionary::mutableCopy() const {
  auto m = NSMutableDictionary::make();
  static_cast<NSDictionary&>(*m).entries_ = entries_;
  return m;
}

std::string NSDictionary::description() const {
  std::string out = "{\n";
  for (const auto& [text, entry] : entries_) {
    std::string value = entry.value->description();
    // Only strings are quoted. A nested collection's description has braces, spaces and newlines,
    // and would otherwise be wrapped in quotes as a whole.
    if (entry.value->isKindOfClass(NSString::class_())) value = quotedIfNeeded(value);
    out += "    " + quotedIfNeeded(text) + " = " + indented(value) + ";\n";
  }
  return out + "}";
}

std::shared_ptr<NSMutableDictionary> NSMutableDictionary::make() { return alloc(); }

// The capacity is ignored.
NSMutableDictionary* NSMutableDictionary::dictionaryWithCapacity(NSUInteger) {
  return autorelease(make());
}

void NSMutableDictionary::setObjectForKey(id object, id key) {
  if (!object)
    throw objc_exception("*** -[NSMutableDictionary setObject:forKey:]: object cannot be nil");
  const NSString* k = asString(key);
  if (!k)
    throw objc_exception(std::string("*** -[NSMutableDictionary setObject:forKey:]: key ") +
                         (key ? "is not a string" : "cannot be nil"));
  set(k->str(), retain(object));
}

void NSMutableDictionary::set(const std::string& key, std::shared_ptr<NSObject> object) {
  if (!object)
    throw objc_exception("*** -[NSMutableDictionary setObject:forKey:]: object cannot be nil");
  // Makes an entry when the key is new, so nil has to be refused before this line, or an entry
  // without a value would stay behind.
  auto& entry = entries_[key];
  auto old = std::move(entry.value);  // released once the entry holds the new value
  // Replacing a value keeps the key object already there.
  if (!entry.key) entry.key = NSString::string(key);
  entry.value = std::move(object);
}

void NSMutableDictionary::removeObjectForKey(id key) {
  const NSString* k = asString(key);
  if (!k) return;
  auto found = entries_.find(k->str());
  if (found == entries_.end()) return;
  // Keeps the key and value until the function returns, so a destructor that reaches this
  // dictionary finds the entry already gone.
  Entry old = std::move(found->second);
  entries_.erase(found);
}

void NSMutableDictionary::removeAllObjects() {
  Storage old;
  // The dictionary is empty before the first of the old values is released.
  old.swap(entries_);
}
