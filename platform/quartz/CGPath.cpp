#include "quartz/CGPath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// appendArc and addArcEdges both take arc ends from this formula, so the stored end point and the
// end of the last edge agree bit for bit.
CGPoint arcPoint(const CGPathArc& arc, double angle) {
  return {arc.center.x + arc.radius * std::cos(angle), arc.center.y + arc.radius * std::sin(angle)};
}

// t is not clamped, so values outside 0 to 1 extrapolate.
CGPoint lerp(CGPoint a, CGPoint b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

CGPoint cubicPoint(const CGPoint (&p)[4], double t) {
  double u = 1 - t;
  double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
  return {b0 * p[0].x + b1 * p[1].x + b2 * p[2].x + b3 * p[3].x,
          b0 * p[0].y + b1 * p[1].y + b2 * p[2].y + b3 * p[3].y};
}

// The part of a cubic between parameters t0 and t1, as a cubic of its own.
void cubicPart(const CGPoint (&p)[4], double t0, double t1, CGPoint (&out)[4]) {
  // Derivative at t, scaled to the sub-interval, gives the inner control points.
  auto derivative = [&](double t) {
    double u = 1 - t;
    CGPoint d;
    d.x =
        3 * (u * u * (p[1].x - p[0].x) + 2 * u * t * (p[2].x - p[1].x) + t * t * (p[3].x - p[2].x));
    d.y =
        3 * (u * u * (p[1].y - p[0].y) + 2 * u * t * (p[2].y - p[1].y) + t * t * (p[3].y - p[2].y));
    return d;
  };
  // A cubic's derivative at its start is three times the first control arm, hence the third. For
  // the half from 0 to 0.5, h is 1/6; with p[0].x = 0 and p[1].x = 3 the derivative is 9 and the
  // new control x is 1.5.
  double h = (t1 - t0) / 3;
  CGPoint a = cubicPoint(p, t0), b = cubicPoint(p, t1);
  CGPoint da = derivative(t0), db = derivative(t1);
  out[0] = a;
  out[1] = {a.x + da.x * h, a.y + da.y * h};
  out[2] = {b.x - db.x * h, b.y - db.y * h};
  out[3] = b;
}

// Parameters in (0, 1) where dy/dt of the cubic is zero, ascending.
int cubicYExtrema(const CGPoint (&p)[4], double (&roots)[2]) {
  // dy/dt / 3 = a t² + b t + c
  double a = -p[0].y + 3 * p[1].y - 3 * p[2].y + p[3].y;
  double b = 2 * (p[0].y - 2 * p[1].y + p[2].y);
  double c = p[1].y - p[0].y;
  int n = 0;
  auto keep = [&](double t) {
    // Roots at the very ends are dropped, as cutting there would only make an empty piece.
    if (t > 1e-12 && t < 1 - 1e-12) roots[n++] = t;
  };
  // The largest coefficient sets the tolerance, so the test for a vanishing a works alike for tiny
  // and huge paths. When all three are zero the curve is flat in y and has nothing to split.
  double scale = std::max({std::fabs(a), std::fabs(b), std::fabs(c)});
  if (scale == 0) return 0;
  // Without a usable t² term the equation is linear. Control heights 0, 1, 1, 0 give a = 0, b =
  // −2, c = 1 and the single root 0.5.
  if (std::fabs(a) <= 1e-12 * scale) {
    if (b != 0) keep(-c / b);
  } else {
    double disc = b * b - 4 * a * c;
    // With a negative discriminant y never turns, and the curve stays one piece.
    if (disc >= 0) {
      double s = std::sqrt(disc);
      // Adding s with the sign of b avoids subtracting nearly equal numbers; the second root then
      // comes from the product of the roots, c / a. For a = 6, b = −5, c = 1, q is 3 and the roots
      // are 1/2 and 1/3, in that order, which is why they are sorted below.
      double q = -0.5 * (b + std::copysign(s, b));
      keep(q / a);
      if (q != 0) keep(c / q);
    }
  }
  if (n == 2) {
    if (roots[0] > roots[1]) std::swap(roots[0], roots[1]);
    // A double root counts once, or the two cuts would enclose an almost empty piece.
    if (roots[1] - roots[0] < 1e-12) n = 1;
  }
  return n;
}

// Tells whether t keeps circles round, and writes the outputs only partly or not at all when it
// returns false. Rotation with uniform scale has d = a and c = −b; with a reflection it has d = −a
// and c = b. For a = 0, b = 2, c = −2, d = 0 the scale is 2 and the rotation π/2, while a = 2, d =
// 1 is refused.
bool similarity(CGAffineTransform t, double* scale, double* rotation, bool* reflects) {
  double s = std::hypot(t.a, t.b);
  double tol = 1e-12 * std::max(1.0, s);
  if (s == 0) return false;
  if (std::fabs(t.a - t.d) <= tol && std::fabs(t.b + t.c) <= tol) {
    *reflects = false;
  } else if (std::fabs(t.a + t.d) <= tol && std::fabs(t.b - t.c) <= tol) {
    *reflects = true;
  } else {
    return false;
  }
  *scale = s;
  *rotation = std::atan2(t.b, t.a);
  return true;
}

}  // namespace

