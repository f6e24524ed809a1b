#include "uikit/UIImage.h"

#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

// size() divides by the scale, so zero, negative, infinite and NaN values are refused before an
// image is made.
bool validScale(CGFloat scale) { return std::isfinite(scale) && scale > 0; }

// "icon@2x.png" → 2; anything else → 1.
CGFloat scaleFromPath(const std::string& path) {
  // The directory goes first, so that a dot in it is not taken for the extension: "v1.2/icon@3x"
  // leaves "icon@3x", which gives 3.
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  // Only one digit directly before the final 'x' counts. "icon@2x" has '@' third from the end and
  // gives 2; "icon@12x" has '1' there and gives 1, as does "icon@0x", whose digit is out of range.
  if (stem.size() >= 3 && stem[stem.size() - 3] == '@' && stem.back() == 'x') {
    const char digit = stem[stem.size() - 2];
    if (digit >= '1' && digit <= '9') return digit - '0';
  }
  return 1;
}

struct PNGReader {
  const std::uint8_t* bytes;
  std::size_t length;
  std::size_t offset = 0;
};

cairo_status_t readPNG(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PNGReader*>(closure);
  // offset never passes length, so the subtraction cannot wrap, whereas adding the request to
  // offset might. A request beyond the end copies nothing and makes Cairo report an error, which
  // is how a truncated PNG is refused.
  if (reader->length - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

// Red 200 at alpha 128 gives (25600 + 127) / 255 = 100. Alpha 255 leaves a colour unchanged and
// alpha 0 makes it 0, so no colour ever exceeds its alpha, as Cairo's ARGB32 format requires.
std::uint32_t premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  // Rounded as Cairo and pixman round: (c·a + 127) / 255.
  auto mul = [a](std::uint8_t c) { return static_cast<std::uint32_t>((c * a + 127) / 255); };
  return (std::uint32_t{a} << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

constexpr std::uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Each byte is widened before its shift, since shifting a promoted int by 24 could reach the sign
// bit. The bytes 0, 0, 1, 0 give 256.
std::uint32_t bigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

}  // namespace

// An empty string means no problem was found. 24 bytes are enough: 8 of signature, 4 of chunk
// length, 4 of chunk type, then width at 16 and height at 20. The limit applies to each side
// separately, and a side of zero passes here.
std::string UIImage::pngHeaderProblem(const std::uint8_t* bytes, std::size_t length) {
  // The signature, then the header chunk: its length (13), "IHDR", width, height.
  if (length < 24 || std::memcmp(bytes, kPNGSignature, 8) != 0 ||
      std::memcmp(bytes + 12, "IHDR", 4) != 0)
    return "is not a PNG file";
  const std::uint32_t width = bigEndian32(bytes + 16), height = bigEndian32(bytes + 20);
  if (width > kLargestPNGSide || height > kLargestPNGSide)
    return "declares " + std::to_string(width) + "×" + std::to_string(height) +
           " pixels; the limit is " + std::to_string(kLargestPNGSide) + "×" +
           std::to_string(kLargestPNGSide);
  return "";
}

UIImage* UIImage::fromPNG(const std::uint8_t* bytes, std::size_t length, CGFloat scale) {
  if (!bytes || length == 0 || !validScale(scale)) return nullptr;
  // The declared size decides the memory the decoder takes: checked before it starts.
  if (!pngHeaderProblem(bytes, length).empty()) return nullptr;
  PNGReader reader{bytes, length};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&readPNG, &reader);
  UIImage* image = nullptr;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (width > 0 && height > 0 && data &&
        (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24)) {
      std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
      for (int y = 0; y < height; ++y) {
        std::memcpy(&pixels[static_cast<std::size_t>(y) * width], data + y * stride,
                    static_cast<std::size_t>(width) * 4);
      }
      // RGB24 leaves the top byte undefined; such a PNG is opaque.
      if (format == CAIRO_FORMAT_RGB24)
        for (auto& word : pixels) word |= 0xff000000u;
      auto made = alloc();
      made->image_ = CGImage::imageWithARGB32(width, height, std::move(pixels));
      made->scale_ = scale;
      image = autorelease(std::move(made));
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

UIImage* UIImage::imageWithContentsOfFile(NSString* path) {
  if (!path) return nullptr;
  // No place for a reason is passed, so a caller of this method learns only that the result is
  // nil.
  return autorelease(imageFromPNGFile(path->str(), nullptr));
}

// The reason is written only on refusal, and on success *why keeps what it held. Each reason
// starts with a verb, so a caller can put the file's name in front.
std::shared_ptr<UIImage> UIImage::imageFromPNGFile(const std::string& path, std::string* why) {
  auto refuse = [why](std::string reason) -> std::shared_ptr<UIImage> {
    if (why) *why = std::move(reason);
    return nullptr;
  };
  if (path.empty()) return refuse("cannot be read: the name is empty");
  // O_NONBLOCK: a named pipe in its place is refused below, not waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return refuse(std::string("cannot be read: ") + std::strerror(errno));
  struct stat info {};
  // The open descriptor is examined, not the path, so the file that is checked is the one read
  // below even if the name is replaced meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    const char* what = S_ISDIR(info.st_mode)    ? "a directory"
                       : S_ISFIFO(info.st_mode) ? "a named pipe"
                       : S_ISCHR(info.st_mode)  ? "a character device"
                       : S_ISBLK(info.st_mode)  ? "a block device"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                                                : "not a regular file";
    return refuse(std::string("is ") + what + ", not a PNG file");
  }
  const auto limit = static_cast<off_t>(kLargestPNGFile);
  // Checked before the reserve below, so a huge file cannot cause a huge allocation.
  if (info.st_size > limit) {
    ::close(fd);
    return refuse("is larger than " + std::to_string(kLargestPNGFile >> 20) + " MiB");
  }
  // Read at most one byte past the limit, should the file grow while it is read.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);
  std::uint8_t chunk[16384];
  bool failed = false;
  // A total equal to the limit still gets one more read: 0 means the file ended there, and further
  // bytes make it too large below.
  while (bytes.size() <= kLargestPNGFile) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    // A signal interrupted the read before any data arrived, so it is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = true;
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  ::close(fd);
  if (failed) return refuse(std::string("cannot be read: ") + std::strerror(errno));
  if (bytes.size() > kLargestPNGFile)
    return refuse("is larger than " + std::to_string(kLargestPNGFile >> 20) + " MiB");
  // fromPNG makes the same check but returns only null; doing it here first keeps the precise
  // reason for the caller.
  if (std::string problem = pngHeaderProblem(bytes.data(), bytes.size()); !problem.empty())
    return refuse(problem);
  UIImage* image = fromPNG(bytes.data(), bytes.size(), scaleFromPath(path));
  if (!image) return refuse("is not a PNG file that can be decoded");
  return retain(image);
}

UIImage* UIImage::imageWithData(NSData* data) { return imageWithDataScale(data, 1); }

UIImage* UIImage::imageWithDataScale(NSData* data, CGFloat scale) {
  if (!data) return nullptr;
  // Empty data is refused in fromPNG by its length, before the pointer is read.
  return fromPNG(data->vector().data(), data->vector().size(), scale);
}

std::shared_ptr<UIImage> UIImage::imageWithARGB32(int pixelWidth, int pixelHeight, CGFloat scale,
                                                  std::vector<std::uint32_t> pixels) {
  if (!validScale(scale)) return nullptr;
  auto bitmap = CGImage::imageWithARGB32(pixelWidth, pixelHeight, std::move(pixels));
  if (!bitmap) return nullptr;
  auto image = alloc();
  image->image_ = std::move(bitmap);
  image->scale_ = scale;
  return image;
}

std::shared_ptr<UIImage> UIImage::imageWithRGBA8(int pixelWidth, int pixelHeight, CGFloat scale,
                                                 const std::uint8_t* rgba, std::size_t rowBytes) {
  if (!rgba || pixelWidth <= 0 || pixelHeight <= 0) return nullptr;
  // A row must hold at least pixelWidth whole pixels: for a width of 10, 40 to 43 bytes divide to
  // 10 and pass, while 39 give 9 and are refused. Extra bytes are treated as padding and skipped
  // by stepping rows by rowBytes.
  if (rowBytes / 4 < static_cast<std::size_t>(pixelWidth)) return nullptr;
  std::vector<std::uint32_t> words(static_cast<std::size_t>(pixelWidth) * pixelHeight);
  for (int y = 0; y < pixelHeight; ++y) {
    const std::uint8_t* row = rgba + static_cast<std::size_t>(y) * rowBytes;
    for (int x = 0; x < pixelWidth; ++x) {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
      words[static_cast<std::size_t>(y) * pixelWidth + x] = premultiply(p[0], p[1], p[2], p[3]);
    }
  }
  // The scale is checked only in this call, so a bad one gives null after the conversion has run.
  return imageWithARGB32(pixelWidth, pixelHeight, scale, std::move(words));
}

CGSize UIImage::size() const { return {pixelWidth() / scale_, pixelHeight() / scale_}; }

std::string UIImage::description() const {
  char text[96];
  std::snprintf(text, sizeof text, "<UIImage: %p> size {%g, %g} @%gx",
                static_cast<const void*>(this), size().width, size().height, scale_);
  return text;
}

// The raw-pixel factories and imageFromPNGFile get no selector here; they take C++ types and are
// called from C++.
OBJC_IMPLEMENTATION(UIImage, NSObject) {
  cls.classMethod<&UIImage::imageWithContentsOfFile>("imageWithContentsOfFile:");
  cls.classMethod<&UIImage::imageWithData>("imageWithData:");
  cls.classMethod<&UIImage::imageWithDataScale>("imageWithData:scale:");
  cls.method<&UIImage::size>("size");
  cls.method<&UIImage::scale>("scale");
}
OBJC_REGISTER(UIImage);
