#include "render/LayerRenderer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/Clock.h"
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

// Like the path's own arcs, cairo joins the current point to the arc's start. The arc
// goes in as pieces that end on whole 32nds of a turn: cairo fits its curves from
// the start of each piece, so an arc whose ends move keeps the very same curves
// between them, and its raster changes only near the ends.
void appendArc(cairo_t* cr, const CGPathArc& a) {
  constexpr double kStep = M_PI / 16;
  const double from = a.startAngle, to = a.endAngle;
  const bool forward = to >= from;
  if (!std::isfinite(from) || !std::isfinite(to) || std::fabs(to - from) > 4 * M_PI) {
    if (forward)
      cairo_arc(cr, a.center.x, a.center.y, a.radius, from, to);
    else
      cairo_arc_negative(cr, a.center.x, a.center.y, a.radius, from, to);
    return;
  }
  double at = from;
  if (forward) {
    for (double k = std::floor(from / kStep) + 1; k * kStep < to; ++k) {
      cairo_arc(cr, a.center.x, a.center.y, a.radius, at, k * kStep);
      at = k * kStep;
    }
    cairo_arc(cr, a.center.x, a.center.y, a.radius, at, to);
  } else {
    for (double k = std::ceil(from / kStep) - 1; k * kStep > to; --k) {
      cairo_arc_negative(cr, a.center.x, a.center.y, a.radius, at, k * kStep);
      at = k * kStep;
    }
    cairo_arc_negative(cr, a.center.x, a.center.y, a.radius, at, to);
  }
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
      case kCGPathElementAddArc:
        appendArc(cr, e.arc);
        break;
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
  cairo_arc(cr, x1 - radius, y0 + radius, radius, -std::numbers::pi / 2, 0);
  cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, std::numbers::pi / 2);
  cairo_arc(cr, x0 + radius, y1 - radius, radius, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, x0 + radius, y0 + radius, radius, std::numbers::pi, 3 * std::numbers::pi / 2);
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

// A box in device pixels, whole pixels, x0 <= x1 and y0 <= y1 when not empty.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  PixelBox intersected(const PixelBox& o) const {
    PixelBox r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    return r.empty() ? PixelBox{} : r;
  }
  PixelBox united(const PixelBox& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
  bool operator==(const PixelBox&) const = default;
};

// The device pixels that `box` (in the coordinates `m` maps to the device) may touch,
// with a pixel to spare for antialiasing.
PixelBox deviceBox(const cairo_matrix_t& m, CGRect box) {
  if (!(box.size.width > 0) || !(box.size.height > 0)) return {};
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (CGPoint c : {box.origin, CGPointMake(CGRectGetMaxX(box), box.origin.y),
                    CGPointMake(box.origin.x, CGRectGetMaxY(box)),
                    CGPointMake(CGRectGetMaxX(box), CGRectGetMaxY(box))}) {
    double x = c.x, y = c.y;
    cairo_matrix_transform_point(&m, &x, &y);
    minX = std::min(minX, x), minY = std::min(minY, y);
    maxX = std::max(maxX, x), maxY = std::max(maxY, y);
  }
  if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY))
    return {};
  auto clampToInt = [](double v) {
    return static_cast<int>(std::clamp(v, -16777216.0, 16777216.0));
  };
  return {clampToInt(std::floor(minX) - 1), clampToInt(std::floor(minY) - 1),
          clampToInt(std::ceil(maxX) + 1), clampToInt(std::ceil(maxY) + 1)};
}

void hashMatrix(Hash& h, const cairo_matrix_t& m) {
  h.add(m.xx).add(m.yx).add(m.xy).add(m.yy).add(m.x0).add(m.y0);
}

// Clips to a box given in device pixels, whatever the current matrix.
void clipToDeviceBox(cairo_t* cr, const PixelBox& box) {
  cairo_matrix_t here;
  cairo_get_matrix(cr, &here);
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
  cairo_clip(cr);
  cairo_set_matrix(cr, &here);
}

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

