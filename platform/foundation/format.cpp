// printf-style formatting with %@.
//
// The format is walked once. Each conversion takes its argument from the list with the
// type its length modifier names, then is formatted alone by snprintf with just that
// conversion's flags, width and precision; so every C conversion behaves exactly as
// printf's, and the argument list never gets out of step with the format.
#include <sys/types.h>
#include <cctype>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "foundation/NSString.h"
#include "foundation/string_p.h"

namespace foundation_detail {

// Appends one code point as one to four bytes. Surrogates and values past 0x10FFFF have no UTF-8
// form and become U+FFFD.
void appendUTF8(std::string& out, std::uint32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC, for example, splits into 0x2, 0x02 and 0x2C, giving the bytes E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string fromUTF16(const std::uint16_t* units) {
  std::string out;
  if (!units) return "(null)";
  for (const std::uint16_t* u = units; *u; ++u) {
    std::uint32_t c = *u;
    // Looking at u[1] stays within the text: the current unit is not zero, so the next is at worst
    // the terminator. A surrogate without its partner falls through to appendUTF8 and comes out as
    // U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && u[1] >= 0xDC00 && u[1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra step then passes over the second half.
      c = 0x10000 + ((c - 0xD800) << 10) + (u[1] - 0xDC00);
      ++u;
    }
    appendUTF8(out, c);
  }
  return out;
}

// Counts without converting, taking each sequence's length from its lead byte. A byte that starts
// no well-formed sequence counts as one unit by itself, so the walk always moves forward.
std::size_t utf16Length(const std::string& utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    std::size_t len = b < 0x80           ? 1
                      : (b >> 5) == 0x6  ? 2
                      : (b >> 4) == 0xE  ? 3
                      : (b >> 3) == 0x1E ? 4
                                         : 1;
    // A sequence cut off by the end of the string is counted byte by byte, which also keeps the
    // next loop within the text.
    if (i + len > utf8.size()) len = 1;
    // Setting len to 1 ends this loop too. For C3 28, C3 counts as one unit and 28 is then read
    // afresh as another.
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) len = 1;
    // Code points in four-byte sequences lie above 0xFFFF and take a surrogate pair in UTF-16.
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

}  // namespace foundation_detail

