// Paths: subpaths of lines, curves and exact circular arcs, with an analytic
// point-in-path test.
//
// Arcs stay arcs. An arc element keeps its centre, radius and angles, so the renderer
// can draw it exactly and containsPoint() intersects it with the test ray exactly
// (no polygon). Transforms that keep circles circles (rotation, translation, uniform
// scale, reflection) keep arcs as arcs; any other transform turns an arc into cubic
// curves first.
//
// Edges, decided once:
// - an open subpath counts as closed for containsPoint(), as a fill does;
// - a point exactly on an edge may fall either way;
// - a line or curve needs a current point: without one (a new path, or right after
//   removeAllPoints) it is ignored;
// - an arc element begins with a line from the current point to the arc's start
//   when there is a current point (addArc adds that line as its own element as well,
//   so the list reads as moveTo/lineTo + arc); without one it starts a subpath;
// - interpolating two paths needs the same element types in the same order and arcs
//   turning the same way; otherwise there is no interpolation (nullptr).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/CGAffineTransform.h"
#include "graphics/CGGeometry.h"
#include "objc/runtime.h"

enum CGPathElementType : int {
  kCGPathElementMoveToPoint = 0,
  kCGPathElementAddLineToPoint = 1,
  kCGPathElementAddQuadCurveToPoint = 2,
  kCGPathElementAddCurveToPoint = 3,
  kCGPathElementCloseSubpath = 4,
  // This platform's own: an exact circular arc (see CGPathArc).
  kCGPathElementAddArc = 5,
};

// Angles in radians from +x towards +y (clockwise on a y-down screen). The arc runs
// from startAngle to endAngle: increasing when endAngle > startAngle, decreasing
// otherwise; |endAngle - startAngle| is at most 2π.
struct CGPathArc {
  CGPoint center;
  CGFloat radius = 0;
  CGFloat startAngle = 0;
  CGFloat endAngle = 0;
};

struct CGPathElement {
  CGPathElementType type = kCGPathElementMoveToPoint;
  // Move and line: points[0]. Quad: control, end. Cubic: control 1, control 2, end.
  // Arc: points[0] is the arc's end point. Close: unused.
  CGPoint points[3];
  CGPathArc arc;  // arcs only
};

class CGPath : public NSObject {
  OBJC_INTERFACE(CGPath)

 public:
  void moveToPoint(CGPoint point);
  void addLineToPoint(CGPoint point);
  void addQuadCurveToPoint(CGPoint end, CGPoint control);
  void addCurveToPoint(CGPoint end, CGPoint control1, CGPoint control2);
  // `increasing` YES runs from startAngle towards larger angles (clockwise on the
  // y-down screen, as UIBezierPath's clockwise:YES). The end angle is taken modulo
  // 2π in that direction; a difference of 2π or more is a full circle.
  void addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
              bool increasing);
  void closeSubpath();
  // Appends the other path's elements as they are, without a joining line.
  void addPath(const CGPath* other);
  void applyTransform(CGAffineTransform t);
  void removeAllPoints();

  const std::vector<CGPathElement>& elements() const { return elements_; }
  bool isEmpty() const { return elements_.empty(); }
  // CGPointZero when there is none.
  CGPoint currentPoint() const { return current_; }
  bool hasCurrentPoint() const { return hasCurrent_; }
  // Every point of lines, control points of curves, and the arcs' own extent.
  // CGRectNull for an empty path.
  CGRect boundingBox() const;
  // Non-zero winding rule, or even-odd. Allocates nothing.
  bool containsPoint(CGPoint point, bool evenOdd = false) const;
  bool isEqualToPath(const CGPath* other) const;

  std::shared_ptr<CGPath> copy() const;
  std::string description() const override;

  // Appends one element as it stands; an arc is taken with its angles as given, except
  // that a sweep of more than a turn is cut to one turn.
  void appendElement(const CGPathElement& element);
  void appendArc(CGPathArc arc);

  // The point test casts a ray from the point towards +x and adds up the pieces of
  // outline it crosses. Every piece is y-monotone, so it crosses a horizontal line at
  // most once, and a vertex counts for exactly one of the two pieces that meet there:
  // a piece crosses the ray's line when its two ends lie on different sides of it,
  // "below" meaning y > py. Lines and arc pieces find the crossing's x in closed form;
  // curve pieces by bisection on their monotone parameter.
  struct Edge {
    enum Kind : unsigned char { Line, Arc, Curve } kind;
    signed char direction;  // +1 when y grows along the piece, -1 when it falls
    signed char side;       // arcs: +1 on the right half of the circle, -1 on the left
    double y0, y1;          // the ends' y, in the piece's own order
    double ymin, ymax;      // min(y0, y1), max(y0, y1)
    double xmax;            // no crossing lies right of this
    CGPoint p[4];           // line: p[0], p[1]; arc: p[0] = centre, p[1].x = radius; curve
  };

 private:
  void closeEdges();
  void addLineEdge(CGPoint from, CGPoint to);
  void addCurveEdges(const CGPoint (&p)[4]);
  void addArcEdges(const CGPathArc& arc);
  void rebuild();
  // Builds the edges of a path whose edges were left for later.
  void ensureEdges() const;
  friend bool CGPathInterpolateInto(CGPath* into, const CGPath* from, const CGPath* to, CGFloat t);

  std::vector<CGPathElement> elements_;
  std::vector<Edge> edges_;
  CGPoint subpathStart_;
  CGPoint current_;
  bool hasCurrent_ = false;
  // The current subpath has segments since its start and is not closed.
  bool subpathOpen_ = false;
  // The edges are built from the elements when a point is first tested: a blend made for
  // each frame of an animation is drawn, and seldom hit-tested.
  bool edgesDeferred_ = false;
};

using CGPathRef = const CGPath*;
using CGMutablePathRef = CGPath*;

std::shared_ptr<CGPath> CGPathCreateMutable();
std::shared_ptr<CGPath> CGPathCreateCopy(const CGPath* path);  // nullptr for nullptr
// The element-by-element blend (1 - t)·from + t·to of two paths of the same shape
// (t outside 0…1 extrapolates); nullptr when the shapes differ or a path is missing.
std::shared_ptr<CGPath> CGPathCreateByInterpolatingPaths(const CGPath* from, const CGPath* to,
                                                         CGFloat t);
// The same blend written into `into`, which is emptied first and keeps its storage; false
// (leaving it empty) when the shapes differ or a path is missing, and false (leaving it as
// it is) when `into` is one of the two.
bool CGPathInterpolateInto(CGPath* into, const CGPath* from, const CGPath* to, CGFloat t);
bool CGPathHasSameShape(const CGPath* a, const CGPath* b);
// The point is transformed by the inverse of `m` first when `m` is given.
bool CGPathContainsPoint(const CGPath* path, const CGAffineTransform* m, CGPoint point,
                         bool eoFill);
CGRect CGPathGetBoundingBox(const CGPath* path);
bool CGPathIsEmpty(const CGPath* path);
bool CGPathEqualToPath(const CGPath* a, const CGPath* b);
