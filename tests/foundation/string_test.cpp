/*
 * Checks the string class for formatting, ordering, equality, UTF-16 length and number parsing.
 * Formatting and ordering run as tables, where one parameterized body takes a row, builds the
 * strings and compares the outcome. Several checks are made twice, by direct C++ call and by a
 * message sent through a selector, so both routes to a method must agree. stringWithFormat and
 * stringWithUTF8String hand back bare pointers and are called with an autorelease pool in scope,
 * while NSString::string gives an owning handle whose get() lends the pointer.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/NSString.h"

namespace {

// One formatting row. The format call sits inside a function because the table is evaluated while
// tests are being registered, before any fixture exists; calling make() in the test body lets the
// string be created under that test's pool.
struct FormatCase {
  const char* name;
  std::function<NSString*()> make;
  const char* expected;
};

NSString* str(const char* text) { return NSString::stringWithUTF8String(text); }

class StringFormat : public ::testing::TestWithParam<FormatCase> {
 protected:
  // Built before the test body and destroyed after it, so the bare pointer from make() stays
  // usable through the last check.
  AutoreleasePool pool_;
};

TEST_P(StringFormat, FormatsAsPrintfWithObjects) {
  NSString* s = GetParam().make();
  // Stops here on nil, because the next line reads through the pointer.
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->str(), GetParam().expected);
}

// Eight UTF-16 units and a terminating zero: the emoji lies above U+FFFF and takes two units, a
// surrogate pair.
const char16_t kHello16[] = u"h\u00e9llo \U0001F600";

// The short lengths keep only the low bits: 257 is 256 + 1 and prints 1 as %hhd, 65537 is 65536 +
// 1 and prints 1 as %hd, 511 is 256 + 255 and prints 255 as %hhu. A precision of -1 given by star
// counts as no precision, so 1.5 gets the default six decimals. What the formatter does not
// handle, such as %1$d, %y or a lone percent at the end, reaches the output unchanged. The row
// names become test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Conversions, StringFormat,
    ::testing::Values(
        FormatCase{"text_int_unsigned_long",
                   [] { return NSString::stringWithFormat("%s %d %lu", "a", -7, ULONG_MAX); },
                   "a -7 18446744073709551615"},
        FormatCase{"plain_double", [] { return NSString::stringWithFormat("%f", 1.5); },
                   "1.500000"},
        FormatCase{"width_one_two_decimals",
                   [] { return NSString::stringWithFormat("%1.2f", 3.14159); }, "3.14"},
        FormatCase{"object_and_nil",
                   [] { return NSString::stringWithFormat("%@|%@", str("dial"), nullptr); },
                   "dial|(null)"},
        FormatCase{"object_with_width",
                   [] { return NSString::stringWithFormat("[%5@|%-5@]", str("ab"), str("ab")); },
                   "[   ab|ab   ]"},
        // Doubles and integers travel in different registers; a formatter that takes
        // arguments in the wrong order or type mixes them up.
        FormatCase{"mixed_kinds_keep_their_order",
                   [] {
                     // 4.25 is exact in binary, so %.1f meets a true tie and rounds to the even
                     // digit, 4.2 and not 4.3. LLONG_MIN comes out right only if %lld reads all 64
                     // bits.
                     return NSString::stringWithFormat("%d %f %d %s %@ %.1f %lld", 1, 2.5, 3, "x",
                                                       str("y"), 4.25, LLONG_MIN);
                   },
                   "1 2.500000 3 x y 4.2 -9223372036854775808"},
        FormatCase{
            "star_width_and_precision",
            [] { return NSString::stringWithFormat("[%*d|%-*d|%.*f]", 5, 42, 4, 7, 2, 3.14159); },
            "[   42|7   |3.14]"},
        FormatCase{"negative_star_precision_is_none",
                   [] { return NSString::stringWithFormat("%.*f", -1, 1.5); }, "1.500000"},
        FormatCase{
            "percent_and_hex",
            [] { return NSString::stringWithFormat("100%% %x %X %o %#x", 255, 255, 8, 255); },
            "100% ff FF 10 0xff"},
        FormatCase{"short_lengths_truncate",
                   [] { return NSString::stringWithFormat("%hhd %hd %hhu", 257, 65537, 511); },
                   "1 1 255"},
        FormatCase{"size_and_char",
                   [] { return NSString::stringWithFormat("%zu%c", static_cast<size_t>(12), 'A'); },
                   "12A"},
        FormatCase{"exponent_and_general",
                   [] { return NSString::stringWithFormat("%e %g %G", 12345.678, 0.0001, 1e20); },
                   "1.234568e+04 0.0001 1E+20"},
        FormatCase{
            "long_double",
            [] { return NSString::stringWithFormat("%.3Lf", static_cast<long double>(2.5)); },
            "2.500"},
        FormatCase{
            "null_c_string",
            [] { return NSString::stringWithFormat("%s", static_cast<const char*>(nullptr)); },
            "(null)"},
        FormatCase{"utf16_unit_and_string",
                   [] {
                     // %C takes a single unit and %S an array that ends at a zero unit. The
                     // surrogate pair in the array has to be joined into one code point before it
                     // is encoded, or the emoji would come out as two broken halves.
                     return NSString::stringWithFormat(
                         "%C %S", 0x00E9, reinterpret_cast<const std::uint16_t*>(kHello16));
                   },
                   "\u00e9 h\u00e9llo \U0001F600"},
        FormatCase{"wide_string", [] { return NSString::stringWithFormat("%ls", L"\u00fc"); },
                   "\u00fc"},
        FormatCase{"positional_copied_out", [] { return NSString::stringWithFormat("%1$d", 5); },
                   "%1$d"},
        FormatCase{"trailing_percent", [] { return NSString::stringWithFormat("abc%"); }, "abc%"},
        FormatCase{"unknown_conversion_copied_out",
                   [] { return NSString::stringWithFormat("a%yb"); }, "a%yb"},
        FormatCase{"the_hook_failure_line",
                   [] {
                     // The inner call finishes first and its result enters the outer text through
                     // %@, so two formatting runs must not disturb each other's arguments.
                     return NSString::stringWithFormat(
                         "[%s: %s:%d] %s: %@", "Koravel", "RVKoravel", 367, "ERROR",
                         NSString::stringWithFormat("logos: message not found [%s %s]",
                                                    "SBPasscodeNumberPadButton", "setGlyphLayer:"));
                   },
                   "[Koravel: RVKoravel:367] ERROR: logos: message not found "
                   "[SBPasscodeNumberPadButton setGlyphLayer:]"}),
    [](const auto& row) { return std::string(row.param.name); });

// Plain printf would store 2 through the pointer, the number of characters before %n. The start
// value 7 differs from that, so a write would show. The conversion itself leaves no trace in the
// text.
TEST(StringFormatEdges, CountConversionWritesNothing) {
  AutoreleasePool pool;
  int written = 7;
  NSString* s = NSString::stringWithFormat("ab%nc", &written);
  EXPECT_EQ(s->str(), "abc");
  EXPECT_EQ(written, 7);
}

// A null C string gives a nil object from both factories, not an empty string, so callers can tell
// the two apart.
TEST(StringFormatEdges, NullFormatGivesNil) {
  AutoreleasePool pool;
  EXPECT_EQ(NSString::stringWithFormat(nullptr), nullptr);
  EXPECT_EQ(NSString::stringWithUTF8String(nullptr), nullptr);
}

// The expected result is for a against b. The opposite direction is not stored but derived by
// negation, which works because ascending and descending are -1 and 1 and same is 0.
struct CompareCase {
  const char* a;
  const char* b;
  NSStringCompareOptions options;
  NSComparisonResult expected;
};

class StringCompare : public ::testing::TestWithParam<CompareCase> {
 protected:
  AutoreleasePool pool_;
};

TEST_P(StringCompare, OrdersAndMirrors) {
  const auto& c = GetParam();
  auto a = NSString::string(c.a), b = NSString::string(c.b);
  EXPECT_EQ(a->compareOptions(b.get(), c.options), c.expected) << c.a << " vs " << c.b;
  EXPECT_EQ(b->compareOptions(a.get(), c.options), -c.expected) << c.b << " vs " << c.a;
  // The same through the runtime, as code that finds the method by name sends it.
  EXPECT_EQ(send<NSComparisonResult>(a, "compare:options:"_sel, b, c.options), c.expected);
}

// Without NSNumericSearch the characters decide, so "10.3" sorts below "9.0" because '1' is below
// '9'; with it the digit runs compare as 10 against 9. Leading zeros do not count, hence "007"
// equals "7", and equal numbers pass the decision on to the following text, as in "2a" and "2b".
// The 20-digit pair is 2^64 and 2^64 - 1, which a 64-bit parse would wrap or clamp. Plain order
// goes by code value, not by language: U+00E9 comes after 'z'.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringCompare,
    ::testing::Values(CompareCase{"10.3", "9.0", NSNumericSearch, NSOrderedDescending},
                      CompareCase{"10.3", "9.0", 0, NSOrderedAscending},
                      CompareCase{"1.2.10", "1.2.9", NSNumericSearch, NSOrderedDescending},
                      CompareCase{"x2", "x10", NSNumericSearch, NSOrderedAscending},
                      CompareCase{"x2", "x10", 0, NSOrderedDescending},
                      CompareCase{"007", "7", NSNumericSearch, NSOrderedSame},
                      CompareCase{"2a", "2b", NSNumericSearch, NSOrderedAscending},
                      // Runs longer than any integer type must not overflow.
                      CompareCase{"123456789012345678901234567890", "99", NSNumericSearch,
                                  NSOrderedDescending},
                      CompareCase{"v18446744073709551616", "v18446744073709551615", NSNumericSearch,
                                  NSOrderedDescending},
                      CompareCase{"abc", "abc", 0, NSOrderedSame},
                      CompareCase{"a", "ab", 0, NSOrderedAscending},
                      CompareCase{"", "a", NSNumericSearch, NSOrderedAscending},
                      CompareCase{"ABC", "abc", 0, NSOrderedAscending},
                      CompareCase{"ABC", "abc", NSCaseInsensitiveSearch, NSOrderedSame},
                      CompareCase{"Item10", "item9", NSCaseInsensitiveSearch | NSNumericSearch,
                                  NSOrderedDescending},
                      CompareCase{"\u00e9", "z", 0, NSOrderedDescending}));

// The receiver is the empty string, the lowest there is, and nil still sorts below it. This stands
// apart from the table because nil cannot be the receiver of the mirrored call.
TEST(StringCompareEdges, NilOrdersBelowAnyString) {
  auto a = NSString::string("");
  EXPECT_EQ(a->compareOptions(nullptr, NSNumericSearch), NSOrderedDescending);
  EXPECT_EQ(a->compare(nullptr), NSOrderedDescending);
}

// Equality is case-sensitive, and comparing with nil answers NO on both routes instead of failing.
TEST(StringEquality, ByTextAndNeverNil) {
  auto a = NSString::string("Koravel"), same = NSString::string("Koravel"),
       other = NSString::string("koravel");
  EXPECT_TRUE(a->isEqualToString(same.get()));
  EXPECT_FALSE(a->isEqualToString(other.get()));
  EXPECT_FALSE(a->isEqualToString(nullptr));
  EXPECT_TRUE(send<BOOL>(a, "isEqualToString:"_sel, same));
  EXPECT_FALSE(send<BOOL>(a, "isEqualToString:"_sel, nullptr));
}

// Length is neither bytes nor code points. The euro sign is three bytes but one unit, the emoji is
// four bytes and two units, and the stray byte 0xFF, which is not valid UTF-8, still counts as one
// unit.
TEST(StringLength, CountsUtf16Units) {
  struct {
    const char* text;
    NSUInteger units;
  } cases[] = {{"", 0},       {"dial", 4},       {"h\u00e9llo", 5},
               {"\u20ac", 1}, {"\U0001F600", 2}, {"\xff", 1}};
  for (const auto& c : cases) EXPECT_EQ(NSString::string(c.text)->length(), c.units) << c.text;
}

TEST(StringValues, ParseLeadingNumbers) {
  EXPECT_DOUBLE_EQ(NSString::string("2.5kg")->doubleValue(), 2.5);
  EXPECT_EQ(NSString::string(" -12x")->integerValue(), -12);
  // Too large for 32 bits, so the value is clamped to the maximum instead of wrapping.
  EXPECT_EQ(NSString::string("99999999999")->intValue(), INT32_MAX);
  EXPECT_TRUE(NSString::string("YES")->boolValue());
  // Leading spaces and zeros are skipped until the 7 decides; "000" below has nothing left after
  // its zeros and is false.
  EXPECT_TRUE(NSString::string("  007")->boolValue());
  EXPECT_FALSE(NSString::string("000")->boolValue());
  // The explicit length 2 is needed to get the zero byte and the Y into the string at all. The
  // zero byte ends the scan, so the Y behind it does not make the value true.
  EXPECT_FALSE(NSString::string(std::string("\0Y", 2))->boolValue());
}

TEST(StringClass, FoundByNameAndMadeByClassMessage) {
  AutoreleasePool pool;
  Class cls = objc_getClass("NSString");
  ASSERT_EQ(cls, NSString::class_());
  // Here the factory is reached purely by class object and selector. The cast passes a plain
  // pointer, not an array of six chars.
  auto* made = send<NSString*>(cls, "stringWithUTF8String:"_sel, static_cast<const char*>("wheel"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->str(), "wheel");
  EXPECT_EQ(send<NSUInteger>(made, "length"_sel), 5u);
}

}  // namespace