namespace {

enum class Length { None, Char, Short, Long, LongLong, IntMax, Size, PtrDiff, LongDouble };

// Formats one value in two passes, the first to measure and the second to write. T must match the
// directive's length modifier and conversion once promoted, as snprintf cannot check it.
template <class T>
void appendFormatted(std::string& out, const std::string& directive, T value) {
  int n = std::snprintf(nullptr, 0, directive.c_str(), value);
  // Covers both an error, which is negative, and empty output; out stays as it was.
  if (n <= 0) return;
  std::size_t old = out.size();
  // The extra byte is room for the NUL that snprintf writes, and the last resize drops it. "%5d"
  // with 42 measures 5, grows the string by 6 and ends 5 longer.
  out.resize(old + static_cast<std::size_t>(n) + 1);
  std::snprintf(out.data() + old, static_cast<std::size_t>(n) + 1, directive.c_str(), value);
  out.resize(old + static_cast<std::size_t>(n));
}

// Text (already UTF-8) under the conversion's flags, width and precision.
void appendText(std::string& out, const std::string& directive, const std::string& text) {
  // With no flags, width or precision the text is appended whole, NUL bytes included. Otherwise it
  // goes through %s, which stops at a NUL and counts width and precision in bytes, not characters.
  if (directive == "%")
    out += text;
  else
    appendFormatted(out, directive + "s", text.c_str());
}

const char* lengthText(Length length) {
  switch (length) {
    case Length::Char:
      return "hh";
    case Length::Short:
      return "h";
    case Length::Long:
      return "l";
    case Length::LongLong:
      return "ll";
    case Length::IntMax:
      return "j";
    case Length::Size:
      return "z";
    case Length::PtrDiff:
      return "t";
    case Length::LongDouble:
      return "L";
    case Length::None:
      break;
  }
  return "";
}

// directive is a copy, so the caller's text stays unchanged. ap is a reference because the caller
// goes on reading from the same list and must see it advanced.
void appendSigned(std::string& out, std::string directive, Length length, char conv, va_list& ap) {
  directive += lengthText(length);
  directive += conv;
  switch (length) {
    case Length::Char:
      // Arguments narrower than int arrive promoted to int, so int is what must be read; the cast
      // then cuts the value down as the modifier asks. "%hhd" with 300 prints 44.
      appendFormatted(out, directive, static_cast<signed char>(va_arg(ap, int)));
      break;
    case Length::Short:
      appendFormatted(out, directive, static_cast<short>(va_arg(ap, int)));
      break;
    case Length::Long:
      appendFormatted(out, directive, va_arg(ap, long));
      break;
    case Length::LongLong:
      appendFormatted(out, directive, va_arg(ap, long long));
      break;
    // Alike on this system only: each branch reads the type its length modifier names.
    // NOLINTNEXTLINE(bugprone-branch-clone)
    case Length::IntMax:
      appendFormatted(out, directive, va_arg(ap, std::intmax_t));
      break;
    case Length::Size:
      // ssize_t is the signed counterpart of size_t, which %zd calls for.
      appendFormatted(out, directive, va_arg(ap, ssize_t));
      break;
    case Length::PtrDiff:
      appendFormatted(out, directive, va_arg(ap, std::ptrdiff_t));
      break;
    case Length::None:
    case Length::LongDouble:
      appendFormatted(out, directive, va_arg(ap, int));
      break;
  }
}

void appendUnsigned(std::string& out, std::string directive, Length length, char conv,
                    va_list& ap) {
  directive += lengthText(length);
  directive += conv;
  switch (length) {
    case Length::Char:
      // Read at promoted width and then narrowed: "%hhx" with 0x1FF prints ff.
      appendFormatted(out, directive, static_cast<unsigned char>(va_arg(ap, unsigned)));
      break;
    case Length::Short:
      appendFormatted(out, directive, static_cast<unsigned short>(va_arg(ap, unsigned)));
      break;
    case Length::Long:
      appendFormatted(out, directive, va_arg(ap, unsigned long));
      break;
    case Length::LongLong:
      appendFormatted(out, directive, va_arg(ap, unsigned long long));
      break;
    // Alike on this system only: each branch reads the type its length modifier names.
    // NOLINTNEXTLINE(bugprone-branch-clone)
    case Length::IntMax:
      appendFormatted(out, directive, va_arg(ap, std::uintmax_t));
      break;
    case Length::Size:
      appendFormatted(out, directive, va_arg(ap, std::size_t));
      break;
    case Length::PtrDiff:
      // The list is read as ptrdiff_t, and the value is then turned unsigned to suit the
      // conversion.
      appendFormatted(out, directive, static_cast<std::size_t>(va_arg(ap, std::ptrdiff_t)));
      break;
    case Length::None:
    case Length::LongDouble:
      appendFormatted(out, directive, va_arg(ap, unsigned));
      break;
  }
}

// Takes the pointer off the list without using it, so that the conversions after %n still get
// their own arguments.
void skipCountPointer(Length length, va_list& ap) {
  // %n would write through the pointer; a formatted string never does.
  switch (length) {
    // Alike to the check only: each branch skips the pointer type its length names.
    // NOLINTNEXTLINE(bugprone-branch-clone)
    case Length::Char:
      (void)va_arg(ap, signed char*);
      break;
    case Length::Short:
      (void)va_arg(ap, short*);
      break;
    case Length::Long:
      (void)va_arg(ap, long*);
      break;
    case Length::LongLong:
      (void)va_arg(ap, long long*);
      break;
    case Length::IntMax:
      (void)va_arg(ap, std::intmax_t*);
      break;
    case Length::Size:
      (void)va_arg(ap, ssize_t*);
      break;
    case Length::PtrDiff:
      (void)va_arg(ap, std::ptrdiff_t*);
      break;
    case Length::None:
    case Length::LongDouble:
      (void)va_arg(ap, int*);
      break;
  }
}

std::string fromWide(const wchar_t* text) {
  // A null pointer prints as "(null)", as it does in fromUTF16.
  if (!text) return "(null)";
  std::string out;
  // Each wchar_t is taken as a whole code point; unlike fromUTF16, this does not join surrogate
  // pairs, and each half becomes U+FFFD.
  for (const wchar_t* w = text; *w; ++w)
    foundation_detail::appendUTF8(out, static_cast<std::uint32_t>(*w));
  return out;
}

}  // namespace

