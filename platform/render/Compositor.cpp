#include "render/Compositor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "graphics/CGImage.h"
#include "quartz/CALayer.h"
#include "quartz/CALayerText.h"
#include "quartz/CAShapeLayer.h"
#include "render/CairoGeometry.h"
#include "render/CairoPtr.h"
#include "render/ContentPainter.h"
#include "render/DamageTracker.h"
#include "render/Fade.h"
#include "render/FrameTree.h"
#include "render/RasterCache.h"

namespace {

// Whether the device pixels of `box` lie inside `bounds` with corners of `radius`
// (in the current coordinates): the bounds are convex and the box's corners inside
// them with the corners cut away.
bool insideBounds(cairo_t* cr, const PixelBox& box, const CGRect& bounds, double radius) {
  cairo_matrix_t toLayer;
  cairo_get_matrix(cr, &toLayer);
  if (cairo_matrix_invert(&toLayer) != CAIRO_STATUS_SUCCESS) return false;
  const double r = std::max(0.0, std::min({radius, bounds.size.width / 2, bounds.size.height / 2}));
  const CGRect inner = CGRectInset(bounds, r, r);
  for (double x : {double(box.x0), double(box.x1)})
    for (double y : {double(box.y0), double(box.y1)}) {
      double u = x, v = y;
      cairo_matrix_transform_point(&toLayer, &u, &v);
      if (!(u >= CGRectGetMinX(inner) && u <= CGRectGetMaxX(inner) && v >= CGRectGetMinY(inner) &&
            v <= CGRectGetMaxY(inner)))
        return false;
    }
  return true;
}

// Whether the kept coverage `mask` is whole (255) over every pixel of `box`.
bool wholeOver(const RasterCache::Raster& mask, const PixelBox& box) {
  cairo_surface_t* surface = mask.surface.get();
  const PixelBox at{box.x0 - mask.offsetX, box.y0 - mask.offsetY, box.x1 - mask.offsetX,
                    box.y1 - mask.offsetY};
  if (at.x0 < 0 || at.y0 < 0 || at.x1 > cairo_image_surface_get_width(surface) ||
      at.y1 > cairo_image_surface_get_height(surface))
    return false;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = at.y0; y < at.y1; ++y) {
    const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    // Eight at a time: this runs for every box of a frame.
    std::uint64_t all = ~std::uint64_t(0);
    int x = at.x0;
    for (; x + 8 <= at.x1; x += 8) {
      std::uint64_t eight;
      std::memcpy(&eight, row + x, 8);
      all &= eight;
    }
    for (; x < at.x1; ++x) all &= ~std::uint64_t(0xff) | row[x];
    if (all != ~std::uint64_t(0)) return false;
  }
  return true;
}

}  // namespace

const FrameNode* Compositor::coverOf(const FrameNode& root, const PixelBox& box, int from) {
  auto inside = [&](const PixelBox& outer) { return outer.intersected(box) == box; };
  auto walk = [&](auto& self, const FrameNode& n) -> const FrameNode* {
    if (n.orderEnd <= from || !inside(n.subtree)) return nullptr;
    // What the layer draws goes straight onto the picture in the box: no group, no
    // border drawn over it afterwards.
    const CALayer& p = *n.shown;
    const bool straight = p.opacity() >= 1 && !n.alphaMask &&
                          !(p.borderWidth() > 0 && p.borderColor().a > 0) &&
                          (!n.clipMask || (n.maskCoverage && wholeOver(*n.maskCoverage, box)));
    if (!straight) return nullptr;
    for (auto sub = n.children.rbegin(); sub != n.children.rend(); ++sub)
      if (const FrameNode* found = self(self, *sub)) return found;
    return n.order >= from && inside(n.replaces) ? &n : nullptr;
  };
  return box.empty() ? nullptr : walk(walk, root);
}

int Compositor::unchangedLead(const FrameNode& root, const DamageTracker& damage) {
  // The first node, in the drawing order, that breaks the lead; none: all of them.
  auto breaks = [&](const FrameNode& n) {
    const CALayer& p = *n.shown;
    return n.alphaMask || n.rasterMask || n.clipMask || (p.opacity() < 1 && !n.foldOpacity) ||
           (p.borderWidth() > 0 && p.borderColor().a > 0) || !damage.sameAsLastFrame(n.model);
  };
  auto walk = [&](auto& self, const FrameNode& n) -> int {
    if (breaks(n)) return n.order;
    for (const FrameNode& sub : n.children)
      if (int at = self(self, sub); at >= 0) return at;
    return -1;
  };
  const int at = walk(walk, root);
  return at < 0 ? root.orderEnd : at;
}

