// UIImage from PNG files, data and pixels; UIImageView sizing and content modes.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "graphics/CGImage.h"
#include "quartz/CALayer.h"
#include "uikit/UIImage.h"
#include "uikit/UIImageView.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary directory and a way to draw small PNG files into it.
// GoogleTest builds a new fixture object for each test and runs SetUp and TearDown around it, so
// files left by one test are gone before the next begins.
class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two test programs that run at the same time from writing into, or
    // deleting, each other's files.
    dir = fs::temp_directory_path() / ("uikit-image-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // A width × height PNG: left half opaque blue, right half red at alpha 0.5.
  std::string writePNG(const std::string& name, int width, int height) {
    // Cairo's ARGB32 surface starts out fully transparent and stores premultiplied colour.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, 0, 0, 1, 1);
    // Dividing by 2.0 gives the exact middle. The widths used here (12, 4 and 8192) are even, so
    // the edge falls between two columns and no column gets an antialiased mix of both colours.
    cairo_rectangle(cr, 0, 0, width / 2.0, height);
    cairo_fill(cr);
    // SOURCE puts the half-transparent red in place of what is there instead of blending it over.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 1, 0, 0, 0.5);
    cairo_rectangle(cr, width / 2.0, 0, width / 2.0, height);
    cairo_fill(cr);
    cairo_destroy(cr);
    const std::string path = (dir / name).string();
    // An EXPECT and not an ASSERT, because GoogleTest's ASSERT macros return without a value and
    // this function returns a string.
    EXPECT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
    return path;
  }
  NSString* str(const std::string& s) { return NSString::stringWithUTF8String(s.c_str()); }

  // As a member, the pool is in place before SetUp and goes away only after TearDown, so it spans
  // the whole test.
  AutoreleasePool pool;
  fs::path dir;
};

TEST_F(ImageFiles, PNGLoadsAsPremultipliedARGBWithTheScaleOfItsName) {
  struct Case {
    const char* name;
    double scale;
  };
  for (const Case& c :
       {Case{"plain.png", 1}, Case{"icon@2x.png", 2}, Case{"icon@3x.png", 3}, Case{"x@2.png", 1}}) {
    SCOPED_TRACE(c.name);
    // Goes through the class object and the selector, so the method's registration with the
    // runtime is tested along with the loading.
    UIImage* image = send<UIImage*>(objc_getClass("UIImage"), "imageWithContentsOfFile:"_sel,
                                    str(writePNG(c.name, 12, 6)));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelWidth(), 12);
    EXPECT_EQ(image->pixelHeight(), 6);
    EXPECT_EQ(image->scale(), c.scale);
    EXPECT_EQ(send<CGSize>(image, "size"_sel), CGSizeMake(12 / c.scale, 6 / c.scale));
    // 12 pixels of 4 bytes each, with no padding at the end of the row.
    EXPECT_EQ(image->stride(), 48);
    EXPECT_EQ(image->pixelAt(0, 0), 0xff0000ffu);
    // The last column and row lie in the red half, which covers columns 6 to 11. Red at alpha 0.5
    // is stored as 0x80; without premultiplication it would be 0xff.
    const std::uint32_t halfRed = image->pixelAt(11, 5);
    EXPECT_EQ(halfRed >> 24, 0x80u);           // alpha
    EXPECT_EQ((halfRed >> 16) & 0xff, 0x80u);  // red, premultiplied
    EXPECT_EQ(halfRed & 0xffff, 0u);
    // With a stride of 48 bytes, column 12 of row 0 would land on the first pixel of row 1, which
    // is opaque blue. A result of 0 shows that the column is checked against the width.
    EXPECT_EQ(image->pixelAt(12, 0), 0u);  // outside
  }
}

