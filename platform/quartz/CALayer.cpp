#include "quartz/CALayer.h"

#include <algorithm>
#include <typeinfo>

#include "foundation/Clock.h"
#include "foundation/NSNumber.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "quartz/CAValue.h"

namespace {

constexpr double kDefaultDuration = 0.25;

const char* keyText(NSString* key) { return key ? key->UTF8String() : nullptr; }

// Runtime faces of the keyed methods: the device passes NSString keys.
id valueForKeyThunk(CALayer* self, SEL, NSString* key) { return self->valueForKey(keyText(key)); }
void setValueForKeyThunk(CALayer* self, SEL, id value, NSString* key) {
  self->setValueForKey(value, keyText(key));
}
void addAnimationThunk(CALayer* self, SEL, CAAnimation* animation, NSString* key) {
  self->addAnimationForKey(animation, keyText(key));
}
CAAnimation* animationForKeyThunk(CALayer* self, SEL, NSString* key) {
  return self->animationForKey(keyText(key));
}
void removeAnimationThunk(CALayer* self, SEL, NSString* key) {
  self->removeAnimationForKey(keyText(key));
}

template <class T>
const T* boxed(id value) {
  auto* box = objc_cast<CAValue>(value);
  return box ? std::get_if<T>(&box->storage()) : nullptr;
}
const NSNumber* number(id value) { return objc_cast<NSNumber>(value); }

}  // namespace

OBJC_IMPLEMENTATION(CALayer, NSObject) {
  cls.classMethod<&CALayer::layer>("layer");
  cls.method<&CALayer::init>("init");
  cls.method<&CALayer::bounds>("bounds");
  cls.method<&CALayer::setBounds>("setBounds:");
  cls.method<&CALayer::position>("position");
  cls.method<&CALayer::setPosition>("setPosition:");
  cls.method<&CALayer::anchorPoint>("anchorPoint");
  cls.method<&CALayer::setAnchorPoint>("setAnchorPoint:");
  cls.method<&CALayer::transform>("transform");
  cls.method<&CALayer::setTransform>("setTransform:");
  cls.method<&CALayer::affineTransform>("affineTransform");
  cls.method<&CALayer::setAffineTransform>("setAffineTransform:");
  cls.method<&CALayer::frame>("frame");
  cls.method<&CALayer::setFrame>("setFrame:");
  cls.method<&CALayer::hidden>("isHidden");
  cls.method<&CALayer::setHidden>("setHidden:");
  cls.method<&CALayer::opacity>("opacity");
  cls.method<&CALayer::setOpacity>("setOpacity:");
  cls.method<&CALayer::backgroundColor>("backgroundColor");
  cls.method<&CALayer::setBackgroundColor>("setBackgroundColor:");
  cls.method<&CALayer::cornerRadius>("cornerRadius");
  cls.method<&CALayer::setCornerRadius>("setCornerRadius:");
  cls.method<&CALayer::borderWidth>("borderWidth");
  cls.method<&CALayer::setBorderWidth>("setBorderWidth:");
  cls.method<&CALayer::borderColor>("borderColor");
  cls.method<&CALayer::setBorderColor>("setBorderColor:");
  cls.method<&CALayer::contents>("contents");
  cls.method<&CALayer::setContents>("setContents:");
  cls.method<&CALayer::masksToBounds>("masksToBounds");
  cls.method<&CALayer::setMasksToBounds>("setMasksToBounds:");
  cls.method<&CALayer::mask>("mask");
  cls.method<&CALayer::setMask>("setMask:");
  cls.method<&CALayer::superlayer>("superlayer");
  cls.method<&CALayer::addSublayer>("addSublayer:");
  cls.method<&CALayer::insertSublayerAtIndex>("insertSublayer:atIndex:");
  cls.method<&CALayer::insertSublayerBelow>("insertSublayer:below:");
  cls.method<&CALayer::insertSublayerAbove>("insertSublayer:above:");
  cls.method<&CALayer::removeFromSuperlayer>("removeFromSuperlayer");
  cls.method<&CALayer::convertPointFromLayer>("convertPoint:fromLayer:");
  cls.method<&CALayer::convertPointToLayer>("convertPoint:toLayer:");
  cls.function<&valueForKeyThunk>("valueForKey:");
  cls.function<&setValueForKeyThunk>("setValue:forKey:");
  cls.function<&addAnimationThunk>("addAnimation:forKey:");
  cls.function<&animationForKeyThunk>("animationForKey:");
  cls.function<&removeAnimationThunk>("removeAnimationForKey:");
  cls.method<&CALayer::removeAllAnimations>("removeAllAnimations");
  cls.method<&CALayer::presentationLayer>("presentationLayer");
  cls.method<&CALayer::modelLayer>("modelLayer");
}
OBJC_REGISTER(CALayer);

