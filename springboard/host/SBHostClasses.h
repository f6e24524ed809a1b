// The classes this host puts into the runtime.
//
// They are registered explicitly at start-up, not when the library loads, so that a
// run can leave some out, as a different system version would: a left-out class is
// not in the runtime's class table (objc_getClass answers nil) and the host builds
// its screen without it, or with the more general class it derives from.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "objc/runtime.h"

namespace springboard {

struct HostClass {
  const char* name;
  const char* superclass;  // the host class it derives from, or nullptr
  Class (*registrar)();
  // What the screen does without it, for --help and error messages.
  const char* without;
};

// Superclasses before their subclasses.
const std::vector<HostClass>& hostClasses();

// Registers every host class except the excluded ones and those derived from them.
// Fails (and registers nothing) for a name that is no host class, or when what is
// left cannot make a lock screen; `error` then says which and why.
bool registerHostClasses(const std::set<std::string>& excluded, std::string* error);

// Whether the class was registered by registerHostClasses. The host asks before it
// makes an object of the class (making one would register it).
bool isHostClassAvailable(const char* name);

// The first of the names that is available, or nullptr.
const char* firstAvailableHostClass(std::initializer_list<const char*> names);

}  // namespace springboard
