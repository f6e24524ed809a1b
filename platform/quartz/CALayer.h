// Layers: the geometry and look of one rectangle of the picture, a tree of sublayers,
// an optional mask, and the animations attached to it.
//
// Geometry: `bounds` is the layer's own coordinate space; `position` is where its
// `anchorPoint` (in units of the bounds' size, (0.5, 0.5) by default) sits in the
// superlayer; the affine `transform` acts about the anchor point. A new layer has
// zero bounds at position (0, 0).
//
// Model and presentation: the getters answer the model values, which change at once.
// presentationLayer() is a new layer of the same class holding the model values with
// the attached animations evaluated at Clock::now(); its sublayers, superlayer and
// mask are empty (walk the model tree and ask each layer). Changing it changes nothing.
//
// Key-value access (valueForKey / setValueForKey) covers "bounds", "position",
// "anchorPoint", "transform" (CAValue boxes), "opacity" (NSNumber), "hidden",
// "masksToBounds", "cornerRadius", "borderWidth" (NSNumber), "backgroundColor",
// "borderColor" (CAValue colours), "contents" (the object itself), "contentsScale"
// (NSNumber), and for a shape layer "path" (the CGPath itself), "fillColor",
// "strokeColor", "lineWidth", "strokeStart", "strokeEnd". Other keys are stored and
// read back as given. A value of the wrong kind for a declared key is ignored.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/CGAffineTransform.h"
#include "graphics/CGColor.h"
#include "graphics/CGGeometry.h"
#include "objc/runtime.h"
#include "quartz/CAAnimation.h"
#include "quartz/CAValue.h"

// Where contents with a size of their own go in the bounds. The resizing ones scale
// them: to fill, to fit whole (aspect) or to cover (aspect fill), centred; the others
// keep their size and sit centred, against an edge or in a corner. Top is the bounds'
// least y, as a view's top is.
using CALayerContentsGravity = const char*;
extern const CALayerContentsGravity kCAGravityResize;  // the default
extern const CALayerContentsGravity kCAGravityResizeAspect;
extern const CALayerContentsGravity kCAGravityResizeAspectFill;
extern const CALayerContentsGravity kCAGravityCenter;
extern const CALayerContentsGravity kCAGravityTop;
extern const CALayerContentsGravity kCAGravityBottom;
extern const CALayerContentsGravity kCAGravityLeft;
extern const CALayerContentsGravity kCAGravityRight;
extern const CALayerContentsGravity kCAGravityTopLeft;
extern const CALayerContentsGravity kCAGravityTopRight;
extern const CALayerContentsGravity kCAGravityBottomLeft;
extern const CALayerContentsGravity kCAGravityBottomRight;

// The rectangle contents of `size` points fill in `bounds` under `gravity` (it may
// reach outside the bounds). An empty size or bounds gives CGRectZero; an unknown
// gravity resizes.
CGRect CALayerContentsRect(CALayerContentsGravity gravity, CGSize size, CGRect bounds);

class CALayer : public NSObject {
  OBJC_INTERFACE(CALayer)

 public:
  CALayer();
  ~CALayer() override;
  static CALayer* layer();  // autoreleased
  CALayer* init() { return this; }

  // --- Geometry ---
  CGRect bounds() const { return bounds_; }
  void setBounds(CGRect bounds) { bounds_ = bounds; }
  CGPoint position() const { return position_; }
  void setPosition(CGPoint position) { position_ = position; }
  CGPoint anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(CGPoint anchorPoint) { anchorPoint_ = anchorPoint; }
  // The layer is two-dimensional: `transform` and `affineTransform` are one value.
  CGAffineTransform transform() const { return transform_; }
  void setTransform(CGAffineTransform t) { transform_ = t; }
  CGAffineTransform affineTransform() const { return transform_; }
  void setAffineTransform(CGAffineTransform t) { transform_ = t; }
  // The bounding box of the transformed bounds in the superlayer's coordinates.
  CGRect frame() const;
  // Sets the bounds' size and the position; the transform is not taken into account.
  void setFrame(CGRect frame);

