/*
 * Holds a fixed run of bytes, taken over from a vector or copied from raw memory, and compares and
 * prints them by value.
 */
#include "foundation/NSData.h"

#include <cstdio>
#include <cstring>

OBJC_IMPLEMENTATION(NSData, NSObject) {
  cls.method<&NSData::length>("length");
  cls.method<&NSData::isEqualToData>("isEqualToData:");
}
OBJC_REGISTER(NSData);

std::shared_ptr<NSData> NSData::withBytes(std::vector<std::uint8_t> bytes) {
  auto d = alloc();
  d->bytes_ = std::move(bytes);
  return d;
}

NSData* NSData::dataWithBytesLength(const void* bytes, NSUInteger length) {
  std::vector<std::uint8_t> copy;
  // A null pointer or a zero length leaves the copy empty.
  if (bytes && length) {
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    copy.assign(b, b + length);
  }
  return autorelease(withBytes(std::move(copy)));
}

BOOL NSData::isEqualToData(NSData* other) const { return other && other->bytes_ == bytes_; }

std::string NSData::description() const {
  std::string out = "<";
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    // A space goes before every fourth byte except the first, so nine bytes print as groups of 8,
    // 8 and 2 digits.
    if (i && i % 4 == 0) out += ' ';
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", bytes_[i]);
    out += hex;
  }
  return out + ">";
}
