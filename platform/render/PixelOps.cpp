#include "render/PixelOps.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// Two channels of a premultiplied pixel at once, in the low bytes of each half.
constexpr std::uint32_t kLanes = 0x00ff00ffu;

std::uint32_t lerpPixel(std::uint32_t p, std::uint32_t q, std::uint32_t w) {
  const std::uint32_t rb = ((p & kLanes) * (256 - w) + (q & kLanes) * w) >> 8;
  const std::uint32_t ag = ((p >> 8 & kLanes) * (256 - w) + (q >> 8 & kLanes) * w) >> 8;
  return (rb & kLanes) | (ag & kLanes) << 8;
}

// Each channel of `p` times `f` / 255, rounded.
std::uint32_t scalePixel(std::uint32_t p, std::uint32_t f) {
  std::uint32_t rb = (p & kLanes) * f + 0x00800080u;
  rb = ((rb + (rb >> 8 & kLanes)) >> 8) & kLanes;
  std::uint32_t ag = (p >> 8 & kLanes) * f + 0x00800080u;
  ag = ((ag + (ag >> 8 & kLanes)) >> 8) & kLanes;
  return rb | ag << 8;
}

}  // namespace

void compositeBilinearOver(cairo_surface_t* target, const PixelBox& box, int dx, int dy,
                           cairo_surface_t* source, const cairo_matrix_t& toSource) {
  unsigned char* dst = cairo_image_surface_get_data(target);
  const int ds = cairo_image_surface_get_stride(target);
  const unsigned char* src = cairo_image_surface_get_data(source);
  const int ss = cairo_image_surface_get_stride(source);
  const int sw = cairo_image_surface_get_width(source);
  const int sh = cairo_image_surface_get_height(source);
  auto tap = [&](int x, int y) -> std::uint32_t {
    if (x < 0 || y < 0 || x >= sw || y >= sh) return 0;
    return reinterpret_cast<const std::uint32_t*>(src + static_cast<std::ptrdiff_t>(y) * ss)[x];
  };
  // Positions in 16.16 fixed point, each worked out from the pixel's own coordinates.
  constexpr std::int64_t kOne = 65536;
  const std::int64_t du = std::llround(toSource.xx * kOne);
  const std::int64_t dv = std::llround(toSource.yx * kOne);
  const std::int64_t limitU = std::int64_t(sw) << 16, limitV = std::int64_t(sh) << 16;
  for (int y = box.y0; y < box.y1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * ds);
    const double cy = y - dy + 0.5;
    const std::int64_t u0 =
        std::llround((toSource.xy * cy + toSource.x0 + toSource.xx * 0.5 - 0.5) * kOne);
    const std::int64_t v0 =
        std::llround((toSource.yy * cy + toSource.y0 + toSource.yx * 0.5 - 0.5) * kOne);
    // The stretch of the row whose samples fall on the raster, found from the line the
    // row's samples follow, a pixel wider each side; the test below stays exact.
    int from = box.x0, to = box.x1;
    auto within = [&](std::int64_t at, std::int64_t step, std::int64_t limit) {
      if (step == 0) {
        if (at <= -kOne || at >= limit) to = from;
        return;
      }
      double a = double(-kOne - at) / double(step), b = double(limit - at) / double(step);
      if (a > b) std::swap(a, b);
      from = std::max(from, static_cast<int>(std::floor(a)) + dx - 1);
      to = std::min(to, static_cast<int>(std::ceil(b)) + dx + 1);
    };
    within(u0, du, limitU);
    within(v0, dv, limitV);
    for (int x = from; x < to; ++x) {
      const std::int64_t u = u0 + du * (x - dx), v = v0 + dv * (x - dx);
      if (u <= -kOne || v <= -kOne || u >= limitU || v >= limitV) continue;
      const int i = static_cast<int>(u >> 16), j = static_cast<int>(v >> 16);
      const std::uint32_t t00 = tap(i, j), t10 = tap(i + 1, j);
      const std::uint32_t t01 = tap(i, j + 1), t11 = tap(i + 1, j + 1);
      if ((t00 | t10 | t01 | t11) == 0) continue;
      const auto wx = static_cast<std::uint32_t>((u >> 8) & 0xff);
      const auto wy = static_cast<std::uint32_t>((v >> 8) & 0xff);
      const std::uint32_t p = lerpPixel(lerpPixel(t00, t10, wx), lerpPixel(t01, t11, wx), wy);
      const std::uint32_t a = p >> 24;
      if (a == 0) continue;
      row[x] = a == 255 ? p : p + scalePixel(row[x], 255 - a);
    }
  }
}
