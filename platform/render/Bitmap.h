// A picture in memory: premultiplied ARGB32 words, alpha in the high byte, rows
// packed with no padding. It is the layout of a Cairo ARGB32 image surface and of
// UIImage, so drawing into it and reading from it copy nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Bitmap {
 public:
  Bitmap() = default;
  // Transparent black; sizes below 0 count as 0.
  Bitmap(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return width_ * 4; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  std::uint32_t* data() { return pixels_.data(); }
  const std::uint32_t* data() const { return pixels_.data(); }
  std::size_t byteSize() const { return pixels_.size() * sizeof(std::uint32_t); }

  // The word at (x, y); 0 outside.
  std::uint32_t pixel(int x, int y) const;
  void fill(std::uint32_t argb);

  // Writes a PNG; on failure answers false and says why in `error`.
  bool writePNG(const std::string& path, std::string* error = nullptr) const;
  // Reads a PNG; nothing when the file cannot be read or is not a PNG.
  static std::optional<Bitmap> readPNG(const std::string& path, std::string* error = nullptr);

  // The picture resampled to another size with an area filter, as a thumbnail is.
  Bitmap scaled(int width, int height) const;

  friend bool operator==(const Bitmap&, const Bitmap&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

// How far two pictures of the same size are apart: the largest difference of any
// channel of any pixel, and how many pixels differ by more than a tolerance.
struct BitmapDifference {
  bool sameSize = false;
  int maxChannelDelta = 0;
  std::size_t pixelsOverTolerance = 0;
};
BitmapDifference compareBitmaps(const Bitmap& a, const Bitmap& b, int tolerance);
