// Rasters kept between frames, while what they show stays the same.
//
// Content drawn axis-aligned (shapes, text, scaled images) is keyed by its whole
// placement but for the whole pixels of its translation, and cached the second time it
// is seen unchanged, so what changes every frame costs nothing extra. Text drawn
// rotated is kept as a raster upright at its scale and composited through its current
// transform, so that a turning dial lays out no text. A clipping mask's coverage is
// kept as an A8 raster at its device placement. The cache owns its surfaces; a layer's
// rasters go when the layer is no longer drawn.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "graphics/CGGeometry.h"
#include "render/CairoGeometry.h"
#include "render/CairoPtr.h"
#include "render/DamageTracker.h"
#include "render/Fade.h"
#include "render/LookHash.h"
#include "render/PixelBox.h"

class CALayer;
class CAShapeLayer;

class RasterCache {
 public:
  explicit RasterCache(Fade& fade) : fade_(fade) {}

  struct Raster {
    std::uint64_t key = 0;
    CairoSurface surface;
    int offsetX = 0, offsetY = 0;  // from the whole-pixel part of the layer's translation
    double rasterScale = 1;        // upright rasters: raster pixels per layer point
    CGPoint origin{};              // upright rasters: the layer point at the raster's (2, 2)
    PixelBox ink;                  // upright rasters: the pixels that are not clear
  };

  // Off: every draw goes straight to the picture (the reference for kept rasters).
  void setKeepsRasters(bool on) { keepsRasters_ = on; }

  // Draws `content` (a callable taking the cairo_t* to draw into, in layer coordinates,
  // within `box`) directly or from the cache. `cacheAtOnce` keeps it from the first
  // frame rather than the second.
  template <class Draw>
  void drawCached(cairo_t* cr, const CALayer* layer, LookHash key, CGRect box, bool cacheAtOnce,
                  Draw&& content);

  // Text under a rotation: rasterised upright at the transform's scale once, with the
  // folded alpha, then resampled (bilinear) through the transform each frame.
  template <class Draw>
  void drawUpright(cairo_t* cr, const CALayer* layer, LookHash key, CGRect box, Draw&& content);

  // The coverage of a clipping mask's path at its device placement `toDevice`, kept
  // while the path and placement stay; null where the mask is too large to keep. A
  // path that changes within the raster's box is redrawn only where its outline moved
  // (an animated notch redraws the notch, not the ring); the raster may be a little
  // larger than the path's box, clear outside it. When it changes and `damage` is
  // given, the boxes where the coverage differs from the last raster go there.
  const Raster* maskRaster(const CALayer* masked, const cairo_matrix_t& toDevice,
                           const CAShapeLayer& shape, DamageTracker* damage);

  // Forgets the rasters of layers not in `held`.
  void dropUnheld(const std::unordered_set<const CALayer*>& held);

 private:
  static constexpr double kMaxCachedPixels = 4e6;
  static constexpr int kUprightMargin = 2;
  // How much larger than its outline's box a mask's raster may grow by taking in the
  // box of the raster it replaces.
  static constexpr double kMaskGrowth = 1.1;

  bool cacheInto(Raster& entry, const cairo_matrix_t& m, double ix, double iy, CGRect box,
                 void (*draw)(void*, cairo_t*), void* content);
  void composite(cairo_t* cr, const Raster& entry, double ix, double iy) const;
  // Makes the upright raster of `entry` when its key changed; false when it cannot be
  // kept and the content is to be drawn directly.
  bool prepareUpright(Raster& entry, const cairo_matrix_t& m, LookHash key, CGRect box,
                      void (*draw)(void*, cairo_t*), void* content);
  void compositeUprightRaster(cairo_t* cr, const Raster& entry) const;
  // Resamples an upright raster (placed by the current matrix) OVER what is drawn,
  // where the clip is boxes of whole pixels and the picture ARGB32; answers false,
  // having drawn nothing, where they are not.
  static bool compositeUpright(cairo_t* cr, const Raster& entry);

  template <class Draw>
  static void call(void* content, cairo_t* cr) {
    (*static_cast<Draw*>(content))(cr);
  }

  Fade& fade_;
  bool keepsRasters_ = true;
  std::unordered_map<const CALayer*, Raster> cache_;        // axis-aligned content
  std::unordered_map<const CALayer*, Raster> uprightText_;  // rotated text
  // A mask's coverage with the outline it was drawn from, in the raster's pixels: a
  // changed outline of the same box redraws only where the two outlines differ.
  struct MaskRaster : Raster {
    std::vector<OutlinePiece> outline;
    bool evenOdd = false;  // the fill rule it was drawn with
  };
  std::unordered_map<const CALayer*, MaskRaster> maskRasters_;  // clipping masks' coverage
};

template <class Draw>
void RasterCache::drawCached(cairo_t* cr, const CALayer* layer, LookHash key, CGRect box,
                             bool cacheAtOnce, Draw&& content) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const double ix = std::floor(m.x0), iy = std::floor(m.y0);
  key.add(m.xx).add(m.yx).add(m.xy).add(m.yy).add(m.x0 - ix).add(m.y0 - iy);
  if (!keepsRasters_) {
    content(cr);
    return;
  }
  Raster& entry = cache_[layer];
  const bool same = entry.key == key.value;
  if (same && entry.surface) {
    composite(cr, entry, ix, iy);
    return;
  }
  if (!same) entry.surface.reset();
  entry.key = key.value;
  using D = std::remove_reference_t<Draw>;
  if (!(same || cacheAtOnce) || !cacheInto(entry, m, ix, iy, box, &call<D>,
                                           const_cast<void*>(static_cast<const void*>(&content)))) {
    content(cr);
    return;
  }
  composite(cr, entry, ix, iy);
}

template <class Draw>
void RasterCache::drawUpright(cairo_t* cr, const CALayer* layer, LookHash key, CGRect box,
                              Draw&& content) {
  if (!keepsRasters_) {
    content(cr);
    return;
  }
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  Raster& entry = uprightText_[layer];
  using D = std::remove_reference_t<Draw>;
  if (!prepareUpright(entry, m, key, box, &call<D>,
                      const_cast<void*>(static_cast<const void*>(&content)))) {
    content(cr);
    return;
  }
  compositeUprightRaster(cr, entry);
}
