#include "render/LayerRenderer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "quartz/CALayer.h"
#include "quartz/CAShapeLayer.h"
#include "quartz/CGPath.h"
#include "uikit/UIColor.h"
#include "uikit/UIImage.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UITextLayout.h"
#include "uikit/UIView.h"

namespace {

void setSource(cairo_t* cr, const CGColor& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

cairo_matrix_t toCairo(const CGAffineTransform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  return m;
}

// Cairo refuses a singular matrix (and stays broken afterwards); such a layer covers
// no area, so it is not drawn at all.
bool invertible(const CGAffineTransform& t) {
  double det = t.a * t.d - t.b * t.c;
  return std::isfinite(det) && std::fabs(det) > 1e-12 && std::isfinite(t.tx) && std::isfinite(t.ty);
}

void appendPath(cairo_t* cr, const CGPath& path) {
  for (const CGPathElement& e : path.elements()) {
    switch (e.type) {
      case kCGPathElementMoveToPoint:
        cairo_move_to(cr, e.points[0].x, e.points[0].y);
        break;
      case kCGPathElementAddLineToPoint:
        cairo_line_to(cr, e.points[0].x, e.points[0].y);
        break;
      case kCGPathElementAddQuadCurveToPoint: {
        // The same curve as a cubic: controls two thirds of the way to the quad's.
        double x0 = 0, y0 = 0;
        if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x0, &y0);
        const CGPoint c = e.points[0], p = e.points[1];
        cairo_curve_to(cr, x0 + 2.0 / 3 * (c.x - x0), y0 + 2.0 / 3 * (c.y - y0),
                       p.x + 2.0 / 3 * (c.x - p.x), p.y + 2.0 / 3 * (c.y - p.y), p.x, p.y);
        break;
      }
      case kCGPathElementAddCurveToPoint:
        cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                       e.points[2].x, e.points[2].y);
        break;
      case kCGPathElementCloseSubpath:
        cairo_close_path(cr);
        break;
      case kCGPathElementAddArc: {
        // Like the path's own arcs, cairo joins the current point to the arc's start.
        const CGPathArc& a = e.arc;
        if (a.endAngle >= a.startAngle)
          cairo_arc(cr, a.center.x, a.center.y, a.radius, a.startAngle, a.endAngle);
        else
          cairo_arc_negative(cr, a.center.x, a.center.y, a.radius, a.startAngle, a.endAngle);
        break;
      }
    }
  }
}

// Replaces the current path by the part of its flattened outline between the
// fractions `from` and `to` of its length, as strokeStart and strokeEnd ask.
void trimPath(cairo_t* cr, double from, double to) {
  cairo_path_t* flat = cairo_copy_path_flat(cr);
  struct Segment {
    double x0, y0, x1, y1, length;
    bool startsSubpath;
  };
  std::vector<Segment> segments;
  double total = 0, startX = 0, startY = 0, x = 0, y = 0;
  bool newSubpath = true;
  for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
    const cairo_path_data_t* d = &flat->data[i];
    if (d->header.type == CAIRO_PATH_MOVE_TO) {
      x = startX = d[1].point.x;
      y = startY = d[1].point.y;
      newSubpath = true;
      continue;
    }
    double nx = startX, ny = startY;
    if (d->header.type == CAIRO_PATH_LINE_TO) {
      nx = d[1].point.x;
      ny = d[1].point.y;
    }
    double length = std::hypot(nx - x, ny - y);
    segments.push_back({x, y, nx, ny, length, newSubpath});
    total += length;
    newSubpath = false;
    x = nx;
    y = ny;
  }
  cairo_path_destroy(flat);
  cairo_new_path(cr);
  const double begin = std::clamp(from, 0.0, 1.0) * total, end = std::clamp(to, 0.0, 1.0) * total;
  double at = 0;
  bool drawing = false;
  for (const Segment& s : segments) {
    double segBegin = at, segEnd = at + s.length;
    at = segEnd;
    if (s.startsSubpath) drawing = false;
    if (segEnd < begin || segBegin > end || s.length <= 0) continue;
    double t0 = std::max(0.0, (begin - segBegin) / s.length);
    double t1 = std::min(1.0, (end - segBegin) / s.length);
    if (!drawing) cairo_move_to(cr, s.x0 + (s.x1 - s.x0) * t0, s.y0 + (s.y1 - s.y0) * t0);
    cairo_line_to(cr, s.x0 + (s.x1 - s.x0) * t1, s.y0 + (s.y1 - s.y0) * t1);
    drawing = t1 >= 1.0;
  }
}

