/*
 * Builds and edits vector paths behind an Objective-C object that adds ready-made shapes, a fill
 * rule and a line width. The shape factories draw through the public editing methods and return
 * their object autoreleased. Edits go through mutablePath(), which first swaps in a private copy
 * if CGPath() has given the current path out; reads go to path_ directly and cause no copy. The
 * constructor and setCGPath() install an empty path when there is nothing to hold, since the other
 * methods dereference path_ without a check.
 */
#include "quartz/UIBezierPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Each colon in a selector stands for one argument, in the order of the C++ parameters, so a
// changed signature needs its string changed too. bezierPathWithCGPath() gets no selector from
// this table.
OBJC_IMPLEMENTATION(UIBezierPath, NSObject) {
  cls.classMethod<&UIBezierPath::bezierPath>("bezierPath");
  cls.classMethod<&UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise>(
      "bezierPathWithArcCenter:radius:startAngle:endAngle:clockwise:");
  cls.classMethod<&UIBezierPath::bezierPathWithRect>("bezierPathWithRect:");
  cls.classMethod<&UIBezierPath::bezierPathWithOvalInRect>("bezierPathWithOvalInRect:");
  cls.classMethod<&UIBezierPath::bezierPathWithRoundedRectCornerRadius>(
      "bezierPathWithRoundedRect:cornerRadius:");
  cls.method<&UIBezierPath::moveToPoint>("moveToPoint:");
  cls.method<&UIBezierPath::addLineToPoint>("addLineToPoint:");
  cls.method<&UIBezierPath::addArcWithCenterRadiusStartAngleEndAngleClockwise>(
      "addArcWithCenter:radius:startAngle:endAngle:clockwise:");
  cls.method<&UIBezierPath::addQuadCurveToPointControlPoint>("addQuadCurveToPoint:controlPoint:");
  cls.method<&UIBezierPath::addCurveToPointControlPoint1ControlPoint2>(
      "addCurveToPoint:controlPoint1:controlPoint2:");
  cls.method<&UIBezierPath::closePath>("closePath");
  cls.method<&UIBezierPath::removeAllPoints>("removeAllPoints");
  cls.method<&UIBezierPath::appendPath>("appendPath:");
  cls.method<&UIBezierPath::applyTransform>("applyTransform:");
  cls.method<&UIBezierPath::containsPoint>("containsPoint:");
  cls.method<&UIBezierPath::bounds>("bounds");
  cls.method<&UIBezierPath::currentPoint>("currentPoint");
  cls.method<&UIBezierPath::isEmpty>("isEmpty");
  cls.method<&UIBezierPath::CGPath>("CGPath");
  cls.method<&UIBezierPath::setCGPath>("setCGPath:");
  cls.method<&UIBezierPath::usesEvenOddFillRule>("usesEvenOddFillRule");
  cls.method<&UIBezierPath::setUsesEvenOddFillRule>("setUsesEvenOddFillRule:");
  cls.method<&UIBezierPath::lineWidth>("lineWidth");
  cls.method<&UIBezierPath::setLineWidth>("setLineWidth:");
}
OBJC_REGISTER(UIBezierPath);

UIBezierPath::UIBezierPath() : path_(CGPathCreateMutable()) {}

UIBezierPath* UIBezierPath::bezierPath() { return autorelease(UIBezierPath::alloc()); }

UIBezierPath* UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
    CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, BOOL clockwise) {
  auto path = UIBezierPath::alloc();
  path->addArcWithCenterRadiusStartAngleEndAngleClockwise(center, radius, startAngle, endAngle,
                                                          clockwise);
  return autorelease(path);
}

UIBezierPath* UIBezierPath::bezierPathWithRect(CGRect rect) {
  auto path = UIBezierPath::alloc();
  CGRect r = CGRectStandardize(rect);
  // A null rect leaves the path empty. Otherwise three lines are enough, because closePath()
  // supplies the fourth side back to the origin.
  if (!CGRectIsNull(r)) {
    path->moveToPoint(r.origin);
    path->addLineToPoint({CGRectGetMaxX(r), CGRectGetMinY(r)});
    path->addLineToPoint({CGRectGetMaxX(r), CGRectGetMaxY(r)});
    path->addLineToPoint({CGRectGetMinX(r), CGRectGetMaxY(r)});
    path->closePath();
  }
  return autorelease(path);
}

UIBezierPath* UIBezierPath::bezierPathWithOvalInRect(CGRect rect) {
  auto path = UIBezierPath::alloc();
  CGRect r = CGRectStandardize(rect);
  if (CGRectIsNull(r)) return autorelease(path);
  double w = r.size.width, h = r.size.height;
  // The longer side sets the radius, so one scale factor below is 1 and the other at most 1: a 100
  // × 50 rect gives radius 50 and factors 1 and 0.5, while a square gives 1 and 1 and keeps its
  // exact arc.
  double radius = std::max(w, h) / 2;
  // A circle squeezed to the rect: arcs survive a uniform scale only, so an oval
  // that is not a circle becomes curves through applyTransform.
  path->addArcWithCenterRadiusStartAngleEndAngleClockwise({0, 0}, radius, 0, 2 * std::numbers::pi,
                                                          YES);
  path->closePath();
  // A rect without extent has radius 0, and the explicit factor 0 avoids dividing 0 by 0. The
  // translation is written straight into the matrix, so it is not scaled and carries the circle,
  // drawn around the origin, to the middle of the rect.
  CGAffineTransform t =
      CGAffineTransformMakeScale(radius > 0 ? w / 2 / radius : 0, radius > 0 ? h / 2 / radius : 0);
  t.tx = CGRectGetMidX(r);
  t.ty = CGRectGetMidY(r);
  path->applyTransform(t);
  return autorelease(path);
}

