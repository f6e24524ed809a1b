#include "graphics/CGImage.h"

#include <algorithm>
#include <limits>

std::shared_ptr<CGImage> CGImage::imageWithARGB32(int width, int height,
                                                  std::vector<std::uint32_t> pixels) {
  if (width <= 0 || height <= 0) return nullptr;
  // Four bytes per pixel must fit the int stride a Cairo surface takes.
  if (width > std::numeric_limits<int>::max() / 4) return nullptr;
  if (pixels.size() / static_cast<std::size_t>(width) != static_cast<std::size_t>(height) ||
      pixels.size() % static_cast<std::size_t>(width) != 0)
    return nullptr;
  auto image = alloc();
  image->width_ = width;
  image->height_ = height;
  image->pixels_ = std::move(pixels);
  return image;
}

std::uint32_t CGImage::pixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

bool CGImage::isOpaque() const {
  if (opaque_ < 0)
    opaque_ = std::all_of(pixels_.begin(), pixels_.end(),
                          [](std::uint32_t w) { return (w >> 24) == 0xff; });
  return opaque_ > 0;
}

OBJC_IMPLEMENTATION(CGImage, NSObject) {}
OBJC_REGISTER(CGImage);
