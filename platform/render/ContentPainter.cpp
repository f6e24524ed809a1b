#include "render/ContentPainter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "graphics/CGImage.h"
#include "quartz/CALayer.h"
#include "quartz/CALayerText.h"
#include "quartz/CAShapeLayer.h"
#include "quartz/CATextLayout.h"
#include "render/CairoGeometry.h"

ContentPainter::ShapeLook ContentPainter::shapeLook(const CAShapeLayer& shape) {
  ShapeLook s;
  const CGPath* path = shape.path();
  if (!path || path->isEmpty()) return s;
  s.fills = shape.fillColor().a > 0;
  s.strokes =
      shape.strokeColor().a > 0 && shape.lineWidth() > 0 && shape.strokeEnd() > shape.strokeStart();
  if (!s.fills && !s.strokes) return s;
  s.key.add(std::uint64_t(1)).add(static_cast<const void*>(path)).add(*path);
  s.key.add(s.fills ? shape.fillColor() : kCGColorClear)
      .add(std::uint64_t(shape.usesEvenOddFillRule()));
  if (s.strokes)
    s.key.add(shape.strokeColor())
        .add(shape.lineWidth())
        .add(shape.strokeStart())
        .add(shape.strokeEnd())
        .add(std::uint64_t(lineCap(shape.lineCap())))
        .add(std::uint64_t(lineJoin(shape.lineJoin())))
        .add(shape.miterLimit());
  s.box = path->boundingBox();
  if (s.strokes) {
    // Miter joins may reach out to miterLimit × half the width.
    double reach = shape.lineWidth() / 2 * std::max(1.0, shape.miterLimit());
    s.box = CGRectInset(s.box, -reach, -reach);
  }
  return s;
}

ContentPainter::TextLook ContentPainter::textLook(const CALayerText& text, const CGRect& bounds) {
  TextLook l;
  if (text.string().empty() || text.color().a <= 0) return l;
  l.draws = true;
  l.key.add(std::uint64_t(2)).add(text.lookHash()).add(bounds);
  // Text may reach a little past its logical box (italics, accents): a margin.
  const double margin = text.font().pointSize;
  l.box = CGRectInset(bounds, -margin, -margin);
  return l;
}

CGRect ContentPainter::imageRect(const CALayer& layer, const CGImage& image) {
  const double scale = layer.contentsScale() > 0 ? layer.contentsScale() : 1;
  return CALayerContentsRect(layer.contentsGravity(),
                             CGSizeMake(image.width() / scale, image.height() / scale),
                             layer.bounds());
}

LookHash ContentPainter::imageLook(const CGImage& image, const CGRect& rect) {
  LookHash key;
  key.add(std::uint64_t(11)).add(rect).add(&image);
  return key;
}

void ContentPainter::drawShape(cairo_t* cr, const CALayer* model, const CAShapeLayer& shape) {
  ShapeLook s = shapeLook(shape);
  if (!s.fills && !s.strokes) return;
  rasters_.drawCached(cr, model, s.key, s.box, false,
                      [&](cairo_t* c) { fillAndStroke(c, shape, s.fills, s.strokes); });
}

void ContentPainter::fillAndStroke(cairo_t* cr, const CAShapeLayer& shape, bool fills,
                                   bool strokes) const {
  cairo_new_path(cr);
  const CGPath* path = shape.path();
  appendPath(cr, *path);
  if (fills) {
    fade_.setSource(cr, shape.fillColor());
    cairo_set_fill_rule(cr, fillRule(shape));
    cairo_fill_preserve(cr);
  }
  if (strokes) {
    if (shape.strokeStart() > 0 || shape.strokeEnd() < 1)
      trimPath(cr, shape.strokeStart(), shape.strokeEnd());
    fade_.setSource(cr, shape.strokeColor());
    cairo_set_line_width(cr, shape.lineWidth());
    cairo_set_line_cap(cr, lineCap(shape.lineCap()));
    cairo_set_line_join(cr, lineJoin(shape.lineJoin()));
    cairo_set_miter_limit(cr, shape.miterLimit());
    cairo_stroke_preserve(cr);
  }
  cairo_new_path(cr);
}

bool ContentPainter::atPictureScale(cairo_t* cr) const {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const double s = pictureScale_;
  return std::fabs(m.xx - s) <= 1e-9 * s && std::fabs(m.yy - s) <= 1e-9 * s;
}

void ContentPainter::drawText(cairo_t* cr, const CALayer* model, const CALayerText& text,
                              const CGRect& bounds) {
  TextLook l = textLook(text, bounds);
  if (!l.draws) return;
  auto show = [&](cairo_t* c) { showText(c, text, bounds); };
  const CGRect ink = textInk(text, l, bounds);
  if (rotated(cr) || !atPictureScale(cr))
    rasters_.drawUpright(cr, model, l.key, ink, show);
  else
    rasters_.drawCached(cr, model, l.key, ink, false, show);
}