  // --- Look ---
  BOOL hidden() const { return hidden_; }
  void setHidden(BOOL hidden) { hidden_ = hidden; }
  float opacity() const { return opacity_; }
  void setOpacity(float opacity) { opacity_ = opacity; }
  CGColor backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(CGColor color) { backgroundColor_ = color; }
  CGFloat cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(CGFloat radius) { cornerRadius_ = radius; }
  CGFloat borderWidth() const { return borderWidth_; }
  void setBorderWidth(CGFloat width) { borderWidth_ = width; }
  CGColor borderColor() const { return borderColor_; }
  void setBorderColor(CGColor color) { borderColor_ = color; }
  // What the layer shows inside its bounds: a CGImage (placed by contentsGravity, its
  // size in points its pixels over contentsScale) or a CALayerText, drawn over the
  // background and under the sublayers. Kept strongly; nil by default.
  id contents() const { return contents_.get(); }
  void setContents(id contents) { contents_ = retain(contents); }
  CALayerContentsGravity contentsGravity() const { return contentsGravity_; }
  void setContentsGravity(CALayerContentsGravity gravity) {
    contentsGravity_ = gravity ? gravity : kCAGravityResize;
  }
  CGFloat contentsScale() const { return contentsScale_; }
  void setContentsScale(CGFloat scale) { contentsScale_ = scale; }
  BOOL masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(BOOL masks) { masksToBounds_ = masks; }
  // Only the mask's alpha counts, laid out in this layer's coordinates. A layer that
  // becomes a mask leaves its superlayer.
  CALayer* mask() const { return mask_.get(); }
  void setMask(CALayer* mask);

  // --- Tree --- (back to front)
  const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
  CALayer* superlayer() const { return superlayer_.lock().get(); }
  // Each moves the layer out of its old superlayer first. Adding a layer to itself or
  // to one of its own sublayers is ignored. A sibling that is not a sublayer of this
  // layer makes the insertion an addSublayer.
  void addSublayer(CALayer* layer);
  void insertSublayerAtIndex(CALayer* layer, unsigned index);
  void insertSublayerBelow(CALayer* layer, CALayer* sibling);
  void insertSublayerAbove(CALayer* layer, CALayer* sibling);
  void removeFromSuperlayer();

  // Maps a point of this layer's bounds to its superlayer's coordinates.
  CGAffineTransform affineTransformToSuperlayer() const;
  // Between this layer and another; nil means the root of this layer's tree. Layers
  // of different trees convert through each tree's root.
  CGPoint convertPointFromLayer(CGPoint point, const CALayer* layer) const;
  CGPoint convertPointToLayer(CGPoint point, const CALayer* layer) const;

  // --- Key-value access ---
  // Autoreleased boxes; the path of a shape layer is the layer's own.
  id valueForKey(const char* key);
  void setValueForKey(id value, const char* key);
  // The same, owned: for the animation machinery and C++ callers.
  virtual std::shared_ptr<NSObject> boxedValueForKey(const std::string& key) const;
  // The value of a declared key that boxes as a CAValue, without the box; false for
  // other keys.
  virtual bool geometryValueForKey(const char* key, CAValue::Storage* value) const;

  // --- Animations ---
  // Attaches a copy; a key already present is replaced (its completion gets NO).
  // A nil key is allowed: such animations are not listed in animationKeys.
  void addAnimationForKey(CAAnimation* animation, const char* key);
  // The attached copy; do not change it.
  CAAnimation* animationForKey(const char* key) const;
  // Whether an animation added with a nil key is attached (animationForKey cannot say).
  KORAVEL_STAND_IN_ONLY bool hasAnimationWithoutKey() const;
  std::vector<std::string> animationKeys() const;
  // Whether any animation is attached, keyed or not.
  bool hasAnimations() const { return !animations_.empty(); }
  // Whether an attached animation may still change what the presentation shows after
  // `time`; an ended one its fill mode keeps attached does not.
  bool hasAnimationsRunningAtTime(double time) const;
  // Changes whenever an animation is attached or leaves, so that a caller can keep what
  // it learnt of the attached animations for as long as this answers the same. No two
  // layers, and no two moments of one layer, share a value other than 0, which a layer
  // that never had an animation answers.
  KORAVEL_STAND_IN_ONLY std::uint64_t animationsVersion() const { return animationsVersion_; }
  void removeAnimationForKey(const char* key);
  void removeAllAnimations();

