// UIImage: an immutable bitmap with a scale (pixels per point).
//
// Pixels are 32-bit words, alpha in the high byte, then red, green, blue, with the
// colour premultiplied by alpha, rows `stride()` bytes apart: the layout of a Cairo
// ARGB32 image surface, so a drawer wraps pixelData() without copying.
//
// Loading reads PNG. A file that cannot be read or is not a PNG gives nil. The scale
// comes from an "@2x" / "@3x" suffix of the file name, as on the device, and is 1
// otherwise. What a PNG costs is bounded before it is decoded: only a regular file of
// at most kLargestPNGFile bytes is read (at most one byte more is read to tell), and
// one declaring a side above kLargestPNGSide pixels is refused from its header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NSData.h"
#include "foundation/NSString.h"
#include "graphics/CGGeometry.h"
#include "graphics/CGImage.h"
#include "objc/runtime.h"

class UIImage : public NSObject {
  OBJC_INTERFACE(UIImage)
 public:
  static UIImage* imageWithContentsOfFile(NSString* path);
  static UIImage* imageWithData(NSData* data);
  static UIImage* imageWithDataScale(NSData* data, CGFloat scale);

  static constexpr std::size_t kLargestPNGFile = 64u << 20;
  static constexpr std::uint32_t kLargestPNGSide = 8192;
  // C++ convenience: imageWithContentsOfFile, owned, with the reason for a nil as a
  // phrase after the file's name: "is not a PNG file", "declares 20000×20000 pixels; the
  // limit is 8192×8192", "is a directory, not a PNG file", "cannot be read: …".
  static std::shared_ptr<UIImage> imageFromPNGFile(const std::string& path, std::string* why);
  // The same reasons for PNG bytes in memory, from their header alone; empty when the
  // header is a PNG's of an allowed size.
  static std::string pngHeaderProblem(const std::uint8_t* bytes, std::size_t length);

  // C++ convenience: a new image of premultiplied ARGB32 words, row after row with no
  // padding. nil when the sizes are not positive, the scale is not a positive finite
  // number, or the word count is not width × height.
  static std::shared_ptr<UIImage> imageWithARGB32(int pixelWidth, int pixelHeight, CGFloat scale,
                                                  std::vector<std::uint32_t> pixels);
  // The same from straight (not premultiplied) RGBA bytes, `rowBytes` apart.
  static std::shared_ptr<UIImage> imageWithRGBA8(int pixelWidth, int pixelHeight, CGFloat scale,
                                                 const std::uint8_t* rgba, std::size_t rowBytes);

  // In points: pixels divided by the scale.
  CGSize size() const;
  CGFloat scale() const { return scale_; }

  // The bitmap, which a layer shows as its contents.
  class CGImage* CGImage() const {
    return image_.get();
  }
  int pixelWidth() const { return image_->width(); }
  int pixelHeight() const { return image_->height(); }
  int stride() const { return image_->bytesPerRow(); }
  const std::uint32_t* pixelData() const { return image_->pixelData(); }
  // The word at (x, y); 0 outside the image.
  std::uint32_t pixelAt(int x, int y) const { return image_->pixelAt(x, y); }

  std::string description() const override;

 private:
  static UIImage* fromPNG(const std::uint8_t* bytes, std::size_t length, CGFloat scale);
  std::shared_ptr<class CGImage> image_;  // never nil once made
  CGFloat scale_ = 1;
};
