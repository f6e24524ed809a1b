// An immutable buffer of bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "objc/runtime.h"

class NSData : public NSObject {
  OBJC_INTERFACE(NSData)

 public:
  // C++ convenience: a new buffer the caller owns.
  static std::shared_ptr<NSData> withBytes(std::vector<std::uint8_t> bytes);
  // Autoreleased copy of `length` bytes (none when `bytes` is null).
  static NSData* dataWithBytesLength(const void* bytes, NSUInteger length);

  const void* bytes() const { return bytes_.data(); }
  NSUInteger length() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& vector() const { return bytes_; }
  BOOL isEqualToData(NSData* other) const;
  // "<01020304 05>", as the device writes it.
  std::string description() const override;

 private:
  std::vector<std::uint8_t> bytes_;
};
