// RVPrefs: one call to read an application's stored preference.
#pragma once

#include "foundation/NSString.h"
#include "objc/runtime.h"

class RVPrefs : public NSObject {
  OBJC_INTERFACE(RVPrefs)
 public:
  // The value stored under `key` for the application `applicationID`, read with
  // CFPreferencesCopyAppValue, or nil when there is none. The caller does not own it
  // (it is autoreleased). The identifier is checked by the preferences reader, which
  // refuses one that could name a file outside the preferences folder.
  static id valueForKeyApplication(NSString* key, NSString* applicationID);
};
