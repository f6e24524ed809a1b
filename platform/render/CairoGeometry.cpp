#include "render/CairoGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "render/CairoPtr.h"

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

namespace {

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

}  // namespace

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

std::vector<OutlinePiece> outlinePieces(cairo_t* cr) {
  cairo_matrix_t here;
  cairo_get_matrix(cr, &here);
  cairo_identity_matrix(cr);
  CairoPath path(cairo_copy_path(cr));
  cairo_set_matrix(cr, &here);
  std::vector<OutlinePiece> pieces;
  if (path->status != CAIRO_STATUS_SUCCESS) return pieces;
  double x = 0, y = 0, startX = 0, startY = 0;
  bool open = false;
  auto line = [&](double toX, double toY) {
    OutlinePiece piece;
    piece.at = {x, y, toX, toY, 0, 0, 0, 0};
    pieces.push_back(piece);
    x = toX;
    y = toY;
  };
  auto close = [&] {
    if (open && (x != startX || y != startY)) line(startX, startY);
    open = false;
  };
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t* d = &path->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO:
        close();
        x = startX = d[1].point.x;
        y = startY = d[1].point.y;
        break;
      case CAIRO_PATH_LINE_TO:
        open = true;
        line(d[1].point.x, d[1].point.y);
        break;
      case CAIRO_PATH_CURVE_TO: {
        open = true;
        OutlinePiece piece;
        piece.curve = true;
        piece.at = {
            x,           y, d[1].point.x, d[1].point.y, d[2].point.x, d[2].point.y, d[3].point.x,
            d[3].point.y};
        pieces.push_back(piece);
        x = d[3].point.x;
        y = d[3].point.y;
        break;
      }
      case CAIRO_PATH_CLOSE_PATH:
        close();
        x = startX;
        y = startY;
        break;
    }
  }
  close();
  std::sort(pieces.begin(), pieces.end());
  return pieces;
}

PixelBox outlineDifference(const std::vector<OutlinePiece>& a, const std::vector<OutlinePiece>& b) {
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  auto take = [&](const OutlinePiece& piece) {
    for (std::size_t k = 0; k < (piece.curve ? 8u : 4u); k += 2) {
      x0 = std::min(x0, piece.at[k]);
      x1 = std::max(x1, piece.at[k]);
      y0 = std::min(y0, piece.at[k + 1]);
      y1 = std::max(y1, piece.at[k + 1]);
    }
  };
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i] < b[j])) {
      take(a[i++]);
    } else if (i == a.size() || b[j] < a[i]) {
      take(b[j++]);
    } else {
      ++i;
      ++j;
    }
  }
  if (!(x0 <= x1 && y0 <= y1)) return {};
  return {static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
          static_cast<int>(std::ceil(x1)) + 1, static_cast<int>(std::ceil(y1)) + 1};
}

void trimPath(cairo_t* cr, double from, double to) {
  CairoPath flat(cairo_copy_path_flat(cr));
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
  flat.reset();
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

cairo_fill_rule_t fillRule(const CAShapeLayer& shape) {
  return shape.usesEvenOddFillRule() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

void clipToDeviceBox(cairo_t* cr, const PixelBox& box) {
  cairo_matrix_t here;
  cairo_get_matrix(cr, &here);
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
  cairo_clip(cr);
  cairo_set_matrix(cr, &here);
}

bool rotated(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  return std::fabs(m.xy) > 1e-9 || std::fabs(m.yx) > 1e-9;
}
