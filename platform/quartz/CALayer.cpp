#include "quartz/CALayer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <typeinfo>

#include "foundation/Clock.h"
#include "foundation/NSNumber.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "quartz/CALayerProperty_p.h"
#include "quartz/CAValue.h"

const CALayerContentsGravity kCAGravityResize = "resize";
const CALayerContentsGravity kCAGravityResizeAspect = "resizeAspect";
const CALayerContentsGravity kCAGravityResizeAspectFill = "resizeAspectFill";
const CALayerContentsGravity kCAGravityCenter = "center";
const CALayerContentsGravity kCAGravityTop = "top";
const CALayerContentsGravity kCAGravityBottom = "bottom";
const CALayerContentsGravity kCAGravityLeft = "left";
const CALayerContentsGravity kCAGravityRight = "right";
const CALayerContentsGravity kCAGravityTopLeft = "topLeft";
const CALayerContentsGravity kCAGravityTopRight = "topRight";
const CALayerContentsGravity kCAGravityBottomLeft = "bottomLeft";
const CALayerContentsGravity kCAGravityBottomRight = "bottomRight";

CGRect CALayerContentsRect(CALayerContentsGravity gravity, CGSize size, CGRect bounds) {
  const CGRect b = CGRectStandardize(bounds);
  if (!(size.width > 0 && size.height > 0) || CGRectIsEmpty(b)) return CGRectZero;
  const CGFloat bw = b.size.width, bh = b.size.height;
  const CGFloat iw = size.width, ih = size.height;
  const CGFloat x0 = b.origin.x, y0 = b.origin.y;
  auto centred = [&](CGFloat w, CGFloat h) {
    return CGRectMake(x0 + (bw - w) / 2, y0 + (bh - h) / 2, w, h);
  };
  auto is = [gravity](CALayerContentsGravity g) {
    return gravity && (gravity == g || std::strcmp(gravity, g) == 0);
  };
  if (is(kCAGravityResizeAspect)) {
    const CGFloat s = std::min(bw / iw, bh / ih);
    return centred(iw * s, ih * s);
  }
  if (is(kCAGravityResizeAspectFill)) {
    const CGFloat s = std::max(bw / iw, bh / ih);
    return centred(iw * s, ih * s);
  }
  if (is(kCAGravityCenter)) return centred(iw, ih);
  if (is(kCAGravityTop)) return CGRectMake(x0 + (bw - iw) / 2, y0, iw, ih);
  if (is(kCAGravityBottom)) return CGRectMake(x0 + (bw - iw) / 2, y0 + bh - ih, iw, ih);
  if (is(kCAGravityLeft)) return CGRectMake(x0, y0 + (bh - ih) / 2, iw, ih);
  if (is(kCAGravityRight)) return CGRectMake(x0 + bw - iw, y0 + (bh - ih) / 2, iw, ih);
  if (is(kCAGravityTopLeft)) return CGRectMake(x0, y0, iw, ih);
  if (is(kCAGravityTopRight)) return CGRectMake(x0 + bw - iw, y0, iw, ih);
  if (is(kCAGravityBottomLeft)) return CGRectMake(x0, y0 + bh - ih, iw, ih);
  if (is(kCAGravityBottomRight)) return CGRectMake(x0 + bw - iw, y0 + bh - ih, iw, ih);
  return b;
}

namespace {

constexpr double kDefaultDuration = 0.25;

// A nil key becomes nullptr, which the keyed methods below accept: reading gives nil, setting and
// removing do nothing, and adding attaches the animation without a key.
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

}  // namespace

// Members whose parameters already match the selector are bound with method. The five keyed ones
// take C strings here but NSString from the caller, so they are bound through the thunks above
// with function.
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
// Nothing is cancelled here. An end callback still pending holds its animation but not the layer,
// so it runs at its scheduled time, finds the layer gone and reports finished NO.
CALayer::~CALayer() = default;

CALayer* CALayer::layer() { return autorelease(CALayer::alloc()); }

// --- Geometry ------------------------------------------------------------------------------

CGRect CALayer::frame() const {
  // The rect is laid out with the anchor point at (0,0), so that the transform turns and scales
  // about the anchor, and is then moved to position. With size 100×50, anchor (0.5,0.5) and
  // position (200,100), the local rect is (-50,-25,100,50) and the frame (150,75,100,50); turned
  // by 90° it is the enclosing box (175,50,50,100).
  CGSize size = CGRectStandardize(bounds_).size;
  CGRect local{{-anchorPoint_.x * size.width, -anchorPoint_.y * size.height}, size};
  return CGRectOffset(CGRectApplyAffineTransform(local, transform_), position_.x, position_.y);
}

