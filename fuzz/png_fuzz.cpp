// Random bytes as a PNG. The reader never crashes and never decodes what the header
// refuses: an image is made only of bytes whose header passes, and then it is no larger
// than the header's limit and exactly the size the header declares. Each input is read
// twice: as it is, and with the checksum of every whole chunk made right, so that the
// decoder gets past its checks to the chunks' contents.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/NSData.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"

namespace {
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// After the signature: length, type, data, checksum of type and data.
void fixChecksums(std::vector<std::uint8_t>& png) {
  std::size_t at = 8;
  while (png.size() - at >= 12) {
    const std::uint32_t length = bigEndian32(&png[at]);
    if (length > png.size() - at - 12) break;
    const std::uint32_t crc = crc32(&png[at + 4], length + 4);
    for (std::size_t i = 0; i < 4; ++i)
      png[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

void check(const std::vector<std::uint8_t>& png) {
  const bool headerPasses = UIImage::pngHeaderProblem(png.data(), png.size()).empty();
  auto bytes = NSData::withBytes(png);
  UIImage* image = UIImage::imageWithData(bytes.get());
  if (!image) return;
  if (!headerPasses) fail("an image was decoded from a refused header");
  const auto side = static_cast<int>(UIImage::kLargestPNGSide);
  if (image->pixelWidth() > side || image->pixelHeight() > side)
    fail("an image larger than the limit");
  if (static_cast<std::uint32_t>(image->pixelWidth()) != bigEndian32(&png[16]) ||
      static_cast<std::uint32_t>(image->pixelHeight()) != bigEndian32(&png[20]))
    fail("an image of another size than its header declares");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  AutoreleasePool pool;
  std::vector<std::uint8_t> png(data, data + size);
  check(png);
  if (png.size() >= 8) {
    fixChecksums(png);
    check(png);
  }
  return 0;
}
