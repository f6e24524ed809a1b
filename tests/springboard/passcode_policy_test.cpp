#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "springboard/host/SBPasscodePolicy.h"
#include "springboard/host/SHA256.h"

namespace springboard {
// Gives the salted digest test a view of digest_. The reference points into the verifier, so it is
// good only while that verifier lives.
struct PasscodeVerifierTestAccess {
  static const std::vector<std::uint8_t>& digest(const PasscodeVerifier& v) { return v.digest_; }
};
}  // namespace springboard

using namespace springboard;

namespace {

std::string hex(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    // High four bits first: 0xe3 gives 'e' (14) and then '3'.
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The span borrows the string's storage. A temporary made from a literal lives to the end of the
// full expression, so bytes("abc") works as a call argument but would dangle if kept in a
// variable.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

TEST(SHA256Test, KnownDigestsIncludingBlockBoundaries) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // The lengths are 0, 3, 56, 64 and 1000. At 56 the padding byte and the 8-byte length no longer
  // fit (56 + 1 + 8 = 65), so a second block is needed; at 64 the padding fills a block of its
  // own; 1000 is 15 blocks and 40 bytes over.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hex(SHA256::hash(bytes(c.input))), c.digest) << c.input.size();
}

TEST(SHA256Test, PiecewiseUpdatesEqualOneUpdate) {
  std::string text(200, 'x');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  // The text is 200 bytes throughout, so only what is left buffered between the two updates
  // varies: just under, exactly and just over a 64-byte block, and at 130 two whole blocks with 2
  // bytes kept.
  for (std::size_t split : {1u, 55u, 56u, 63u, 64u, 65u, 130u}) {
    SHA256 h;
    h.update(bytes(text).subspan(0, split));
    h.update(bytes(text).subspan(split));
    EXPECT_EQ(h.finish(), SHA256::hash(bytes(text))) << split;
  }
}

TEST(SHA256Test, HmacAndPbkdf2MatchPublishedVectors) {
  // RFC 4231 case 2 and RFC 7914 section 11.
  EXPECT_EQ(hex(hmacSHA256(bytes("Jefe"), bytes("what do ya want for nothing?"))),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // 64 bytes take two 32-byte HMAC outputs, so the second line of the digest checks that the block
  // counter moves on.
  EXPECT_EQ(hex(pbkdf2SHA256(bytes("passwd"), bytes("salt"), 1, 64)),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
}

TEST(ConstantTimeEqualTest, ComparesWholeSpans) {
  // Against a, c differs in the last byte, d in the first, and e is a shorter prefix.
  std::vector<std::uint8_t> a{1, 2, 3, 4}, b{1, 2, 3, 4}, c{1, 2, 3, 5}, d{9, 2, 3, 4}, e{1, 2, 3};
  EXPECT_TRUE(constantTimeEqual(a, b));
  EXPECT_FALSE(constantTimeEqual(a, c));
  EXPECT_FALSE(constantTimeEqual(a, d));
  EXPECT_FALSE(constantTimeEqual(a, e));
}

TEST(PasscodeVerifierTest, AcceptsOnlyFourOrSixDigits) {
  struct Case {
    const char* code;
    bool valid;
  };
  // "12345" lies between the two lengths allowed, so a range check would not do. "12a4" and "-123"
  // have four characters and fail only for what they contain.
  const Case cases[] = {{"1234", true},   {"000000", true},   {"123", false},
                        {"12345", false}, {"1234567", false}, {"12a4", false},
                        {"", false},      {"12 34", false},   {"-123", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(PasscodeVerifier::make(c.code).has_value(), c.valid) << c.code;
  }
}

TEST(PasscodeVerifierTest, MatchesOnlyTheExactCode) {
  auto v = PasscodeVerifier::make("2580");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->length(), 4u);
  EXPECT_TRUE(v->matches("2580"));
  for (const char* wrong : {"2581", "0258", "258", "25800", "", "2580\n"})
    EXPECT_FALSE(v->matches(wrong)) << wrong;
}

TEST(PasscodeVerifierTest, KeepsASaltedDigestNotTheDigits) {
  // Two verifiers of one code hold different digests (each has its own salt), neither
  // is the code's plain SHA-256, and neither holds the code's text.
  auto a = PasscodeVerifier::make("135790");
  auto b = PasscodeVerifier::make("135790");
  ASSERT_TRUE(a && b);
  const auto& da = PasscodeVerifierTestAccess::digest(*a);
  const auto& db = PasscodeVerifierTestAccess::digest(*b);
  EXPECT_NE(da, db);
  Digest256 plain = SHA256::hash(bytes("135790"));
  EXPECT_FALSE(constantTimeEqual(da, plain));
  std::string stored(da.begin(), da.end());
  EXPECT_EQ(stored.find("135790"), std::string::npos);
  EXPECT_TRUE(a->matches("135790"));
  EXPECT_TRUE(b->matches("135790"));
}

TEST(LockoutPolicyTest, EscalatesAsTheDeviceDoes) {
  struct Step {
    unsigned failure;
    double lockout;
  };
  const double inf = INFINITY;
  const Step steps[] = {{1, 0},   {5, 0},    {6, 60},   {7, 300},
                        {8, 900}, {9, 3600}, {10, inf}, {11, inf}};
  for (const auto& s : steps) EXPECT_EQ(LockoutPolicy::lockoutAfterFailure(s.failure), s.lockout);
}

TEST(LockoutPolicyTest, LocksForTheStatedTimeThenLetsTheNextAttemptThrough) {
  LockoutPolicy p;
  double now = 1000;
  for (int i = 0; i < 5; ++i) {
    p.recordFailure(now);
    EXPECT_FALSE(p.isLockedOut(now)) << i;
  }
  p.recordFailure(now);
  EXPECT_TRUE(p.isLockedOut(now));
  EXPECT_TRUE(p.isLockedOut(now + 59.9));
  EXPECT_FALSE(p.isLockedOut(now + 60));
  EXPECT_EQ(lockoutTitle(), "iPhone is disabled");
  EXPECT_EQ(lockoutSubtitle(p, now), "try again in 1 minute");
  EXPECT_EQ(lockoutSubtitle(p, now + 60), "");

  // Exactly when the first lockout ends, so the seventh failure is recorded with nothing pending
  // and runs to 1360.
  now += 60;
  p.recordFailure(now);  // the seventh: five minutes
  EXPECT_EQ(lockoutSubtitle(p, now), "try again in 5 minutes");
  // Minutes round up: 300 - 61 leaves 239 seconds, said as 4, and one second left still counts as
  // 1.
  EXPECT_EQ(lockoutSubtitle(p, now + 61), "try again in 4 minutes");
  EXPECT_EQ(p.minutesLeft(now + 299), 1u);

  // The five-minute lockout is still running at this moment, so success has to clear it as well as
  // the count.
  p.recordSuccess();
  EXPECT_EQ(p.failures(), 0u);
  EXPECT_FALSE(p.isLockedOut(now));
}

TEST(LockoutPolicyTest, TheTenthFailureDisablesForGood) {
  LockoutPolicy p;
  double now = 0;
  for (unsigned i = 1; i <= 10; ++i) {
    p.recordFailure(now);
    now += 4000;  // past every timed lockout
  }
  EXPECT_TRUE(p.isDisabledForGood());
  // No length of time ends this one, and the subtitle is empty because there is no time to give.
  EXPECT_TRUE(p.isLockedOut(now + 1e9));
  EXPECT_EQ(lockoutSubtitle(p, now), "");
}