TEST_F(ImageFiles, WhatIsNotAReadablePNGGivesNil) {
  // The bytes of this valid file serve twice: cut in half as a broken file, and whole as the data
  // for the in-memory load below.
  const std::string good = writePNG("good.png", 4, 4);
  std::ifstream in(good, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before the
  // file is read back.
  std::ofstream((dir / "truncated.png").string(), std::ios::binary)
      << bytes.substr(0, bytes.size() / 2);
  std::ofstream((dir / "text.png").string()) << "not an image at all";
  // Opening the stream for writing is enough to create a file of length 0.
  std::ofstream((dir / "empty.png").string());
  for (const char* name : {"truncated.png", "text.png", "empty.png", "missing.png"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(UIImage::imageWithContentsOfFile(str((dir / name).string())), nullptr);
  }
  EXPECT_EQ(UIImage::imageWithContentsOfFile(str(dir.string())), nullptr);  // a folder
  EXPECT_EQ(UIImage::imageWithContentsOfFile(nullptr), nullptr);

  auto data = NSData::withBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  // The caller states the scale here, as data has no file name to take it from. 4 × 4 pixels at
  // scale 2 make 2 × 2 points.
  UIImage* fromData = UIImage::imageWithDataScale(data.get(), 2);
  ASSERT_NE(fromData, nullptr);
  EXPECT_EQ(fromData->size(), CGSizeMake(2, 2));
  EXPECT_EQ(UIImage::imageWithDataScale(data.get(), 0), nullptr);
}

// The reader decides from the file's kind, its length and the PNG header what decoding
// would cost, and says why it refuses.
TEST_F(ImageFiles, ThePNGReaderNamesWhyItRefusesAFile) {
  const std::string good = writePNG("good.png", 4, 4);
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The same file declaring another size in its header (bytes 16..23, big-endian).
  auto declaring = [&](const char* name, std::uint32_t w, std::uint32_t h) {
    std::string patched = bytes;
    for (int i = 0; i < 4; ++i) {
      // Takes the bytes from the highest down: 20000 is 0x4E20, which is written as 00 00 4E 20.
      patched[16 + i] = static_cast<char>(w >> (24 - 8 * i));
      patched[20 + i] = static_cast<char>(h >> (24 - 8 * i));
    }
    std::ofstream((dir / name).string(), std::ios::binary) << patched;
    return (dir / name).string();
  };
  std::ofstream((dir / "text.png").string()) << "not an image at all";
  // Half the file still begins with the PNG signature. It gets past the check that stops text.png
  // and fails in decoding, which has a message of its own.
  std::ofstream((dir / "truncated.png").string(), std::ios::binary)
      << bytes.substr(0, bytes.size() / 2);
  const std::string large = (dir / "large.png").string();
  std::ofstream(large, std::ios::binary) << bytes;
  // Grows a valid PNG to one byte over the limit. Its start is still good, so the length alone is
  // the reason to refuse it.
  fs::resize_file(large, UIImage::kLargestPNGFile + 1);
  const std::string fifo = (dir / "fifo.png").string();
  // Opening a pipe that has no writer normally blocks, so a reader that opened the file before
  // looking at its kind could hang here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  // The 8192 and 8193 wide files mark both sides of the limit, which is itself allowed. The height
  // 0xFFFFFFFF has to be reported as 4294967295, so the header fields must be read as unsigned.
  struct Case {
    std::string path;
    std::string why;  // empty: the image loads
  } cases[] = {
      {good, ""},
      {writePNG("widest.png", 8192, 1), ""},
      {declaring("huge.png", 20000, 20000), "declares 20000×20000 pixels; the limit is 8192×8192"},
      {declaring("wide.png", 8193, 1), "declares 8193×1 pixels; the limit is 8192×8192"},
      {declaring("tall.png", 1, 0xFFFFFFFF),
       "declares 1×4294967295 pixels; the limit is 8192×8192"},
      {(dir / "text.png").string(), "is not a PNG file"},
      {(dir / "truncated.png").string(), "is not a PNG file that can be decoded"},
      {large, "is larger than 64 MiB"},
      {dir.string(), "is a directory, not a PNG file"},
      {fifo, "is a named pipe, not a PNG file"},
      {"/dev/zero", "is a character device, not a PNG file"},
      {(dir / "missing.png").string(), "cannot be read: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Starts empty for each case, so a file that loads also proves that no reason was written.
    std::string why;
    std::shared_ptr<UIImage> image = UIImage::imageFromPNGFile(c.path, &why);
    EXPECT_EQ(image != nullptr, c.why.empty());
    EXPECT_EQ(why, c.why);
  }
}

TEST(UIImagePixels, StraightRGBAIsPremultipliedAndBadShapesAreRefused) {
  const std::uint8_t rgba[] = {255, 0,   0,   128,  // red at half alpha
                               255, 255, 255, 0,    // transparent white
                               10,  20,  30,  255, 0, 0, 0, 0 /* row padding */};
  // Three pixels take 12 bytes, but a row is 16 bytes long here, so the last four are padding and
  // must not be read as a pixel.
  auto image = UIImage::imageWithRGBA8(3, 1, 1, rgba, 16);
  ASSERT_NE(image, nullptr);
  // Red becomes 255 × 128 / 255 = 128, or 0x80. Transparent white loses its colour altogether, and
  // the opaque pixel keeps 10, 20, 30 as 0a, 14, 1e.
  EXPECT_EQ(image->pixelAt(0, 0), 0x80800000u);
  EXPECT_EQ(image->pixelAt(1, 0), 0u);
  EXPECT_EQ(image->pixelAt(2, 0), 0xff0a141eu);

  EXPECT_EQ(UIImage::imageWithRGBA8(3, 1, 1, rgba, 8), nullptr);  // rows too short
  // 2 × 2 needs four pixels and gets three. The two lines after it have a fitting pixel count, so
  // the zero width and the negative scale are what is refused.
  EXPECT_EQ(UIImage::imageWithARGB32(2, 2, 1, std::vector<std::uint32_t>(3)), nullptr);
  EXPECT_EQ(UIImage::imageWithARGB32(0, 2, 1, {}), nullptr);
  EXPECT_EQ(UIImage::imageWithARGB32(2, 2, -1, std::vector<std::uint32_t>(4)), nullptr);
  auto ok = UIImage::imageWithARGB32(4, 2, 2, std::vector<std::uint32_t>(8, 0xff00ff00u));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->size(), CGSizeMake(2, 1));
}

TEST(UIImageViewTest, InitWithImageTakesTheImagesSizeInPoints) {
  AutoreleasePool pool;
  // 60 × 30 is 1800 pixels; at scale 3 that makes 20 × 10 points.
  auto image = UIImage::imageWithARGB32(60, 30, 3, std::vector<std::uint32_t>(1800));
  auto view = UIImageView::alloc();
  send<UIImageView*>(view, "initWithImage:"_sel, image.get());
  EXPECT_EQ(view->frame(), CGRectMake(0, 0, 20, 10));
  EXPECT_EQ(view->image(), image.get());
  EXPECT_EQ(view->intrinsicContentSize(), CGSizeMake(20, 10));
  EXPECT_EQ(send<NSInteger>(view, "contentMode"_sel), UIViewContentModeScaleToFill);
  EXPECT_FALSE(view->isUserInteractionEnabled());

  // Without an image there is no natural size on either axis and nothing to place.
  auto empty = UIImageView::alloc();
  empty->init();
  EXPECT_EQ(empty->intrinsicContentSize(),
            CGSizeMake(UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric));
  EXPECT_EQ(empty->imageRect(), CGRectZero);
}

TEST(UIImageViewTest, ContentModesPlaceTheImageInTheBounds) {
  struct Case {
    UIViewContentMode mode;
    CGRect rect;
  };
  // A 100 × 50 image (200 × 100 pixels at 2x) in bounds of 200 × 200.
  const Case cases[] = {
      {UIViewContentModeScaleToFill, {{0, 0}, {200, 200}}},
      {UIViewContentModeScaleAspectFit, {{0, 50}, {200, 100}}},
      {UIViewContentModeScaleAspectFill, {{-100, 0}, {400, 200}}},
      {UIViewContentModeRedraw, {{0, 0}, {200, 200}}},
      {UIViewContentModeCenter, {{50, 75}, {100, 50}}},
      {UIViewContentModeTop, {{50, 0}, {100, 50}}},
      {UIViewContentModeBottom, {{50, 150}, {100, 50}}},
      {UIViewContentModeLeft, {{0, 75}, {100, 50}}},
      {UIViewContentModeRight, {{100, 75}, {100, 50}}},
      {UIViewContentModeTopLeft, {{0, 0}, {100, 50}}},
      {UIViewContentModeTopRight, {{100, 0}, {100, 50}}},
      {UIViewContentModeBottomLeft, {{0, 150}, {100, 50}}},
      {UIViewContentModeBottomRight, {{100, 150}, {100, 50}}},
  };
  AutoreleasePool pool;
  auto image = UIImage::imageWithARGB32(200, 100, 2, std::vector<std::uint32_t>(20000));
  auto view = UIImageView::alloc();
  view->initWithImage(image.get());
  view->setFrame(CGRectMake(7, 9, 200, 200));
  CALayer* layer = view->layer();
  EXPECT_EQ(layer->contents(), image->CGImage());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    send(view, "setContentMode:"_sel, c.mode);
    EXPECT_EQ(view->imageRect(), c.rect);
    // The layer, which is what is drawn, places its contents the same way.
    const CGImage* bitmap = objc_cast<CGImage>(layer->contents());
    ASSERT_NE(bitmap, nullptr);
    const CGSize points{bitmap->width() / layer->contentsScale(),
                        bitmap->height() / layer->contentsScale()};
    EXPECT_EQ(CALayerContentsRect(layer->contentsGravity(), points, layer->bounds()), c.rect);
  }
  view->setImage(nullptr);
  EXPECT_EQ(layer->contents(), nullptr);
  EXPECT_EQ(UIViewContentModeImageRect(UIViewContentModeCenter, {100, 50}, CGRectZero), CGRectZero);
}

}  // namespace
