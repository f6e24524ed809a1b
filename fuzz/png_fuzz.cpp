// Random bytes as a PNG. The reader never crashes and never decodes what the header
// refuses: an image is made only of bytes whose header passes, and then it is no larger
// than the header's limit and exactly the size the header declares.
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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  AutoreleasePool pool;
  const bool headerPasses = UIImage::pngHeaderProblem(data, size).empty();
  auto bytes = NSData::withBytes(std::vector<std::uint8_t>(data, data + size));
  UIImage* image = UIImage::imageWithData(bytes.get());
  if (!image) return 0;
  if (!headerPasses) fail("an image was decoded from a refused header");
  const auto side = static_cast<int>(UIImage::kLargestPNGSide);
  if (image->pixelWidth() > side || image->pixelHeight() > side)
    fail("an image larger than the limit");
  if (static_cast<std::uint32_t>(image->pixelWidth()) != bigEndian32(data + 16) ||
      static_cast<std::uint32_t>(image->pixelHeight()) != bigEndian32(data + 20))
    fail("an image of another size than its header declares");
  return 0;
}