OBJC_IMPLEMENTATION(CGPath, NSObject) {
  cls.method<&CGPath::isEmpty>("isEmpty");
  cls.method<&CGPath::boundingBox>("boundingBox");
  cls.method<&CGPath::currentPoint>("currentPoint");
}
OBJC_REGISTER(CGPath);

// --- Building -----------------------------------------------------------------------

void CGPath::closeEdges() {
  // Filling treats an open subpath as closed, so the missing side is added as an edge but not as
  // an element. The last subpath may still grow, so containsPoint supplies its closing side at
  // test time.
  if (subpathOpen_) addLineEdge(current_, subpathStart_);
  subpathOpen_ = false;
}

void CGPath::moveToPoint(CGPoint point) {
  // This has to run before current_ and subpathStart_ are overwritten, since the closing edge
  // joins their old values.
  closeEdges();
  CGPathElement e;
  e.type = kCGPathElementMoveToPoint;
  e.points[0] = point;
  elements_.push_back(e);
  subpathStart_ = current_ = point;
  hasCurrent_ = true;
}

void CGPath::addLineToPoint(CGPoint point) {
  if (!hasCurrent_) return;  // no current point: nothing to draw from
  CGPathElement e;
  e.type = kCGPathElementAddLineToPoint;
  e.points[0] = point;
  elements_.push_back(e);
  // The edge starts at the old current point, so current_ may move only after this call.
  addLineEdge(current_, point);
  current_ = point;
  subpathOpen_ = true;
}

void CGPath::addQuadCurveToPoint(CGPoint end, CGPoint control) {
  if (!hasCurrent_) return;  // no current point: nothing to draw from
  CGPathElement e;
  e.type = kCGPathElementAddQuadCurveToPoint;
  e.points[0] = control;
  e.points[1] = end;
  elements_.push_back(e);
  // A quadratic is the cubic with its control point raised by a third each way.
  CGPoint p[4] = {current_, lerp(current_, control, 2.0 / 3), lerp(end, control, 2.0 / 3), end};
  // The element stays quadratic; the cubic serves only the edges. From (0, 0) to (6, 0) with
  // control (3, 3), its inner points are (2, 2) and (4, 2).
  addCurveEdges(p);
  current_ = end;
  subpathOpen_ = true;
}

void CGPath::addCurveToPoint(CGPoint end, CGPoint control1, CGPoint control2) {
  if (!hasCurrent_) return;  // no current point: nothing to draw from
  CGPathElement e;
  e.type = kCGPathElementAddCurveToPoint;
  e.points[0] = control1;
  e.points[1] = control2;
  e.points[2] = end;
  elements_.push_back(e);
  CGPoint p[4] = {current_, control1, control2, end};
  addCurveEdges(p);
  current_ = end;
  subpathOpen_ = true;
}

// Fits the sweep to the requested direction before the arc is stored. From 0 to 3π/2 with
// increasing false, delta is positive, so a turn is subtracted and the sweep is −π/2. Equal angles
// give an empty sweep, while a difference of a turn or more gives one whole turn.
void CGPath::addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                    bool increasing) {
  double delta = endAngle - startAngle;
  double sweep;
  if (!std::isfinite(delta)) {
    sweep = delta;
  } else if (std::fabs(delta) >= kTwoPi) {
    sweep = increasing ? kTwoPi : -kTwoPi;
  } else if (increasing) {
    sweep = delta >= 0 ? delta : delta + kTwoPi;
  } else {
    sweep = delta <= 0 ? delta : delta - kTwoPi;
  }
  CGPathArc arc{center, std::fabs(radius), startAngle, startAngle + sweep};
  CGPoint start = arcPoint(arc, arc.startAngle);
  // Here the joining line is recorded as an element. appendArc then finds the current point
  // already at the arc's start and adds no second edge.
  if (hasCurrent_)
    addLineToPoint(start);
  else
    moveToPoint(start);
  appendArc(arc);
}

// Appends an arc element as given, with the joining line only as an edge.
void CGPath::appendArc(CGPathArc arc) {
  // More than a turn would only go over the same circle again.
  double sweep = arc.endAngle - arc.startAngle;
  // The sign of the sweep is kept: 0 to −5π becomes 0 to −2π. addArcEdges relies on this bound for
  // its number of cuts.
  if (std::fabs(sweep) > kTwoPi) arc.endAngle = arc.startAngle + std::copysign(kTwoPi, sweep);
  CGPoint start = arcPoint(arc, arc.startAngle);
  if (!hasCurrent_) {
    moveToPoint(start);
  } else if (!(current_ == start)) {
    // On replay of a transformed path the two points can differ by rounding. This edge bridges the
    // gap, so the outline stays closed for the crossing count.
    addLineEdge(current_, start);
  }
  CGPathElement e;
  e.type = kCGPathElementAddArc;
  e.arc = arc;
  // The end is cached in the element so that boundingBox and interpolation can read it without
  // computing it again.
  e.points[0] = arcPoint(arc, arc.endAngle);
  elements_.push_back(e);
  addArcEdges(arc);
  current_ = e.points[0];
  subpathOpen_ = true;
}

