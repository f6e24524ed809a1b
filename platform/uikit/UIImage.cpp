#include "uikit/UIImage.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

bool validScale(CGFloat scale) { return std::isfinite(scale) && scale > 0; }

// "icon@2x.png" → 2; anything else → 1.
CGFloat scaleFromPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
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
  if (reader->length - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

std::uint32_t premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  // Rounded as Cairo and pixman round: (c·a + 127) / 255.
  auto mul = [a](std::uint8_t c) { return static_cast<std::uint32_t>((c * a + 127) / 255); };
  return (std::uint32_t{a} << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

}  // namespace

UIImage* UIImage::fromPNG(const std::uint8_t* bytes, std::size_t length, CGFloat scale) {
  if (!bytes || length == 0 || !validScale(scale)) return nullptr;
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
      auto made = alloc();
      made->width_ = width;
      made->height_ = height;
      made->scale_ = scale;
      made->pixels_.resize(static_cast<std::size_t>(width) * height);
      for (int y = 0; y < height; ++y) {
        std::memcpy(&made->pixels_[static_cast<std::size_t>(y) * width], data + y * stride,
                    static_cast<std::size_t>(width) * 4);
      }
      // RGB24 leaves the top byte undefined; such a PNG is opaque.
      if (format == CAIRO_FORMAT_RGB24)
        for (auto& word : made->pixels_) word |= 0xff000000u;
      image = autorelease(std::move(made));
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

UIImage* UIImage::imageWithContentsOfFile(NSString* path) {
  if (!path || path->str().empty()) return nullptr;
  // C streams: a folder or an unreadable file is an error to check, not an exception.
  std::FILE* file = std::fopen(path->str().c_str(), "rb");
  if (!file) return nullptr;
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[16384];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return nullptr;
  return fromPNG(bytes.data(), bytes.size(), scaleFromPath(path->str()));
}

UIImage* UIImage::imageWithData(NSData* data) { return imageWithDataScale(data, 1); }

UIImage* UIImage::imageWithDataScale(NSData* data, CGFloat scale) {
  if (!data) return nullptr;
  return fromPNG(data->vector().data(), data->vector().size(), scale);
}

std::shared_ptr<UIImage> UIImage::imageWithARGB32(int pixelWidth, int pixelHeight, CGFloat scale,
                                                  std::vector<std::uint32_t> pixels) {
  if (pixelWidth <= 0 || pixelHeight <= 0 || !validScale(scale)) return nullptr;
  // Four bytes per pixel must fit the int stride a Cairo surface takes.
  if (pixelWidth > std::numeric_limits<int>::max() / 4) return nullptr;
  if (pixels.size() / static_cast<std::size_t>(pixelWidth) !=
          static_cast<std::size_t>(pixelHeight) ||
      pixels.size() % static_cast<std::size_t>(pixelWidth) != 0)
    return nullptr;
  auto image = alloc();
  image->width_ = pixelWidth;
  image->height_ = pixelHeight;
  image->scale_ = scale;
  image->pixels_ = std::move(pixels);
  return image;
}

std::shared_ptr<UIImage> UIImage::imageWithRGBA8(int pixelWidth, int pixelHeight, CGFloat scale,
                                                 const std::uint8_t* rgba, std::size_t rowBytes) {
  if (!rgba || pixelWidth <= 0 || pixelHeight <= 0) return nullptr;
  if (rowBytes / 4 < static_cast<std::size_t>(pixelWidth)) return nullptr;
  std::vector<std::uint32_t> words(static_cast<std::size_t>(pixelWidth) * pixelHeight);
  for (int y = 0; y < pixelHeight; ++y) {
    const std::uint8_t* row = rgba + static_cast<std::size_t>(y) * rowBytes;
    for (int x = 0; x < pixelWidth; ++x) {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
      words[static_cast<std::size_t>(y) * pixelWidth + x] = premultiply(p[0], p[1], p[2], p[3]);
    }
  }
  return imageWithARGB32(pixelWidth, pixelHeight, scale, std::move(words));
}

CGSize UIImage::size() const { return {width_ / scale_, height_ / scale_}; }

std::uint32_t UIImage::pixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

std::string UIImage::description() const {
  char text[96];
  std::snprintf(text, sizeof text, "<UIImage: %p> size {%g, %g} @%gx",
                static_cast<const void*>(this), size().width, size().height, scale_);
  return text;
}

OBJC_IMPLEMENTATION(UIImage, NSObject) {
  cls.classMethod<&UIImage::imageWithContentsOfFile>("imageWithContentsOfFile:");
  cls.classMethod<&UIImage::imageWithData>("imageWithData:");
  cls.classMethod<&UIImage::imageWithDataScale>("imageWithData:scale:");
  cls.method<&UIImage::size>("size");
  cls.method<&UIImage::scale>("scale");
}
OBJC_REGISTER(UIImage);
