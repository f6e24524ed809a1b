#include "springboard/host/SHA256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <limits>
#include <stdexcept>

namespace springboard {

namespace {
// libcrypto fails only when it cannot allocate or its random source is gone; neither
// leaves a sound way on for a lock screen.
void require(int ok, const char* what) {
  if (ok != 1) throw std::runtime_error(std::string("libcrypto: ") + what + " failed");
}
}  // namespace

SHA256::SHA256() : context_(EVP_MD_CTX_new()) {
  if (!context_) throw std::bad_alloc();
  require(EVP_DigestInit_ex(context_, EVP_sha256(), nullptr), "SHA-256 init");
}

SHA256::~SHA256() { EVP_MD_CTX_free(context_); }

void SHA256::update(std::span<const std::uint8_t> data) {
  require(EVP_DigestUpdate(context_, data.data(), data.size()), "SHA-256 update");
}

Digest256 SHA256::finish() {
  Digest256 out{};
  unsigned size = 0;
  require(EVP_DigestFinal_ex(context_, out.data(), &size), "SHA-256 final");
  require(EVP_DigestInit_ex(context_, EVP_sha256(), nullptr), "SHA-256 init");
  return out;
}

Digest256 SHA256::hash(std::span<const std::uint8_t> data) {
  SHA256 digest;
  digest.update(data);
  return digest.finish();
}

Digest256 hmacSHA256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message) {
  Digest256 out{};
  unsigned size = 0;
  if (key.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw std::length_error("HMAC key too long");
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message.data(), message.size(),
            out.data(), &size))
    throw std::runtime_error("libcrypto: HMAC-SHA-256 failed");
  return out;
}

std::vector<std::uint8_t> pbkdf2SHA256(std::span<const std::uint8_t> password,
                                       std::span<const std::uint8_t> salt, unsigned iterations,
                                       std::size_t length) {
  constexpr auto kIntMax = static_cast<std::size_t>(std::numeric_limits<int>::max());
  if (password.size() > kIntMax || salt.size() > kIntMax || length > kIntMax || iterations == 0 ||
      iterations > kIntMax)
    throw std::length_error("PBKDF2 arguments out of range");
  std::vector<std::uint8_t> out(length);
  require(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                            static_cast<int>(password.size()), salt.data(),
                            static_cast<int>(salt.size()), static_cast<int>(iterations),
                            EVP_sha256(), static_cast<int>(length), out.data()),
          "PBKDF2");
  return out;
}

bool constantTimeEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void secureWipe(void* data, std::size_t size) {
  if (data && size) OPENSSL_cleanse(data, size);
}

void secureRandom(std::span<std::uint8_t> out) {
  if (out.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw std::length_error("too many random bytes asked for");
  require(RAND_bytes(out.data(), static_cast<int>(out.size())), "random bytes");
}

}  // namespace springboard
