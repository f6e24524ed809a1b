// CGImage: an immutable bitmap a layer can show as its contents.
//
// Pixels are 32-bit words, alpha in the high byte, then red, green, blue, with the
// colour premultiplied by alpha, rows bytesPerRow() bytes apart: the layout of a Cairo
// ARGB32 image surface, so a drawer wraps pixelData() without copying. An image has no
// scale of its own; a UIImage or a layer's contentsScale gives it one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "objc/runtime.h"

class CGImage : public NSObject {
  OBJC_INTERFACE(CGImage)
 public:
  // nil when a side is not positive, a row would not fit an int's bytes, or the word
  // count is not width × height.
  static std::shared_ptr<CGImage> imageWithARGB32(int width, int height,
                                                  std::vector<std::uint32_t> pixels);

  int width() const { return width_; }
  int height() const { return height_; }
  int bytesPerRow() const { return width_ * 4; }
  const std::uint32_t* pixelData() const { return pixels_.data(); }
  // The word at (x, y); 0 outside the image.
  std::uint32_t pixelAt(int x, int y) const;
  // Whether every pixel has full alpha; worked out once, on first asking.
  bool isOpaque() const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
  mutable signed char opaque_ = -1;  // -1 not known yet
};