void CGPath::closeSubpath() {
  if (!hasCurrent_) return;
  CGPathElement e;
  e.type = kCGPathElementCloseSubpath;
  elements_.push_back(e);
  // A repeated close records another element but adds no edge, because subpathOpen_ is already
  // false.
  closeEdges();
  // The start stays set, so a line added next begins a further subpath from that same point.
  current_ = subpathStart_;
}

void CGPath::addPath(const CGPath* other) {
  if (!other) return;
  // Copy first: the other path may be this one.
  std::vector<CGPathElement> elements = other->elements_;
  // Replaying through the builders keeps the edges, current point and open state in step. If this
  // path's edges are deferred, the builders skip them and a later rebuild covers the new elements
  // too.
  for (const CGPathElement& e : elements) appendElement(e);
}

// Elements store control points before the end, while the curve builders take the end first, hence
// the swapped indices. Arcs go to appendArc because addArc would record a second joining line.
void CGPath::appendElement(const CGPathElement& e) {
  switch (e.type) {
    case kCGPathElementMoveToPoint:
      moveToPoint(e.points[0]);
      break;
    case kCGPathElementAddLineToPoint:
      addLineToPoint(e.points[0]);
      break;
    case kCGPathElementAddQuadCurveToPoint:
      addQuadCurveToPoint(e.points[1], e.points[0]);
      break;
    case kCGPathElementAddCurveToPoint:
      addCurveToPoint(e.points[2], e.points[0], e.points[1]);
      break;
    case kCGPathElementCloseSubpath:
      closeSubpath();
      break;
    case kCGPathElementAddArc:
      appendArc(e.arc);
      break;
  }
}

void CGPath::removeAllPoints() {
  elements_.clear();
  edges_.clear();
  subpathStart_ = current_ = CGPointZero;
  hasCurrent_ = subpathOpen_ = false;
  // Clearing the flag makes later building record edges again; a caller that wants them deferred
  // has to set it after this call.
  edgesDeferred_ = false;
}

void CGPath::rebuild() {
  std::vector<CGPathElement> elements;
  // The elements are moved out first, because removeAllPoints would otherwise clear the list that
  // is about to be replayed.
  elements.swap(elements_);
  removeAllPoints();
  for (const CGPathElement& e : elements) appendElement(e);
}

void CGPath::applyTransform(CGAffineTransform t) {
  if (CGAffineTransformIsIdentity(t)) return;
  double scale = 1, rotation = 0;
  bool reflects = false;
  bool keepsCircles = similarity(t, &scale, &rotation, &reflects);
  std::vector<CGPathElement> out;
  out.reserve(elements_.size());
  for (const CGPathElement& e : elements_) {
    if (e.type != kCGPathElementAddArc) {
      CGPathElement m = e;
      // Slots the element's type does not use are mapped too, which does no harm as the readers
      // skip them.
      for (CGPoint& p : m.points) p = CGPointApplyAffineTransform(p, t);
      out.push_back(m);
      continue;
    }
    if (keepsCircles) {
      CGPathElement m = e;
      m.arc.center = CGPointApplyAffineTransform(e.arc.center, t);
      m.arc.radius = e.arc.radius * scale;
      // A reflection sends angle θ to rotation − θ, which also reverses the direction of travel:
      // flipping y turns an arc from 0 to π/2 into one from 0 to −π/2.
      if (reflects) {
        m.arc.startAngle = rotation - e.arc.startAngle;
        m.arc.endAngle = rotation - e.arc.endAngle;
      } else {
        m.arc.startAngle = e.arc.startAngle + rotation;
        m.arc.endAngle = e.arc.endAngle + rotation;
      }
      m.points[0] = CGPointApplyAffineTransform(e.points[0], t);
      out.push_back(m);
      continue;
    }
    // An ellipse now: cubic pieces of at most a quarter turn each.
    double sweep = e.arc.endAngle - e.arc.startAngle;
    // The small subtraction keeps rounding from adding a piece: a ratio of 2.0000000001 still
    // gives two. An empty sweep still gets one piece.
    int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kTwoPi / 4) - 1e-9)));
    double step = sweep / pieces;
    // This is the control arm's length for a unit circle, about 0.5523 for a quarter turn. It
    // takes the sign of step, so the formulas below serve both directions.
    double k = 4.0 / 3 * std::tan(step / 4);
    for (int i = 0; i < pieces; ++i) {
      double a0 = e.arc.startAngle + step * i, a1 = a0 + step;
      CGPoint p0 = arcPoint(e.arc, a0), p3 = arcPoint(e.arc, a1);
      CGPoint c1{p0.x - k * e.arc.radius * std::sin(a0), p0.y + k * e.arc.radius * std::cos(a0)};
      CGPoint c2{p3.x + k * e.arc.radius * std::sin(a1), p3.y - k * e.arc.radius * std::cos(a1)};
      CGPathElement c;
      c.type = kCGPathElementAddCurveToPoint;
      // The piece is fitted on the circle and then mapped, since an affine map of a Bézier curve
      // is the curve of the mapped control points.
      c.points[0] = CGPointApplyAffineTransform(c1, t);
      c.points[1] = CGPointApplyAffineTransform(c2, t);
      c.points[2] = CGPointApplyAffineTransform(p3, t);
      // One arc can become up to four elements, after which the path no longer has the same shape
      // as its untransformed copy for interpolation.
      out.push_back(c);
    }
  }
  elements_.swap(out);
  // The edges, current point and subpath start still describe the old coordinates; the replay
  // renews them all.
  rebuild();
}