// Solves frame() backwards for an identity transform: the size goes to bounds, whose origin is
// kept, and position is put where the anchor falls. Frame (10,20,100,40) with anchor (0.5,0.5)
// gives position (60,40). A null rect changes nothing.
void CALayer::setFrame(CGRect frame) {
  CGRect r = CGRectStandardize(frame);
  if (CGRectIsNull(r)) return;
  bounds_.size = r.size;
  position_ = {r.origin.x + anchorPoint_.x * r.size.width,
               r.origin.y + anchorPoint_.y * r.size.height};
}

// Maps a point in this layer's bounds coordinates to its superlayer's. Unlike frame(), it takes
// the bounds origin into account, so scrolled content moves: with bounds (0,20,100,50), anchor
// (0.5,0.5), position (200,100) and no transform, (0,20) goes to (-50,-25) and then to (150,75).
CGAffineTransform CALayer::affineTransformToSuperlayer() const {
  CGSize size = bounds_.size;
  CGAffineTransform toAnchor =
      CGAffineTransformMakeTranslation(-bounds_.origin.x - anchorPoint_.x * size.width,
                                       -bounds_.origin.y - anchorPoint_.y * size.height);
  // Concat applies its first argument first: to the anchor, through the transform, out to
  // position. Another order would turn the layer about the wrong point.
  return CGAffineTransformConcat(CGAffineTransformConcat(toAnchor, transform_),
                                 CGAffineTransformMakeTranslation(position_.x, position_.y));
}

// Collects the steps from this layer up to the topmost one. The topmost layer's own position and
// transform are left out, so the result is in its bounds coordinates; for a layer without a
// superlayer it is the identity.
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

// Goes up to the root and down again through the inverse of the other layer's path. A null layer
// stands for the root's coordinates. The two roots are not compared, so the result has a meaning
// only when both layers are in one tree.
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
  // A layer cannot mask itself. Any other is retained before it leaves its superlayer, which may
  // hold the last reference. As a mask it has no superlayer, so it is the root of its own
  // conversions.
  if (mask == this) return;
  auto keep = retain(mask);
  if (keep) keep->removeFromSuperlayer();
  mask_ = std::move(keep);
}

// Asks whether `layer` is this layer or lies above it. The insert methods refuse such a layer: it
// would close a loop in the tree, and the walks up through superlayer() would not end.
bool CALayer::isAncestorOrSelf(const CALayer* layer) const {
  for (const CALayer* up = this; up; up = up->superlayer())
    if (up == layer) return true;
  return false;
}

// The index counts in the list after the layer has left it, and one past the end is clamped.
// Moving A to index 2 in [A,B,C] first leaves [B,C] and then gives [B,C,A].
void CALayer::insertSublayerAtIndex(CALayer* layer, unsigned index) {
  if (!layer || isAncestorOrSelf(layer)) return;
  auto keep = retain(layer);
  keep->removeFromSuperlayer();
  std::size_t at = std::min<std::size_t>(index, sublayers_.size());
  sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(at), keep);
  // Set last, because removeFromSuperlayer above clears it.
  keep->superlayer_ = std::static_pointer_cast<CALayer>(shared_from_this());
}

void CALayer::addSublayer(CALayer* layer) {
  if (!layer || isAncestorOrSelf(layer)) return;
  // Leaving the old superlayer first: re-adding a sublayer moves it to the front.
  auto keep = retain(layer);
  // The size read below is then that of the list without this layer. The removal inside
  // insertSublayerAtIndex finds no superlayer and does nothing.
  keep->removeFromSuperlayer();
  insertSublayerAtIndex(layer, static_cast<unsigned>(sublayers_.size()));
}

