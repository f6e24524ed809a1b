#include "render/PixelOps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// One pixel's bilinear sample of the taps t00 (i, j), t10 (i + 1, j), t01 and t11 a row
// down, with weights `wx` and `wy` out of 256, OVER `under`: the lerps across, then
// down, each truncated, and what lies under scaled by the sample's alpha, rounded.
std::uint32_t bilinearOver(std::uint32_t t00, std::uint32_t t10, std::uint32_t t01,
                           std::uint32_t t11, std::uint32_t wx, std::uint32_t wy,
                           std::uint32_t under) {
  const std::uint32_t p = lerpPixel(lerpPixel(t00, t10, wx), lerpPixel(t01, t11, wx), wy);
  return p + scalePixel(under, 255 - (p >> 24));
}

#if defined(__SSE2__)
// bilinearOver for two pixels, a channel in each 16-bit lane: as no sum passes 16 bits,
// the same pixels. For each pixel `top` holds the taps (i, j) and (i + 1, j), `bottom`
// those a row down; `wx` and `wy` hold the first pixel's weight in the low half and the
// second's in the high; `under` holds the two pixels under them, the first in the low
// half.
inline std::uint64_t bilinearOverTwo(std::uint64_t top0, std::uint64_t bottom0, std::uint64_t top1,
                                     std::uint64_t bottom1, std::uint32_t wx, std::uint32_t wy,
                                     std::uint64_t under) {
  const __m128i zero = _mm_setzero_si128();
  // The first pixel's weight in the low four lanes, the second's in the high four.
  auto weights = [](std::uint32_t both) {
    const __m128i w = _mm_unpacklo_epi16(_mm_cvtsi32_si128(static_cast<int>(both)),
                                         _mm_cvtsi32_si128(static_cast<int>(both)));
    return _mm_unpacklo_epi32(w, w);
  };
  // (near × (256 - w) + far × w) >> 8 in each lane.
  auto lerp = [](__m128i near, __m128i far, __m128i w) {
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(near, _mm_sub_epi16(_mm_set1_epi16(256), w)),
                                      _mm_mullo_epi16(far, w));
    return _mm_srli_epi16(sum, 8);
  };
  // The taps (i, j) of both pixels, then the taps (i + 1, j) of both.
  auto split = [&](std::uint64_t first, std::uint64_t second, __m128i& left, __m128i& right) {
    const __m128i both = _mm_unpacklo_epi32(_mm_cvtsi64_si128(static_cast<long long>(first)),
                                            _mm_cvtsi64_si128(static_cast<long long>(second)));
    // both: first's left, second's left, first's right, second's right
    left = _mm_unpacklo_epi8(both, zero);
    right = _mm_unpackhi_epi8(both, zero);
  };
  __m128i tl, tr, bl, br;
  split(top0, top1, tl, tr);
  split(bottom0, bottom1, bl, br);
  const __m128i across = weights(wx);
  const __m128i p = lerp(lerp(tl, tr, across), lerp(bl, br, across), weights(wy));
  const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xff), 0xff);
  const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(under)), zero);
  __m128i scaled = _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(255), alpha)),
                                 _mm_set1_epi16(0x80));
  scaled = _mm_srli_epi16(_mm_add_epi16(scaled, _mm_srli_epi16(scaled, 8)), 8);
  return static_cast<std::uint64_t>(
      _mm_cvtsi128_si64(_mm_packus_epi16(_mm_add_epi16(p, scaled), zero)));
}
#endif

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0)) --q;
  return q;
}
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }

// The steps t, within [lo, hi], where low <= at + step × t < high; lo > hi when none.
void narrowTo(std::int64_t at, std::int64_t step, std::int64_t low, std::int64_t high,
              std::int64_t& lo, std::int64_t& hi) {
  if (step == 0) {
    if (at < low || at >= high) hi = lo - 1;
    return;
  }
  if (step > 0) {
    lo = std::max(lo, ceilDiv(low - at, step));
    hi = std::min(hi, floorDiv(high - 1 - at, step));
  } else {
    lo = std::max(lo, ceilDiv(high - 1 - at, step));
    hi = std::min(hi, floorDiv(low - at, step));
  }
}

}  // namespace

