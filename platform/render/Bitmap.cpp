#include "render/Bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A Cairo surface drawing straight into the words of a bitmap.
cairo_surface_t* wrap(const Bitmap& bitmap) {
  return cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(bitmap.data())),
      CAIRO_FORMAT_ARGB32, bitmap.width(), bitmap.height(), bitmap.stride());
}

}  // namespace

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

void Bitmap::fill(std::uint32_t argb) { std::fill(pixels_.begin(), pixels_.end(), argb); }

bool Bitmap::writePNG(const std::string& path, std::string* error) const {
  if (empty()) {
    if (error) *error = "the picture is empty";
    return false;
  }
  cairo_surface_t* surface = wrap(*this);
  cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    if (error) *error = cairo_status_to_string(status);
    return false;
  }
  return true;
}

std::optional<Bitmap> Bitmap::readPNG(const std::string& path, std::string* error) {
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
  cairo_scale(cr, static_cast<double>(width) / width_, static_cast<double>(height) / height_);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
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
  if (!d.sameSize) return d;
  std::size_t n = static_cast<std::size_t>(a.width()) * static_cast<std::size_t>(a.height());
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t pa = a.data()[i], pb = b.data()[i];
    int worst = 0;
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