// A sibling that is nil or not a sublayer here puts the layer at the end, in front of the others.
// A layer placed relative to itself stays where it is.
void CALayer::insertSublayerBelow(CALayer* layer, CALayer* sibling) {
  if (!layer || isAncestorOrSelf(layer) || layer == sibling) return;
  auto keep = retain(layer);
  // Must come before the search, since leaving the list shifts the indices. Putting A below C in
  // [A,B,C] finds C at 1 in [B,C] and gives [B,A,C]; the earlier index 2 would give [B,C,A].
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
  // One past the sibling, again counted after the removal: C above A in [A,B,C] finds A at 0 in
  // [A,B] and gives [A,C,B].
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

struct CALayerProperties {
  using Row = ca_property::Row<CALayer>;
  static constexpr Row kRows[] = {
      {"bounds", &CALayer::bounds_},
      {"position", &CALayer::position_},
      {"anchorPoint", &CALayer::anchorPoint_},
      {"transform", &CALayer::transform_},
      {"affineTransform", &CALayer::transform_},
      {"hidden", &CALayer::hidden_},
      {"opacity", &CALayer::opacity_},
      {"backgroundColor", &CALayer::backgroundColor_},
      {"masksToBounds", &CALayer::masksToBounds_},
      {"cornerRadius", &CALayer::cornerRadius_},
      {"borderWidth", &CALayer::borderWidth_},
      {"borderColor", &CALayer::borderColor_},
      {"contents", &CALayer::contents_},
      {"contentsScale", &CALayer::contentsScale_},
      {nullptr, &CALayer::contentsGravity_},
  };
  static const Row* find(const char* key) { return ca_property::find<CALayer>(kRows, key); }
  // The first row of the row's member, for keys that name one member.
  static const Row* canonical(const Row* row) {
    for (const Row& r : kRows)
      if (r.member == row->member) return &r;
    return row;
  }
};

// Declared properties come first, then the values stored under free keys. A key found in neither
// gives nullptr.
std::shared_ptr<NSObject> CALayer::boxedValueForKey(const std::string& key) const {
  if (const auto* row = CALayerProperties::find(key.c_str())) return ca_property::get(*this, *row);
  auto it = otherValues_.find(key);
  return it == otherValues_.end() ? nullptr : it->second;
}

bool CALayer::geometryValueForKey(const char* key, CAValue::Storage* value) const {
  const auto* row = CALayerProperties::find(key);
  return row && ca_property::geometry(*this, *row, value);
}

// False means the key has no row, which tells setValueForKey to keep the value under the free key
// instead.
bool CALayer::setDeclaredValue(id value, const std::string& key) {
  const auto* row = CALayerProperties::find(key.c_str());
  if (!row) return false;
  ca_property::set(*this, *row, value);
  return true;
}

// The address of the member's first row, meant only for comparing: transform and affineTransform
// give the same pointer. The table is static, so the pointer stays valid. An undeclared key gives
// nullptr, and callers then compare the key text.
const void* CALayer::propertyIdentity(const char* key) const {
  const auto* row = CALayerProperties::find(key);
  return row ? CALayerProperties::canonical(row) : nullptr;
}

// Gives what a later read would return had `value` been set over `current`, without needing a
// layer to set it on. Under a free key an object is kept as it is.
std::shared_ptr<NSObject> CALayer::storedValueForKey(
    const char* key, id value, const std::shared_ptr<NSObject>& current) const {
  if (const auto* row = CALayerProperties::find(key))
    return ca_property::stored(*row, value, current);
  return retain(value);
}

id CALayer::valueForKey(const char* key) {
  if (!key) return nil;
  std::shared_ptr<NSObject> value = boxedValueForKey(key);
  if (!value) return nil;
  // A value the layer holds itself (a path, a stored object) needs no parking.
  if (value.use_count() > 1) return value.get();
  // A value boxed for this call is held by the local pointer alone, so it has to go to the
  // autorelease pool to outlive the return.
  return objc_autorelease(std::move(value));
}

void CALayer::setValueForKey(id value, const char* key) {
  if (!key) return;
  // Declared keys are tried first, so a free value can never hide a property. For a free key, nil
  // removes the entry.
  if (setDeclaredValue(value, key)) return;
  if (value)
    otherValues_[key] = retain(value);
  else
    otherValues_.erase(key);
}

// --- Animations -----------------------------------------------------------------------------

void CALayer::report(const std::shared_ptr<CAAnimation>& animation, bool finished, bool later) {
  if (animation->reported_) return;
  // Marked before the completion runs, so a completion that removes its own animation does not
  // cause a second report. For the same reason an animation that ended but stayed attached says
  // nothing more when it is removed later.
  animation->reported_ = true;
  if (!animation->completion_) return;
  if (!later) {
    // Moved out first: the completion may drop the last reference to the animation.
    auto completion = std::move(animation->completion_);
    completion(finished);
    return;
  }
  // The completion is moved into the callback, which therefore needs neither the animation nor the
  // layer.
  NSRunLoop::mainRunLoop()->scheduleAt(
      Clock::now(),
      [completion = std::move(animation->completion_), finished] { completion(finished); });
}

void CALayer::animationsChanged() {
  // One count for every layer: a value stands for one moment of one layer.
  static std::atomic<std::uint64_t> changes{0};
  // Relaxed order is enough, as only the uniqueness of the number matters and no other data is
  // published with it.
  animationsVersion_ = changes.fetch_add(1, std::memory_order_relaxed) + 1;
}

void CALayer::addAnimationForKey(CAAnimation* animation, const char* key) {
  if (!animation) return;
  std::shared_ptr<CAAnimation> attached;
  const CAAnimation* spare = spare_.get();
  if (spare && spare_.use_count() == 1 && typeid(*animation) == typeid(CABasicAnimation) &&
      typeid(*spare) == typeid(CABasicAnimation)) {
    // A basic animation this layer let go of, which nothing else holds: filled in as a
    // fresh copy would be.
    attached = std::move(spare_);
    static_cast<const CABasicAnimation*>(animation)->copyTo(
        static_cast<CABasicAnimation&>(*attached));
    attached->endCallback_ = 0;
    attached->ended_ = false;
    attached->reported_ = false;
  } else if (spare && spare_.use_count() == 1 && typeid(*animation) == typeid(CASpringAnimation) &&
             typeid(*spare) == typeid(CASpringAnimation)) {
    attached = std::move(spare_);
    static_cast<const CASpringAnimation*>(animation)->copyTo(
        static_cast<CASpringAnimation&>(*attached));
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
  animationsChanged();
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

// The animation is taken out before its completion runs, so the completion sees the layer without
// it and can add a successor under the same key without replacing anything. With
// removedOnCompletion NO it stays attached and is only marked and reported.
void CALayer::animationEnded(const std::shared_ptr<CAAnimation>& animation) {
  animation->ended_ = true;
  if (animation->removedOnCompletion_) {
    auto it = std::find_if(animations_.begin(), animations_.end(),
                           [&](const Attached& a) { return a.animation == animation; });
    if (it != animations_.end()) {
      animations_.erase(it);
      animationsChanged();
    }
  }
  report(animation, true, false);
  // An animation that ran its course and left is kept for the next one added here; it is
  // used again only once nothing else holds it (the end callback holds it now).
  if (animation->removedOnCompletion_ && !spare_ && isRecyclable(*animation)) spare_ = animation;
}

// Besides recycling, this guards the casts to CABasicAnimation in detach and animationsShowKey. A
// kind added here must derive from that class and write only its key path, and needs its own
// branch in addAnimationForKey to be used again.
bool CALayer::isRecyclable(const CAAnimation& animation) {
  const std::type_info& kind = typeid(animation);
  return kind == typeid(CABasicAnimation) || kind == typeid(CASpringAnimation);
}

// Takes out an animation that is removed or replaced. It is moved to a local first, so it outlives
// its entry in the list.
void CALayer::detach(std::size_t index) {
  std::shared_ptr<CAAnimation> animation = std::move(animations_[index].animation);
  animations_.erase(animations_.begin() + static_cast<std::ptrdiff_t>(index));
  animationsChanged();
  // 0 means that no end was scheduled or that it has already fired.
  if (animation->endCallback_) {
    NSRunLoop::mainRunLoop()->cancel(animation->endCallback_);
    animation->endCallback_ = 0;
  }
  // Reported through the run loop, so no completion runs while a caller is still working on the
  // list. This has to precede the clearing of completion_ below, or the completion would be lost.
  report(animation, false, true);
  // Kept for the next basic animation added here once nothing else holds it, with what
  // it referred to let go of.
  if (animation.use_count() == 1 && isRecyclable(*animation)) {
    auto& basic = static_cast<CABasicAnimation&>(*animation);
    basic.fromValue_.reset();
    basic.toValue_.reset();
    basic.byValue_.reset();
    basic.completion_ = nullptr;
    spare_ = std::move(animation);
  }
}

bool CALayer::hasAnimationsRunningAtTime(double time) const {
  return std::any_of(animations_.begin(), animations_.end(),
                     [time](const Attached& a) { return a.animation->isRunningAtTime(time); });
}

CAAnimation* CALayer::animationForKey(const char* key) const {
  if (!key) return nil;
  // Asked on every drag event of a control that animates its layers; keys are texts
  // without a NUL, and most differ at their first letter, so strcmp settles them there
  // where comparing with a std::string measures the whole text first.
  for (const Attached& a : animations_)
    if (a.keyed && std::strcmp(a.key.c_str(), key) == 0) return a.animation.get();
  return nil;
}

// Such animations cannot be reached by key; they leave at their end or through
// removeAllAnimations.
bool CALayer::hasAnimationWithoutKey() const {
  for (const Attached& a : animations_)
    if (!a.keyed) return true;
  return false;
}

// In the order of attachment, without duplicates.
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
      // The indices have shifted after detach, and no second entry can have this key.
      return;
    }
  }
}

