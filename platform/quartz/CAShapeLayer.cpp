#include "quartz/CAShapeLayer.h"

#include <cstring>
#include <typeinfo>

#include "foundation/Clock.h"
#include "foundation/NSNumber.h"
#include "quartz/CAValue.h"

const CAShapeLayerFillRule kCAFillRuleNonZero = "non-zero";
const CAShapeLayerFillRule kCAFillRuleEvenOdd = "even-odd";
const CAShapeLayerLineCap kCALineCapButt = "butt";
const CAShapeLayerLineCap kCALineCapRound = "round";
const CAShapeLayerLineCap kCALineCapSquare = "square";
const CAShapeLayerLineJoin kCALineJoinMiter = "miter";
const CAShapeLayerLineJoin kCALineJoinRound = "round";
const CAShapeLayerLineJoin kCALineJoinBevel = "bevel";

namespace {
bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }
const CGColor* colour(id value) {
  auto* box = objc_cast<CAValue>(value);
  return box ? std::get_if<CGColor>(&box->storage()) : nullptr;
}
}  // namespace

OBJC_IMPLEMENTATION(CAShapeLayer, CALayer) {
  cls.classMethod<&CAShapeLayer::layer>("layer");
  cls.method<&CAShapeLayer::path>("path");
  cls.method<&CAShapeLayer::setPath>("setPath:");
  cls.method<&CAShapeLayer::fillColor>("fillColor");
  cls.method<&CAShapeLayer::setFillColor>("setFillColor:");
  cls.method<&CAShapeLayer::strokeColor>("strokeColor");
  cls.method<&CAShapeLayer::setStrokeColor>("setStrokeColor:");
  cls.method<&CAShapeLayer::lineWidth>("lineWidth");
  cls.method<&CAShapeLayer::setLineWidth>("setLineWidth:");
  cls.method<&CAShapeLayer::strokeStart>("strokeStart");
  cls.method<&CAShapeLayer::setStrokeStart>("setStrokeStart:");
  cls.method<&CAShapeLayer::strokeEnd>("strokeEnd");
  cls.method<&CAShapeLayer::setStrokeEnd>("setStrokeEnd:");
  cls.method<&CAShapeLayer::miterLimit>("miterLimit");
  cls.method<&CAShapeLayer::setMiterLimit>("setMiterLimit:");
}
OBJC_REGISTER(CAShapeLayer);

CAShapeLayer* CAShapeLayer::layer() { return autorelease(CAShapeLayer::alloc()); }

void CAShapeLayer::setPath(const CGPath* path) { path_ = CGPathCreateCopy(path); }

void CAShapeLayer::setFillRule(CAShapeLayerFillRule rule) {
  fillRule_ = same(rule, kCAFillRuleEvenOdd) ? kCAFillRuleEvenOdd : kCAFillRuleNonZero;
}

void CAShapeLayer::setLineCap(CAShapeLayerLineCap cap) {
  lineCap_ = same(cap, kCALineCapRound)    ? kCALineCapRound
             : same(cap, kCALineCapSquare) ? kCALineCapSquare
                                           : kCALineCapButt;
}

void CAShapeLayer::setLineJoin(CAShapeLayerLineJoin join) {
  lineJoin_ = same(join, kCALineJoinRound)   ? kCALineJoinRound
              : same(join, kCALineJoinBevel) ? kCALineJoinBevel
                                             : kCALineJoinMiter;
}

std::shared_ptr<NSObject> CAShapeLayer::boxedValueForKey(const std::string& key) const {
  if (key == "path") return path_;
  if (key == "fillColor") return CAValue::with(fillColor_);
  if (key == "strokeColor") return CAValue::with(strokeColor_);
  if (key == "lineWidth") return NSNumber::withDouble(lineWidth_);
  if (key == "strokeStart") return NSNumber::withDouble(strokeStart_);
  if (key == "strokeEnd") return NSNumber::withDouble(strokeEnd_);
  return CALayer::boxedValueForKey(key);
}

bool CAShapeLayer::setDeclaredValue(id value, const std::string& key) {
  if (key == "path") {
    // nil clears the path; another kind of object is ignored.
    if (!value)
      path_.reset();
    else if (auto* path = objc_cast<CGPath>(value))
      setPath(path);
  } else if (key == "fillColor") {
    if (auto* c = colour(value)) fillColor_ = *c;
  } else if (key == "strokeColor") {
    if (auto* c = colour(value)) strokeColor_ = *c;
  } else if (key == "lineWidth") {
    if (auto* n = objc_cast<NSNumber>(value)) lineWidth_ = n->doubleValue();
  } else if (key == "strokeStart") {
    if (auto* n = objc_cast<NSNumber>(value)) strokeStart_ = n->doubleValue();
  } else if (key == "strokeEnd") {
    if (auto* n = objc_cast<NSNumber>(value)) strokeEnd_ = n->doubleValue();
  } else {
    return CALayer::setDeclaredValue(value, key);
  }
  return true;
}

std::shared_ptr<NSObject> CAShapeLayer::presentationValueForKey(const char* key) const {
  if (!key || std::strcmp(key, "path") != 0) return CALayer::presentationValueForKey(key);
  const std::size_t count = attachedAnimationCount();
  for (std::size_t i = 0; i < count; ++i) {
    const std::type_info& kind = typeid(*attachedAnimation(i));
    if (kind != typeid(CABasicAnimation) && kind != typeid(CASpringAnimation))
      return CALayer::presentationValueForKey(key);
  }
  // The presentation layer starts from the model's path and lets each animation that
  // shows something now write its key path, in order, as setValueForKey stores it.
  std::shared_ptr<NSObject> shown = path_;
  const double now = Clock::now();
  for (std::size_t i = 0; i < count; ++i) {
    const auto* animation = static_cast<const CABasicAnimation*>(attachedAnimation(i));
    double progress;
    if (animation->keyPath() != "path" || !animation->progressAtTime(now, &progress)) continue;
    // A kept blend that only this layer holds is free to be written over.
    std::shared_ptr<CGPath>* spare = nullptr;
    for (std::shared_ptr<CGPath>& kept : presentedPaths_) {
      if (kept && kept.use_count() == 1 && kept != shown) spare = &kept;
    }
    const std::shared_ptr<CGPath> reuse = spare ? *spare : nullptr;
    std::shared_ptr<NSObject> value = animation->presentedValue(shown, progress, reuse);
    if (!value) {
      shown.reset();
    } else if (auto* path = objc_cast<CGPath>(value.get())) {
      // The layer keeps a copy; a path made just now for this call is one already.
      const bool made = value == reuse ? true : value.use_count() == 1;
      if (!made) {
        shown = CGPathCreateCopy(path);
      } else {
        if (value != reuse) {
          presentedPaths_[nextPresentedPath_] = std::static_pointer_cast<CGPath>(value);
          nextPresentedPath_ = (nextPresentedPath_ + 1) % 2;
        }
        shown = std::move(value);
      }
    }
  }
  return shown;
}

std::shared_ptr<CALayer> CAShapeLayer::copyValues() const {
  auto made = CAShapeLayer::alloc();
  copyValuesTo(*made);
  made->path_ = path_;
  made->fillColor_ = fillColor_;
  made->fillRule_ = fillRule_;
  made->strokeColor_ = strokeColor_;
  made->lineWidth_ = lineWidth_;
  made->strokeStart_ = strokeStart_;
  made->strokeEnd_ = strokeEnd_;
  made->lineCap_ = lineCap_;
  made->lineJoin_ = lineJoin_;
  made->miterLimit_ = miterLimit_;
  return made;
}