CALayer::CALayer() = default;
CALayer::~CALayer() = default;

CALayer* CALayer::layer() { return autorelease(CALayer::alloc()); }

// --- Geometry ------------------------------------------------------------------------------

CGRect CALayer::frame() const {
  CGSize size = CGRectStandardize(bounds_).size;
  CGRect local{{-anchorPoint_.x * size.width, -anchorPoint_.y * size.height}, size};
  return CGRectOffset(CGRectApplyAffineTransform(local, transform_), position_.x, position_.y);
}

void CALayer::setFrame(CGRect frame) {
  CGRect r = CGRectStandardize(frame);
  if (CGRectIsNull(r)) return;
  bounds_.size = r.size;
  position_ = {r.origin.x + anchorPoint_.x * r.size.width,
               r.origin.y + anchorPoint_.y * r.size.height};
}

CGAffineTransform CALayer::affineTransformToSuperlayer() const {
  CGSize size = bounds_.size;
  CGAffineTransform toAnchor =
      CGAffineTransformMakeTranslation(-bounds_.origin.x - anchorPoint_.x * size.width,
                                       -bounds_.origin.y - anchorPoint_.y * size.height);
  return CGAffineTransformConcat(CGAffineTransformConcat(toAnchor, transform_),
                                 CGAffineTransformMakeTranslation(position_.x, position_.y));
}

CGAffineTransform CALayer::transformToRoot(const CALayer** root) const {
  CGAffineTransform t = CGAffineTransformIdentity;
  const CALayer* layer = this;
  while (CALayer* up = layer->superlayer()) {
    t = CGAffineTransformConcat(t, layer->affineTransformToSuperlayer());
    layer = up;
  }
  if (root) *root = layer;
  return t;
}

CGPoint CALayer::convertPointToLayer(CGPoint point, const CALayer* layer) const {
  CGPoint inRoot = CGPointApplyAffineTransform(point, transformToRoot(nullptr));
  if (!layer) return inRoot;
  return CGPointApplyAffineTransform(inRoot,
                                     CGAffineTransformInvert(layer->transformToRoot(nullptr)));
}

CGPoint CALayer::convertPointFromLayer(CGPoint point, const CALayer* layer) const {
  CGPoint inRoot =
      layer ? CGPointApplyAffineTransform(point, layer->transformToRoot(nullptr)) : point;
  return CGPointApplyAffineTransform(inRoot, CGAffineTransformInvert(transformToRoot(nullptr)));
}

// --- Tree --------------------------------------------------------------------------------------

void CALayer::setMask(CALayer* mask) {
  if (mask == this) return;
  auto keep = retain(mask);
  if (keep) keep->removeFromSuperlayer();
  mask_ = std::move(keep);
}

bool CALayer::isAncestorOrSelf(const CALayer* layer) const {
  for (const CALayer* up = this; up; up = up->superlayer())
    if (up == layer) return true;
  return false;
}

void CALayer::insertSublayerAtIndex(CALayer* layer, unsigned index) {
  if (!layer || isAncestorOrSelf(layer)) return;
  auto keep = retain(layer);
  keep->removeFromSuperlayer();
  std::size_t at = std::min<std::size_t>(index, sublayers_.size());
  sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(at), keep);
  keep->superlayer_ = std::static_pointer_cast<CALayer>(shared_from_this());
}

void CALayer::addSublayer(CALayer* layer) {
  if (!layer || isAncestorOrSelf(layer)) return;
  // Leaving the old superlayer first: re-adding a sublayer moves it to the front.
  auto keep = retain(layer);
  keep->removeFromSuperlayer();
  insertSublayerAtIndex(layer, static_cast<unsigned>(sublayers_.size()));
}

void CALayer::insertSublayerBelow(CALayer* layer, CALayer* sibling) {
  if (!layer || isAncestorOrSelf(layer) || layer == sibling) return;
  auto keep = retain(layer);
  keep->removeFromSuperlayer();
  auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                         [&](const auto& l) { return l.get() == sibling; });
  if (it == sublayers_.end()) return addSublayer(layer);
  insertSublayerAtIndex(layer, static_cast<unsigned>(it - sublayers_.begin()));
}

void CALayer::insertSublayerAbove(CALayer* layer, CALayer* sibling) {
  if (!layer || isAncestorOrSelf(layer) || layer == sibling) return;
  auto keep = retain(layer);
  keep->removeFromSuperlayer();
  auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                         [&](const auto& l) { return l.get() == sibling; });
  if (it == sublayers_.end()) return addSublayer(layer);
  insertSublayerAtIndex(layer, static_cast<unsigned>(it - sublayers_.begin() + 1));
}

