/*
 * Keeps one device object for the process, whose only changeable state is the version string. The
 * name and model strings live in statics, so the raw pointers handed out stay valid.
 */
#include "uikit/UIDevice.h"

UIDevice* UIDevice::currentDevice() {
  static const std::shared_ptr<UIDevice> device = alloc();
  return device.get();
}

// The device lets go of the previous string here, so a pointer read earlier from systemVersion()
// needs its own retain to outlive this call.
void UIDevice::setSystemVersion(NSString* version) {
  systemVersion_ =
      version && version->length() > 0 ? retain(version) : NSString::string(kDefaultSystemVersion);
}

NSString* UIDevice::systemName() const {
  static const std::shared_ptr<NSString> name = NSString::string("iOS");
  return name.get();
}

NSString* UIDevice::model() const {
  static const std::shared_ptr<NSString> name = NSString::string("iPhone");
  return name.get();
}

OBJC_IMPLEMENTATION(UIDevice, NSObject) {
  cls.classMethod<&UIDevice::currentDevice>("currentDevice");
  cls.method<&UIDevice::systemVersion>("systemVersion");
  cls.method<&UIDevice::setSystemVersion>("setSystemVersion:");
  cls.method<&UIDevice::systemName>("systemName");
  cls.method<&UIDevice::model>("model");
}
OBJC_REGISTER(UIDevice);