// FNV-1a over the values that decide what a layer's content looks like.
struct Hash {
  std::uint64_t value = 1469598103934665603ull;
  Hash& add(const void* data, std::size_t size) {
    auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
    return *this;
  }
  Hash& add(double v) { return add(&v, sizeof v); }
  Hash& add(std::uint64_t v) { return add(&v, sizeof v); }
  Hash& add(const void* pointer) {
    auto v = reinterpret_cast<std::uintptr_t>(pointer);
    return add(&v, sizeof v);
  }
  Hash& add(const std::string& text) {
    return add(std::uint64_t(text.size())).add(text.data(), text.size());
  }
  Hash& add(const CGColor& c) { return add(c.r).add(c.g).add(c.b).add(c.a); }
  Hash& add(const CGRect& r) {
    return add(r.origin.x).add(r.origin.y).add(r.size.width).add(r.size.height);
  }
};

void hashPath(Hash& h, const CGPath& path) {
  h.add(std::uint64_t(path.elements().size()));
  for (const CGPathElement& e : path.elements()) {
    h.add(std::uint64_t(e.type));
    for (const CGPoint& p : e.points) h.add(p.x).add(p.y);
    h.add(e.arc.center.x)
        .add(e.arc.center.y)
        .add(e.arc.radius)
        .add(e.arc.startAngle)
        .add(e.arc.endAngle);
  }
}

