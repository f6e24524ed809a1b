// Text helpers shared by the string and formatting code.
#pragma once

#include <cstdint>
#include <string>

namespace foundation_detail {

// Appends a code point as UTF-8; a value that is not a scalar value becomes U+FFFD.
void appendUTF8(std::string& out, std::uint32_t codePoint);
// Decodes NUL-terminated UTF-16 (unpaired surrogates become U+FFFD) into UTF-8.
std::string fromUTF16(const std::uint16_t* units);
// The number of UTF-16 units the UTF-8 text would take; a malformed byte counts as one.
std::size_t utf16Length(const std::string& utf8);

}  // namespace foundation_detail
