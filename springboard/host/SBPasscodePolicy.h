// What the lock screen knows of the device passcode: a salted, stretched digest and
// its length, never the digits; and the escalating lockout after repeated failures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace springboard {

class PasscodeVerifier {
 public:
  // A verifier for a code of 4 or 6 decimal digits; nothing for any other text.
  static std::optional<PasscodeVerifier> make(std::string_view code);
  static bool isValidPasscode(std::string_view code);

  std::size_t length() const { return length_; }
  // The comparison of digests takes the same time wherever they differ.
  bool matches(std::string_view entry) const;

 private:
  PasscodeVerifier() = default;
  std::vector<std::uint8_t> derive(std::string_view code) const;
  friend struct PasscodeVerifierTestAccess;

  std::array<std::uint8_t, 16> salt_{};
  std::vector<std::uint8_t> digest_;
  std::size_t length_ = 0;
};

// The device's escalation: the first five failures cost nothing, the sixth locks the
// keypad for a minute, the seventh for five, the eighth for fifteen, the ninth for an
// hour, and the tenth disables it for good. A success forgets the failures.
class LockoutPolicy {
 public:
  static constexpr unsigned kFreeFailures = 5;
  static constexpr unsigned kDisablingFailures = 10;

  // Seconds of lockout that the n-th consecutive failure starts; +inf for good.
  static double lockoutAfterFailure(unsigned n);

  void recordFailure(double now);
  void recordSuccess();

  unsigned failures() const { return failures_; }
  bool isLockedOut(double now) const;
  bool isDisabledForGood() const { return failures_ >= kDisablingFailures; }
  double lockedUntil() const { return lockedUntil_; }
  // Whole minutes left, rounded up, for "try again in N minutes"; 0 when not locked.
  unsigned minutesLeft(double now) const;

 private:
  unsigned failures_ = 0;
  double lockedUntil_ = 0;
};

// The lockout's two lines, as the lock screen shows them.
std::string lockoutTitle();
std::string lockoutSubtitle(const LockoutPolicy& policy, double now);

}  // namespace springboard