void roundedRect(cairo_t* cr, CGRect r, double radius) {
  radius = std::min({radius, r.size.width / 2, r.size.height / 2});
  if (!(radius > 0)) {
    cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    return;
  }
  const double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

cairo_line_cap_t lineCap(CAShapeLayerLineCap cap) {
  if (cap == kCALineCapRound) return CAIRO_LINE_CAP_ROUND;
  if (cap == kCALineCapSquare) return CAIRO_LINE_CAP_SQUARE;
  return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t lineJoin(CAShapeLayerLineJoin join) {
  if (join == kCALineJoinRound) return CAIRO_LINE_JOIN_ROUND;
  if (join == kCALineJoinBevel) return CAIRO_LINE_JOIN_BEVEL;
  return CAIRO_LINE_JOIN_MITER;
}

}  // namespace

struct LayerRenderer::Impl {
  // The views whose layers carry content of their own, found for each frame.
  std::unordered_map<const CALayer*, UIView*> contentViews;
  // Whether an image has no transparent pixel: an opaque image is copied rather than
  // blended, which is several times quicker for a wallpaper. Entries are checked
  // against the image still being the one measured.
  struct Opacity {
    std::weak_ptr<NSObject> image;
    bool opaque = false;
  };
  std::unordered_map<const UIImage*, Opacity> opaqueImages;
  PangoContext* pango = nullptr;
  double scale = 1;

  // Rasterised content of shape layers and labels, kept while it stays the same: a
  // layer whose content and placement (up to whole pixels) did not change since the
  // frame before is composited from its cached picture instead of drawn again. Content
  // is cached the second frame it is seen unchanged, so what changes every frame costs
  // nothing extra.
  struct Cached {
    std::uint64_t key = 0;
    cairo_surface_t* surface = nullptr;
    int offsetX = 0, offsetY = 0;  // from the whole-pixel part of the layer's translation
    std::uint64_t frame = 0;
  };
  std::unordered_map<const CALayer*, Cached> cache;
  std::uint64_t frame = 0;
  static constexpr double kMaxCachedPixels = 4e6;

  ~Impl() {
    if (pango) g_object_unref(pango);
    for (auto& [layer, entry] : cache)
      if (entry.surface) cairo_surface_destroy(entry.surface);
  }

  void endFrame() {
    for (auto it = cache.begin(); it != cache.end();) {
      if (it->second.frame != frame) {
        if (it->second.surface) cairo_surface_destroy(it->second.surface);
        it = cache.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Draws `content` (in layer coordinates, within `box`) directly or from the cache.
  template <class Draw>
  void drawCached(cairo_t* cr, const CALayer* layer, Hash key, CGRect box, Draw&& content) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const double ix = std::floor(m.x0), iy = std::floor(m.y0);
    key.add(m.xx).add(m.yx).add(m.xy).add(m.yy).add(m.x0 - ix).add(m.y0 - iy);
    Cached& entry = cache[layer];
    const bool seenBefore = entry.key == key.value && entry.frame + 1 == frame;
    const bool same = entry.key == key.value;
    entry.frame = frame;
    if (same && entry.surface) {
      composite(cr, entry, ix, iy);
      return;
    }
    if (!same && entry.surface) {
      cairo_surface_destroy(entry.surface);
      entry.surface = nullptr;
    }
    entry.key = key.value;
    if (!seenBefore || !cacheInto(entry, m, ix, iy, box, content)) {
      content(cr);
      return;
    }
    composite(cr, entry, ix, iy);
  }

  template <class Draw>
  bool cacheInto(Cached& entry, const cairo_matrix_t& m, double ix, double iy, CGRect box,
                 Draw& content) {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (CGPoint c : {box.origin, CGPointMake(CGRectGetMaxX(box), box.origin.y),
                      CGPointMake(box.origin.x, CGRectGetMaxY(box)),
                      CGPointMake(CGRectGetMaxX(box), CGRectGetMaxY(box))}) {
      double x = c.x, y = c.y;
      cairo_matrix_transform_point(&m, &x, &y);
      minX = std::min(minX, x), minY = std::min(minY, y);
      maxX = std::max(maxX, x), maxY = std::max(maxY, y);
    }
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) ||
        !std::isfinite(maxY))
      return false;
    const double x0 = std::floor(minX) - 2, y0 = std::floor(minY) - 2;
    const double w = std::ceil(maxX) + 2 - x0, h = std::ceil(maxY) + 2 - y0;
    if (w <= 0 || h <= 0 || w * h > kMaxCachedPixels) return false;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
    cairo_t* sc = cairo_create(surface);
    cairo_matrix_t shifted = m;
    shifted.x0 -= x0;
    shifted.y0 -= y0;
    cairo_set_matrix(sc, &shifted);
    content(sc);
    cairo_destroy(sc);
    cairo_surface_flush(surface);
    entry.surface = surface;
    entry.offsetX = static_cast<int>(x0 - ix);
    entry.offsetY = static_cast<int>(y0 - iy);
    return true;
  }

  static void composite(cairo_t* cr, const Cached& entry, double ix, double iy) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, entry.surface, ix + entry.offsetX, iy + entry.offsetY);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  void collectContentViews(UIView* view) {
    if (dynamic_cast<UILabel*>(view) || dynamic_cast<UIImageView*>(view))
      contentViews[view->layer()] = view;
    for (const auto& sub : view->subviewList()) collectContentViews(sub.get());
  }

  bool isOpaque(const UIImage* image) {
    Opacity& entry = opaqueImages[image];
    auto known = entry.image.lock();
    if (known.get() != image) {
      const std::uint32_t* p = image->pixelData();
      std::size_t n = static_cast<std::size_t>(image->pixelWidth()) * image->pixelHeight();
      entry.opaque = std::all_of(p, p + n, [](std::uint32_t w) { return (w >> 24) == 0xff; });
      entry.image = const_cast<UIImage*>(image)->weak_from_this();
    }
    return entry.opaque;
  }

  // The layer's bounds coordinates → its superlayer's.
  static CGAffineTransform geometry(const CALayer& p) {
    CGRect b = p.bounds();
    CGPoint anchor = p.anchorPoint(), position = p.position();
    CGAffineTransform toAnchor = CGAffineTransformMakeTranslation(
        -b.origin.x - anchor.x * b.size.width, -b.origin.y - anchor.y * b.size.height);
    CGAffineTransform t = CGAffineTransformConcat(toAnchor, p.transform());
    return CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(position.x, position.y));
  }

  // An opaque shape layer without sublayers, as masks usually are, masks by clipping
  // to its path; anything else is drawn as an alpha mask.
  static bool masksByClipping(const CALayer& mask, const CALayer& shown) {
    auto* shape = dynamic_cast<const CAShapeLayer*>(&shown);
    return shape && shape->path() && mask.sublayers().empty() && !mask.mask() &&
           !shown.masksToBounds() && shown.opacity() >= 1 && shape->fillColor().a >= 1 &&
           shape->strokeColor().a <= 0 && shown.backgroundColor().a <= 0;
  }

  void draw(cairo_t* cr, CALayer* model, bool isRoot) {
    std::shared_ptr<CALayer> shown = model->makePresentationLayer();
    const CALayer& p = *shown;
    if (p.hidden() || !(p.opacity() > 0)) return;
    CGAffineTransform place = geometry(p);
    if (isRoot) {
      CGRect b = p.bounds();
      place = CGAffineTransformMakeTranslation(-b.origin.x, -b.origin.y);
    }
    if (!invertible(place)) return;

    cairo_save(cr);
    cairo_matrix_t m = toCairo(place);
    cairo_transform(cr, &m);

    CALayer* mask = model->mask();
    std::shared_ptr<CALayer> maskShown;
    if (mask) {
      maskShown = mask->makePresentationLayer();
      if (maskShown->hidden() || !(maskShown->opacity() > 0)) {
        cairo_restore(cr);
        return;
      }
    }
    const bool clipMask = mask && masksByClipping(*mask, *maskShown);
    if (clipMask) {
      CGAffineTransform maskPlace = geometry(*maskShown);
      if (!invertible(maskPlace)) {
        cairo_restore(cr);
        return;
      }
      cairo_matrix_t here;
      cairo_get_matrix(cr, &here);
      cairo_matrix_t mm = toCairo(maskPlace);
      cairo_transform(cr, &mm);
      auto* shape = static_cast<const CAShapeLayer*>(maskShown.get());
      cairo_new_path(cr);
      appendPath(cr, *shape->path());
      cairo_set_matrix(cr, &here);
      cairo_set_fill_rule(
          cr, shape->usesEvenOddFillRule() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_clip(cr);
    }
    const bool alphaMask = mask && !clipMask;
    const bool group = alphaMask || p.opacity() < 1;
    if (group) cairo_push_group(cr);

    const CGRect b = p.bounds();
    if (p.masksToBounds()) {
      cairo_new_path(cr);
      roundedRect(cr, b, p.cornerRadius());
      cairo_clip(cr);
    }
    if (p.backgroundColor().a > 0) {
      setSource(cr, p.backgroundColor());
      cairo_new_path(cr);
      roundedRect(cr, b, p.cornerRadius());
      cairo_fill(cr);
    }
    if (auto* image = dynamic_cast<UIImage*>(p.contents())) drawImage(cr, image, b);
    if (auto* shape = dynamic_cast<const CAShapeLayer*>(&p)) drawShape(cr, model, *shape);
    if (auto it = contentViews.find(model); it != contentViews.end())
      drawContent(cr, model, it->second, b);
    for (const auto& sub : model->sublayers()) draw(cr, sub.get(), false);
    // The border lies inside the bounds, over the content and the sublayers.
    if (p.borderWidth() > 0 && p.borderColor().a > 0) {
      const double bw = std::min({p.borderWidth(), b.size.width / 2, b.size.height / 2});
      setSource(cr, p.borderColor());
      cairo_set_line_width(cr, bw);
      cairo_new_path(cr);
      roundedRect(cr, CGRectInset(b, bw / 2, bw / 2), std::max(0.0, p.cornerRadius() - bw / 2));
      cairo_stroke(cr);
    }

    if (group) {
      cairo_pattern_t* content = cairo_pop_group(cr);
      if (alphaMask) {
        cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
        draw(cr, mask, false);
        cairo_pattern_t* alpha = cairo_pop_group(cr);
        if (p.opacity() < 1) cairo_push_group(cr);
        cairo_set_source(cr, content);
        cairo_mask(cr, alpha);
        if (p.opacity() < 1) {
          cairo_pop_group_to_source(cr);
          cairo_paint_with_alpha(cr, p.opacity());
        }
        cairo_pattern_destroy(alpha);
      } else {
        cairo_set_source(cr, content);
        cairo_paint_with_alpha(cr, p.opacity());
      }
      cairo_pattern_destroy(content);
    }
    cairo_restore(cr);
  }

  void drawShape(cairo_t* cr, const CALayer* model, const CAShapeLayer& shape) {
    const CGPath* path = shape.path();
    if (!path || path->isEmpty()) return;
    const bool fills = shape.fillColor().a > 0;
    const bool strokes = shape.strokeColor().a > 0 && shape.lineWidth() > 0 &&
                         shape.strokeEnd() > shape.strokeStart();
    if (!fills && !strokes) return;
    Hash key;
    key.add(std::uint64_t(1)).add(static_cast<const void*>(path));
    hashPath(key, *path);
    key.add(fills ? shape.fillColor() : kCGColorClear)
        .add(std::uint64_t(shape.usesEvenOddFillRule()));
    if (strokes)
      key.add(shape.strokeColor())
          .add(shape.lineWidth())
          .add(shape.strokeStart())
          .add(shape.strokeEnd())
          .add(std::uint64_t(lineCap(shape.lineCap())))
          .add(std::uint64_t(lineJoin(shape.lineJoin())))
          .add(shape.miterLimit());
    CGRect box = path->boundingBox();
    if (strokes) {
      // Miter joins may reach out to miterLimit × half the width.
      double reach = shape.lineWidth() / 2 * std::max(1.0, shape.miterLimit());
      box = CGRectInset(box, -reach, -reach);
    }
    drawCached(cr, model, key, box, [&](cairo_t* c) { fillAndStroke(c, shape, fills, strokes); });
  }

  static void fillAndStroke(cairo_t* cr, const CAShapeLayer& shape, bool fills, bool strokes) {
    cairo_new_path(cr);
    const CGPath* path = shape.path();
    appendPath(cr, *path);
    if (fills) {
      setSource(cr, shape.fillColor());
      cairo_set_fill_rule(
          cr, shape.usesEvenOddFillRule() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_fill_preserve(cr);
    }
    if (strokes) {
      if (shape.strokeStart() > 0 || shape.strokeEnd() < 1)
        trimPath(cr, shape.strokeStart(), shape.strokeEnd());
      setSource(cr, shape.strokeColor());
      cairo_set_line_width(cr, shape.lineWidth());
      cairo_set_line_cap(cr, lineCap(shape.lineCap()));
      cairo_set_line_join(cr, lineJoin(shape.lineJoin()));
      cairo_set_miter_limit(cr, shape.miterLimit());
      cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
  }

  void drawContent(cairo_t* cr, const CALayer* model, UIView* view, const CGRect& bounds) {
    if (auto* label = dynamic_cast<UILabel*>(view)) {
      NSString* text = label->text();
      UIColor* color = label->textColor();
      if (!text || text->str().empty() || !color || color->alpha() <= 0) return;
      Hash key;
      key.add(std::uint64_t(2))
          .add(text->str())
          .add(bounds)
          .add(std::uint64_t(label->textAlignment()))
          .add(std::uint64_t(label->numberOfLines()))
          .add(CGColorMake(color->red(), color->green(), color->blue(), color->alpha()));
      if (UIFont* font = label->font()) key.add(font->pangoDescription());
      // Text may reach a little past its logical box (italics, accents): a margin.
      const double margin = label->font() ? label->font()->pointSize() : 17;
      drawCached(cr, model, key, CGRectInset(bounds, -margin, -margin),
                 [&](cairo_t* c) { drawLabel(c, *label, bounds); });
    } else if (auto* imageView = dynamic_cast<UIImageView*>(view)) {
      UIImage* image = imageView->image();
      if (image)
        drawImage(cr, image,
                  UIViewContentModeImageRect(imageView->contentMode(), image->size(), bounds));
    }
  }

  // As UILabel draws: the text block centred vertically in the bounds, placed
  // horizontally by the alignment.
  void drawLabel(cairo_t* cr, const UILabel& label, const CGRect& bounds) {
    NSString* text = label.text();
    if (!text || text->str().empty()) return;
    UIColor* color = label.textColor();
    if (!color || color->alpha() <= 0) return;
    if (!pango) pango = pango_cairo_create_context(cr);
    pango_cairo_update_context(cr, pango);
    UITextConfigureContext(pango);
    PangoLayout* layout = pango_layout_new(pango);
    UITextParams params = label.textParams(bounds.size.width);
    UITextConfigureLayout(layout, text->str(), params);
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    const double w = logical.width / double(PANGO_SCALE), h = logical.height / double(PANGO_SCALE);
    double x = bounds.origin.x - logical.x / double(PANGO_SCALE);
    // A layout given a width aligns its lines itself; a single line is placed here.
    if (pango_layout_get_width(layout) < 0) {
      if (params.alignment == NSTextAlignmentCenter)
        x += (bounds.size.width - w) / 2;
      else if (params.alignment == NSTextAlignmentRight)
        x += bounds.size.width - w;
    }
    double y = bounds.origin.y + (bounds.size.height - h) / 2 - logical.y / double(PANGO_SCALE);
    cairo_set_source_rgba(cr, color->red(), color->green(), color->blue(), color->alpha());
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_new_path(cr);
    g_object_unref(layout);
  }

  // The whole image scaled into `rect`.
  void drawImage(cairo_t* cr, const UIImage* image, const CGRect& rect) {
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return;
    if (rect.size.width <= 0 || rect.size.height <= 0) return;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image->pixelData())),
        CAIRO_FORMAT_ARGB32, image->pixelWidth(), image->pixelHeight(), image->stride());
    cairo_save(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr);
    cairo_translate(cr, rect.origin.x, rect.origin.y);
    const double sx = rect.size.width / image->pixelWidth();
    const double sy = rect.size.height / image->pixelHeight();
    cairo_scale(cr, sx, sy);
    cairo_set_source_surface(cr, surface, 0, 0);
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
    if (isOpaque(image)) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
  }
};

