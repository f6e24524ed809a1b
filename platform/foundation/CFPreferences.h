// Reading an application's stored preferences.
#pragma once

#include <string>

#include "foundation/NSString.h"
#include "objc/runtime.h"

// The value stored under `key` in `<applicationID>.plist` (XML or binary property list)
// in the preferences folder, as NSString, NSNumber, NSDate, NSData, NSArray or
// NSDictionary; nil when the file, the key or either argument is missing. The file is
// read on every call. The result is autoreleased.
//
// An identifier that could name a file outside the folder (empty, "." or "..", or
// containing "/" or NUL) is refused: nil and one CFLog line, nothing read. A file that
// is not a readable property list with a dictionary at its root gives nil and one line,
// and so does one that would grow too large once parsed, which is found on its bytes
// before any parsing: arrays and dictionaries nested more than 256 deep, more than 10⁶
// objects or 64 MiB of text and data (counting every reference to a shared object of a
// binary list as a copy, as the parser makes one).
id CFPreferencesCopyAppValue(NSString* key, NSString* applicationID);

// The preferences folder: $KORAVEL_PREFERENCES_DIR when set and not empty, else
// $HOME/Library/Preferences; empty when neither can be found.
std::string CFPreferencesDirectory();
