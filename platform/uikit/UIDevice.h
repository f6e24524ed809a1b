// UIDevice: the device the process runs on.
//
// `systemVersion` is a dotted version string ("9.0", "10.3"). The host sets it at start
// (setSystemVersion); it is "10.3" until then. Code that gates behaviour on the version
// reads it anew each time, so a test can switch systems between cases.
#pragma once

#include <memory>

#include "foundation/NSString.h"
#include "objc/runtime.h"

class UIDevice : public NSObject {
  OBJC_INTERFACE(UIDevice)
 public:
  static UIDevice* currentDevice();

  NSString* systemVersion() const { return systemVersion_.get(); }
  // nil or an empty string restores the default.
  void setSystemVersion(NSString* version);
  NSString* systemName() const;  // "iOS"
  NSString* model() const;       // "iPhone"

  static constexpr const char* kDefaultSystemVersion = "10.3";

 private:
  std::shared_ptr<NSString> systemVersion_ = NSString::string(kDefaultSystemVersion);
};
