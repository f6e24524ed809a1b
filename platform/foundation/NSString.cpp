/*
 * Implements creation, comparison, joining and number parsing over one std::string of UTF-8 bytes,
 * and binds the methods to their selectors in the runtime. The factories build through string(),
 * which allocates an object and moves the text in; those that return a raw pointer pass it to
 * autorelease first. Comparison walks both byte strings in step, with the helpers below folding
 * case and weighing runs of digits. Appending builds a new string and leaves the receiver's text_
 * as it was.
 */
#include "foundation/NSString.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "foundation/string_p.h"

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }

char fold(char c, bool caseless) {
  return caseless && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

NSComparisonResult order(int difference) {
  return difference < 0 ? NSOrderedAscending : difference > 0 ? NSOrderedDescending : NSOrderedSame;
}

// Compares two runs of digits by value: leading zeros aside, the longer run is larger,
// and runs of the same length compare digit by digit. Never overflows.
NSComparisonResult compareDigitRuns(std::string_view a, std::string_view b) {
  auto strip = [](std::string_view s) {
    // Stops before the last digit, so "000" becomes "0" and not an empty run. With "007" against
    // "10", the stripped "7" is shorter than "10" and orders first.
    std::size_t i = 0;
    while (i + 1 < s.size() && s[i] == '0') ++i;
    return s.substr(i);
  };
  a = strip(a);
  b = strip(b);
  if (a.size() != b.size()) return a.size() < b.size() ? NSOrderedAscending : NSOrderedDescending;
  return order(a.compare(b));
}
}  // namespace

OBJC_IMPLEMENTATION(NSString, NSObject) {
  cls.classMethod<&NSString::stringWithUTF8String>("stringWithUTF8String:");
  cls.method<&NSString::initWithUTF8String>("initWithUTF8String:");
  cls.method<&NSString::UTF8String>("UTF8String");
  cls.method<&NSString::length>("length");
  cls.method<&NSString::isEqualToString>("isEqualToString:");
  cls.method<&NSString::compare>("compare:");
  cls.method<&NSString::compareOptions>("compare:options:");
  cls.method<&NSString::hasPrefix>("hasPrefix:");
  cls.method<&NSString::hasSuffix>("hasSuffix:");
  cls.method<&NSString::stringByAppendingString>("stringByAppendingString:");
  cls.method<&NSString::doubleValue>("doubleValue");
  cls.method<&NSString::integerValue>("integerValue");
  cls.method<&NSString::intValue>("intValue");
  cls.method<&NSString::boolValue>("boolValue");
}
OBJC_REGISTER(NSString);

std::shared_ptr<NSString> NSString::string(std::string text) {
  auto s = alloc();
  s->text_ = std::move(text);
  return s;
}

NSString* NSString::stringWithUTF8String(const char* text) {
  if (!text) return nil;
  return autorelease(string(text));
}

NSString* NSString::stringWithFormat(const char* format, ...) {
  if (!format) return nil;
  va_list args;
  va_start(args, format);
  std::string text = formatted(format, args);
  va_end(args);
  return autorelease(string(std::move(text)));
}

NSString* NSString::initWithUTF8String(const char* text) {
  if (!text) return nil;
  // Copies the bytes up to the NUL, so the caller's buffer need not outlive the call.
  text_ = text;
  return this;
}

NSUInteger NSString::length() const { return foundation_detail::utf16Length(text_); }

// Compares bytes, so two strings that compareOptions calls the same, such as "a01" and "a1" under
// NSNumericSearch, are still unequal here.
BOOL NSString::isEqualToString(NSString* other) const { return other && other->text_ == text_; }

NSComparisonResult NSString::compareOptions(NSString* other, NSStringCompareOptions options) const {
  if (!other) return NSOrderedDescending;
  const bool caseless = options & NSCaseInsensitiveSearch;
  const bool numeric = options & NSNumericSearch;
  std::string_view a = text_, b = other->text_;
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (numeric && isDigit(a[i]) && isDigit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && isDigit(a[ei])) ++ei;
      while (ej < b.size() && isDigit(b[ej])) ++ej;
      NSComparisonResult r = compareDigitRuns(a.substr(i, ei - i), b.substr(j, ej - j));
      if (r != NSOrderedSame) return r;
      // The runs may differ in length though equal in value, as "01" and "1" do, so each index
      // moves to the end of its own run.
      i = ei;
      j = ej;
      continue;
    }
    // UTF-8 bytes compare in code point order.
    auto ca = static_cast<unsigned char>(fold(a[i], caseless));
    auto cb = static_cast<unsigned char>(fold(b[j], caseless));
    if (ca != cb) return ca < cb ? NSOrderedAscending : NSOrderedDescending;
    ++i;
    ++j;
  }
  // One string is used up and all before it matched, so the one with text left over is the larger:
  // "ab" orders after "a".
  if (i < a.size()) return NSOrderedDescending;
  if (j < b.size()) return NSOrderedAscending;
  return NSOrderedSame;
}

BOOL NSString::hasPrefix(NSString* prefix) const {
  // An empty prefix gives NO, although starts_with would accept it.
  return prefix && !prefix->text_.empty() && text_.starts_with(prefix->text_);
}

BOOL NSString::hasSuffix(NSString* suffix) const {
  return suffix && !suffix->text_.empty() && text_.ends_with(suffix->text_);
}

NSString* NSString::stringByAppendingString(NSString* other) const {
  if (!other) throw objc_exception("-[NSString stringByAppendingString:]: nil argument");
  return autorelease(string(text_ + other->text_));
}

double NSString::doubleValue() const { return std::strtod(text_.c_str(), nullptr); }

// Reads the leading number and ignores what follows: "12abc" gives 12, and text without a number
// gives 0. strtol clamps values outside the range of long.
NSInteger NSString::integerValue() const { return std::strtol(text_.c_str(), nullptr, 10); }

int NSString::intValue() const {
  long v = std::strtol(text_.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

BOOL NSString::boolValue() const {
  // YES on a leading Y, y, T, t or a non-zero digit, after whitespace, signs and zeros.
  std::size_t i = 0;
  while (i < text_.size() && std::isspace(static_cast<unsigned char>(text_[i]))) ++i;
  // strchr also finds the terminating NUL of its list, so a NUL byte in the text must be ruled out
  // first.
  if (i < text_.size() && text_[i] && std::strchr("YyTt", text_[i])) return YES;
  if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
  while (i < text_.size() && text_[i] == '0') ++i;
  // "-05" reaches the 5 and gives YES; "0.5" stops at the point and gives NO.
  return i < text_.size() && text_[i] >= '1' && text_[i] <= '9';
}