void CALayer::removeFromSuperlayer() {
  auto super = superlayer_.lock();
  if (!super) return;
  auto keep = retain(this);  // the superlayer may hold the last reference
  auto& list = super->sublayers_;
  list.erase(
      std::remove_if(list.begin(), list.end(), [&](const auto& l) { return l.get() == this; }),
      list.end());
  superlayer_.reset();
}

// --- Key-value access --------------------------------------------------------------------------

std::shared_ptr<NSObject> CALayer::boxedValueForKey(const std::string& key) const {
  if (key == "bounds") return CAValue::with(bounds_);
  if (key == "position") return CAValue::with(position_);
  if (key == "anchorPoint") return CAValue::with(anchorPoint_);
  if (key == "transform" || key == "affineTransform") return CAValue::with(transform_);
  if (key == "opacity") return NSNumber::withDouble(opacity_);
  if (key == "hidden") return NSNumber::withBool(hidden_);
  if (key == "masksToBounds") return NSNumber::withBool(masksToBounds_);
  if (key == "backgroundColor") return CAValue::with(backgroundColor_);
  if (key == "cornerRadius") return NSNumber::withDouble(cornerRadius_);
  if (key == "borderWidth") return NSNumber::withDouble(borderWidth_);
  if (key == "borderColor") return CAValue::with(borderColor_);
  if (key == "contents") return contents_;
  auto it = otherValues_.find(key);
  return it == otherValues_.end() ? nullptr : it->second;
}

bool CALayer::setDeclaredValue(id value, const std::string& key) {
  if (key == "bounds") {
    if (auto* v = boxed<CGRect>(value)) bounds_ = *v;
  } else if (key == "position") {
    if (auto* v = boxed<CGPoint>(value)) position_ = *v;
  } else if (key == "anchorPoint") {
    if (auto* v = boxed<CGPoint>(value)) anchorPoint_ = *v;
  } else if (key == "transform" || key == "affineTransform") {
    if (auto* v = boxed<CGAffineTransform>(value)) transform_ = *v;
  } else if (key == "opacity") {
    if (auto* n = number(value)) opacity_ = n->floatValue();
  } else if (key == "hidden") {
    if (auto* n = number(value)) hidden_ = n->boolValue();
  } else if (key == "masksToBounds") {
    if (auto* n = number(value)) masksToBounds_ = n->boolValue();
  } else if (key == "backgroundColor") {
    if (auto* v = boxed<CGColor>(value)) backgroundColor_ = *v;
  } else if (key == "cornerRadius") {
    if (auto* n = number(value)) cornerRadius_ = n->doubleValue();
  } else if (key == "borderWidth") {
    if (auto* n = number(value)) borderWidth_ = n->doubleValue();
  } else if (key == "borderColor") {
    if (auto* v = boxed<CGColor>(value)) borderColor_ = *v;
  } else if (key == "contents") {
    contents_ = retain(value);
  } else {
    return false;
  }
  return true;
}

id CALayer::valueForKey(const char* key) {
  if (!key) return nil;
  std::shared_ptr<NSObject> value = boxedValueForKey(key);
  if (!value) return nil;
  // A value the layer holds itself (a path, a stored object) needs no parking.
  if (value.use_count() > 1) return value.get();
  return objc_autorelease(std::move(value));
}

void CALayer::setValueForKey(id value, const char* key) {
  if (!key) return;
  if (setDeclaredValue(value, key)) return;
  if (value)
    otherValues_[key] = retain(value);
  else
    otherValues_.erase(key);
}

// --- Animations -----------------------------------------------------------------------------

void CALayer::report(const std::shared_ptr<CAAnimation>& animation, bool finished, bool later) {
  if (animation->reported_) return;
  animation->reported_ = true;
  if (!animation->completion_) return;
  if (!later) {
    // Moved out first: the completion may drop the last reference to the animation.
    auto completion = std::move(animation->completion_);
    completion(finished);
    return;
  }
  NSRunLoop::mainRunLoop()->scheduleAt(
      Clock::now(),
      [completion = std::move(animation->completion_), finished] { completion(finished); });
}