// --- Edges ----------------------------------------------------------------------------

void CGPath::ensureEdges() const {
  // The first test of a deferred path writes to it although the method is const, so it must not
  // overlap with other use of that path on another thread. The rebuild also replaces the element
  // list, so references into it do not survive.
  if (!edgesDeferred_) return;
  // The path's own builders again, over its own elements, with the edges this time; they
  // give back the same elements. Paths live on the heap as objects, never as constants.
  auto* self = const_cast<CGPath*>(this);
  self->edgesDeferred_ = false;
  self->rebuild();
}

void CGPath::addLineEdge(CGPoint from, CGPoint to) {
  if (edgesDeferred_) return;
  if (from.y == to.y) return;  // never crosses a horizontal ray's line
  Edge edge{};
  edge.kind = Edge::Line;
  // The sign is +1 where y grows along the path and −1 where it falls; containsPoint sums these
  // signs.
  edge.direction = to.y > from.y ? 1 : -1;
  edge.y0 = from.y;
  edge.y1 = to.y;
  edge.ymin = std::min(from.y, to.y);
  edge.ymax = std::max(from.y, to.y);
  // A bound on the edge's x lets windingOf discard points at or beyond it without computing the
  // crossing.
  edge.xmax = std::max(from.x, to.x);
  edge.p[0] = from;
  edge.p[1] = to;
  edges_.push_back(edge);
}

void CGPath::addCurveEdges(const CGPoint (&p)[4]) {
  if (edgesDeferred_) return;
  double roots[2];
  // Cutting where y turns leaves pieces that cross a horizontal line at most once, as the
  // bisection in crossingX requires. Heights 0, 1, 1, 0 give the cuts 0, 0.5 and 1: one piece
  // rising to 0.75 and one falling back.
  int n = cubicYExtrema(p, roots);
  double cuts[4] = {0, 0, 0, 1};
  int count = 0;
  cuts[count++] = 0;
  for (int i = 0; i < n; ++i) cuts[count++] = roots[i];
  cuts[count++] = 1;
  for (int i = 0; i + 1 < count; ++i) {
    CGPoint q[4];
    cubicPart(p, cuts[i], cuts[i + 1], q);
    // The ends must be the very points the neighbours use.
    q[0] = i == 0 ? p[0] : cubicPoint(p, cuts[i]);
    // Neighbouring pieces evaluate the same cut in the same way and get identical y values, so the
    // half-open test in windingOf neither misses nor repeats the shared end.
    q[3] = i + 2 == count ? p[3] : cubicPoint(p, cuts[i + 1]);
    if (q[0].y == q[3].y) continue;
    Edge edge{};
    edge.kind = Edge::Curve;
    edge.direction = q[3].y > q[0].y ? 1 : -1;
    edge.y0 = q[0].y;
    edge.y1 = q[3].y;
    edge.ymin = std::min(q[0].y, q[3].y);
    edge.ymax = std::max(q[0].y, q[3].y);
    // The curve lies inside the hull of its control points, so their largest x is a valid bound,
    // though not always a tight one.
    edge.xmax = std::max({q[0].x, q[1].x, q[2].x, q[3].x});
    for (int j = 0; j < 4; ++j) edge.p[j] = q[j];
    edges_.push_back(edge);
  }
}

