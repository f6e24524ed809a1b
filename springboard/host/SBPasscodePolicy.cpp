#include "springboard/host/SBPasscodePolicy.h"

#include <cmath>
#include <limits>

#include "springboard/host/SHA256.h"

namespace springboard {
namespace {

// Enough stretching that a stolen digest is not free to test against all 10⁶
// codes, and little enough that a check stays well under a frame.
constexpr unsigned kIterations = 1024;
constexpr std::size_t kDigestLength = 32;

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

bool PasscodeVerifier::isValidPasscode(std::string_view code) {
  if (code.size() != 4 && code.size() != 6) return false;
  for (char c : code)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<PasscodeVerifier> PasscodeVerifier::make(std::string_view code) {
  if (!isValidPasscode(code)) return std::nullopt;
  PasscodeVerifier v;
  secureRandom(v.salt_);
  v.length_ = code.size();
  v.digest_ = v.derive(code);
  return v;
}

std::vector<std::uint8_t> PasscodeVerifier::derive(std::string_view code) const {
  return pbkdf2SHA256(bytesOf(code), salt_, kIterations, kDigestLength);
}

bool PasscodeVerifier::matches(std::string_view entry) const {
  if (digest_.empty()) return false;
  std::vector<std::uint8_t> candidate = derive(entry);
  bool equal = constantTimeEqual(candidate, digest_);
  secureWipe(candidate.data(), candidate.size());
  return equal;
}

double LockoutPolicy::lockoutAfterFailure(unsigned n) {
  if (n <= kFreeFailures) return 0;
  switch (n) {
    case 6:
      return 60;
    case 7:
      return 5 * 60;
    case 8:
      return 15 * 60;
    case 9:
      return 60 * 60;
    default:
      return std::numeric_limits<double>::infinity();
  }
}

void LockoutPolicy::recordFailure(double now) {
  if (failures_ < kDisablingFailures) ++failures_;
  double lockout = lockoutAfterFailure(failures_);
  lockedUntil_ = lockout > 0 ? now + lockout : 0;
}

void LockoutPolicy::recordSuccess() {
  failures_ = 0;
  lockedUntil_ = 0;
}

bool LockoutPolicy::isLockedOut(double now) const {
  return isDisabledForGood() || now < lockedUntil_;
}

unsigned LockoutPolicy::minutesLeft(double now) const {
  if (!isLockedOut(now) || isDisabledForGood()) return 0;
  return static_cast<unsigned>(std::ceil((lockedUntil_ - now) / 60.0));
}

std::string lockoutTitle() { return "iPhone is disabled"; }

std::string lockoutSubtitle(const LockoutPolicy& policy, double now) {
  if (policy.isDisabledForGood()) return "";
  unsigned minutes = policy.minutesLeft(now);
  if (minutes == 0) return "";
  return "try again in " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

}  // namespace springboard