LayerRenderer::LayerRenderer() : impl_(std::make_unique<Impl>()) {}
LayerRenderer::~LayerRenderer() = default;

namespace {

void prepareTarget(Bitmap& target, CGRect bounds, double scale) {
  int w = static_cast<int>(std::ceil(bounds.size.width * scale - 1e-9));
  int h = static_cast<int>(std::ceil(bounds.size.height * scale - 1e-9));
  if (target.width() != w || target.height() != h) target = Bitmap(w, h);
}

}  // namespace

void LayerRenderer::renderLayer(CALayer* root, double scale, Bitmap& target) {
  if (!root || !(scale > 0) || !std::isfinite(scale)) {
    target = Bitmap();
    return;
  }
  prepareTarget(target, root->bounds(), scale);
  if (target.empty()) return;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(target.data()), CAIRO_FORMAT_ARGB32, target.width(),
      target.height(), target.stride());
  cairo_t* cr = cairo_create(surface);
  // An opaque root that fills the picture to its last pixel hides the backdrop.
  const CGRect rb = root->bounds();
  const bool rootCovers = root->backgroundColor().a >= 1 && root->cornerRadius() <= 0 &&
                          !root->hidden() && root->opacity() >= 1 && !root->mask() &&
                          rb.size.width * scale == target.width() &&
                          rb.size.height * scale == target.height();
  if (!rootCovers) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, backdrop_.r, backdrop_.g, backdrop_.b, backdrop_.a);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  cairo_scale(cr, scale, scale);
  impl_->scale = scale;
  ++impl_->frame;
  impl_->draw(cr, root, true);
  impl_->endFrame();
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  impl_->contentViews.clear();
}

void LayerRenderer::render(UIView* root, double scale, Bitmap& target) {
  if (!root) {
    target = Bitmap();
    return;
  }
  impl_->contentViews.clear();
  impl_->collectContentViews(root);
  renderLayer(root->layer(), scale, target);
}

Bitmap LayerRenderer::render(UIView* root, double scale) {
  Bitmap out;
  render(root, scale, out);
  return out;
}