void CGPath::addArcEdges(const CGPathArc& arc) {
  if (edgesDeferred_) return;
  double a0 = arc.startAngle, a1 = arc.endAngle;
  // Non-finite angles could not be split, and an empty sweep or a zero radius crosses nothing.
  if (!(std::isfinite(a0) && std::isfinite(a1) && std::isfinite(arc.radius)) || a0 == a1 ||
      arc.radius == 0)
    return;
  const double half = std::numbers::pi / 2;
  bool up = a1 > a0;
  // The circle's y turns at π/2 + kπ: split there into monotone pieces.
  double lo = std::min(a0, a1), hi = std::max(a0, a1);
  double cuts[8];
  int count = 0;
  cuts[count++] = a0;
  if (up) {
    // A sweep of at most a turn has at most three turning points; the bound also ends
    // the loop where huge angles leave k + 1 == k.
    double k = std::floor((lo - half) / std::numbers::pi) + 1;
    // For 0 to 2π, k starts at 0 and the turning points π/2 and 3π/2 are kept; 5π/2 lies past the
    // end and stops the loop.
    for (int n = 0; n < 4; ++n, ++k) {
      double c = half + k * std::numbers::pi;
      if (c >= hi) break;
      if (c > lo) cuts[count++] = c;
    }
  } else {
    // A decreasing arc is walked from its high angle down, so the cuts stay in the order of travel
    // and each edge gets the right direction.
    double k = std::ceil((hi - half) / std::numbers::pi) - 1;
    for (int n = 0; n < 4; ++n, --k) {
      double c = half + k * std::numbers::pi;
      if (c <= lo) break;
      if (c < hi) cuts[count++] = c;
    }
  }
  cuts[count++] = a1;
  CGPoint start = arcPoint(arc, a0), end = arcPoint(arc, a1);
  for (int i = 0; i + 1 < count; ++i) {
    double b0 = cuts[i], b1 = cuts[i + 1];
    double mid = 0.5 * (b0 + b1);
    // Split points are the circle's top and bottom, exactly.
    auto pointAt = [&](int index, double angle) {
      if (index == 0) return start;
      if (index == count - 1) return end;
      // Only the sign of the sine is used, so a little rounding in the angle does not move the
      // point off the circle's extreme.
      double s = std::sin(angle);
      return CGPoint{arc.center.x, arc.center.y + (s > 0 ? arc.radius : -arc.radius)};
    };
    CGPoint q0 = pointAt(i, b0), q1 = pointAt(i + 1, b1);
    if (q0.y == q1.y) continue;
    Edge edge{};
    edge.kind = Edge::Arc;
    edge.direction = q1.y > q0.y ? 1 : -1;
    // Between turning points a piece stays on one half of the circle. Its middle angle decides
    // which, as the cosine near the cuts is almost zero and its sign unreliable.
    edge.side = std::cos(mid) >= 0 ? 1 : -1;
    edge.y0 = q0.y;
    edge.y1 = q1.y;
    edge.ymin = std::min(q0.y, q1.y);
    edge.ymax = std::max(q0.y, q1.y);
    // A right-hand piece is bounded by the circle's rightmost x, even if it does not reach it. On
    // the left half x is largest at one of the piece's ends.
    edge.xmax = edge.side > 0 ? arc.center.x + arc.radius : std::max(q0.x, q1.x);
    edge.p[0] = arc.center;
    // Arc edges use p for the centre and, in p[1].x, the radius; crossingX reads them back from
    // there.
    edge.p[1] = {arc.radius, 0};
    edges_.push_back(edge);
  }
}

// --- Reading ----------------------------------------------------------------------------

namespace {

// The x where a monotone edge crosses y = py; the caller made sure it does.
double crossingX(const CGPath::Edge& e, double py) {
  switch (e.kind) {
    case CGPath::Edge::Line: {
      const CGPoint& a = e.p[0];
      const CGPoint& b = e.p[1];
      // The division is valid because horizontal lines never become edges.
      return a.x + (py - a.y) * (b.x - a.x) / (b.y - a.y);
    }
    case CGPath::Edge::Arc: {
      double r = e.p[1].x;
      double dy = py - e.p[0].y;
      // Rounding can make dy slightly larger than r near the top or bottom; the clamp keeps the
      // square root from giving NaN.
      double h = std::sqrt(std::max(0.0, r * r - dy * dy));
      return e.p[0].x + e.side * h;
    }
    case CGPath::Edge::Curve: {
      const CGPoint(&p)[4] = e.p;
      double t0 = 0, t1 = 1;
      bool rising = e.y1 > e.y0;
      // Bisection works because the piece is monotone in y. The interval falls below 1e-15 after
      // about 50 halvings, and the count of 60 is a firm limit.
      for (int i = 0; i < 60 && t1 - t0 > 1e-15; ++i) {
        double t = 0.5 * (t0 + t1);
        double u = 1 - t;
        double y = u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y +
                   t * t * t * p[3].y;
        // On a rising piece a y above the line means the crossing lies earlier; on a falling piece
        // it lies later.
        if ((y > py) == rising)
          t1 = t;
        else
          t0 = t;
      }
      return cubicPoint(p, 0.5 * (t0 + t1)).x;
    }
  }
  return 0;
}

inline int windingOf(const CGPath::Edge& e, CGPoint pt) {
  // ymin counts and ymax does not, so a vertex shared by two edges is handled once. With edges
  // from y = 0 to 5 and 5 to 10, a ray at 5 meets only the second. At a peak neither counts, and
  // at a valley both do with opposite signs.
  if (pt.y < e.ymin || pt.y >= e.ymax || pt.x >= e.xmax) return 0;
  // Here ymin <= py < ymax: the ends lie on different sides of the ray's line.
  return crossingX(e, pt.y) > pt.x ? e.direction : 0;
}

}  // namespace

