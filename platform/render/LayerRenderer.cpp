#include "render/LayerRenderer.h"

#include <cairo.h>

#include <cmath>
#include <vector>

#include "quartz/CALayer.h"
#include "render/CairoPtr.h"
#include "render/Compositor.h"
#include "render/ContentPainter.h"
#include "render/DamageTracker.h"
#include "render/Fade.h"
#include "render/FrameTree.h"
#include "render/LookHash.h"
#include "render/PixelBox.h"
#include "render/RasterCache.h"

// The renderer's parts, each of one job, wired to the state they share.
struct LayerRenderer::Impl {
  Fade fade;
  RasterCache rasters{fade};
  ContentPainter painter{fade, rasters};
  DamageTracker damage;
  FrameScan scan{rasters, painter, damage};
  Compositor compositor{fade, painter};
  // What the unchanged lead of the drawing order drew (the wallpaper and the veils
  // over it, say), over the backdrop: the frame starts from it and draws the rest.
  struct Lead {
    CairoSurface picture;
    int end = 0;  // the nodes it holds are those before this place in the order
    std::uint64_t key = 0;
  } lead;
};

LayerRenderer::LayerRenderer() : impl_(std::make_unique<Impl>()) {}
LayerRenderer::~LayerRenderer() = default;

namespace {

// The layers and looks of the nodes before `end` in the drawing order, and how many
// of them draw.
std::uint64_t leadKey(const FrameNode& n, int end, LookHash key, int& draws) {
  auto walk = [&](auto& self, const FrameNode& at) -> void {
    if (at.order >= end) return;
    key.add(static_cast<const void*>(at.model)).add(at.look).add(std::uint64_t(at.order));
    draws += int(at.drawsOwn);
    for (const FrameNode& sub : at.children) self(self, sub);
  };
  walk(walk, n);
  key.add(std::uint64_t(end));
  return key.value;
}

// Replaces what `cr` may draw on with `color`, then goes back to drawing over it.
void replaceWith(cairo_t* cr, CGColor color) {
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void prepareTarget(Bitmap& target, CGRect bounds, double scale) {
  int w = static_cast<int>(std::ceil(bounds.size.width * scale - 1e-9));
  int h = static_cast<int>(std::ceil(bounds.size.height * scale - 1e-9));
  if (target.width() != w || target.height() != h) target = Bitmap(w, h);
}

}  // namespace

void LayerRenderer::render(CALayer* root, double scale, Bitmap& target) {
  Impl& d = *impl_;
  changed_ = false;
  if (!root || !(scale > 0) || !std::isfinite(scale)) {
    target = Bitmap();
    d.damage.forgetFrame();
    d.scan.clearHeld();
    lastTarget_ = nullptr;
    return;
  }
  prepareTarget(target, root->bounds(), scale);
  if (target.empty()) {
    d.damage.forgetFrame();
    d.scan.clearHeld();
    lastTarget_ = nullptr;
    return;
  }

  // What the frame holds, and what of it changed since the last.
  cairo_matrix_t device;
  cairo_matrix_init_scale(&device, scale, scale);
  d.damage.beginFrame();
  d.painter.setPictureScale(scale);
  FrameNode tree;
  const PixelBox picture{0, 0, target.width(), target.height()};
  const bool drawsAnything = d.scan.scanRoot(tree, root, device, picture);
  const bool keepsLastFrame = incremental_ && !fullRedrawDue_ && lastTarget_ == target.data() &&
                              lastWidth_ == target.width() && lastHeight_ == target.height() &&
                              lastScale_ == scale && lastBackdrop_ == backdrop_;
  std::vector<PixelBox> boxes;
  if (keepsLastFrame) {
    boxes = d.damage.damageSinceLastFrame(picture);
    if (boxes.empty()) {
      d.rasters.dropUnheld(d.scan.held());
      damageBounds_ = {};
      return;
    }
  } else {
    boxes.push_back(picture);
  }
  changed_ = true;
  lastTarget_ = target.data();
  lastWidth_ = target.width();
  lastHeight_ = target.height();
  lastScale_ = scale;
  lastBackdrop_ = backdrop_;
  fullRedrawDue_ = false;
  PixelBox bounds;
  for (const PixelBox& box : boxes) bounds = bounds.united(box);
  damageBounds_ = CGRectMake(bounds.x0, bounds.y0, bounds.x1 - bounds.x0, bounds.y1 - bounds.y0);

  CairoSurface surface(cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(target.data()), CAIRO_FORMAT_ARGB32, target.width(),
      target.height(), target.stride()));
  CairoContext context(cairo_create(surface.get()));
  cairo_t* cr = context.get();
  // An opaque root that fills the picture to its last pixel hides the backdrop.
  const CGRect rb = root->bounds();
  const bool rootCovers = root->backgroundColor().a >= 1 && root->cornerRadius() <= 0 &&
                          !root->hidden() && root->opacity() >= 1 && !root->mask() &&
                          rb.size.width * scale == target.width() &&
                          rb.size.height * scale == target.height();
  const int from = drawsAnything ? keptLead(tree, scale, picture) : 0;
  for (const PixelBox& box : boxes) {
    // A box that a layer's own draw replaces whole is drawn from that layer on: what
    // lies under it (the lead, the backdrop, the groups it begins) would not show. The
    // dial's glass under its digits: a drag frame in 0.27 ms instead of 0.32.
    const FrameNode* cover = drawsAnything ? Compositor::coverOf(tree, box, from) : nullptr;
    d.compositor.setCover(cover);
    d.compositor.setOrderRange(cover ? cover->order : from, tree.orderEnd);
    cairo_save(cr);
    cairo_rectangle(cr, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    cairo_clip(cr);
    if (!cover && from > 0) {
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_surface(cr, d.lead.picture.get(), 0, 0);
      cairo_paint(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    } else if (!cover && !rootCovers) {
      replaceWith(cr, backdrop_);
    }
    cairo_scale(cr, scale, scale);
    d.compositor.setDamage(box);
    if (drawsAnything) d.compositor.draw(cr, tree);
    cairo_restore(cr);
  }
  d.compositor.setCover(nullptr);
  context.reset();
  cairo_surface_flush(surface.get());
  d.rasters.dropUnheld(d.scan.held());
}

int LayerRenderer::keptLead(const FrameNode& tree, double scale, const PixelBox& picture) {
  Impl& d = *impl_;
  if (!keepsRasters_ || picture.area() > kMaxLeadPixels) {
    d.lead = {};
    return 0;
  }
  // The lead is drawn over the backdrop into a picture of the frame's size.
  LookHash seed;
  seed.add(backdrop_).add(std::uint64_t(picture.x1)).add(std::uint64_t(picture.y1));
  int draws = 0;
  if (d.lead.picture && d.lead.end <= tree.orderEnd &&
      leadKey(tree, d.lead.end, seed, draws) == d.lead.key)
    return d.lead.end;
  // Kept from the second frame that draws the lead unchanged, and only where it draws
  // more than the one thing the copy replaces.
  d.lead = {};
  const int end = Compositor::unchangedLead(tree, d.damage);
  draws = 0;
  const std::uint64_t key = leadKey(tree, end, seed, draws);
  if (draws < 2) return 0;
  CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.x1, picture.y1));
  {
    CairoContext context(cairo_create(surface.get()));
    cairo_t* cr = context.get();
    replaceWith(cr, backdrop_);
    cairo_scale(cr, scale, scale);
    d.compositor.setDamage(picture);
    d.compositor.setCover(nullptr);
    d.compositor.setOrderRange(0, end);
    d.compositor.draw(cr, tree);
  }
  cairo_surface_flush(surface.get());
  d.lead = {std::move(surface), end, key};
  return end;
}

void LayerRenderer::setKeepsRasters(bool on) {
  keepsRasters_ = on;
  impl_->rasters.setKeepsRasters(on);
  fullRedrawDue_ = true;
}

bool LayerRenderer::animating() const { return impl_->scan.animating(); }

Bitmap LayerRenderer::render(CALayer* root, double scale) {
  Bitmap out;
  render(root, scale, out);
  return out;
}
