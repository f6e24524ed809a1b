#include "render/PixelOps.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "render/CairoPtr.h"

namespace {

using Pixels = std::vector<std::uint32_t>;

// The place of pixel (x, y) in a picture `w` pixels wide.
std::size_t at(std::int64_t x, std::int64_t y, int w) {
  return static_cast<std::size_t>(y * w + x);
}

// A premultiplied pixel: no channel above its alpha.
std::uint32_t randomPixel(std::mt19937& random) {
  const auto a = std::uint32_t(random() % 256);
  auto channel = [&] { return a == 0 ? 0u : std::uint32_t(random() % (a + 1)); };
  return a << 24 | channel() << 16 | channel() << 8 | channel();
}

// The resampler's documented sums, one pixel and one channel at a time: the tap (i, j) is
// the raster's pixel there or clear, the lerps across and then down truncate, and what
// lies under is scaled by the sample's alpha and rounded.
void referenceBilinearOver(Pixels& target, int tw, const PixelBox& box, int dx, int dy,
                           const Pixels& raster, int sw, int sh, const cairo_matrix_t& m) {
  auto tap = [&](std::int64_t i, std::int64_t j) -> std::uint32_t {
    return i < 0 || j < 0 || i >= sw || j >= sh ? 0 : raster[at(i, j, sw)];
  };
  auto channel = [](std::uint32_t p, int c) { return p >> (8 * c) & 0xff; };
  constexpr double kOne = 65536;
  for (int y = box.y0; y < box.y1; ++y) {
    const double cy = y - dy + 0.5;
    const std::int64_t u0 = std::llround((m.xy * cy + m.x0 + m.xx * 0.5 - 0.5) * kOne);
    const std::int64_t v0 = std::llround((m.yy * cy + m.y0 + m.yx * 0.5 - 0.5) * kOne);
    for (int x = box.x0; x < box.x1; ++x) {
      const std::int64_t u = u0 + std::llround(m.xx * kOne) * (x - dx);
      const std::int64_t v = v0 + std::llround(m.yx * kOne) * (x - dx);
      const std::int64_t i = u >> 16, j = v >> 16;
      const auto wx = std::uint32_t(u >> 8 & 0xff), wy = std::uint32_t(v >> 8 & 0xff);
      std::uint32_t sample = 0;
      for (int c = 0; c < 4; ++c) {
        const std::uint32_t top =
            (channel(tap(i, j), c) * (256 - wx) + channel(tap(i + 1, j), c) * wx) >> 8;
        const std::uint32_t bottom =
            (channel(tap(i, j + 1), c) * (256 - wx) + channel(tap(i + 1, j + 1), c) * wx) >> 8;
        sample |= ((top * (256 - wy) + bottom * wy) >> 8) << (8 * c);
      }
      std::uint32_t& under = target[at(x, y, tw)];
      std::uint32_t out = 0;
      for (int c = 0; c < 4; ++c) {
        const std::uint32_t t = channel(under, c) * (255 - (sample >> 24)) + 0x80;
        out |= (channel(sample, c) + ((t + (t >> 8)) >> 8)) << (8 * c);
      }
      under = out;
    }
  }
}

CairoSurface surfaceOf(Pixels& pixels, int w, int h) {
  return CairoSurface(cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, w, h, w * 4));
}

// Turned, scaled and shifted rasters, inked to their edge or short of it, over boxes of
// every shape and offset: the two-at-a-time resampler gives the plain sums' pixels, and
// touches none outside the box.
TEST(PixelOpsTest, ResamplingATurnedRasterGivesThePlainSumsPixels) {
  std::mt19937 random(29);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  const double kQuarter = M_PI / 2;
  // Upright, a quarter turn, a half turn: steps of zero and of either sign.
  const double kExactAngles[] = {0, kQuarter, 2 * kQuarter, -kQuarter};
  for (int round = 0; round < 600; ++round) {
    const int sw = 3 + int(random() % 30), sh = 3 + int(random() % 30);
    const int margin = int(random() % 3);  // 0: inked to the raster's edge
    Pixels raster(at(0, sh, sw), 0);
    for (int j = margin; j < sh - margin; ++j)
      for (int i = margin; i < sw - margin; ++i)
        if (random() % 4 != 0) raster[at(i, j, sw)] = randomPixel(random);
    CairoSurface source = surfaceOf(raster, sw, sh);
    const PixelBox ink = inkedPixels(source.get());

    const int tw = 70, th = 60;
    Pixels target(at(0, th, tw));
    for (std::uint32_t& p : target) p = randomPixel(random);
    const int dx = int(random() % 11) - 5, dy = int(random() % 11) - 5;
    const PixelBox box{int(random() % 30), int(random() % 25), 30 + int(random() % 41),
                       25 + int(random() % 36)};

    // Device → raster: about the box's middle, turned and scaled.
    const double angle = round % 5 == 0 ? kExactAngles[round / 5 % 4] : uniform(-M_PI, M_PI);
    const double scale = uniform(0.6, 1.8);
    cairo_matrix_t toSource;
    cairo_matrix_init_translate(&toSource, sw / 2.0 + uniform(-4, 4), sh / 2.0 + uniform(-4, 4));
    cairo_matrix_rotate(&toSource, angle);
    cairo_matrix_scale(&toSource, scale, scale);
    cairo_matrix_translate(&toSource, -(box.x0 + box.x1) / 2.0 + dx, -(box.y0 + box.y1) / 2.0 + dy);

    Pixels expected = target;
    referenceBilinearOver(expected, tw, box, dx, dy, raster, sw, sh, toSource);
    CairoSurface into = surfaceOf(target, tw, th);
    compositeBilinearOver(into.get(), box, dx, dy, source.get(), ink, toSource);

    int wrong = 0;
    for (std::size_t k = 0; k < target.size(); ++k) wrong += int(target[k] != expected[k]);
    ASSERT_EQ(wrong, 0) << "round " << round << ": raster " << sw << "x" << sh << " margin "
                        << margin << ", angle " << angle << ", scale " << scale;
  }
}

// The least box of a raster's pixels that are not clear.
TEST(PixelOpsTest, InkedPixelsBoundWhatIsNotClear) {
  Pixels raster(std::size_t{12} * 9, 0);
  CairoSurface source = surfaceOf(raster, 12, 9);
  EXPECT_TRUE(inkedPixels(source.get()).empty());
  raster[at(7, 3, 12)] = 0x01000000u;  // alpha alone
  raster[at(2, 6, 12)] = 0xff102030u;
  EXPECT_EQ(inkedPixels(source.get()), (PixelBox{2, 3, 8, 7}));
}

}  // namespace
