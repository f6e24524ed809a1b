#include "quartz/CAShapeLayer.h"

#include <cstring>
#include <string_view>
#include <typeinfo>

#include "foundation/Clock.h"
#include "foundation/NSNumber.h"
#include "quartz/CALayerProperty_p.h"
#include "quartz/CAValue.h"

const CAShapeLayerFillRule kCAFillRuleNonZero = "non-zero";
const CAShapeLayerFillRule kCAFillRuleEvenOdd = "even-odd";
const CAShapeLayerLineCap kCALineCapButt = "butt";
const CAShapeLayerLineCap kCALineCapRound = "round";
const CAShapeLayerLineCap kCALineCapSquare = "square";
const CAShapeLayerLineJoin kCALineJoinMiter = "miter";
const CAShapeLayerLineJoin kCALineJoinRound = "round";
const CAShapeLayerLineJoin kCALineJoinBevel = "bevel";

using namespace std::string_view_literals;

namespace {
// The constants themselves are the usual answer, and need no reading.
bool same(const char* a, const char* b) { return a && b && (a == b || std::strcmp(a, b) == 0); }
// A lasting empty pointer, so that the search for a spare path has something to point at when none
// is free.
const std::shared_ptr<CGPath> kNoPath;
// Whether `key` reads "path", read no further than its end.
bool isPathKey(const char* key) {
  return key && key[0] == 'p' && key[1] == 'a' && key[2] == 't' && key[3] == 'h' && key[4] == 0;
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

// Stores the shared constant and not the caller's pointer: usesEvenOddFillRule compares addresses,
// and the caller's text may go away. A buffer reading "even-odd" ends as kCAFillRuleEvenOdd; nil
// matches nothing and gives non-zero.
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

struct CAShapeLayerProperties {
  using Row = ca_property::Row<CAShapeLayer>;
  // A new member that should show in presentation needs a row here, since copyValues goes by this
  // table. The rows' addresses also serve as property identities, so the table must have static
  // storage.
  static constexpr Row kRows[] = {
      {"path", &CAShapeLayer::path_},
      {"fillColor", &CAShapeLayer::fillColor_},
      {"strokeColor", &CAShapeLayer::strokeColor_},
      {"lineWidth", &CAShapeLayer::lineWidth_},
      {"strokeStart", &CAShapeLayer::strokeStart_},
      {"strokeEnd", &CAShapeLayer::strokeEnd_},
      // Copied into a presentation layer, not reached by key.
      {nullptr, &CAShapeLayer::fillRule_},
      {nullptr, &CAShapeLayer::lineCap_},
      {nullptr, &CAShapeLayer::lineJoin_},
      {nullptr, &CAShapeLayer::miterLimit_},
  };
  static const Row* find(const char* key) { return ca_property::find<CAShapeLayer>(kRows, key); }
};

std::shared_ptr<NSObject> CAShapeLayer::boxedValueForKey(const std::string& key) const {
  if (const auto* row = CAShapeLayerProperties::find(key.c_str()))
    return ca_property::get(*this, *row);
  return CALayer::boxedValueForKey(key);
}

bool CAShapeLayer::geometryValueForKey(const char* key, CAValue::Storage* value) const {
  if (const auto* row = CAShapeLayerProperties::find(key))
    return ca_property::geometry(*this, *row, value);
  return CALayer::geometryValueForKey(key, value);
}

// A declared key answers true even when the value is of the wrong kind and the member keeps what
// it held, because the key is still this class's.
bool CAShapeLayer::setDeclaredValue(id value, const std::string& key) {
  const auto* row = CAShapeLayerProperties::find(key.c_str());
  if (!row) return CALayer::setDeclaredValue(value, key);
  ca_property::set(*this, *row, value);
  return true;
}

const void* CAShapeLayer::propertyIdentity(const char* key) const {
  if (const auto* row = CAShapeLayerProperties::find(key)) return row;
  return CALayer::propertyIdentity(key);
}

std::shared_ptr<NSObject> CAShapeLayer::storedValueForKey(
    const char* key, id value, const std::shared_ptr<NSObject>& current) const {
  if (const auto* row = CAShapeLayerProperties::find(key))
    return ca_property::stored(*row, value, current);
  return CALayer::storedValueForKey(key, value, current);
}

std::shared_ptr<NSObject> CAShapeLayer::presentationValueForKey(const char* key) const {
  if (!isPathKey(key)) return CALayer::presentationValueForKey(key);
  const std::size_t count = attachedAnimationCount();
  for (std::size_t i = 0; i < count; ++i) {
    const CAAnimation* animation = attachedAnimation(i);
    const std::type_info& kind = typeid(*animation);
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
    if (animation->keyPath() != "path"sv || !animation->progressAtTime(now, &progress)) continue;
    // A kept blend that only this layer holds is free to be written over; it is passed
    // as the layer holds it, with no count raised and lowered on the way.
    const std::shared_ptr<CGPath>* spare = &kNoPath;
    for (std::shared_ptr<CGPath>& kept : presentedPaths_) {
      if (kept && kept.use_count() == 1 && kept != shown) spare = &kept;
    }
    const std::shared_ptr<CGPath>& reuse = *spare;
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

// Base values come first, then this class's rows. Both layers then share one CGPath, which setPath
// replaces and does not edit; the kept blends have no row and stay behind.
std::shared_ptr<CALayer> CAShapeLayer::copyValues() const {
  auto made = CAShapeLayer::alloc();
  copyValuesTo(*made);
  ca_property::copy<CAShapeLayer>(CAShapeLayerProperties::kRows, *this, *made);
  return made;
}
