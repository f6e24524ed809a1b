#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "render/Bitmap.h"
#include "render/GifRecorder.h"

namespace {

namespace fs = std::filesystem;

// The process id keeps test runs in parallel apart. Within one process the same name gives the
// same path, so a test can call this again to remove its file.
fs::path scratch(const std::string& name) {
  return fs::temp_directory_path() / ("koravel-render-" + std::to_string(getpid()) + "-" + name);
}

Bitmap solid(int w, int h, std::uint32_t argb) {
  Bitmap b(w, h);
  b.fill(argb);
  return b;
}

TEST(BitmapTest, PNGRoundTripKeepsEveryPixel) {
  Bitmap b(7, 5);
  for (unsigned y = 0; y < 5; ++y)
    for (unsigned x = 0; x < 7; ++x)
      b.data()[y * 7 + x] = 0xff000000u | (x * 30 << 16) | (y * 50 << 8) | 0x40;
  b.data()[3] = 0x80402010;  // premultiplied, half transparent
  fs::path file = scratch("roundtrip.png");
  std::string why;
  ASSERT_TRUE(b.writePNG(file.string(), &why)) << why;
  auto back = Bitmap::readPNG(file.string(), &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(*back, b);
  fs::remove(file);
}

TEST(BitmapTest, ReadingAndWritingFailClearly) {
  std::string why;
  EXPECT_FALSE(Bitmap::readPNG(scratch("missing.png").string(), &why));
  EXPECT_FALSE(why.empty());
  // This file exists but holds no PNG, so reading must fail on its content rather than on opening
  // it.
  fs::path notPng = scratch("text.png");
  {
    std::FILE* f = std::fopen(notPng.c_str(), "w");
    std::fputs("hello", f);
    std::fclose(f);
  }
  EXPECT_FALSE(Bitmap::readPNG(notPng.string(), &why));
  fs::remove(notPng);
  // Emptied first, or the message left by an earlier failure would satisfy the check below.
  why.clear();
  EXPECT_FALSE(solid(2, 2, 0xffffffff).writePNG("/nonexistent-folder/x.png", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(Bitmap().writePNG(scratch("empty.png").string(), &why));
}

TEST(BitmapTest, ScalingAveragesAreas) {
  Bitmap b(4, 2);
  for (int i = 0; i < 8; ++i) b.data()[i] = (i % 2) ? 0xffffffff : 0xff000000;  // stripes
  // Each half-size pixel covers a 2 × 2 block, two black and two white, so it should be near 128.
  // Picking a single source pixel would give 0 or 255.
  Bitmap half = b.scaled(2, 1);
  ASSERT_EQ(half.width(), 2);
  for (int x = 0; x < 2; ++x) EXPECT_NEAR((half.pixel(x, 0) >> 8) & 0xff, 128, 20);
}

TEST(BitmapTest, ComparisonCountsPixelsBeyondTheTolerance) {
  Bitmap a = solid(3, 3, 0xff102030), b = a;
  b.data()[4] = 0xff102036;  // 6 levels of blue off
  b.data()[0] = 0xff902030;  // 128 levels of red off
  BitmapDifference d = compareBitmaps(a, b, 8);
  EXPECT_TRUE(d.sameSize);
  EXPECT_EQ(d.maxChannelDelta, 128);
  EXPECT_EQ(d.pixelsOverTolerance, 1u);
  EXPECT_FALSE(compareBitmaps(a, Bitmap(2, 3), 8).sameSize);
}

// Holds a fully read GIF and closes it when it goes. `gif` is null if opening or reading failed,
// so tests assert it before they use anything else.
struct GifFile {
  GifFileType* gif = nullptr;
  explicit GifFile(const fs::path& path) {
    int error = 0;
    gif = DGifOpenFileName(path.c_str(), &error);
    if (gif && DGifSlurp(gif) != GIF_OK) {
      DGifCloseFile(gif, &error);
      // Already closed here; null keeps the destructor from closing it again.
      gif = nullptr;
    }
  }
  ~GifFile() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
  // The sum is in hundredths of a second, the unit GIF delays use. An image without a graphics
  // control block adds nothing.
  int totalDelay() const {
    int total = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
      GraphicsControlBlock gcb;
      if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) total += gcb.DelayTime;
    }
    return total;
  }
};

TEST(GifRecorderTest, SamplesAtItsRateAndMergesStillFrames) {
  GifRecorderOptions options;
  options.framesPerSecond = 10;
  options.maxWidth = 20;
  GifRecorder gif(options);
  fs::path file = scratch("still.gif");
  ASSERT_TRUE(gif.open(file.string()));
  // One second offered at 60 frames per second: the picture changes at 0.5 s.
  for (int i = 0; i < 60; ++i) {
    double t = i / 60.0;
    // The width limit of 20 halves the 40 × 20 picture to 20 × 10.
    gif.addFrame(solid(40, 20, t < 0.5 ? 0xff204080 : 0xffc08020), t);
  }
  EXPECT_EQ(gif.width(), 20);
  EXPECT_EQ(gif.height(), 10);
  EXPECT_EQ(gif.frameCount(), 2u);  // one still picture, then the other
  std::string why;
  ASSERT_TRUE(gif.finish(&why)) << why;
  GifFile read(file);
  ASSERT_TRUE(read.gif);
  EXPECT_EQ(read.gif->ImageCount, 2);
  fs::remove(file);
}

// The colour a pixel shows once frames 0..index are composed, as a viewer does.
GifColorType shownAt(const GifFile& f, int index, int x, int y) {
  GifColorType shown{0, 0, 0};
  for (int i = 0; i <= index; ++i) {
    const SavedImage& image = f.gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    // A frame may cover only part of the screen; outside its box the earlier colour stays.
    if (x < d.Left || y < d.Top || x >= d.Left + d.Width || y >= d.Top + d.Height) continue;
    GraphicsControlBlock gcb;
    DGifSavedExtensionToGCB(f.gif, i, &gcb);
    int k = image.RasterBits[(y - d.Top) * d.Width + (x - d.Left)];
    // A transparent pixel also lets the earlier colour through.
    if (k == gcb.TransparentColor) continue;
    // A frame's own colour table takes precedence over the file's shared one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : f.gif->SColorMap;
    shown = map->Colors[k];
  }
  return shown;
}

TEST(GifRecorderTest, WritesALoopingAnimationOfTheRunsLength) {
  GifRecorderOptions options;
  options.framesPerSecond = 10;
  options.maxWidth = 30;
  options.finalHold = 1.0;
  GifRecorder gif(options);
  fs::path file = scratch("run.gif");
  std::string why;
  ASSERT_TRUE(gif.open(file.string(), &why)) << why;
  // The bar moves every 0.1 s, so no two neighbouring frames are alike and all 21 must be kept.
  for (int i = 0; i <= 20; ++i) {
    Bitmap frame = solid(30, 12, 0xff101010);
    for (int y = 0; y < 12; ++y) frame.data()[y * 30 + i] = 0xffffffff;  // a moving bar
    gif.addFrame(frame, i * 0.1);
  }
  ASSERT_TRUE(gif.finish(&why)) << why;
  GifFile read(file);
  ASSERT_TRUE(read.gif);
  EXPECT_EQ(read.gif->SWidth, 30);
  EXPECT_EQ(read.gif->SHeight, 12);
  EXPECT_EQ(read.gif->ImageCount, 21);
  // 2 s of frames plus the final hold, in centiseconds.
  EXPECT_NEAR(read.totalDelay(), 300, 2);
  bool loops = false;
  const SavedImage& first = read.gif->SavedImages[0];
  for (int i = 0; i < first.ExtensionBlockCount; ++i) {
    // The looping mark is an application extension, which giflib attaches to the image that
    // follows it, here the first.
    const ExtensionBlock& e = first.ExtensionBlocks[i];
    if (e.Function == APPLICATION_EXT_FUNC_CODE && e.ByteCount == 11 &&
        std::string(reinterpret_cast<char*>(e.Bytes), 11) == "NETSCAPE2.0")
      loops = true;
  }
  EXPECT_TRUE(loops);
  // Later frames cover only what changed: the bar's old and new columns.
  const GifImageDesc& last = read.gif->SavedImages[read.gif->ImageCount - 1].ImageDesc;
  // The bar went from column 19 to column 20, so the box starts at 19 and is 2 wide.
  EXPECT_EQ(last.Left, 19);
  EXPECT_EQ(last.Width, 2);
  EXPECT_EQ(last.Height, 12);
  // Composed over the frames before, the last frame shows the bar at its last place only.
  EXPECT_GT(shownAt(read, read.gif->ImageCount - 1, 20, 5).Red, 200);
  // Column 19 held the bar one frame earlier, so this fails if the last frame does not paint the
  // old place dark again.
  EXPECT_LT(shownAt(read, read.gif->ImageCount - 1, 19, 5).Red, 40);
  EXPECT_LT(shownAt(read, read.gif->ImageCount - 1, 2, 5).Red, 40);
  fs::remove(file);
}

TEST(GifRecorderTest, RefusesToWriteNothingOrToAFolderThatIsNot) {
  GifRecorder empty;
  std::string why;
  ASSERT_TRUE(empty.open(scratch("none.gif").string(), &why)) << why;
  EXPECT_FALSE(empty.finish(&why));
  EXPECT_FALSE(why.empty());
  fs::remove(scratch("none.gif"));
  GifRecorder nowhere;
  why.clear();
  EXPECT_FALSE(nowhere.open("/nonexistent-folder/x.gif", &why));
  EXPECT_FALSE(why.empty());
  // Adding a frame after a failed open must do no harm, and finishing must still report failure.
  nowhere.addFrame(solid(4, 4, 0xff000000), 0);
  EXPECT_FALSE(nowhere.finish(&why));
}

}  // namespace