// Taking the first each time schedules the completions in the order of attachment. As they run
// later, none can add an animation while the list is being emptied. Animations without a key go
// too.
void CALayer::removeAllAnimations() {
  while (!animations_.empty()) detach(0);
}

// --- Presentation ----------------------------------------------------------------------------

void CALayer::copyValuesTo(CALayer& other) const {
  // Only values are carried over: the other layer's free keys are replaced as a whole, while its
  // tree, mask and animations are left alone.
  ca_property::copy<CALayer>(CALayerProperties::kRows, *this, other);
  other.otherValues_ = otherValues_;
}

std::shared_ptr<CALayer> CALayer::copyValues() const {
  auto made = CALayer::alloc();
  copyValuesTo(*made);
  return made;
}

std::shared_ptr<CALayer> CALayer::makePresentationLayer() const {
  std::shared_ptr<CALayer> presentation = copyValues();
  // model_ does not keep the model alive; it lets modelLayer find the way back.
  presentation->model_ = std::static_pointer_cast<const CALayer>(shared_from_this());
  // Read once, so that all animations are evaluated at the same moment.
  double now = Clock::now();
  // Order matters, as each animation works on what the earlier ones left. Over a cornerRadius of
  // 10, additive values 4 and then 2 show 16; if the second is not additive, it shows 2.
  for (const Attached& a : animations_) {
    double progress;
    if (a.animation->progressAtTime(now, &progress))
      a.animation->applyToPresentation(*presentation, progress);
  }
  return presentation;
}

