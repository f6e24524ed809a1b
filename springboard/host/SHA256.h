// SHA-256, HMAC-SHA-256 and PBKDF2-HMAC-SHA-256 from OpenSSL's libcrypto: enough to
// keep a passcode as a salted, stretched digest instead of its digits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct evp_md_ctx_st;

namespace springboard {

using Digest256 = std::array<std::uint8_t, 32>;

class SHA256 {
 public:
  SHA256();
  ~SHA256();
  SHA256(const SHA256&) = delete;
  SHA256& operator=(const SHA256&) = delete;

  void update(std::span<const std::uint8_t> data);
  Digest256 finish();

  static Digest256 hash(std::span<const std::uint8_t> data);

 private:
  evp_md_ctx_st* context_;
};

Digest256 hmacSHA256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);

// RFC 8018 PBKDF2 with HMAC-SHA-256 as the pseudo-random function.
std::vector<std::uint8_t> pbkdf2SHA256(std::span<const std::uint8_t> password,
                                       std::span<const std::uint8_t> salt, unsigned iterations,
                                       std::size_t length);

// Compares without an early exit, so the time taken says nothing about where the
// first difference lies. Different lengths compare unequal.
bool constantTimeEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// Overwrites memory in a way the optimiser may not drop.
void secureWipe(void* data, std::size_t size);

// Fills with bytes from the system's cryptographic random source.
void secureRandom(std::span<std::uint8_t> out);

}  // namespace springboard