GObjectRef<PangoLayout> ContentPainter::layoutText(cairo_t* cr, const CALayerText& text,
                                                   const CGRect& bounds, double& x, double& y) {
  if (!pango_) pango_.reset(pango_cairo_create_context(cr));
  pango_cairo_update_context(cr, pango_.get());
  CATextConfigureContext(pango_.get());
  GObjectRef<PangoLayout> layout(pango_layout_new(pango_.get()));
  const CATextStyle style = text.styleForWidth(bounds.size.width);
  CATextConfigureLayout(layout.get(), text.string(), style);
  PangoRectangle logical{};
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  const double w = logical.width / double(PANGO_SCALE), h = logical.height / double(PANGO_SCALE);
  x = bounds.origin.x - logical.x / double(PANGO_SCALE);
  // A layout given a width aligns its lines itself; a single line is placed here.
  if (pango_layout_get_width(layout.get()) < 0) {
    if (style.alignment == NSTextAlignmentCenter)
      x += (bounds.size.width - w) / 2;
    else if (style.alignment == NSTextAlignmentRight)
      x += bounds.size.width - w;
  }
  y = bounds.origin.y + (bounds.size.height - h) / 2 - logical.y / double(PANGO_SCALE);
  return layout;
}

void ContentPainter::showText(cairo_t* cr, const CALayerText& text, const CGRect& bounds) {
  if (text.string().empty() || text.color().a <= 0) return;
  double x = 0, y = 0;
  GObjectRef<PangoLayout> layout = layoutText(cr, text, bounds, x, y);
  fade_.setSource(cr, text.color());
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout.get());
  cairo_new_path(cr);
}

CGRect ContentPainter::textInk(const CALayerText& text, const TextLook& look,
                               const CGRect& bounds) {
  if (auto it = inkBoxes_.find(look.key.value); it != inkBoxes_.end()) return it->second;
  if (inkBoxes_.size() > 4096) inkBoxes_.clear();
  if (!measure_) {
    measureSurface_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    measure_.reset(cairo_create(measureSurface_.get()));
  }
  double x = 0, y = 0;
  PangoRectangle ink{};
  pango_layout_get_extents(layoutText(measure_.get(), text, bounds, x, y).get(), &ink, nullptr);
  CGRect box = look.box;
  if (ink.width > 0 && ink.height > 0) {
    const double margin = 1.5;
    box = CGRectInset(CGRectMake(x + ink.x / double(PANGO_SCALE), y + ink.y / double(PANGO_SCALE),
                                 ink.width / double(PANGO_SCALE), ink.height / double(PANGO_SCALE)),
                      -margin, -margin);
    box = CGRectIntersection(box, look.box);
  }
  inkBoxes_.emplace(look.key.value, box);
  return box;
}

void ContentPainter::drawImage(cairo_t* cr, const CALayer* model, const CGImage& image,
                               const CGRect& rect) {
  if (rect.size.width <= 0 || rect.size.height <= 0) return;
  cairo_matrix_t device;
  cairo_get_matrix(cr, &device);
  const double sx = rect.size.width / image.width();
  const double sy = rect.size.height / image.height();
  const double px = device.xx * sx, py = device.yy * sy;
  const double ox = device.xx * rect.origin.x + device.xy * rect.origin.y + device.x0;
  const double oy = device.yx * rect.origin.x + device.yy * rect.origin.y + device.y0;
  const bool pixelForPixel =
      std::fabs(px - 1) < 1e-9 && std::fabs(py - 1) < 1e-9 && device.xy == 0 && device.yx == 0 &&
      std::fabs(ox - std::round(ox)) < 1e-9 && std::fabs(oy - std::round(oy)) < 1e-9;
  auto paintImage = [&](cairo_t* c) { paintScaledImage(c, image, rect); };
  if (pixelForPixel || rotated(cr)) {
    paintImage(cr);
    return;
  }
  LookHash key;
  key.add(std::uint64_t(3)).add(rect).add(&image);
  // Images are the costliest to resample: they are kept from the first frame.
  rasters_.drawCached(cr, model, key, rect, true, paintImage);
}

void ContentPainter::paintScaledImage(cairo_t* cr, const CGImage& image, const CGRect& rect) const {
  CairoSurface surface(cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.pixelData())),
      CAIRO_FORMAT_ARGB32, image.width(), image.height(), image.bytesPerRow()));
  cairo_save(cr);
  cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  cairo_clip(cr);
  cairo_translate(cr, rect.origin.x, rect.origin.y);
  const double sx = rect.size.width / image.width();
  const double sy = rect.size.height / image.height();
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, surface.get(), 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  // Pixel for pixel needs no filtering; shrinking a lot needs an area filter.
  cairo_matrix_t device;
  cairo_get_matrix(cr, &device);
  const bool pixelForPixel = std::fabs(device.xx - 1) < 1e-9 && std::fabs(device.yy - 1) < 1e-9 &&
                             device.xy == 0 && device.yx == 0 &&
                             std::fabs(device.x0 - std::round(device.x0)) < 1e-9 &&
                             std::fabs(device.y0 - std::round(device.y0)) < 1e-9;
  const double shrink =
      std::min(std::hypot(device.xx, device.yx), std::hypot(device.xy, device.yy));
  cairo_pattern_set_filter(pattern, pixelForPixel  ? CAIRO_FILTER_NEAREST
                                    : shrink < 0.5 ? CAIRO_FILTER_GOOD
                                                   : CAIRO_FILTER_BILINEAR);
  if (fade_.alpha >= 1 && image.isOpaque()) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  fade_.paint(cr);
  cairo_restore(cr);
}