// Builds a new copy on each call, a snapshot that does not follow later changes.
CALayer* CALayer::presentationLayer() const { return autorelease(makePresentationLayer()); }

std::shared_ptr<NSObject> CALayer::presentationValueForKey(const char* key) const {
  if (!key) return nullptr;
  // Basic and spring animations write their key path alone, so the key's value can be
  // followed through them without the rest of the layer; any other kind may write more.
  for (const Attached& a : animations_) {
    const CAAnimation* animation = a.animation.get();
    const std::type_info& kind = typeid(*animation);
    if (kind != typeid(CABasicAnimation) && kind != typeid(CASpringAnimation))
      return makePresentationLayer()->boxedValueForKey(key);
  }
  // As the presentation layer does: the model's value, then each animation of the key that
  // shows something now writes it, in order, as setValueForKey stores it.
  std::shared_ptr<NSObject> shown = boxedValueForKey(key);
  const void* property = propertyIdentity(key);
  const double now = Clock::now();
  for (const Attached& a : animations_) {
    const auto* animation = static_cast<const CABasicAnimation*>(a.animation.get());
    const std::string& path = animation->keyPath();
    if (path.empty()) continue;
    if (property ? propertyIdentity(path.c_str()) != property : path != key) continue;
    double progress;
    if (!animation->progressAtTime(now, &progress)) continue;
    std::shared_ptr<NSObject> value = animation->presentedValue(shown, progress);
    shown = property ? storedValueForKey(key, value.get(), shown) : std::move(value);
  }
  return shown;
}

// Does not look at the clock: true means that an attached animation may affect the key now or at
// another time, false that none does. Kinds that may write more than their key path count for
// every key.
bool CALayer::animationsShowKey(const char* key) const {
  if (!key) return false;
  const void* property = propertyIdentity(key);
  for (const Attached& a : animations_) {
    if (!isRecyclable(*a.animation)) return true;
    const std::string& path = static_cast<const CABasicAnimation&>(*a.animation).keyPath();
    if (property ? propertyIdentity(path.c_str()) == property : path == key) return true;
  }
  return false;
}

// Leads from a presentation copy to its model. A layer that is itself a model, or whose model is
// gone, gives itself.
CALayer* CALayer::modelLayer() const {
  if (auto model = model_.lock()) return const_cast<CALayer*>(model.get());
  return const_cast<CALayer*>(this);
}
