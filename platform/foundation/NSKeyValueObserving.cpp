// Registrations live in one table keyed by the observed object's address. Each entry
// also holds weak references to both objects: an address can be reused by a new object
// once the old one is gone, and an expired weak reference tells the two apart.
#include "foundation/NSKeyValueObserving.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/NSDictionary.h"
#include "foundation/NSNull.h"
#include "foundation/NSNumber.h"
#include "foundation/NSString.h"

namespace {

struct Registration {
  std::uint64_t serial;
  std::weak_ptr<NSObject> observer;
  NSObject* observerAddress;
  std::string keyPath;
  NSUInteger options;
  void* context;
};

struct Observed {
  std::weak_ptr<NSObject> object;
  std::vector<Registration> registrations;
};

struct Table {
  std::unordered_map<NSObject*, Observed> byObject;
  std::uint64_t nextSerial = 1;
  std::size_t addsSinceSweep = 0;
};

Table& table() {
  static Table* t = new Table;  // outlives every object that could still be observed
  return *t;
}

std::string describe(NSObject* obj) {
  char text[160];
  std::snprintf(text, sizeof text, "<%s %p>", object_getClassName(obj), static_cast<void*>(obj));
  return text;
}

std::weak_ptr<NSObject> weakOf(NSObject* obj, const char* role) {
  auto weak = obj->weak_from_this();
  if (weak.expired())
    throw objc_exception(std::string("key-value observing: the ") + role + " <" +
                         object_getClassName(obj) + "> is not owned by a shared_ptr");
  return weak;
}

// The live registrations of `observed`, with those of dead objects dropped; null when
// there are none.
Observed* liveEntry(NSObject* observed) {
  auto& t = table();
  auto found = t.byObject.find(observed);
  if (found == t.byObject.end()) return nullptr;
  Observed& entry = found->second;
  if (entry.object.expired()) {  // an object that is gone, at an address now reused
    t.byObject.erase(found);
    return nullptr;
  }
  auto& regs = entry.registrations;
  regs.erase(std::remove_if(regs.begin(), regs.end(),
                            [](const Registration& r) { return r.observer.expired(); }),
             regs.end());
  if (regs.empty()) {
    t.byObject.erase(found);
    return nullptr;
  }
  return &entry;
}

void removeMatching(NSObject* observed, NSObject* observer, const char* keyPath, bool anyContext,
                    void* context) {
  if (!observed || !observer) return;
  if (!keyPath) throw objc_exception("removeObserver:forKeyPath: nil key path");
  Observed* entry = liveEntry(observed);
  if (entry) {
    auto& regs = entry->registrations;
    for (auto r = regs.rbegin(); r != regs.rend(); ++r) {
      if (r->observerAddress == observer && r->keyPath == keyPath &&
          (anyContext || r->context == context)) {
        regs.erase(std::next(r).base());
        if (regs.empty()) table().byObject.erase(observed);
        return;
      }
    }
  }
  // An observer (or observed object) in its teardown has had its registrations dropped
  // already, since they can no longer be delivered; removing them there is what a
  // well-behaved teardown does, so it is not an error.
  if (observer->weak_from_this().expired() || observed->weak_from_this().expired()) return;
  throw objc_exception("Cannot remove an observer " + describe(observer) + " for the key path \"" +
                       keyPath + "\" from " + describe(observed) +
                       " because it is not registered as an observer.");
}

}  // namespace

void addObserver(NSObject* observed, NSObject* observer, const char* keyPath, NSUInteger options,
                 void* context) {
  if (!observed || !observer) return;
  if (!keyPath) throw objc_exception("addObserver:forKeyPath:options:context: nil key path");
  if (options & (NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionPrior))
    throw objc_exception(
        "addObserver:forKeyPath:options:context: the Initial and Prior options are not supported");
  auto observedWeak = weakOf(observed, "observed object");
  auto observerWeak = weakOf(observer, "observer");
  auto& t = table();
  if (++t.addsSinceSweep >= 256) {  // drop entries of objects that are gone
    t.addsSinceSweep = 0;
    std::erase_if(t.byObject, [](const auto& item) { return item.second.object.expired(); });
  }
  liveEntry(observed);  // drops a stale entry left at this address
  Observed& entry = t.byObject[observed];
  entry.object = observedWeak;
  entry.registrations.push_back(
      Registration{t.nextSerial++, observerWeak, observer, keyPath, options, context});
}

void removeObserver(NSObject* observed, NSObject* observer, const char* keyPath) {
  removeMatching(observed, observer, keyPath, true, nullptr);
}

void removeObserver(NSObject* observed, NSObject* observer, const char* keyPath, void* context) {
  removeMatching(observed, observer, keyPath, false, context);
}

void didChangeValueForKey(NSObject* observed, const char* key, id newValue, id oldValue) {
  if (!observed || !key) return;
  Observed* entry = liveEntry(observed);
  if (!entry) return;
  std::vector<Registration> matching;
  for (const auto& r : entry->registrations)
    if (r.keyPath == key) matching.push_back(r);
  if (matching.empty()) return;

  auto keepObserved = retain(observed);
  auto keyPath = NSString::string(key);
  for (const auto& r : matching) {
    // An earlier observer's callback may have removed this registration.
    Observed* now = liveEntry(observed);
    if (!now || std::none_of(now->registrations.begin(), now->registrations.end(),
                             [&](const Registration& live) { return live.serial == r.serial; }))
      continue;
    auto observer = r.observer.lock();
    if (!observer) continue;
    auto change = NSMutableDictionary::make();
    change->set(NSKeyValueChangeKindKey, NSNumber::withUnsignedInteger(NSKeyValueChangeSetting));
    if (r.options & NSKeyValueObservingOptionNew)
      change->set(NSKeyValueChangeNewKey,
                  newValue ? retain(newValue) : retain<NSObject>(NSNull::null()));
    if ((r.options & NSKeyValueObservingOptionOld) && oldValue)
      change->set(NSKeyValueChangeOldKey, retain(oldValue));
    auto frozen = change->copy();
    send<void>(observer, "observeValueForKeyPath:ofObject:change:context:"_sel, keyPath.get(),
               observed, frozen.get(), r.context);
  }
}

void didChangeValueForKey(NSObject* observed, const char* key, id newValue) {
  didChangeValueForKey(observed, key, newValue, nil);
}

NSUInteger observationCount(NSObject* observed) {
  if (!observed) return 0;
  Observed* entry = liveEntry(observed);
  return entry ? entry->registrations.size() : 0;
}
