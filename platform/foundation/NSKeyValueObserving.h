// Key-value observing as free functions, since NSObject lives below Foundation.
//
// A setter of an observable property calls didChangeValueForKey after the change; each
// observer registered for that key then gets
//   observeValueForKeyPath:ofObject:change:context:   ("v@:@@@^v")
// through the runtime, synchronously, in registration order. The change dictionary holds
// NSKeyValueChangeKindKey (@"kind", NSKeyValueChangeSetting) and, under
// NSKeyValueObservingOptionNew, NSKeyValueChangeNewKey (@"new": the value, or NSNull for
// nil); under NSKeyValueObservingOptionOld, @"old" when the setter passed the old value.
// Key paths match the key a setter reports as whole strings.
//
// Registrations are weak on both sides: an observer that is gone is never called and
// its registrations are dropped; so are those of an observed object that is gone.
#pragma once

#include "objc/runtime.h"

using NSKeyValueObservingOptions = NSUInteger;
inline constexpr NSKeyValueObservingOptions NSKeyValueObservingOptionNew = 1;
inline constexpr NSKeyValueObservingOptions NSKeyValueObservingOptionOld = 2;
inline constexpr NSKeyValueObservingOptions NSKeyValueObservingOptionInitial = 4;
inline constexpr NSKeyValueObservingOptions NSKeyValueObservingOptionPrior = 8;

inline constexpr NSUInteger NSKeyValueChangeSetting = 1;
inline constexpr const char* NSKeyValueChangeKindKey = "kind";
inline constexpr const char* NSKeyValueChangeNewKey = "new";
inline constexpr const char* NSKeyValueChangeOldKey = "old";

// Nothing for a nil observed object or observer. A null key path, or the Initial or
// Prior options (not supported here), are an objc_exception. Registering twice makes
// two registrations.
void addObserver(NSObject* observed, NSObject* observer, const char* keyPath, NSUInteger options,
                 void* context);
// Removes the most recent matching registration. None registered → objc_exception
// ("Cannot remove an observer … because it is not registered as an observer.").
void removeObserver(NSObject* observed, NSObject* observer, const char* keyPath);
// The same, matching the context too.
void removeObserver(NSObject* observed, NSObject* observer, const char* keyPath, void* context);
// Setters call this after a change. An observer removed by an earlier observer's
// callback is not called.
void didChangeValueForKey(NSObject* observed, const char* key, id newValue);
void didChangeValueForKey(NSObject* observed, const char* key, id newValue, id oldValue);
// Live registrations on an object (all keys); for tests and diagnostics.
NSUInteger observationCount(NSObject* observed);