  // A new layer (autoreleased) as described at the top.
  CALayer* presentationLayer() const;
  std::shared_ptr<CALayer> makePresentationLayer() const;
  // What presentationLayer()->valueForKey(key) answers (the same value, or an equal
  // copy of it), owned. While only basic and spring animations are attached it follows
  // the one key through them without making the presentation layer.
  virtual std::shared_ptr<NSObject> presentationValueForKey(const char* key) const;
  // Whether an attached animation may show `key` other than as the model holds it: one
  // of the key (under either name of its property), or of a kind that may write any key.
  bool animationsShowKey(const char* key) const;
  // For a presentation layer, the layer it shows; otherwise the layer itself.
  CALayer* modelLayer() const;

 protected:
  // Sets a declared key; false when the key is not one of this class's.
  virtual bool setDeclaredValue(id value, const std::string& key);
  // The same for every key naming one declared property (nullptr for other keys).
  virtual const void* propertyIdentity(const char* key) const;
  // What `key` answers once `value` is set on a layer where it answered `current`.
  virtual std::shared_ptr<NSObject> storedValueForKey(
      const char* key, id value, const std::shared_ptr<NSObject>& current) const;
  // A new layer of this class with this layer's own values (not tree, mask, animations).
  // A subclass with values of its own overrides it (making its own class, calling
  // copyValuesTo, then copying its values), or its presentation loses them.
  virtual std::shared_ptr<CALayer> copyValues() const;
  void copyValuesTo(CALayer& other) const;
  // The attached animations in the order they are evaluated.
  std::size_t attachedAnimationCount() const { return animations_.size(); }
  const CAAnimation* attachedAnimation(std::size_t index) const {
    return animations_[index].animation.get();
  }

 private:
  friend struct CALayerProperties;
  struct Attached {
    std::string key;
    bool keyed = false;
    std::shared_ptr<CAAnimation> animation;
  };
  void detach(std::size_t index);
  // A basic or spring animation, which a spare of the same class can be refilled as.
  static bool isRecyclable(const CAAnimation& animation);
  void animationEnded(const std::shared_ptr<CAAnimation>& animation);
  // Calls the completion once: now, or through the run loop when `later`.
  static void report(const std::shared_ptr<CAAnimation>& animation, bool finished, bool later);
  bool isAncestorOrSelf(const CALayer* layer) const;
  CGAffineTransform transformToRoot(const CALayer** root) const;

  CGRect bounds_ = CGRectZero;
  CGPoint position_ = CGPointZero;
  CGPoint anchorPoint_ = {0.5, 0.5};
  CGAffineTransform transform_ = CGAffineTransformIdentity;
  BOOL hidden_ = NO;
  float opacity_ = 1;
  CGColor backgroundColor_ = kCGColorClear;
  CGFloat cornerRadius_ = 0;
  CGFloat borderWidth_ = 0;
  CGColor borderColor_ = kCGColorBlack;
  std::shared_ptr<NSObject> contents_;
  CALayerContentsGravity contentsGravity_ = kCAGravityResize;
  CGFloat contentsScale_ = 1;
  BOOL masksToBounds_ = NO;
  std::shared_ptr<CALayer> mask_;
  std::vector<std::shared_ptr<CALayer>> sublayers_;
  std::weak_ptr<CALayer> superlayer_;
  std::map<std::string, std::shared_ptr<NSObject>> otherValues_;
  std::vector<Attached> animations_;
  std::shared_ptr<CAAnimation> spare_;  // a detached or ended animation, see detach()
  std::uint64_t animationsVersion_ = 0;
  void animationsChanged();
  std::weak_ptr<const CALayer> model_;
};
