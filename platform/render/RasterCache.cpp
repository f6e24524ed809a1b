#include "render/RasterCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "quartz/CAShapeLayer.h"
#include "render/CairoGeometry.h"
#include "render/PixelOps.h"

void RasterCache::dropUnheld(const std::unordered_set<const CALayer*>& held) {
  auto unheld = [&](const auto& entry) { return !held.count(entry.first); };
  std::erase_if(cache_, unheld);
  std::erase_if(uprightText_, unheld);
  std::erase_if(maskRasters_, unheld);
}

bool RasterCache::cacheInto(Raster& entry, const cairo_matrix_t& m, double ix, double iy,
                            CGRect box, void (*draw)(void*, cairo_t*), void* content) {
  const PixelBox b = deviceBox(m, box);
  const double x0 = b.x0 - 1, y0 = b.y0 - 1;
  const double w = b.x1 + 1 - x0, h = b.y1 + 1 - y0;
  if (b.empty() || w * h > kMaxCachedPixels) return false;
  CairoSurface surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h)));
  {
    CairoContext sc(cairo_create(surface.get()));
    cairo_matrix_t shifted = m;
    shifted.x0 -= x0;
    shifted.y0 -= y0;
    cairo_set_matrix(sc.get(), &shifted);
    // Content going into a raster is drawn at full strength; the folded alpha is
    // applied when the raster is composited.
    const double folded = fade_.alpha;
    fade_.alpha = 1;
    draw(content, sc.get());
    fade_.alpha = folded;
  }
  cairo_surface_flush(surface.get());
  entry.surface = std::move(surface);
  entry.offsetX = static_cast<int>(x0 - ix);
  entry.offsetY = static_cast<int>(y0 - iy);
  return true;
}

void RasterCache::composite(cairo_t* cr, const Raster& entry, double ix, double iy) const {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, entry.surface.get(), ix + entry.offsetX, iy + entry.offsetY);
  fade_.paint(cr);
  cairo_restore(cr);
}

bool RasterCache::prepareUpright(Raster& entry, const cairo_matrix_t& m, LookHash key, CGRect box,
                                 void (*draw)(void*, cairo_t*), void* content) {
  // The raster's scale is the transform's rounded up to an eighth: the same raster
  // serves every angle of a turning transform, whose scale wobbles in its last bits,
  // and a growing or shrinking one draws its text at a few sizes, not at a new one
  // (a new font, kept by the font libraries) in every frame.
  const double s = std::ceil(std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx)) * 8 - 1e-6) / 8;
  // The folded alpha goes into the raster: a plain OVER of a resampled picture has a
  // fast path that one with a constant alpha lacks.
  key.add(s).add(fade_.alpha);
  if (entry.key == key.value && entry.surface) return true;
  entry.surface.reset();
  entry.key = key.value;
  const double w = std::ceil(box.size.width * s) + 2 * kUprightMargin;
  const double h = std::ceil(box.size.height * s) + 2 * kUprightMargin;
  if (!(s > 0) || !(w > 0) || !(h > 0) || w * h > kMaxCachedPixels) return false;
  CairoSurface surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h)));
  {
    CairoContext sc(cairo_create(surface.get()));
    cairo_translate(sc.get(), kUprightMargin, kUprightMargin);
    cairo_scale(sc.get(), s, s);
    cairo_translate(sc.get(), -box.origin.x, -box.origin.y);
    draw(content, sc.get());
  }
  cairo_surface_flush(surface.get());
  entry.surface = std::move(surface);
  entry.rasterScale = s;
  entry.origin = box.origin;
  entry.ink = inkedPixels(entry.surface.get());
  return true;
}

void RasterCache::compositeUprightRaster(cairo_t* cr, const Raster& entry) const {
  cairo_save(cr);
  cairo_translate(cr, entry.origin.x, entry.origin.y);
  cairo_scale(cr, 1 / entry.rasterScale, 1 / entry.rasterScale);
  cairo_translate(cr, -kUprightMargin, -kUprightMargin);
  if (!compositeUpright(cr, entry)) {
    cairo_set_source_surface(cr, entry.surface.get(), 0, 0);
    // Outside the raster the source is clear, and an OVER paint stops where its source
    // ends, so the paint covers the raster's transformed box only.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
  }
  cairo_restore(cr);
}

