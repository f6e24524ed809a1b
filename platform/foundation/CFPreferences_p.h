// The part of CFPreferencesCopyAppValue that works on the file's bytes, for the tests
// and the fuzzer to reach without a file.
#pragma once

#include <string>
#include <vector>

#include "foundation/NSString.h"
#include "objc/runtime.h"

// The value under `key` in the property list `bytes`, with the same limits and log
// lines as a preferences file named "<shownName>.plist". Autoreleased; nil when the
// list is refused or holds no such key.
id CFPreferencesValueInPropertyList(std::vector<char> bytes, NSString* key,
                                    const std::string& shownName);