void CALayer::addAnimationForKey(CAAnimation* animation, const char* key) {
  if (!animation) return;
  std::shared_ptr<CAAnimation> attached;
  if (spare_ && typeid(*animation) == typeid(CABasicAnimation)) {
    // A basic animation this layer let go of, which nothing else holds: filled in as a
    // fresh copy would be.
    attached = std::move(spare_);
    static_cast<const CABasicAnimation*>(animation)->copyTo(
        static_cast<CABasicAnimation&>(*attached));
    attached->endCallback_ = 0;
    attached->ended_ = false;
    attached->reported_ = false;
  } else {
    attached = animation->copy();
  }
  if (attached->duration_ <= 0) attached->duration_ = kDefaultDuration;
  if (attached->beginTime_ == 0) attached->beginTime_ = Clock::now();
  if (key) {
    for (std::size_t i = 0; i < animations_.size(); ++i) {
      if (animations_[i].keyed && animations_[i].key == key) {
        detach(i);
        break;
      }
    }
  }
  animations_.push_back({key ? key : "", key != nullptr, attached});
  // One that stays attached and has no completion has nothing to do at its end.
  if (!attached->removedOnCompletion_ && !attached->completion_) return;
  std::weak_ptr<NSObject> weakSelf = weak_from_this();
  attached->endCallback_ = NSRunLoop::mainRunLoop()->scheduleAt(
      attached->beginTime_ + attached->duration_, [weakSelf, attached] {
        attached->endCallback_ = 0;
        if (auto self = weakSelf.lock())
          static_cast<CALayer*>(self.get())->animationEnded(attached);
        else
          report(attached, false, false);  // the layer went away first
      });
}

void CALayer::animationEnded(const std::shared_ptr<CAAnimation>& animation) {
  animation->ended_ = true;
  if (animation->removedOnCompletion_) {
    auto it = std::find_if(animations_.begin(), animations_.end(),
                           [&](const Attached& a) { return a.animation == animation; });
    if (it != animations_.end()) animations_.erase(it);
  }
  report(animation, true, false);
}

void CALayer::detach(std::size_t index) {
  std::shared_ptr<CAAnimation> animation = std::move(animations_[index].animation);
  animations_.erase(animations_.begin() + static_cast<std::ptrdiff_t>(index));
  if (animation->endCallback_) {
    NSRunLoop::mainRunLoop()->cancel(animation->endCallback_);
    animation->endCallback_ = 0;
  }
  report(animation, false, true);
  // Kept for the next basic animation added here once nothing else holds it, with what
  // it referred to let go of.
  if (animation.use_count() == 1 && typeid(*animation) == typeid(CABasicAnimation)) {
    auto& basic = static_cast<CABasicAnimation&>(*animation);
    basic.fromValue_.reset();
    basic.toValue_.reset();
    basic.byValue_.reset();
    basic.completion_ = nullptr;
    spare_ = std::move(animation);
  }
}

CAAnimation* CALayer::animationForKey(const char* key) const {
  if (!key) return nil;
  for (const Attached& a : animations_)
    if (a.keyed && a.key == key) return a.animation.get();
  return nil;
}

bool CALayer::hasAnimationWithoutKey() const {
  for (const Attached& a : animations_)
    if (!a.keyed) return true;
  return false;
}

std::vector<std::string> CALayer::animationKeys() const {
  std::vector<std::string> keys;
  for (const Attached& a : animations_)
    if (a.keyed) keys.push_back(a.key);
  return keys;
}

void CALayer::removeAnimationForKey(const char* key) {
  if (!key) return;
  for (std::size_t i = 0; i < animations_.size(); ++i) {
    if (animations_[i].keyed && animations_[i].key == key) {
      detach(i);
      return;
    }
  }
}

void CALayer::removeAllAnimations() {
  while (!animations_.empty()) detach(0);
}

// --- Presentation ----------------------------------------------------------------------------

void CALayer::copyValuesTo(CALayer& other) const {
  other.bounds_ = bounds_;
  other.position_ = position_;
  other.anchorPoint_ = anchorPoint_;
  other.transform_ = transform_;
  other.hidden_ = hidden_;
  other.opacity_ = opacity_;
  other.backgroundColor_ = backgroundColor_;
  other.masksToBounds_ = masksToBounds_;
  other.cornerRadius_ = cornerRadius_;
  other.borderWidth_ = borderWidth_;
  other.borderColor_ = borderColor_;
  other.contents_ = contents_;
  other.otherValues_ = otherValues_;
}

std::shared_ptr<CALayer> CALayer::copyValues() const {
  auto made = CALayer::alloc();
  copyValuesTo(*made);
  return made;
}

std::shared_ptr<CALayer> CALayer::makePresentationLayer() const {
  std::shared_ptr<CALayer> presentation = copyValues();
  presentation->model_ = std::static_pointer_cast<const CALayer>(shared_from_this());
  double now = Clock::now();
  for (const Attached& a : animations_) {
    double progress;
    if (a.animation->progressAtTime(now, &progress))
      a.animation->applyToPresentation(*presentation, progress);
  }
  return presentation;
}

CALayer* CALayer::presentationLayer() const { return autorelease(makePresentationLayer()); }

std::shared_ptr<NSObject> CALayer::presentationValueForKey(const char* key) const {
  if (!key) return nullptr;
  return makePresentationLayer()->boxedValueForKey(key);
}

CALayer* CALayer::modelLayer() const {
  if (auto model = model_.lock()) return const_cast<CALayer*>(model.get());
  return const_cast<CALayer*>(this);
}