bool RasterCache::compositeUpright(cairo_t* cr, const Raster& entry) {
  cairo_surface_t* raster = entry.surface.get();
  cairo_surface_t* target = cairo_get_group_target(cr);
  if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER ||
      cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
    return false;
  cairo_matrix_t toDevice;
  cairo_get_matrix(cr, &toDevice);
  cairo_matrix_t toSource = toDevice;
  if (cairo_matrix_invert(&toSource) != CAIRO_STATUS_SUCCESS) return false;
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(target, &ox, &oy);
  if (ox != std::round(ox) || oy != std::round(oy)) return false;
  cairo_identity_matrix(cr);
  CairoRectangles clips(cairo_copy_clip_rectangle_list(cr));
  cairo_set_matrix(cr, &toDevice);
  bool whole = clips->status == CAIRO_STATUS_SUCCESS;
  for (int i = 0; whole && i < clips->num_rectangles; ++i) {
    const cairo_rectangle_t& r = clips->rectangles[i];
    whole = r.x == std::round(r.x) && r.y == std::round(r.y) && r.width == std::round(r.width) &&
            r.height == std::round(r.height);
  }
  if (!whole) return false;
  // Where the raster's inked pixels can reach, with a pixel to spare for the filter, in
  // the device's pixels; the group's pixels are those shifted by its offset.
  const PixelBox& ink = entry.ink;
  if (ink.empty()) return true;
  const PixelBox reach = deviceBox(
      toDevice, CGRectMake(ink.x0 - 1, ink.y0 - 1, ink.x1 - ink.x0 + 2, ink.y1 - ink.y0 + 2));
  const PixelBox picture{0, 0, cairo_image_surface_get_width(target),
                         cairo_image_surface_get_height(target)};
  const int dx = static_cast<int>(ox), dy = static_cast<int>(oy);
  cairo_surface_flush(target);
  for (int i = 0; i < clips->num_rectangles; ++i) {
    const cairo_rectangle_t& r = clips->rectangles[i];
    const PixelBox clip{static_cast<int>(r.x), static_cast<int>(r.y),
                        static_cast<int>(r.x + r.width), static_cast<int>(r.y + r.height)};
    const PixelBox in = clip.intersected(reach);
    const PixelBox box =
        PixelBox{in.x0 + dx, in.y0 + dy, in.x1 + dx, in.y1 + dy}.intersected(picture);
    if (box.empty()) continue;
    compositeBilinearOver(target, box, dx, dy, raster, ink, toSource);
    cairo_surface_mark_dirty_rectangle(target, box.x0 - dx, box.y0 - dy, box.x1 - box.x0,
                                       box.y1 - box.y0);
  }
  return true;
}

namespace {

// A copy of the box `box` (in the raster's pixels) of an A8 raster.
CairoSurface copyA8(cairo_surface_t* from, const PixelBox& box) {
  CairoSurface to(cairo_image_surface_create(CAIRO_FORMAT_A8, box.x1 - box.x0, box.y1 - box.y0));
  const unsigned char* src = cairo_image_surface_get_data(from);
  unsigned char* dst = cairo_image_surface_get_data(to.get());
  const int ss = cairo_image_surface_get_stride(from),
            ds = cairo_image_surface_get_stride(to.get());
  for (int y = box.y0; y < box.y1; ++y)
    std::memcpy(dst + static_cast<std::ptrdiff_t>(y - box.y0) * ds,
                src + static_cast<std::ptrdiff_t>(y) * ss + box.x0,
                static_cast<std::size_t>(box.x1 - box.x0));
  cairo_surface_mark_dirty(to.get());
  return to;
}

}  // namespace