void Compositor::draw(cairo_t* cr, const FrameNode& n) {
  if (n.subtree.intersected(damage_).empty()) return;
  if (n.orderEnd <= from_ || n.order >= to_) return;
  const bool own = n.order >= from_;
  const CALayer& p = *n.shown;
  cairo_save(cr);
  cairo_transform(cr, &n.place);
  // The scan made the mask's raster at the place it is drawn. Over the box of a cover
  // that is the layer or lies inside it, its coverage is whole and its group opaque:
  // neither is needed.
  const bool holdsCover = cover_ && n.order <= cover_->order && cover_->order < n.orderEnd;
  const RasterCache::Raster* pathMask = holdsCover ? nullptr : n.maskCoverage;
  if (n.clipMask && !n.maskCoverage) {
    cairo_matrix_t here;
    cairo_get_matrix(cr, &here);
    cairo_matrix_t mm = toCairo(layerGeometry(*n.maskShown));
    cairo_transform(cr, &mm);
    auto* shape = static_cast<const CAShapeLayer*>(n.maskShown.get());
    cairo_new_path(cr);
    appendPath(cr, *shape->path());
    cairo_set_matrix(cr, &here);
    cairo_set_fill_rule(cr, fillRule(*shape));
    cairo_clip(cr);
  }
  const bool group = n.alphaMask || pathMask || (p.opacity() < 1 && !n.foldOpacity);
  if (group) {
    // The group's surface covers what the layer and its sublayers can reach, not the
    // whole clip.
    clipToDeviceBox(cr, n.subtree);
    cairo_push_group(cr);
  }
  const double outerAlpha = fade_.alpha;
  if (n.foldOpacity) fade_.alpha *= p.opacity();

  const CGRect b = p.bounds();
  // Bounds that are not a box on the device (turned, or with round corners) clip by a
  // path, which costs a mask for every draw under it: such a clip is left out for a
  // sublayer that lies wholly inside it.
  const bool clipsEach = p.masksToBounds() && !(p.cornerRadius() <= 0 && !rotated(cr));
  auto clipToBounds = [&] {
    cairo_new_path(cr);
    roundedRect(cr, b, p.cornerRadius());
    cairo_clip(cr);
  };
  if (p.masksToBounds() && !clipsEach) clipToBounds();
  if (clipsEach) {
    cairo_save(cr);
    clipToBounds();
  }
  if (own && p.backgroundColor().a > 0) {
    fade_.setSource(cr, p.backgroundColor());
    cairo_new_path(cr);
    roundedRect(cr, b, p.cornerRadius());
    cairo_fill(cr);
  }
  if (!own) {
  } else if (auto* image = objc_cast<CGImage>(p.contents())) {
    // The cover's pixels in the box are opaque, which OVER copies as they are: copied
    // outright, they take a drag frame of the dial from 0.30 ms to 0.27.
    const bool copies = &n == cover_;
    if (copies) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    painter_.drawImage(cr, n.model, *image, ContentPainter::imageRect(p, *image));
    if (copies) cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  } else if (auto* text = objc_cast<CALayerText>(p.contents())) {
    painter_.drawText(cr, n.model, *text, b);
  }
  if (auto* shape = objc_cast<const CAShapeLayer>(&p); own && shape)
    painter_.drawShape(cr, n.model, *shape);
  if (clipsEach) cairo_restore(cr);
  for (const FrameNode& sub : n.children) {
    const bool clipped = clipsEach && !insideBounds(cr, sub.subtree, b, p.cornerRadius());
    if (clipped) {
      cairo_save(cr);
      clipToBounds();
    }
    draw(cr, sub);
    if (clipped) cairo_restore(cr);
  }
  if (clipsEach) {
    cairo_save(cr);
    clipToBounds();
  }
  // The border lies inside the bounds, over the content and the sublayers.
  if (own && p.borderWidth() > 0 && p.borderColor().a > 0) {
    const double bw = std::min({p.borderWidth(), b.size.width / 2, b.size.height / 2});
    fade_.setSource(cr, p.borderColor());
    cairo_set_line_width(cr, bw);
    cairo_new_path(cr);
    roundedRect(cr, CGRectInset(b, bw / 2, bw / 2), std::max(0.0, p.cornerRadius() - bw / 2));
    cairo_stroke(cr);
  }
  if (clipsEach) cairo_restore(cr);
  fade_.alpha = outerAlpha;

  if (group) {
    CairoPattern content(cairo_pop_group(cr));
    if (n.alphaMask) {
      cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
      draw(cr, *n.mask);
      CairoPattern maskAlpha(cairo_pop_group(cr));
      if (p.opacity() < 1) cairo_push_group(cr);
      cairo_set_source(cr, content.get());
      cairo_mask(cr, maskAlpha.get());
      if (p.opacity() < 1) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, p.opacity());
      }
    } else if (pathMask) {
      if (p.opacity() < 1) cairo_push_group(cr);
      cairo_set_source(cr, content.get());
      cairo_save(cr);
      cairo_identity_matrix(cr);
      cairo_mask_surface(cr, pathMask->surface.get(), pathMask->offsetX, pathMask->offsetY);
      cairo_restore(cr);
      if (p.opacity() < 1) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, p.opacity());
      }
    } else {
      cairo_set_source(cr, content.get());
      cairo_paint_with_alpha(cr, p.opacity());
    }
  }
  cairo_restore(cr);
}
