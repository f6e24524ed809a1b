#include "kit/RVPrefs.h"

#include "foundation/CFPreferences.h"

id RVPrefs::valueForKeyApplication(NSString* key, NSString* applicationID) {
  // The reader hands its result to the current autorelease pool already.
  return CFPreferencesCopyAppValue(key, applicationID);
}

OBJC_IMPLEMENTATION(RVPrefs, NSObject) {
  cls.classMethod<&RVPrefs::valueForKeyApplication>("valueForKey:application:");
}
OBJC_REGISTER(RVPrefs);