const RasterCache::Raster* RasterCache::maskRaster(const CALayer* masked,
                                                   const cairo_matrix_t& toDevice,
                                                   const CAShapeLayer& shape,
                                                   DamageTracker* damage) {
  LookHash key;
  key.add(toDevice).add(*shape.path());
  key.add(std::uint64_t(shape.usesEvenOddFillRule()));
  MaskRaster& entry = maskRasters_[masked];
  if (entry.key == key.value && entry.surface) return &entry;
  const PixelBox b = deviceBox(toDevice, shape.path()->boundingBox());
  const PixelBox was{
      entry.offsetX, entry.offsetY,
      entry.surface ? entry.offsetX + cairo_image_surface_get_width(entry.surface.get())
                    : entry.offsetX,
      entry.surface ? entry.offsetY + cairo_image_surface_get_height(entry.surface.get())
                    : entry.offsetY};
  entry.key = key.value;
  if (b.empty() || b.area() > kMaxCachedPixels) {
    if (damage)
      for (const PixelBox& box : {was, b})
        if (!box.empty()) damage->addChanged(box);
    entry.surface.reset();
    entry.outline.clear();
    return nullptr;
  }
  // The raster keeps its box while the outline's stays inside it, and a new one takes
  // in the last one's when that costs little: a notch animated at the rim moves the
  // outline's box by a row or two in many frames, and a raster that keeps its box
  // redraws only the rows where the outline moved, instead of the whole mask (a drag
  // frame of the dial in 0.37 ms instead of 0.39). Outside the outline's box the
  // coverage is clear either way.
  // The outlines' difference says where their fills differ under one fill rule: a new
  // rule redraws the whole raster.
  const bool evenOdd = shape.usesEvenOddFillRule();
  const bool sameBox = entry.surface && was.intersected(b) == b && entry.evenOdd == evenOdd;
  entry.evenOdd = evenOdd;
  PixelBox r = b;
  if (sameBox)
    r = was;
  else if (entry.surface &&
           was.united(b).area() <= std::min(b.area() * kMaskGrowth, kMaxCachedPixels))
    r = was.united(b);
  const int w = r.x1 - r.x0, h = r.y1 - r.y0;
  // The outline in the raster's pixels, as the fill will see it.
  CairoSurface surface(sameBox ? nullptr : cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
  cairo_surface_t* target = sameBox ? entry.surface.get() : surface.get();
  CairoContext context(cairo_create(target));
  cairo_t* sc = context.get();
  cairo_matrix_t shifted = toDevice;
  shifted.x0 -= r.x0;
  shifted.y0 -= r.y0;
  cairo_set_matrix(sc, &shifted);
  appendPath(sc, *shape.path());
  cairo_set_fill_rule(sc, fillRule(shape));
  std::vector<OutlinePiece> outline = outlinePieces(sc);
  if (sameBox) {
    // Only the rows where the outlines differ, cleared and filled again with the clip
    // there. Whole rows: the rasteriser works a row holding an edge's end apart from one
    // that edges only cross, which may move the coverage along the row by a level.
    PixelBox redo = outlineDifference(entry.outline, outline).intersected({0, 0, w, h});
    if (!redo.empty()) redo = {0, redo.y0, w, redo.y1};
    if (!redo.empty()) {
      CairoSurface before = damage ? copyA8(target, redo) : nullptr;
      // The outline as the fill sees it, kept over the clip: arcs made once.
      cairo_identity_matrix(sc);
      CairoPath kept(cairo_copy_path(sc));
      cairo_new_path(sc);
      clipToDeviceBox(sc, redo);
      cairo_set_operator(sc, CAIRO_OPERATOR_CLEAR);
      cairo_paint(sc);
      cairo_set_operator(sc, CAIRO_OPERATOR_OVER);
      cairo_append_path(sc, kept.get());
      cairo_fill(sc);
      context.reset();
      cairo_surface_flush(target);
      if (damage) {
        CairoSurface after = copyA8(target, redo);
        const PixelBox at{r.x0 + redo.x0, r.y0 + redo.y0, r.x0 + redo.x1, r.y0 + redo.y1};
        damage->addCoverageChanges(before.get(), at, after.get(), at);
      }
    }
    entry.outline = std::move(outline);
    return &entry;
  }
  cairo_fill(sc);
  context.reset();
  cairo_surface_flush(target);
  if (damage) {
    if (entry.surface)
      damage->addCoverageChanges(entry.surface.get(), was, surface.get(), r);
    else
      damage->addChanged(b);
  }
  entry.surface = std::move(surface);
  entry.outline = std::move(outline);
  entry.offsetX = r.x0;
  entry.offsetY = r.y0;
  return &entry;
}