// Composites `source` (premultiplied ARGB32, clear outside) OVER the pixels of `box`
// of `target`, whose pixel (x, y) is the device's (x - dx, y - dy), sampled bilinearly
// where `toSource` maps each device pixel's centre. Each pixel's sample follows from
// its device position alone, so what it receives does not depend on the box or the
// group it is drawn in.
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

  // One layer of the frame as it will be drawn: its presentation, how it is placed,
  // and the device pixels it and its sublayers may touch.
  struct Node {
    CALayer* model = nullptr;
    std::shared_ptr<CALayer> shown;
    std::shared_ptr<CALayer> maskShown;
    std::unique_ptr<Node> mask;  // an alpha mask's own tree, drawn in this layer's space
    cairo_matrix_t place{};      // this layer's bounds coordinates → its superlayer's
    bool clipMask = false;
    bool alphaMask = false;
    // A clipping mask over content of several draws: its coverage is rasterised once
    // and applied to the group of them, rather than clipping for each.
    bool rasterMask = false;
    // The layer draws one thing and holds nothing: its opacity goes into that draw
    // instead of a group.
    bool foldOpacity = false;
    PixelBox subtree;
    std::uint64_t subtreeHash = 0;
    std::vector<Node> children;
  };
  // What each drawn layer looked like in the last frame: a change of either is damage.
  struct Seen {
    std::uint64_t look = 0;
    PixelBox box;
  };
  std::unordered_map<const CALayer*, Seen> seen, seenBefore;
  // Every layer the frame holds, whether it draws anything itself or not (a masked
  // container, a layer of an alpha mask): their rasters stay.
  std::unordered_set<const CALayer*> held;
  bool animating = false;

  // Rasterised content of shape layers, labels and scaled images, kept while it stays
  // the same. Content drawn axis-aligned is keyed by its whole placement but for the
  // whole pixels of its translation, and cached the second time it is seen unchanged,
  // so what changes every frame costs nothing extra. Text drawn rotated is kept as a
  // raster upright at its scale and composited through its current transform, so that
  // a turning dial lays out no text.
  struct Cached {
    std::uint64_t key = 0;
    cairo_surface_t* surface = nullptr;
    int offsetX = 0, offsetY = 0;  // from the whole-pixel part of the layer's translation
    double rasterScale = 1;        // upright rasters: raster pixels per layer point
    CGPoint origin{};              // upright rasters: the layer point at the raster's (2, 2)
  };
  std::unordered_map<const CALayer*, Cached> cache;        // axis-aligned content
  std::unordered_map<const CALayer*, Cached> uprightText;  // rotated text
  std::unordered_map<const CALayer*, Cached> maskRasters;  // clipping masks' coverage
  // Where the coverage of rasterised masks changed in this frame's scan.
  std::vector<PixelBox> maskDamage;
  static constexpr double kMaxCachedPixels = 4e6;
  static constexpr int kUprightMargin = 2;

  bool keepsRasters = true;
  // The box of the picture being redrawn.
  PixelBox damage;
  // The alpha a folded opacity puts into the one draw of a layer.
  double alpha = 1;

  // Label ink boxes, by the label's look; and a context to measure them in.
  std::unordered_map<std::uint64_t, CGRect> inkBoxes;
  cairo_surface_t* measureSurface = nullptr;
  cairo_t* measure = nullptr;

  ~Impl() {
    if (pango) g_object_unref(pango);
    if (measure) cairo_destroy(measure);
    if (measureSurface) cairo_surface_destroy(measureSurface);
    for (auto* c : {&cache, &uprightText, &maskRasters})
      for (auto& [layer, entry] : *c)
        if (entry.surface) cairo_surface_destroy(entry.surface);
  }

  // Forgets the rasters of layers that are no longer drawn.
  void dropUnseen() {
    for (auto* c : {&cache, &uprightText, &maskRasters})
      for (auto it = c->begin(); it != c->end();) {
        if (!held.count(it->first)) {
          if (it->second.surface) cairo_surface_destroy(it->second.surface);
          it = c->erase(it);
        } else {
          ++it;
        }
      }
  }

  static void setSurface(Cached& entry, cairo_surface_t* surface) {
    if (entry.surface) cairo_surface_destroy(entry.surface);
    entry.surface = surface;
  }

  // Draws `content` (in layer coordinates, within `box`) directly or from the cache.
  template <class Draw>
  void drawCached(cairo_t* cr, const CALayer* layer, Hash key, CGRect box, bool cacheAtOnce,
                  Draw&& content) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const double ix = std::floor(m.x0), iy = std::floor(m.y0);
    key.add(m.xx).add(m.yx).add(m.xy).add(m.yy).add(m.x0 - ix).add(m.y0 - iy);
    if (!keepsRasters) {
      content(cr);
      return;
    }
    Cached& entry = cache[layer];
    const bool same = entry.key == key.value;
    if (same && entry.surface) {
      composite(cr, entry, ix, iy);
      return;
    }
    if (!same) setSurface(entry, nullptr);
    entry.key = key.value;
    if (!(same || cacheAtOnce) || !cacheInto(entry, m, ix, iy, box, content)) {
      content(cr);
      return;
    }
    composite(cr, entry, ix, iy);
  }

  template <class Draw>
  bool cacheInto(Cached& entry, const cairo_matrix_t& m, double ix, double iy, CGRect box,
                 Draw& content) {
    const PixelBox b = deviceBox(m, box);
    const double x0 = b.x0 - 1, y0 = b.y0 - 1;
    const double w = b.x1 + 1 - x0, h = b.y1 + 1 - y0;
    if (b.empty() || w * h > kMaxCachedPixels) return false;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
    cairo_t* sc = cairo_create(surface);
    cairo_matrix_t shifted = m;
    shifted.x0 -= x0;
    shifted.y0 -= y0;
    cairo_set_matrix(sc, &shifted);
    drawUnfolded(sc, content);
    cairo_destroy(sc);
    cairo_surface_flush(surface);
    setSurface(entry, surface);
    entry.offsetX = static_cast<int>(x0 - ix);
    entry.offsetY = static_cast<int>(y0 - iy);
    return true;
  }

  // Content going into a raster is drawn at full strength; the folded alpha is applied
  // when the raster is composited.
  template <class Draw>
  void drawUnfolded(cairo_t* cr, Draw& content) {
    const double folded = alpha;
    alpha = 1;
    content(cr);
    alpha = folded;
  }

  void composite(cairo_t* cr, const Cached& entry, double ix, double iy) const {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, entry.surface, ix + entry.offsetX, iy + entry.offsetY);
    paint(cr);
    cairo_restore(cr);
  }

  void paint(cairo_t* cr) const {
    if (alpha < 1)
      cairo_paint_with_alpha(cr, alpha);
    else
      cairo_paint(cr);
  }

  // Text under a rotation: rasterised upright at the transform's scale once, with the
  // folded alpha, then resampled (bilinear) through the transform each frame.
  template <class Draw>
  void drawUpright(cairo_t* cr, const CALayer* layer, Hash key, CGRect box, Draw&& content) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The raster's scale is the transform's rounded up to an eighth: the same raster
    // serves every angle of a turning transform, whose scale wobbles in its last bits,
    // and a growing or shrinking one draws its text at a few sizes, not at a new one
    // (a new font, kept by the font libraries) in every frame.
    const double s = std::ceil(std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx)) * 8 - 1e-6) / 8;
    // The folded alpha goes into the raster: a plain OVER of a resampled picture has a
    // fast path that one with a constant alpha lacks.
    key.add(s).add(alpha);
    if (!keepsRasters) {
      content(cr);
      return;
    }
    Cached& entry = uprightText[layer];
    if (entry.key != key.value || !entry.surface) {
      setSurface(entry, nullptr);
      entry.key = key.value;
      const double w = std::ceil(box.size.width * s) + 2 * kUprightMargin;
      const double h = std::ceil(box.size.height * s) + 2 * kUprightMargin;
      if (!(s > 0) || !(w > 0) || !(h > 0) || w * h > kMaxCachedPixels) {
        content(cr);
        return;
      }
      cairo_surface_t* surface =
          cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
      cairo_t* sc = cairo_create(surface);
      cairo_translate(sc, kUprightMargin, kUprightMargin);
      cairo_scale(sc, s, s);
      cairo_translate(sc, -box.origin.x, -box.origin.y);
      content(sc);
      cairo_destroy(sc);
      cairo_surface_flush(surface);
      entry.surface = surface;
      entry.rasterScale = s;
      entry.origin = box.origin;
    }
    cairo_save(cr);
    cairo_translate(cr, entry.origin.x, entry.origin.y);
    cairo_scale(cr, 1 / entry.rasterScale, 1 / entry.rasterScale);
    cairo_translate(cr, -kUprightMargin, -kUprightMargin);
    if (compositeUpright(cr, entry.surface)) {
      cairo_restore(cr);
      return;
    }
    cairo_set_source_surface(cr, entry.surface, 0, 0);
    // Outside the raster the source is clear, and an OVER paint stops where its source
    // ends, so the paint covers the raster's transformed box only.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  // Resamples an upright raster (placed by the current matrix) OVER what is drawn,
  // where the clip is boxes of whole pixels and the picture ARGB32; answers false,
  // having drawn nothing, where they are not.
  static bool compositeUpright(cairo_t* cr, cairo_surface_t* raster) {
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
    cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
    cairo_set_matrix(cr, &toDevice);
    bool whole = clips->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; whole && i < clips->num_rectangles; ++i) {
      const cairo_rectangle_t& r = clips->rectangles[i];
      whole = r.x == std::round(r.x) && r.y == std::round(r.y) && r.width == std::round(r.width) &&
              r.height == std::round(r.height);
    }
    if (!whole) {
      cairo_rectangle_list_destroy(clips);
      return false;
    }
    // Where the raster can reach, with a pixel to spare for the filter, in the device's
    // pixels; the group's pixels are those shifted by its offset.
    const PixelBox reach =
        deviceBox(toDevice, CGRectMake(0, 0, cairo_image_surface_get_width(raster),
                                       cairo_image_surface_get_height(raster)));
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
      compositeBilinearOver(target, box, dx, dy, raster, toSource);
      cairo_surface_mark_dirty_rectangle(target, box.x0 - dx, box.y0 - dy, box.x1 - box.x0,
                                         box.y1 - box.y0);
    }
    cairo_rectangle_list_destroy(clips);
    return true;
  }

  void collectContentViews(UIView* view) {
    if (objc_cast<UILabel>(view) || objc_cast<UIImageView>(view))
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
    auto* shape = objc_cast<const CAShapeLayer>(&shown);
    return shape && shape->path() && mask.sublayers().empty() && !mask.mask() &&
           !shown.masksToBounds() && shown.opacity() >= 1 && shape->fillColor().a >= 1 &&
           shape->strokeColor().a <= 0 && shown.backgroundColor().a <= 0;
  }

  // --- What a layer draws, as a key and a box ------------------------------------------

  struct ShapeLook {
    bool fills = false, strokes = false;
    Hash key;
    CGRect box{};
  };
  static ShapeLook shapeLook(const CAShapeLayer& shape) {
    ShapeLook s;
    const CGPath* path = shape.path();
    if (!path || path->isEmpty()) return s;
    s.fills = shape.fillColor().a > 0;
    s.strokes = shape.strokeColor().a > 0 && shape.lineWidth() > 0 &&
                shape.strokeEnd() > shape.strokeStart();
    if (!s.fills && !s.strokes) return s;
    s.key.add(std::uint64_t(1)).add(static_cast<const void*>(path));
    hashPath(s.key, *path);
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

  struct LabelLook {
    bool draws = false;
    Hash key;
    CGRect box{};
  };
  static LabelLook labelLook(const UILabel& label, const CGRect& bounds) {
    LabelLook l;
    NSString* text = label.text();
    UIColor* color = label.textColor();
    if (!text || text->str().empty() || !color || color->alpha() <= 0) return l;
    l.draws = true;
    l.key.add(std::uint64_t(2))
        .add(text->str())
        .add(bounds)
        .add(std::uint64_t(label.textAlignment()))
        .add(std::uint64_t(label.numberOfLines()))
        .add(CGColorMake(color->red(), color->green(), color->blue(), color->alpha()));
    // A font is its name and size (as UIFont compares them); its Pango description
    // follows from those and costs a string to make.
    if (UIFont* font = label.font()) {
      if (NSString* name = font->fontName()) l.key.add(name->str());
      l.key.add(font->pointSize());
    }
    // Text may reach a little past its logical box (italics, accents): a margin.
    const double margin = label.font() ? label.font()->pointSize() : 17;
    l.box = CGRectInset(bounds, -margin, -margin);
    return l;
  }

  static void hashImage(Hash& h, const UIImage* image) {
    h.add(static_cast<const void*>(image));
    if (image)
      h.add(std::uint64_t(image->pixelWidth()))
          .add(std::uint64_t(image->pixelHeight()))
          .add(static_cast<const void*>(image->pixelData()));
  }

  // --- The scan: what the frame holds and what changed -----------------------------------

  // Builds `n` for `model` drawn under `parent` (bounds coordinates → device) within
  // `clip` (device). Answers false when the layer draws nothing at all. With `record`,
  // each layer's look and its box within `reach` go into `seen`, for the damage.
  // `reach` is `clip` but for rasterised masks: where the coverage of one of those
  // changes is found by comparing its rasters, so the boxes of what it holds need not
  // follow its outline (which would make a changed outline damage all it holds).
  bool scan(Node& n, CALayer* model, bool isRoot, const cairo_matrix_t& parent, std::uint64_t chain,
            std::uint64_t index, PixelBox clip, PixelBox reach, bool record) {
    n.model = model;
    held.insert(model);
    n.shown = model->makePresentationLayer();
    const CALayer& p = *n.shown;
    if (model->hasAnimationsRunningAtTime(Clock::now())) animating = true;
    if (p.hidden() || !(p.opacity() > 0)) return false;
    CGAffineTransform place = geometry(p);
    if (isRoot) {
      CGRect b = p.bounds();
      place = CGAffineTransformMakeTranslation(-b.origin.x, -b.origin.y);
    }
    if (!invertible(place)) return false;
    n.place = toCairo(place);
    cairo_matrix_t m;
    cairo_matrix_multiply(&m, &n.place, &parent);

    Hash frame;  // what this layer passes on to what it holds
    frame.add(chain).add(static_cast<const void*>(model)).add(index);
    hashMatrix(frame, m);
    frame.add(p.opacity());

    if (CALayer* mask = model->mask()) {
      n.maskShown = mask->makePresentationLayer();
      if (mask->hasAnimationsRunningAtTime(Clock::now())) animating = true;
      if (n.maskShown->hidden() || !(n.maskShown->opacity() > 0)) return false;
      n.clipMask = masksByClipping(*mask, *n.maskShown);
      n.alphaMask = !n.clipMask;
      if (n.clipMask) {
        CGAffineTransform maskPlace = geometry(*n.maskShown);
        if (!invertible(maskPlace)) return false;
        cairo_matrix_t mm = toCairo(maskPlace), maskToDevice;
        cairo_matrix_multiply(&maskToDevice, &mm, &m);
        auto* shape = static_cast<const CAShapeLayer*>(n.maskShown.get());
        const PixelBox outline = deviceBox(maskToDevice, shape->path()->boundingBox());
        clip = clip.intersected(outline);
        hashMatrix(frame, maskToDevice);
        n.rasterMask = !model->sublayers().empty() &&
                       maskRaster(model, maskToDevice, *shape, record ? &maskDamage : nullptr);
        if (n.rasterMask) {
          // A changed outline is damage where the coverage changed, not a change of
          // what the layer holds.
          frame.add(std::uint64_t(20));
        } else {
          hashPath(frame, *shape->path());
          frame.add(std::uint64_t(shape->usesEvenOddFillRule()));
          reach = reach.intersected(outline);
        }
      } else {
        n.mask = std::make_unique<Node>();
        if (!scan(*n.mask, mask, false, m, 0, 0, clip, clip, false)) return false;
        frame.add(n.mask->subtreeHash);
      }
    }

    const CGRect b = p.bounds();
    if (p.masksToBounds()) {
      clip = clip.intersected(deviceBox(m, b));
      reach = reach.intersected(deviceBox(m, b));
      frame.add(b).add(p.cornerRadius());
    }

    // What the layer draws itself.
    Hash look = frame;
    CGRect ownBox = CGRectNull;
    int draws = 0;
    auto adds = [&](CGRect r) {
      ownBox = CGRectUnion(ownBox, r);
      ++draws;
    };
    if (p.backgroundColor().a > 0) {
      look.add(std::uint64_t(10)).add(b).add(p.cornerRadius()).add(p.backgroundColor());
      adds(b);
    }
    if (auto* image = objc_cast<UIImage>(p.contents())) {
      look.add(std::uint64_t(11)).add(b);
      hashImage(look, image);
      adds(b);
    }
    if (auto* shape = objc_cast<const CAShapeLayer>(&p)) {
      ShapeLook s = shapeLook(*shape);
      if (s.fills || s.strokes) {
        look.add(s.key.value);
        ownBox = CGRectUnion(ownBox, s.box);
        draws += int(s.fills) + int(s.strokes);
      }
    }
    if (auto it = contentViews.find(model); it != contentViews.end()) {
      if (auto* label = objc_cast<UILabel>(it->second)) {
        LabelLook l = labelLook(*label, b);
        if (l.draws) {
          look.add(l.key.value);
          adds(labelInk(*label, l, b));
        }
      } else if (auto* imageView = objc_cast<UIImageView>(it->second)) {
        if (UIImage* image = imageView->image()) {
          CGRect r = UIViewContentModeImageRect(imageView->contentMode(), image->size(), b);
          look.add(std::uint64_t(12)).add(r);
          hashImage(look, image);
          adds(r);
        }
      }
    }
    if (p.borderWidth() > 0 && p.borderColor().a > 0) {
      look.add(std::uint64_t(13)).add(b).add(p.borderWidth()).add(p.borderColor());
      look.add(p.cornerRadius());
      adds(b);
    }

    const PixelBox drawn = CGRectIsNull(ownBox) ? PixelBox{} : deviceBox(m, ownBox);
    const PixelBox own = drawn.intersected(clip);
    n.subtree = own;
    Hash subtreeHash = look;
    const auto& subs = model->sublayers();
    n.children.reserve(subs.size());
    for (std::size_t i = 0; i < subs.size(); ++i) {
      n.children.emplace_back();
      if (!scan(n.children.back(), subs[i].get(), false, m, frame.value, i, clip, reach, record)) {
        n.children.pop_back();
        continue;
      }
      n.subtree = n.subtree.united(n.children.back().subtree);
      subtreeHash.add(n.children.back().subtreeHash);
    }
    n.subtreeHash = subtreeHash.value;
    n.foldOpacity = p.opacity() < 1 && !n.alphaMask && n.children.empty() && draws <= 1;
    if (record && !own.empty()) seen[model] = {look.value, drawn.intersected(reach)};
    return !n.subtree.empty();
  }

  // The boxes of what changed, appeared or went since the last frame (old and new),
  // within the picture, merged into a few: boxes that overlap, or whose union costs
  // little more than the two, become one, and there are never more than kMaxBoxes.
  // Each box is redrawn with a rectangular clip, the cheapest Cairo has, and group
  // surfaces no larger than the box.
  static constexpr std::size_t kMaxBoxes = 12;
  std::vector<PixelBox> damageSinceLastFrame(const PixelBox& picture) const {
    std::vector<PixelBox> boxes;
    auto add = [&](const PixelBox& b) {
      PixelBox in = b.intersected(picture);
      if (!in.empty()) boxes.push_back(in);
    };
    for (const auto& [layer, now] : seen) {
      auto before = seenBefore.find(layer);
      if (before == seenBefore.end()) {
        add(now.box);
      } else if (before->second.look != now.look || !(before->second.box == now.box)) {
        add(now.box);
        add(before->second.box);
      }
    }
    for (const auto& [layer, before] : seenBefore)
      if (!seen.count(layer)) add(before.box);
    for (const PixelBox& b : maskDamage) add(b);
    auto area = [](const PixelBox& b) { return double(b.x1 - b.x0) * double(b.y1 - b.y0); };
    for (bool merged = true; merged && boxes.size() > 1;) {
      merged = false;
      // The pair whose union adds the least area beyond what the two cover.
      double best = INFINITY;
      std::size_t bi = 0, bj = 0;
      for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
          const PixelBox both = boxes[i].intersected(boxes[j]);
          const double added =
              area(boxes[i].united(boxes[j])) - area(boxes[i]) - area(boxes[j]) + area(both);
          if (added < best) best = added, bi = i, bj = j;
        }
      const PixelBox u = boxes[bi].united(boxes[bj]);
      if (best <= 0.25 * area(u) || boxes.size() > kMaxBoxes) {
        boxes[bi] = u;
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(bj));
        merged = true;
      }
    }
    return boxes;
  }

  bool inDamage(const PixelBox& box) const { return !box.intersected(damage).empty(); }

  // --- Drawing ----------------------------------------------------------------------------

  // The coverage of a clipping mask's path at its device placement `toDevice`, kept
  // while the path and placement stay; null where the mask is too large to keep. When
  // it changes and `changes` is given, the boxes where the coverage differs from the
  // last raster go there.
  const Cached* maskRaster(const CALayer* masked, const cairo_matrix_t& toDevice,
                           const CAShapeLayer& shape, std::vector<PixelBox>* changes) {
    Hash key;
    hashMatrix(key, toDevice);
    hashPath(key, *shape.path());
    key.add(std::uint64_t(shape.usesEvenOddFillRule()));
    Cached& entry = maskRasters[masked];
    if (entry.key == key.value && entry.surface) return &entry;
    const PixelBox b = deviceBox(toDevice, shape.path()->boundingBox());
    const double w = b.x1 - b.x0, h = b.y1 - b.y0;
    cairo_surface_t* surface = nullptr;
    if (!b.empty() && w * h <= kMaxCachedPixels) {
      surface =
          cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(w), static_cast<int>(h));
      cairo_t* sc = cairo_create(surface);
      cairo_matrix_t shifted = toDevice;
      shifted.x0 -= b.x0;
      shifted.y0 -= b.y0;
      cairo_set_matrix(sc, &shifted);
      appendPath(sc, *shape.path());
      cairo_set_fill_rule(
          sc, shape.usesEvenOddFillRule() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_fill(sc);
      cairo_destroy(sc);
      cairo_surface_flush(surface);
    }
    if (changes) {
      const PixelBox was{
          entry.offsetX, entry.offsetY,
          entry.surface ? entry.offsetX + cairo_image_surface_get_width(entry.surface)
                        : entry.offsetX,
          entry.surface ? entry.offsetY + cairo_image_surface_get_height(entry.surface)
                        : entry.offsetY};
      if (entry.surface && surface)
        coverageChanges(entry.surface, was, surface, b, *changes);
      else
        for (const PixelBox& box : {was, b})
          if (!box.empty()) changes->push_back(box);
    }
    setSurface(entry, surface);
    entry.key = key.value;
    entry.offsetX = b.x0;
    entry.offsetY = b.y0;
    return surface ? &entry : nullptr;
  }

  // Boxes that hold every pixel where two A8 rasters (placed at `was` and `now`, clear
  // outside) differ: tiles of 32 × 32 pixels that differ anywhere, each run of them
  // along a band of rows one box. A moved stretch of outline gives boxes along it, and
  // a row whose coverage changes at both ends does not become one box across.
  static void coverageChanges(cairo_surface_t* before, const PixelBox& was, cairo_surface_t* after,
                              const PixelBox& now, std::vector<PixelBox>& changes) {
    const unsigned char* a = cairo_image_surface_get_data(before);
    const unsigned char* c = cairo_image_surface_get_data(after);
    const int as = cairo_image_surface_get_stride(before);
    const int cs = cairo_image_surface_get_stride(after);
    auto at = [](const unsigned char* data, int stride, const PixelBox& box, int x, int y) {
      return x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1
                 ? data[static_cast<std::ptrdiff_t>(y - box.y0) * stride + (x - box.x0)]
                 : 0;
    };
    const PixelBox all = was.united(now), both = was.intersected(now);
    constexpr int kTile = 32;
    const int tiles = (all.x1 - all.x0 + kTile - 1) / kTile;
    std::vector<char> dirty(static_cast<std::size_t>(tiles));
    for (int top = all.y0; top < all.y1; top += kTile) {
      const int bottom = std::min(top + kTile, all.y1);
      std::fill(dirty.begin(), dirty.end(), 0);
      for (int y = top; y < bottom; ++y) {
        // Most rows are the same all along the part the two rasters share.
        if (y >= both.y0 && y < both.y1 && both.x0 == all.x0 && both.x1 == all.x1 &&
            std::memcmp(a + static_cast<std::ptrdiff_t>(y - was.y0) * as + (all.x0 - was.x0),
                        c + static_cast<std::ptrdiff_t>(y - now.y0) * cs + (all.x0 - now.x0),
                        static_cast<std::size_t>(all.x1 - all.x0)) == 0)
          continue;
        for (int t = 0; t < tiles; ++t) {
          if (dirty[static_cast<std::size_t>(t)]) continue;
          const int x0 = all.x0 + t * kTile, x1 = std::min(x0 + kTile, all.x1);
          bool differs = false;
          if (y >= both.y0 && y < both.y1 && x0 >= both.x0 && x1 <= both.x1) {
            differs = std::memcmp(a + static_cast<std::ptrdiff_t>(y - was.y0) * as + (x0 - was.x0),
                                  c + static_cast<std::ptrdiff_t>(y - now.y0) * cs + (x0 - now.x0),
                                  static_cast<std::size_t>(x1 - x0)) != 0;
          } else {
            for (int x = x0; x < x1 && !differs; ++x)
              differs = at(a, as, was, x, y) != at(c, cs, now, x, y);
          }
          dirty[static_cast<std::size_t>(t)] = differs;
        }
      }
      for (int t = 0; t < tiles;) {
        if (!dirty[static_cast<std::size_t>(t)]) {
          ++t;
          continue;
        }
        const int first = t;
        while (t < tiles && dirty[static_cast<std::size_t>(t)]) ++t;
        changes.push_back(
            {all.x0 + first * kTile, top, std::min(all.x0 + t * kTile, all.x1), bottom});
      }
    }
  }

  void draw(cairo_t* cr, const Node& n) {
    if (!inDamage(n.subtree)) return;
    const CALayer& p = *n.shown;
    cairo_save(cr);
    cairo_transform(cr, &n.place);
    const Cached* pathMask = nullptr;
    if (n.rasterMask) {
      cairo_matrix_t here, mm = toCairo(geometry(*n.maskShown)), toDevice;
      cairo_get_matrix(cr, &here);
      cairo_matrix_multiply(&toDevice, &mm, &here);
      pathMask = maskRaster(n.model, toDevice, *static_cast<const CAShapeLayer*>(n.maskShown.get()),
                            nullptr);
    }
    if (n.clipMask && !pathMask) {
      cairo_matrix_t here;
      cairo_get_matrix(cr, &here);
      cairo_matrix_t mm = toCairo(geometry(*n.maskShown));
      cairo_transform(cr, &mm);
      auto* shape = static_cast<const CAShapeLayer*>(n.maskShown.get());
      cairo_new_path(cr);
      appendPath(cr, *shape->path());
      cairo_set_matrix(cr, &here);
      cairo_set_fill_rule(
          cr, shape->usesEvenOddFillRule() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_clip(cr);
    }
    const bool group = n.alphaMask || pathMask || (p.opacity() < 1 && !n.foldOpacity);
    if (group) {
      // The group's surface covers what the layer and its sublayers can reach, not the
      // whole clip.
      clipToDeviceBox(cr, n.subtree);
      cairo_push_group(cr);
    }
    const double outerAlpha = alpha;
    if (n.foldOpacity) alpha *= p.opacity();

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
    if (p.backgroundColor().a > 0) {
      setSource(cr, p.backgroundColor());
      cairo_new_path(cr);
      roundedRect(cr, b, p.cornerRadius());
      cairo_fill(cr);
    }
    if (auto* image = objc_cast<UIImage>(p.contents())) drawImage(cr, n.model, image, b);
    if (auto* shape = objc_cast<const CAShapeLayer>(&p)) drawShape(cr, n.model, *shape);
    if (auto it = contentViews.find(n.model); it != contentViews.end())
      drawContent(cr, n.model, it->second, b);
    if (clipsEach) cairo_restore(cr);
    for (const Node& sub : n.children) {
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
    if (p.borderWidth() > 0 && p.borderColor().a > 0) {
      const double bw = std::min({p.borderWidth(), b.size.width / 2, b.size.height / 2});
      setSource(cr, p.borderColor());
      cairo_set_line_width(cr, bw);
      cairo_new_path(cr);
      roundedRect(cr, CGRectInset(b, bw / 2, bw / 2), std::max(0.0, p.cornerRadius() - bw / 2));
      cairo_stroke(cr);
    }
    if (clipsEach) cairo_restore(cr);
    alpha = outerAlpha;

    if (group) {
      cairo_pattern_t* content = cairo_pop_group(cr);
      if (n.alphaMask) {
        cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
        draw(cr, *n.mask);
        cairo_pattern_t* maskAlpha = cairo_pop_group(cr);
        if (p.opacity() < 1) cairo_push_group(cr);
        cairo_set_source(cr, content);
        cairo_mask(cr, maskAlpha);
        if (p.opacity() < 1) {
          cairo_pop_group_to_source(cr);
          cairo_paint_with_alpha(cr, p.opacity());
        }
        cairo_pattern_destroy(maskAlpha);
      } else if (pathMask) {
        if (p.opacity() < 1) cairo_push_group(cr);
        cairo_set_source(cr, content);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_mask_surface(cr, pathMask->surface, pathMask->offsetX, pathMask->offsetY);
        cairo_restore(cr);
        if (p.opacity() < 1) {
          cairo_pop_group_to_source(cr);
          cairo_paint_with_alpha(cr, p.opacity());
        }
      } else {
        cairo_set_source(cr, content);
        cairo_paint_with_alpha(cr, p.opacity());
      }
      cairo_pattern_destroy(content);
    }
    cairo_restore(cr);
  }

  // Whether the device pixels of `box` lie inside `bounds` with corners of `radius`
  // (in the current coordinates): the bounds are convex and the box's corners inside
  // them with the corners cut away.
  static bool insideBounds(cairo_t* cr, const PixelBox& box, const CGRect& bounds, double radius) {
    cairo_matrix_t toLayer;
    cairo_get_matrix(cr, &toLayer);
    if (cairo_matrix_invert(&toLayer) != CAIRO_STATUS_SUCCESS) return false;
    const double r =
        std::max(0.0, std::min({radius, bounds.size.width / 2, bounds.size.height / 2}));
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

  void setSource(cairo_t* cr, const CGColor& c) const {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
  }

  static bool rotated(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return std::fabs(m.xy) > 1e-9 || std::fabs(m.yx) > 1e-9;
  }

  // Whether the current matrix is the picture's own scale, neither turned nor flipped.
  // Text drawn there stays crisp; under a scale of its own, which an animation may
  // change in every frame, it is drawn upright at one of a few sizes and resampled.
  bool atPictureScale(cairo_t* cr) const {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return std::fabs(m.xx - scale) <= 1e-9 * scale && std::fabs(m.yy - scale) <= 1e-9 * scale;
  }

  void drawShape(cairo_t* cr, const CALayer* model, const CAShapeLayer& shape) {
    ShapeLook s = shapeLook(shape);
    if (!s.fills && !s.strokes) return;
    drawCached(cr, model, s.key, s.box, false,
               [&](cairo_t* c) { fillAndStroke(c, shape, s.fills, s.strokes); });
  }

  void fillAndStroke(cairo_t* cr, const CAShapeLayer& shape, bool fills, bool strokes) const {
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
    if (auto* label = objc_cast<UILabel>(view)) {
      LabelLook l = labelLook(*label, bounds);
      if (!l.draws) return;
      auto text = [&](cairo_t* c) { drawLabel(c, *label, bounds); };
      const CGRect ink = labelInk(*label, l, bounds);
      if (rotated(cr) || !atPictureScale(cr))
        drawUpright(cr, model, l.key, ink, text);
      else
        drawCached(cr, model, l.key, ink, false, text);
    } else if (auto* imageView = objc_cast<UIImageView>(view)) {
      UIImage* image = imageView->image();
      if (image)
        drawImage(cr, model, image,
                  UIViewContentModeImageRect(imageView->contentMode(), image->size(), bounds));
    }
  }

  // As UILabel draws: the text block centred vertically in the bounds, placed
  // horizontally by the alignment. Answers the layout (to unref) and where it starts.
  PangoLayout* layoutLabel(cairo_t* cr, const UILabel& label, const CGRect& bounds, double& x,
                           double& y) {
    if (!pango) pango = pango_cairo_create_context(cr);
    pango_cairo_update_context(cr, pango);
    UITextConfigureContext(pango);
    PangoLayout* layout = pango_layout_new(pango);
    UITextParams params = label.textParams(bounds.size.width);
    UITextConfigureLayout(layout, label.text()->str(), params);
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    const double w = logical.width / double(PANGO_SCALE), h = logical.height / double(PANGO_SCALE);
    x = bounds.origin.x - logical.x / double(PANGO_SCALE);
    // A layout given a width aligns its lines itself; a single line is placed here.
    if (pango_layout_get_width(layout) < 0) {
      if (params.alignment == NSTextAlignmentCenter)
        x += (bounds.size.width - w) / 2;
      else if (params.alignment == NSTextAlignmentRight)
        x += bounds.size.width - w;
    }
    y = bounds.origin.y + (bounds.size.height - h) / 2 - logical.y / double(PANGO_SCALE);
    return layout;
  }

  void drawLabel(cairo_t* cr, const UILabel& label, const CGRect& bounds) {
    NSString* text = label.text();
    if (!text || text->str().empty()) return;
    UIColor* color = label.textColor();
    if (!color || color->alpha() <= 0) return;
    double x = 0, y = 0;
    PangoLayout* layout = layoutLabel(cr, label, bounds, x, y);
    cairo_set_source_rgba(cr, color->red(), color->green(), color->blue(), color->alpha() * alpha);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_new_path(cr);
    g_object_unref(layout);
  }

  // Where a label's glyphs reach, in its bounds coordinates, with room for hinting and
  // antialiasing at any scale; measured once for each look.
  CGRect labelInk(const UILabel& label, const LabelLook& look, const CGRect& bounds) {
    if (auto it = inkBoxes.find(look.key.value); it != inkBoxes.end()) return it->second;
    if (inkBoxes.size() > 4096) inkBoxes.clear();
    if (!measure) {
      measureSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
      measure = cairo_create(measureSurface);
    }
    double x = 0, y = 0;
    PangoLayout* layout = layoutLabel(measure, label, bounds, x, y);
    PangoRectangle ink{};
    pango_layout_get_extents(layout, &ink, nullptr);
    g_object_unref(layout);
    CGRect box = look.box;
    if (ink.width > 0 && ink.height > 0) {
      const double margin = 1.5;
      box =
          CGRectInset(CGRectMake(x + ink.x / double(PANGO_SCALE), y + ink.y / double(PANGO_SCALE),
                                 ink.width / double(PANGO_SCALE), ink.height / double(PANGO_SCALE)),
                      -margin, -margin);
      box = CGRectIntersection(box, look.box);
    }
    inkBoxes.emplace(look.key.value, box);
    return box;
  }

  // The whole image scaled into `rect`. Drawn pixel for pixel it is copied; scaled, its
  // resampled picture is kept while the placement stays.
  void drawImage(cairo_t* cr, const CALayer* model, const UIImage* image, const CGRect& rect) {
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return;
    if (rect.size.width <= 0 || rect.size.height <= 0) return;
    cairo_matrix_t device;
    cairo_get_matrix(cr, &device);
    const double sx = rect.size.width / image->pixelWidth();
    const double sy = rect.size.height / image->pixelHeight();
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
    Hash key;
    key.add(std::uint64_t(3)).add(rect);
    hashImage(key, image);
    // Images are the costliest to resample: they are kept from the first frame.
    drawCached(cr, model, key, rect, true, paintImage);
  }

  void paintScaledImage(cairo_t* cr, const UIImage* image, const CGRect& rect) {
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
    if (alpha >= 1 && isOpaque(image)) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    paint(cr);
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
  Impl& d = *impl_;
  changed_ = false;
  if (!root || !(scale > 0) || !std::isfinite(scale)) {
    target = Bitmap();
    d.seen.clear();
    d.held.clear();
    lastTarget_ = nullptr;
    return;
  }
  prepareTarget(target, root->bounds(), scale);
  if (target.empty()) {
    d.seen.clear();
    d.held.clear();
    lastTarget_ = nullptr;
    return;
  }

  // What the frame holds, and what of it changed since the last.
  cairo_matrix_t device;
  cairo_matrix_init_scale(&device, scale, scale);
  d.scale = scale;
  d.animating = false;
  d.seenBefore.swap(d.seen);
  d.seen.clear();
  d.held.clear();
  Impl::Node tree;
  const PixelBox picture{0, 0, target.width(), target.height()};
  d.maskDamage.clear();
  const bool drawsAnything = d.scan(tree, root, true, device, 0, 0, picture, picture, true);
  const bool keepsLastFrame = incremental_ && !fullRedrawDue_ && lastTarget_ == target.data() &&
                              lastWidth_ == target.width() && lastHeight_ == target.height() &&
                              lastScale_ == scale && lastBackdrop_ == backdrop_;
  std::vector<PixelBox> boxes;
  if (keepsLastFrame) {
    boxes = d.damageSinceLastFrame(picture);
    if (boxes.empty()) {
      d.dropUnseen();
      d.contentViews.clear();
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
  for (const PixelBox& box : boxes) {
    cairo_save(cr);
    cairo_rectangle(cr, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    cairo_clip(cr);
    if (!rootCovers) {
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_rgba(cr, backdrop_.r, backdrop_.g, backdrop_.b, backdrop_.a);
      cairo_paint(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    cairo_scale(cr, scale, scale);
    d.damage = box;
    if (drawsAnything) d.draw(cr, tree);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  d.dropUnseen();
  d.contentViews.clear();
}

void LayerRenderer::setKeepsRasters(bool on) {
  impl_->keepsRasters = on;
  fullRedrawDue_ = true;
}

bool LayerRenderer::animating() const { return impl_->animating; }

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
