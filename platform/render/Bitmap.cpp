#include "render/Bitmap.h"

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A Cairo surface drawing straight into the words of a bitmap.
cairo_surface_t* wrap(const Bitmap& bitmap) {
  // The surface does not own the words, so the bitmap must outlive it and keep its storage in
  // place. The const_cast is there because Cairo takes a writable pointer even for a surface used
  // only as a source.
  return cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(bitmap.data())),
      CAIRO_FORMAT_ARGB32, bitmap.width(), bitmap.height(), bitmap.stride());
}

}  // namespace

// The pixel count uses the members already clamped, which works because they are declared before
// pixels_. It is multiplied as size_t, since 50000 × 50000 would overflow an int. A size of 0 × 10
// becomes 0 × 0, so all empty bitmaps compare equal.
Bitmap::Bitmap(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0u) {
  if (width_ == 0 || height_ == 0) width_ = height_ = 0;
}

std::uint32_t Bitmap::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)];
}

// The word is stored as given, so the caller premultiplies it: half-transparent red is 0x80800000,
// not 0x80ff0000.
void Bitmap::fill(std::uint32_t argb) { std::fill(pixels_.begin(), pixels_.end(), argb); }

bool Bitmap::writePNG(const std::string& path, std::string* error) const {
  if (empty()) {
    if (error) *error = "the picture is empty";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    if (error) *error = std::string("cannot create the file: ") + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(static_cast<std::size_t>(width_) * 4);
  bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png))) ok = false;
  if (ok) {
    png_init_io(png, file);
    // The fastest deflate level, with the cheap left-neighbour filter that keeps
    // gradients small: a screen's worth is written in a few tens of milliseconds.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < height_; ++y) {
      // Premultiplied ARGB words to straight RGBA bytes.
      const std::uint32_t* p =
          pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
      for (int x = 0; x < width_; ++x) {
        const std::uint32_t w = p[x];
        const unsigned a = w >> 24;
        png_byte* out = &row[static_cast<std::size_t>(x) * 4];
        if (a == 255) {
          out[0] = (w >> 16) & 0xff, out[1] = (w >> 8) & 0xff, out[2] = w & 0xff;
        } else {
          auto un = [a](unsigned c) {
            return static_cast<png_byte>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
          };
          out[0] = un((w >> 16) & 0xff), out[1] = un((w >> 8) & 0xff), out[2] = un(w & 0xff);
        }
        out[3] = static_cast<png_byte>(a);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  const bool closed = std::fclose(file) == 0;
  if (!ok || !closed) {
    if (error) *error = ok ? std::string("cannot finish the file") : "libpng failed to write it";
    return false;
  }
  return true;
}

std::optional<Bitmap> Bitmap::readPNG(const std::string& path, std::string* error) {
  // Cairo reports failure through the surface's status rather than a null pointer, and even an
  // error surface is passed to destroy.
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  cairo_status_t status = cairo_surface_status(png);
  if (status != CAIRO_STATUS_SUCCESS) {
    if (error) *error = cairo_status_to_string(status);
    cairo_surface_destroy(png);
    return std::nullopt;
  }
  Bitmap out(cairo_image_surface_get_width(png), cairo_image_surface_get_height(png));
  if (out.empty()) {
    if (error) *error = "the picture is empty";
    cairo_surface_destroy(png);
    return std::nullopt;
  }
  // Whatever format the file decoded to, paint it into ARGB32.
  cairo_surface_t* target = wrap(out);
  cairo_t* cr = cairo_create(target);
  cairo_set_source_surface(cr, png, 0, 0);
  // SOURCE replaces the target's pixels, alpha included, instead of blending over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  cairo_surface_destroy(png);
  return out;
}

Bitmap Bitmap::scaled(int width, int height) const {
  Bitmap out(width, height);
  if (out.empty() || empty()) return out;
  cairo_surface_t* source = wrap(*this);
  cairo_surface_t* target = wrap(out);
  cairo_t* cr = cairo_create(target);
  // The scale must be set before the source, because Cairo fixes the pattern to the transform in
  // force at that moment. Going from 200 × 100 to 50 × 50 uses factors 0.25 and 0.5.
  cairo_scale(cr, static_cast<double>(width) / width_, static_cast<double>(height) / height_);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Repeats the border pixels outward, so the filter does not mix transparent black into the
  // edges.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  cairo_surface_destroy(source);
  return out;
}

BitmapDifference compareBitmaps(const Bitmap& a, const Bitmap& b, int tolerance) {
  BitmapDifference d;
  d.sameSize = a.width() == b.width() && a.height() == b.height();
  // The other fields stay 0 here, so a caller must check sameSize before reading them as a match.
  if (!d.sameSize) return d;
  std::size_t n = static_cast<std::size_t>(a.width()) * static_cast<std::size_t>(a.height());
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t pa = a.data()[i], pb = b.data()[i];
    int worst = 0;
    // Compares all four bytes, alpha included, as stored in premultiplied form. A pixel counts
    // once, by its worst channel, and only above the tolerance: a difference of 2 passes at
    // tolerance 2 and counts at 1.
    for (int shift = 0; shift < 32; shift += 8) {
      int delta =
          std::abs(static_cast<int>((pa >> shift) & 0xff) - static_cast<int>((pb >> shift) & 0xff));
      worst = std::max(worst, delta);
    }
    d.maxChannelDelta = std::max(d.maxChannelDelta, worst);
    if (worst > tolerance) ++d.pixelsOverTolerance;
  }
  return d;
}
