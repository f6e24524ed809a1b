// A path object with a fill rule and a line width, over a CGPath.
//
// CGPath() hands out the path held inside: valid until the next change of this
// object (a change after it was handed out works on a fresh copy, so whoever kept
// the old one with retain() still sees it unchanged). setCGPath copies.
#pragma once

#include <memory>

#include "graphics/CGAffineTransform.h"
#include "graphics/CGGeometry.h"
#include "objc/runtime.h"
#include "quartz/CGPath.h"

class UIBezierPath : public NSObject {
  OBJC_INTERFACE(UIBezierPath)

 public:
  UIBezierPath();

  // Autoreleased.
  static UIBezierPath* bezierPath();
  static UIBezierPath* bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
      CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, BOOL clockwise);
  static UIBezierPath* bezierPathWithRect(CGRect rect);
  static UIBezierPath* bezierPathWithOvalInRect(CGRect rect);
  static UIBezierPath* bezierPathWithRoundedRectCornerRadius(CGRect rect, CGFloat cornerRadius);
  static UIBezierPath* bezierPathWithCGPath(const ::CGPath* path);

  void moveToPoint(CGPoint point);
  void addLineToPoint(CGPoint point);
  // Angles from +x; clockwise YES runs towards larger angles, clockwise on the
  // y-down screen. A line joins the current point, if any, to the arc's start.
  void addArcWithCenterRadiusStartAngleEndAngleClockwise(CGPoint center, CGFloat radius,
                                                         CGFloat startAngle, CGFloat endAngle,
                                                         BOOL clockwise);
  void addQuadCurveToPointControlPoint(CGPoint end, CGPoint control);
  void addCurveToPointControlPoint1ControlPoint2(CGPoint end, CGPoint control1, CGPoint control2);
  void closePath();
  void removeAllPoints();
  // Copies the other path's elements; no line joins them. Nil appends nothing.
  void appendPath(UIBezierPath* other);
  // Every point already in the path, at once and for good.
  void applyTransform(CGAffineTransform t);

  // Non-zero winding unless usesEvenOddFillRule; the stroke does not count.
  BOOL containsPoint(CGPoint point) const;
  CGRect bounds() const;
  CGPoint currentPoint() const;
  BOOL isEmpty() const;

  ::CGPath* CGPath();
  void setCGPath(const ::CGPath* path);
  // The path inside, for C++ readers (the renderer); does not count as handing out.
  const ::CGPath& path() const { return *path_; }

  BOOL usesEvenOddFillRule() const { return evenOdd_; }
  void setUsesEvenOddFillRule(BOOL evenOdd) { evenOdd_ = evenOdd; }
  CGFloat lineWidth() const { return lineWidth_; }
  void setLineWidth(CGFloat width) { lineWidth_ = width; }

  // A new path object with the same path and settings (the caller owns it).
  std::shared_ptr<UIBezierPath> copy() const;
  std::string description() const override;

 private:
  ::CGPath& mutablePath();

  std::shared_ptr<::CGPath> path_;
  bool handedOut_ = false;
  bool evenOdd_ = false;
  CGFloat lineWidth_ = 1;
};