UIBezierPath* UIBezierPath::bezierPathWithRoundedRectCornerRadius(CGRect rect,
                                                                  CGFloat cornerRadius) {
  auto path = UIBezierPath::alloc();
  CGRect r = CGRectStandardize(rect);
  if (CGRectIsNull(r)) return autorelease(path);
  // The radius is held between 0 and half the shorter side, so neighbouring corners never overlap:
  // asking for 30 on a 100 × 40 rect gives 20, and the short sides shrink to nothing.
  double k = std::clamp(cornerRadius, 0.0, std::min(r.size.width, r.size.height) / 2);
  if (k == 0) {
    // Takes over the plain rectangle's path without copying it. The temporary object is not given
    // to anyone, so no other owner edits the shared path.
    path->path_ = retain(bezierPathWithRect(r))->path_;
    return autorelease(path);
  }
  const double pi = std::numbers::pi;
  double x0 = CGRectGetMinX(r), y0 = CGRectGetMinY(r), x1 = CGRectGetMaxX(r), y1 = CGRectGetMaxY(r);
  // Only the start of the top edge is placed by hand; each arc brings the straight side leading to
  // it as its joining line. For a 100 × 40 rect at the origin with k = 10, the path starts at (10,
  // 0), runs to (90, 0), then turns to (100, 10). The last arc ends back at (10, 0).
  path->moveToPoint({x0 + k, y0});
  path->addArcWithCenterRadiusStartAngleEndAngleClockwise({x1 - k, y0 + k}, k, -pi / 2, 0, YES);
  path->addArcWithCenterRadiusStartAngleEndAngleClockwise({x1 - k, y1 - k}, k, 0, pi / 2, YES);
  path->addArcWithCenterRadiusStartAngleEndAngleClockwise({x0 + k, y1 - k}, k, pi / 2, pi, YES);
  path->addArcWithCenterRadiusStartAngleEndAngleClockwise({x0 + k, y0 + k}, k, pi, 1.5 * pi, YES);
  path->closePath();
  return autorelease(path);
}

UIBezierPath* UIBezierPath::bezierPathWithCGPath(const ::CGPath* path) {
  auto made = UIBezierPath::alloc();
  made->setCGPath(path);
  return autorelease(made);
}

::CGPath& UIBezierPath::mutablePath() {
  // Copy on write: the path given out stays as it was for whoever retained it, and this object
  // goes on with the copy. Clearing the flag lets later edits work in place until CGPath() is
  // called again. A new editing method must come through here, or it would change a path already
  // handed out.
  if (handedOut_) {
    path_ = path_->copy();
    handedOut_ = false;
  }
  return *path_;
}

void UIBezierPath::moveToPoint(CGPoint point) { mutablePath().moveToPoint(point); }
void UIBezierPath::addLineToPoint(CGPoint point) { mutablePath().addLineToPoint(point); }

void UIBezierPath::addArcWithCenterRadiusStartAngleEndAngleClockwise(CGPoint center, CGFloat radius,
                                                                     CGFloat startAngle,
                                                                     CGFloat endAngle,
                                                                     BOOL clockwise) {
  // The direction decides which way round the arc goes, not just its order: from 0 to π/2, YES
  // sweeps a quarter turn, while NO runs down to -3π/2, three quarters of a turn.
  mutablePath().addArc(center, radius, startAngle, endAngle, clockwise);
}

void UIBezierPath::addQuadCurveToPointControlPoint(CGPoint end, CGPoint control) {
  mutablePath().addQuadCurveToPoint(end, control);
}

void UIBezierPath::addCurveToPointControlPoint1ControlPoint2(CGPoint end, CGPoint control1,
                                                             CGPoint control2) {
  mutablePath().addCurveToPoint(end, control1, control2);
}

void UIBezierPath::closePath() { mutablePath().closeSubpath(); }
void UIBezierPath::removeAllPoints() { mutablePath().removeAllPoints(); }

void UIBezierPath::appendPath(UIBezierPath* other) {
  if (!other) return;
  // The extra reference keeps the source elements alive when this object appends itself and
  // mutablePath() replaces path_ with a copy.
  auto keep = other->path_;  // the other may be this path
  mutablePath().addPath(keep.get());
}

void UIBezierPath::applyTransform(CGAffineTransform t) { mutablePath().applyTransform(t); }

BOOL UIBezierPath::containsPoint(CGPoint point) const {
  return path_->containsPoint(point, evenOdd_);
}

CGRect UIBezierPath::bounds() const { return path_->isEmpty() ? CGRectNull : path_->boundingBox(); }
CGPoint UIBezierPath::currentPoint() const { return path_->currentPoint(); }
BOOL UIBezierPath::isEmpty() const { return path_->isEmpty(); }

::CGPath* UIBezierPath::CGPath() {
  // The flag is set even if the caller only looks at the path, so the next edit costs one copy.
  handedOut_ = true;
  return path_.get();
}

void UIBezierPath::setCGPath(const ::CGPath* path) {
  // The old path is replaced whole, so it needs no copy first, and the new one has not been handed
  // out yet.
  path_ = path ? path->copy() : CGPathCreateMutable();
  handedOut_ = false;
}

std::shared_ptr<UIBezierPath> UIBezierPath::copy() const {
  // The path is copied at once, so edits to either object do not reach the other. The new object
  // starts with its hand-out flag clear, whatever the state of this one.
  auto made = UIBezierPath::alloc();
  made->path_ = path_->copy();
  made->evenOdd_ = evenOdd_;
  made->lineWidth_ = lineWidth_;
  return made;
}

std::string UIBezierPath::description() const { return path_->description(); }