std::string NSString::formatted(const char* format, va_list args) {
  std::string out;
  // Returns before va_copy, so there is no copy to end.
  if (!format) return out;
  va_list ap;
  va_copy(ap, args);
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      // Copies the plain text up to the next percent sign, or to the end of the format, in one
      // piece.
      const char* next = std::strchr(p, '%');
      if (!next) next = p + std::strlen(p);
      out.append(p, next);
      p = next;
      continue;
    }
    // Remembers where the conversion began, so that the cases below that can't format it can copy
    // it out as written.
    const char* start = p++;
    // Rebuilds the conversion without its length modifier and letter, which are added once the
    // argument's type is settled.
    std::string directive = "%";
    while (*p && std::strchr("-+ #0'", *p)) directive += *p++;
    if (*p == '*') {
      // A negative width needs no special case: -5 makes the directive "%-5", which printf reads
      // as the left-justify flag and width 5.
      directive += std::to_string(va_arg(ap, int));
      ++p;
    } else {
      while (std::isdigit(static_cast<unsigned char>(*p))) directive += *p++;
    }
    // The digits before the dollar sign were already taken as a width. For "%1$d" this copies
    // "%1$", and the d follows as plain text, with no argument used.
    if (*p == '$') {  // a positional argument: not supported, copied out as it stands
      ++p;
      out.append(start, p);
      continue;
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        int precision = va_arg(ap, int);
        ++p;
        if (precision >= 0) {  // negative: none
          directive += '.';
          directive += std::to_string(precision);
        }
      } else {
        // A point without digits is kept, since printf takes it as precision zero: "%.f" prints no
        // decimals.
        directive += '.';
        while (std::isdigit(static_cast<unsigned char>(*p))) directive += *p++;
      }
    }
    Length length = Length::None;
    // The doubled letters are tested before the single ones; otherwise "hh" would match as "h" and
    // leave the second h to be taken for the conversion.
    if (p[0] == 'h' && p[1] == 'h')
      length = Length::Char, p += 2;
    else if (p[0] == 'l' && p[1] == 'l')
      length = Length::LongLong, p += 2;
    else if (*p == 'h')
      length = Length::Short, ++p;
    else if (*p == 'l')
      length = Length::Long, ++p;
    else if (*p == 'q')
      length = Length::LongLong, ++p;
    else if (*p == 'j')
      length = Length::IntMax, ++p;
    else if (*p == 'z')
      length = Length::Size, ++p;
    else if (*p == 't')
      length = Length::PtrDiff, ++p;
    else if (*p == 'L')
      length = Length::LongDouble, ++p;
    char conv = *p;
    // p stays on the terminator here, since stepping past it would read beyond the format. "50%"
    // therefore comes out unchanged.
    if (!conv) {  // a format that ends inside a conversion
      out.append(start, p);
      break;
    }
    ++p;
    switch (conv) {
      case '%':
        out += '%';
        break;
      case '@': {
        // Taken as an NSObject pointer and asked for its description, so the argument must be an
        // object or nil. Width applies as for %s.
        auto* object = va_arg(ap, NSObject*);
        appendText(out, directive, object ? object->description() : "(null)");
        break;
      }
      case 'd':
      case 'i':
        appendSigned(out, directive, length, conv, ap);
        break;
      // D, U and O stand for ld, lu and lo, and a length modifier written before them is ignored.
      case 'D':
        appendSigned(out, directive, Length::Long, 'd', ap);
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        appendUnsigned(out, directive, length, conv, ap);
        break;
      case 'U':
        appendUnsigned(out, directive, Length::Long, 'u', ap);
        break;
      case 'O':
        appendUnsigned(out, directive, Length::Long, 'o', ap);
        break;
      case 'c':
        if (length == Length::Long) {
          std::string text;
          foundation_detail::appendUTF8(text, static_cast<std::uint32_t>(va_arg(ap, wint_t)));
          appendText(out, directive, text);
        } else {
          // Goes straight to snprintf, so a zero character is added as a NUL byte instead of
          // ending the text.
          appendFormatted(out, directive + "c", va_arg(ap, int));
        }
        break;
      case 'C': {
        std::string text;
        // One unit is all there is to see here, so half of a surrogate pair becomes U+FFFD;
        // characters above 0xFFFF need %S.
        foundation_detail::appendUTF8(text, static_cast<std::uint16_t>(va_arg(ap, unsigned)));
        appendText(out, directive, text);
        break;
      }
      case 's':
        if (length == Length::Long) {
          appendText(out, directive, fromWide(va_arg(ap, const wchar_t*)));
        } else {
          const char* text = va_arg(ap, const char*);
          // Replaced here because printf leaves a null %s argument undefined.
          appendText(out, directive, text ? text : "(null)");
        }
        break;
      case 'S':
        appendText(out, directive, foundation_detail::fromUTF16(va_arg(ap, const std::uint16_t*)));
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        // A float argument arrives promoted to double, so long double is the one other type to
        // read.
        if (length == Length::LongDouble)
          appendFormatted(out, directive + "L" + conv, va_arg(ap, long double));
        else
          appendFormatted(out, directive + conv, va_arg(ap, double));
        break;
      case 'p':
        appendFormatted(out, directive + "p", va_arg(ap, void*));
        break;
      case 'n':
        skipCountPointer(length, ap);
        break;
      default:
        // Copies from the percent sign through the unknown letter, so "%y" stays "%y" and takes no
        // argument.
        out.append(start, p);
        break;  // not a conversion: copied out as it stands
    }
  }
  // Ends the copy made by va_copy; the caller still ends its own list.
  va_end(ap);
  return out;
}
