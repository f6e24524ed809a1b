#include "foundation/NSNull.h"

OBJC_IMPLEMENTATION(NSNull, NSObject) { cls.classMethod<&NSNull::null>("null"); }
OBJC_REGISTER(NSNull);

NSNull* NSNull::null() {
  // Lives for the whole process, like the device's.
  static auto* const owner = new std::shared_ptr<NSNull>(alloc());
  return owner->get();
}
