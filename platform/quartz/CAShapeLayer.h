// A layer that fills and strokes a path given in its own coordinates.
// Defaults: no path, opaque black fill, non-zero fill rule, no stroke (clear), line
// width 1, the whole stroke (0…1), butt caps, miter joins, miter limit 10.
#pragma once

#include <memory>
#include <string>

#include "graphics/CGColor.h"
#include "quartz/CALayer.h"
#include "quartz/CGPath.h"

using CAShapeLayerFillRule = const char*;
extern const CAShapeLayerFillRule kCAFillRuleNonZero;
extern const CAShapeLayerFillRule kCAFillRuleEvenOdd;
using CAShapeLayerLineCap = const char*;
extern const CAShapeLayerLineCap kCALineCapButt;
extern const CAShapeLayerLineCap kCALineCapRound;
extern const CAShapeLayerLineCap kCALineCapSquare;
using CAShapeLayerLineJoin = const char*;
extern const CAShapeLayerLineJoin kCALineJoinMiter;
extern const CAShapeLayerLineJoin kCALineJoinRound;
extern const CAShapeLayerLineJoin kCALineJoinBevel;

class CAShapeLayer : public CALayer {
  OBJC_INTERFACE(CAShapeLayer)

 public:
  static CAShapeLayer* layer();  // autoreleased

  // The layer's own copy; nil when there is none.
  CGPath* path() const { return path_.get(); }
  // Copies the path.
  void setPath(const CGPath* path);
  CGColor fillColor() const { return fillColor_; }
  void setFillColor(CGColor color) { fillColor_ = color; }
  // One of the two constants (compared by text); anything else is non-zero.
  CAShapeLayerFillRule fillRule() const { return fillRule_; }
  void setFillRule(CAShapeLayerFillRule rule);
  bool usesEvenOddFillRule() const { return fillRule_ == kCAFillRuleEvenOdd; }
  CGColor strokeColor() const { return strokeColor_; }
  void setStrokeColor(CGColor color) { strokeColor_ = color; }
  CGFloat lineWidth() const { return lineWidth_; }
  void setLineWidth(CGFloat width) { lineWidth_ = width; }
  CGFloat strokeStart() const { return strokeStart_; }
  void setStrokeStart(CGFloat start) { strokeStart_ = start; }
  CGFloat strokeEnd() const { return strokeEnd_; }
  void setStrokeEnd(CGFloat end) { strokeEnd_ = end; }
  CAShapeLayerLineCap lineCap() const { return lineCap_; }
  void setLineCap(CAShapeLayerLineCap cap);
  CAShapeLayerLineJoin lineJoin() const { return lineJoin_; }
  void setLineJoin(CAShapeLayerLineJoin join);
  CGFloat miterLimit() const { return miterLimit_; }
  void setMiterLimit(CGFloat limit) { miterLimit_ = limit; }

  std::shared_ptr<NSObject> boxedValueForKey(const std::string& key) const override;
  bool geometryValueForKey(const char* key, CAValue::Storage* value) const override;
  // "path" is evaluated on its own while only basic and spring animations are attached
  // (they write their key path alone), without making the presentation layer. The
  // blends it makes are kept, and one that nobody else holds any more is written over
  // by the next, so an animated outline costs no new path once under way.
  std::shared_ptr<NSObject> presentationValueForKey(const char* key) const override;

 protected:
  bool setDeclaredValue(id value, const std::string& key) override;
  const void* propertyIdentity(const char* key) const override;
  std::shared_ptr<NSObject> storedValueForKey(
      const char* key, id value, const std::shared_ptr<NSObject>& current) const override;
  std::shared_ptr<CALayer> copyValues() const override;

 private:
  friend struct CAShapeLayerProperties;
  std::shared_ptr<CGPath> path_;
  CGColor fillColor_ = kCGColorBlack;
  CAShapeLayerFillRule fillRule_ = kCAFillRuleNonZero;
  CGColor strokeColor_ = kCGColorClear;
  CGFloat lineWidth_ = 1;
  CGFloat strokeStart_ = 0;
  CGFloat strokeEnd_ = 1;
  CAShapeLayerLineCap lineCap_ = kCALineCapButt;
  CAShapeLayerLineJoin lineJoin_ = kCALineJoinMiter;
  CGFloat miterLimit_ = 10;
  mutable std::shared_ptr<CGPath> presentedPaths_[2];
  mutable unsigned nextPresentedPath_ = 0;
};