void compositeBilinearOver(cairo_surface_t* target, const PixelBox& box, int dx, int dy,
                           cairo_surface_t* source, const PixelBox& ink,
                           const cairo_matrix_t& toSource) {
  unsigned char* dst = cairo_image_surface_get_data(target);
  const int ds = cairo_image_surface_get_stride(target);
  const unsigned char* src = cairo_image_surface_get_data(source);
  const int ss = cairo_image_surface_get_stride(source);
  const int sw = cairo_image_surface_get_width(source);
  const int sh = cairo_image_surface_get_height(source);
  const PixelBox inked = ink.intersected({0, 0, sw, sh});
  if (inked.empty()) return;
  auto tap = [&](std::int64_t x, std::int64_t y) -> std::uint32_t {
    if (x < 0 || y < 0 || x >= sw || y >= sh) return 0;
    return reinterpret_cast<const std::uint32_t*>(src + y * ss)[x];
  };
  // Positions in 16.16 fixed point, each worked out from the pixel's own coordinates.
  constexpr std::int64_t kOne = 65536;
  const std::int64_t du = std::llround(toSource.xx * kOne);
  const std::int64_t dv = std::llround(toSource.yx * kOne);
  // A sample whose taps (i, j) to (i + 1, j + 1) miss the inked pixels is clear: only
  // those with i in [inked.x0 - 1, inked.x1) and j likewise are worked.
  const std::int64_t lowU = std::int64_t(inked.x0 - 1) * kOne,
                     highU = std::int64_t(inked.x1) * kOne;
  const std::int64_t lowV = std::int64_t(inked.y0 - 1) * kOne,
                     highV = std::int64_t(inked.y1) * kOne;
  // Where the inked pixels keep off the raster's edge, every tap worked lies on it.
  const bool within = inked.x0 >= 1 && inked.y0 >= 1 && inked.x1 < sw && inked.y1 < sh;
  for (int y = box.y0; y < box.y1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * ds);
    const double cy = y - dy + 0.5;
    const std::int64_t u0 =
        std::llround((toSource.xy * cy + toSource.x0 + toSource.xx * 0.5 - 0.5) * kOne);
    const std::int64_t v0 =
        std::llround((toSource.yy * cy + toSource.y0 + toSource.yx * 0.5 - 0.5) * kOne);
    // The pixel x samples at u0 + du × (x - dx). The stretch of the row whose samples
    // fall on the inked pixels is worked out exactly, so that the loops over it test
    // nothing per pixel, and blend each pixel whether its taps are clear or not (which
    // leaves it as it was): a drag frame of the dial in 0.33 ms instead of 0.37.
    std::int64_t lo = box.x0 - dx, hi = box.x1 - 1 - dx;
    narrowTo(u0, du, lowU, highU, lo, hi);
    narrowTo(v0, dv, lowV, highV, lo, hi);
    if (lo > hi) continue;
    std::int64_t u = u0 + du * lo, v = v0 + dv * lo;
    std::uint32_t* out = row + (lo + dx);
    std::int64_t n = hi - lo + 1;
    if (!within) {
      for (; n > 0; --n, ++out, u += du, v += dv) {
        const std::int64_t i = u >> 16, j = v >> 16;
        const auto wx = static_cast<std::uint32_t>((u >> 8) & 0xff);
        const auto wy = static_cast<std::uint32_t>((v >> 8) & 0xff);
        *out =
            bilinearOver(tap(i, j), tap(i + 1, j), tap(i, j + 1), tap(i + 1, j + 1), wx, wy, *out);
      }
      continue;
    }
    // Two taps side by side are one read.
    auto taps = [&](std::int64_t at, std::int64_t down, std::uint64_t& top, std::uint64_t& bottom) {
      const unsigned char* p = src + (down >> 16) * ss + 4 * (at >> 16);
      std::memcpy(&top, p, 8);
      std::memcpy(&bottom, p + ss, 8);
    };
#if defined(__SSE2__)
    for (; n >= 2; n -= 2, out += 2, u += 2 * du, v += 2 * dv) {
      std::uint64_t t0, b0, t1, b1;
      taps(u, v, t0, b0);
      taps(u + du, v + dv, t1, b1);
      const auto wx = static_cast<std::uint32_t>(((u >> 8) & 0xff) | ((u + du) << 8 & 0xff0000));
      const auto wy = static_cast<std::uint32_t>(((v >> 8) & 0xff) | ((v + dv) << 8 & 0xff0000));
      std::uint64_t under;
      std::memcpy(&under, out, 8);
      const std::uint64_t blended = bilinearOverTwo(t0, b0, t1, b1, wx, wy, under);
      std::memcpy(out, &blended, 8);
    }
#endif
    for (; n > 0; --n, ++out, u += du, v += dv) {
      std::uint64_t top, bottom;
      taps(u, v, top, bottom);
      if ((top | bottom) == 0) continue;
      *out =
          bilinearOver(static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(top >> 32),
                       static_cast<std::uint32_t>(bottom), static_cast<std::uint32_t>(bottom >> 32),
                       static_cast<std::uint32_t>((u >> 8) & 0xff),
                       static_cast<std::uint32_t>((v >> 8) & 0xff), *out);
    }
  }
}

PixelBox inkedPixels(cairo_surface_t* raster) {
  const unsigned char* data = cairo_image_surface_get_data(raster);
  const int stride = cairo_image_surface_get_stride(raster);
  const int w = cairo_image_surface_get_width(raster), h = cairo_image_surface_get_height(raster);
  PixelBox ink{w, h, 0, 0};
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
    int x0 = 0;
    while (x0 < w && row[x0] == 0) ++x0;
    if (x0 == w) continue;
    int x1 = w;
    while (row[x1 - 1] == 0) --x1;
    ink = {std::min(ink.x0, x0), std::min(ink.y0, y), std::max(ink.x1, x1), y + 1};
  }
  return ink.empty() ? PixelBox{} : ink;
}