bool CGPath::containsPoint(CGPoint point, bool evenOdd) const {
  if (!(std::isfinite(point.x) && std::isfinite(point.y))) return false;
  ensureEdges();
  int winding = 0;
  for (const Edge& e : edges_) winding += windingOf(e, point);
  // Only the last subpath can still be open here, as moveToPoint closes the one before. Its
  // closing side is tested as a temporary edge and not stored, so the path can go on growing from
  // current_.
  if (subpathOpen_ && current_.y != subpathStart_.y) {
    Edge close{};
    close.kind = Edge::Line;
    close.direction = subpathStart_.y > current_.y ? 1 : -1;
    close.ymin = std::min(current_.y, subpathStart_.y);
    close.ymax = std::max(current_.y, subpathStart_.y);
    close.xmax = std::max(current_.x, subpathStart_.x);
    close.p[0] = current_;
    close.p[1] = subpathStart_;
    winding += windingOf(close, point);
  }
  // Two nested circles drawn the same way give a winding of 2 in the middle: inside by the nonzero
  // rule, outside by even-odd. The bit test holds for negative sums as well.
  return evenOdd ? (winding & 1) != 0 : winding != 0;
}

CGRect CGPath::boundingBox() const {
  if (elements_.empty()) return CGRectNull;
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  auto add = [&](CGPoint p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  };
  for (const CGPathElement& e : elements_) {
    switch (e.type) {
      case kCGPathElementMoveToPoint:
      case kCGPathElementAddLineToPoint:
        add(e.points[0]);
        break;
      case kCGPathElementAddQuadCurveToPoint:
        add(e.points[0]);
        add(e.points[1]);
        break;
      case kCGPathElementAddCurveToPoint:
        for (const CGPoint& p : e.points) add(p);
        break;
      case kCGPathElementCloseSubpath:
        break;
      case kCGPathElementAddArc: {
        const CGPathArc& a = e.arc;
        add(arcPoint(a, a.startAngle));
        add(e.points[0]);
        double lo = std::min(a.startAngle, a.endAngle), hi = std::max(a.startAngle, a.endAngle);
        if (!(std::isfinite(lo) && std::isfinite(hi))) break;
        // The axis points the arc passes: angles kπ/2 inside its sweep.
        double k = std::ceil(lo / (std::numbers::pi / 2));
        for (int n = 0; n < 5 && k * (std::numbers::pi / 2) <= hi; ++n, ++k) {
          double quadrant = std::fmod(k, 4.0);
          switch (static_cast<int>(quadrant < 0 ? quadrant + 4 : quadrant)) {
            case 0:
              add({a.center.x + a.radius, a.center.y});
              break;
            case 1:
              add({a.center.x, a.center.y + a.radius});
              break;
            case 2:
              add({a.center.x - a.radius, a.center.y});
              break;
            case 3:
              add({a.center.x, a.center.y - a.radius});
              break;
          }
        }
        break;
      }
    }
  }
  return {{minX, minY}, {maxX - minX, maxY - minY}};
}

// Compares elements exactly, without tolerance, and never looks at edges, so a path with deferred
// edges can equal one whose edges are built.
bool CGPath::isEqualToPath(const CGPath* other) const {
  if (!other) return false;
  if (other->elements_.size() != elements_.size()) return false;
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    const CGPathElement& a = elements_[i];
    const CGPathElement& b = other->elements_[i];
    if (a.type != b.type) return false;
    // Only the slots the type uses are compared; for an arc that is its cached end point, with the
    // arc itself checked below.
    int n = a.type == kCGPathElementAddCurveToPoint       ? 3
            : a.type == kCGPathElementAddQuadCurveToPoint ? 2
            : a.type == kCGPathElementCloseSubpath        ? 0
                                                          : 1;
    for (int j = 0; j < n; ++j)
      if (!(a.points[j] == b.points[j])) return false;
    if (a.type == kCGPathElementAddArc &&
        !(a.arc.center == b.arc.center && a.arc.radius == b.arc.radius &&
          a.arc.startAngle == b.arc.startAngle && a.arc.endAngle == b.arc.endAngle))
      return false;
  }
  return true;
}

std::shared_ptr<CGPath> CGPath::copy() const {
  auto path = CGPath::alloc();
  path->elements_ = elements_;
  path->edges_ = edges_;
  path->subpathStart_ = subpathStart_;
  path->current_ = current_;
  path->hasCurrent_ = hasCurrent_;
  path->subpathOpen_ = subpathOpen_;
  // The flag has to travel with the edge list: a copy of a deferred path holds no usable edges and
  // must build its own.
  path->edgesDeferred_ = edgesDeferred_;
  return path;
}

std::string CGPath::description() const {
  std::string text = "<CGPath";
  char buf[160];
  for (const CGPathElement& e : elements_) {
    switch (e.type) {
      case kCGPathElementMoveToPoint:
        std::snprintf(buf, sizeof buf, " M %g %g", e.points[0].x, e.points[0].y);
        break;
      case kCGPathElementAddLineToPoint:
        std::snprintf(buf, sizeof buf, " L %g %g", e.points[0].x, e.points[0].y);
        break;
      case kCGPathElementAddQuadCurveToPoint:
        std::snprintf(buf, sizeof buf, " Q %g %g %g %g", e.points[0].x, e.points[0].y,
                      e.points[1].x, e.points[1].y);
        break;
      case kCGPathElementAddCurveToPoint:
        std::snprintf(buf, sizeof buf, " C %g %g %g %g %g %g", e.points[0].x, e.points[0].y,
                      e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
        break;
      case kCGPathElementCloseSubpath:
        std::snprintf(buf, sizeof buf, " Z");
        break;
      case kCGPathElementAddArc:
        std::snprintf(buf, sizeof buf, " A %g %g r %g %g..%g", e.arc.center.x, e.arc.center.y,
                      e.arc.radius, e.arc.startAngle, e.arc.endAngle);
        break;
    }
    text += buf;
  }
  return text + ">";
}

// --- Free functions ---------------------------------------------------------------------

std::shared_ptr<CGPath> CGPathCreateMutable() { return CGPath::alloc(); }

std::shared_ptr<CGPath> CGPathCreateCopy(const CGPath* path) {
  return path ? path->copy() : nullptr;
}

bool CGPathHasSameShape(const CGPath* a, const CGPath* b) {
  if (!a || !b || a->elements().size() != b->elements().size()) return false;
  for (std::size_t i = 0; i < a->elements().size(); ++i) {
    const CGPathElement& x = a->elements()[i];
    const CGPathElement& y = b->elements()[i];
    if (x.type != y.type) return false;
    // Arcs must turn the same way, since a blend of 0 to π with 0 to −π would shrink to nothing
    // halfway. An empty sweep counts as decreasing.
    if (x.type == kCGPathElementAddArc &&
        (x.arc.endAngle > x.arc.startAngle) != (y.arc.endAngle > y.arc.startAngle))
      return false;
  }
  return true;
}

namespace {

// The blend through the builders, element by element.
void interpolateByBuilding(CGPath* path, const CGPath* from, const CGPath* to, CGFloat t) {
  // The caller must have checked that both paths have the same shape, as to is indexed by from's
  // elements without a test. Builders skip drawing elements that have no current point, so the
  // result can be shorter than its sources.
  auto mix = [t](double a, double b) { return a + (b - a) * t; };
  for (std::size_t i = 0; i < from->elements().size(); ++i) {
    const CGPathElement& a = from->elements()[i];
    const CGPathElement& b = to->elements()[i];
    switch (a.type) {
      case kCGPathElementMoveToPoint:
        path->moveToPoint(lerp(a.points[0], b.points[0], t));
        break;
      case kCGPathElementAddLineToPoint:
        path->addLineToPoint(lerp(a.points[0], b.points[0], t));
        break;
      case kCGPathElementAddQuadCurveToPoint:
        path->addQuadCurveToPoint(lerp(a.points[1], b.points[1], t),
                                  lerp(a.points[0], b.points[0], t));
        break;
      case kCGPathElementAddCurveToPoint:
        path->addCurveToPoint(lerp(a.points[2], b.points[2], t), lerp(a.points[0], b.points[0], t),
                              lerp(a.points[1], b.points[1], t));
        break;
      case kCGPathElementCloseSubpath:
        path->closeSubpath();
        break;
      case kCGPathElementAddArc: {
        CGPathArc arc{lerp(a.arc.center, b.arc.center, t), mix(a.arc.radius, b.arc.radius),
                      mix(a.arc.startAngle, b.arc.startAngle), mix(a.arc.endAngle, b.arc.endAngle)};
        path->appendArc(arc);
        break;
      }
    }
  }
}

// Unlike ==, this tells +0 from −0 and lets a NaN match itself, so a match means arcPoint would
// receive exactly the same input.
bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
bool sameArc(const CGPathArc& a, const CGPathArc& b) {
  return sameBits(a.center.x, b.center.x) && sameBits(a.center.y, b.center.y) &&
         sameBits(a.radius, b.radius) && sameBits(a.startAngle, b.startAngle) &&
         sameBits(a.endAngle, b.endAngle);
}

}  // namespace

bool CGPathInterpolateInto(CGPath* path, const CGPath* from, const CGPath* to, CGFloat t) {
  // The sources are read while path is being written, so it may be neither of them. In this case
  // path is left untouched, whereas the later failures leave it empty.
  if (!path || path == from || path == to) return false;
  if (!from || !to || from->elements_.size() != to->elements_.size()) {
    path->removeAllPoints();
    return false;
  }
  // Emptied, but its elements are written over in place below: a path that held a blend
  // of the same outline before (an animation's every frame) takes this one without
  // building an element. Its edges wait until a point is tested.
  path->edges_.clear();
  path->subpathStart_ = path->current_ = CGPointZero;
  path->hasCurrent_ = path->subpathOpen_ = false;
  path->edgesDeferred_ = true;
  std::vector<CGPathElement>& out = path->elements_;
  out.resize(from->elements_.size());
  // Each element is written as the builders would write it; with the edges left for
  // later they have nothing to do but keep the current point. A path made by the builders
  // begins with a move, so every other element has a current point; should one lack it,
  // the builders decide.
  const CGPathElement* as = from->elements_.data();
  const CGPathElement* bs = to->elements_.data();
  for (std::size_t i = 0; i < out.size(); ++i) {
    const CGPathElement& a = as[i];
    const CGPathElement& b = bs[i];
    // This is the rule of CGPathHasSameShape, applied during the single pass. A mismatch can
    // appear after some elements are written, so the half-made blend is thrown away.
    if (a.type != b.type ||
        (a.type == kCGPathElementAddArc &&
         (a.arc.endAngle > a.arc.startAngle) != (b.arc.endAngle > b.arc.startAngle))) {
      path->removeAllPoints();
      return false;
    }
    CGPathElement& e = out[i];
    // Copying from's element sets the type and every slot, so nothing remains from the blend held
    // before; the cases below then mix in b.
    e = a;
    if (e.type == kCGPathElementMoveToPoint) {
      e.points[0] = lerp(a.points[0], b.points[0], t);
      path->subpathStart_ = path->current_ = e.points[0];
      path->hasCurrent_ = true;
      path->subpathOpen_ = false;
      continue;
    }
    if (!path->hasCurrent_) {
      path->removeAllPoints();
      // The elements after this one have not been compared yet, so the whole shape is checked
      // before anything is built.
      if (!CGPathHasSameShape(from, to)) return false;
      // removeAllPoints has just cleared the flag, and it is set again so that the builders leave
      // the edges for later too.
      path->edgesDeferred_ = true;
      interpolateByBuilding(path, from, to, t);
      return true;
    }
    switch (e.type) {
      case kCGPathElementMoveToPoint:
        break;
      case kCGPathElementAddLineToPoint:
        e.points[0] = lerp(e.points[0], b.points[0], t);
        path->current_ = e.points[0];
        break;
      case kCGPathElementAddQuadCurveToPoint:
        e.points[0] = lerp(e.points[0], b.points[0], t);
        e.points[1] = lerp(e.points[1], b.points[1], t);
        path->current_ = e.points[1];
        break;
      case kCGPathElementAddCurveToPoint:
        e.points[0] = lerp(e.points[0], b.points[0], t);
        e.points[1] = lerp(e.points[1], b.points[1], t);
        e.points[2] = lerp(e.points[2], b.points[2], t);
        path->current_ = e.points[2];
        break;
      case kCGPathElementCloseSubpath:
        path->current_ = path->subpathStart_;
        path->subpathOpen_ = false;
        // Skips the line after the switch, which would mark the closed subpath as open again.
        continue;
      case kCGPathElementAddArc: {
        auto mix = [t](double x, double y) { return x + (y - x) * t; };
        CGPathArc& arc = e.arc;
        arc = {lerp(a.arc.center, b.arc.center, t), mix(a.arc.radius, b.arc.radius),
               mix(a.arc.startAngle, b.arc.startAngle), mix(a.arc.endAngle, b.arc.endAngle)};
        // As appendArc keeps it: at most a turn.
        const double sweep = arc.endAngle - arc.startAngle;
        if (std::fabs(sweep) > kTwoPi) arc.endAngle = arc.startAngle + std::copysign(kTwoPi, sweep);
        // An arc element's end point is arcPoint of its own arc, so where the blend is one
        // end's very arc (a circle both outlines share) that end's point is the answer.
        if (sameArc(arc, a.arc)) {
          // e.points[0] is from's already.
        } else if (sameArc(arc, b.arc)) {
          // Reusing the stored end saves a sine and a cosine.
          e.points[0] = b.points[0];
        } else {
          e.points[0] = arcPoint(arc, arc.endAngle);
        }
        path->current_ = e.points[0];
        break;
      }
    }
    path->subpathOpen_ = true;
  }
  return true;
}

std::shared_ptr<CGPath> CGPathCreateByInterpolatingPaths(const CGPath* from, const CGPath* to,
                                                         CGFloat t) {
  // Checked here so that a mismatch gives nullptr and not an empty path. After it the call below
  // cannot fail, so its result is not looked at.
  if (!CGPathHasSameShape(from, to)) return nullptr;
  auto path = CGPath::alloc();
  CGPathInterpolateInto(path.get(), from, to, t);
  return path;
}

bool CGPathContainsPoint(const CGPath* path, const CGAffineTransform* m, CGPoint point,
                         bool eoFill) {
  if (!path) return false;
  // The point is taken back into the path's own space, which leaves the path and its edges
  // unchanged. If m moves x by 10, the point (12, 0) is tested as (2, 0).
  if (m) point = CGPointApplyAffineTransform(point, CGAffineTransformInvert(*m));
  return path->containsPoint(point, eoFill);
}

CGRect CGPathGetBoundingBox(const CGPath* path) { return path ? path->boundingBox() : CGRectNull; }
bool CGPathIsEmpty(const CGPath* path) { return !path || path->isEmpty(); }
bool CGPathEqualToPath(const CGPath* a, const CGPath* b) {
  // Two null paths are equal through this test; a single null gives false below.
  if (a == b) return true;
  return a && a->isEqualToPath(b);
}
