// Layer animations. An animation is attached to a layer with CALayer::addAnimationForKey,
// which attaches a copy; the layer's presentationLayer evaluates the attached copies
// at Clock::now().
//
// Timing: an animation runs from beginTime (0 means "when it is added") for duration
// seconds (0 or less becomes 0.25 s when added). Before it begins it shows nothing
// unless its fill mode is backwards or both; after it ends it shows its end value
// only with fill mode forwards or both, and only while it stays attached.
// When it ends, the run loop detaches it if removedOnCompletion is YES (the default)
// and then calls its completion with finished YES. Removing or replacing it calls the
// completion with finished NO, also through the run loop, never from inside the call
// that removed it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics/CGGeometry.h"
#include "objc/runtime.h"

class CALayer;
class CGPath;
class NSString;

using CAMediaTimingFillMode = const char*;
extern const CAMediaTimingFillMode kCAFillModeRemoved;
extern const CAMediaTimingFillMode kCAFillModeForwards;
extern const CAMediaTimingFillMode kCAFillModeBackwards;
extern const CAMediaTimingFillMode kCAFillModeBoth;

using CAMediaTimingFunctionName = const char*;
extern const CAMediaTimingFunctionName kCAMediaTimingFunctionLinear;
extern const CAMediaTimingFunctionName kCAMediaTimingFunctionEaseIn;
extern const CAMediaTimingFunctionName kCAMediaTimingFunctionEaseOut;
extern const CAMediaTimingFunctionName kCAMediaTimingFunctionEaseInEaseOut;
extern const CAMediaTimingFunctionName kCAMediaTimingFunctionDefault;

// A cubic Bézier timing curve from (0,0) to (1,1) through two control points.
class CAMediaTimingFunction : public NSObject {
  OBJC_INTERFACE(CAMediaTimingFunction)

 public:
  // Autoreleased; an unknown name gives the linear curve.
  static CAMediaTimingFunction* functionWithName(CAMediaTimingFunctionName name);
  static CAMediaTimingFunction* functionWithControlPoints(float c1x, float c1y, float c2x,
                                                          float c2y);
  static std::shared_ptr<CAMediaTimingFunction> with(double c1x, double c1y, double c2x,
                                                     double c2y);
  // The curve's y for x in 0…1 (clamped).
  double evaluate(double x) const;

 private:
  double c1x_ = 0, c1y_ = 0, c2x_ = 1, c2y_ = 1;
};

class CAAnimation : public NSObject {
  OBJC_INTERFACE(CAAnimation)

 public:
  CAAnimation();
  static CAAnimation* animation();  // autoreleased

  double duration() const { return duration_; }
  void setDuration(double duration) { duration_ = duration; }
  double beginTime() const { return beginTime_; }
  void setBeginTime(double time) { beginTime_ = time; }
  CAMediaTimingFunction* timingFunction() const { return timingFunction_.get(); }
  void setTimingFunction(CAMediaTimingFunction* function) { timingFunction_ = retain(function); }
  BOOL isRemovedOnCompletion() const { return removedOnCompletion_; }
  void setRemovedOnCompletion(BOOL removed) { removedOnCompletion_ = removed; }
  CAMediaTimingFillMode fillMode() const { return fillMode_; }
  // Anything but the four constants (compared by text) counts as removed.
  void setFillMode(CAMediaTimingFillMode mode);

  // Called once per attachment through the run loop: finished YES when the animation
  // ran to its end, NO when it was removed or replaced first.
  using Completion = std::function<void(bool finished)>;
  const Completion& completion() const { return completion_; }
  void setCompletion(Completion completion) { completion_ = std::move(completion); }

  // An attached copy carries the layer's bookkeeping; a fresh copy starts clean.
  virtual std::shared_ptr<CAAnimation> copy() const;

  // The eased progress at `time` (0 at the start, 1 at the end; a spring may pass 1),
  // or false when the animation shows nothing at that time.
  bool progressAtTime(double time, double* progress) const;
  // Whether what the animation shows may still change after `time`: it has not reached
  // its end. One that has ended shows a still value from then on, its end value while
  // its fill mode holds it, otherwise nothing.
  bool isRunningAtTime(double time) const;
  // Writes the animated value into a presentation copy of a layer.
  virtual void applyToPresentation(CALayer& presentation, double progress) const;

 protected:
  void copyTo(CAAnimation& other) const;
  // The curve from linear time (0…1) to progress.
  virtual double curve(double linear) const;

 private:
  friend class CALayer;
  double duration_ = 0;
  double beginTime_ = 0;
  std::shared_ptr<CAMediaTimingFunction> timingFunction_;
  bool removedOnCompletion_ = true;
  CAMediaTimingFillMode fillMode_;
  Completion completion_;

  // Set on the attached copy by the layer.
  std::uint64_t endCallback_ = 0;
  bool ended_ = false;
  bool reported_ = false;
};

class CAPropertyAnimation : public CAAnimation {
  OBJC_INTERFACE(CAPropertyAnimation)

 public:
  static CAPropertyAnimation* animationWithKeyPath(const char* keyPath);  // autoreleased
  const std::string& keyPath() const { return keyPath_; }
  void setKeyPath(const char* keyPath) { keyPath_ = keyPath ? keyPath : ""; }
  // NO by default: the animation's value replaces the value beneath it. YES: its value
  // is added to the value beneath (the model with earlier animations applied), as
  // CAValue::sum adds, so that several animations of one key blend and a change of the
  // model shows at once. Values that do not add (paths, contents) ignore it.
  BOOL isAdditive() const { return additive_; }
  void setAdditive(BOOL additive) { additive_ = additive; }
  std::shared_ptr<CAAnimation> copy() const override;

 protected:
  void copyTo(CAPropertyAnimation& other) const;

 private:
  std::string keyPath_;
  bool additive_ = false;
};

// From one value to another. A missing end comes from the value beneath this
// animation (the model value with earlier animations applied): from alone runs to
// it, to alone starts from it; byValue adds to the other end for numbers, points,
// sizes and rects. An additive animation's missing end is the neutral value instead
// (0, the identity), so that from alone fades out to nothing. Numbers, points, sizes, rects and
// colours blend linearly; transforms blend as translation, rotation (the short way round), scale
// and shear; paths element by element when of the same shape, and otherwise switch half-way. The
// timing function defaults to ease-in-out.
class CABasicAnimation : public CAPropertyAnimation {
  OBJC_INTERFACE(CABasicAnimation)

 public:
  CABasicAnimation();
  static CABasicAnimation* animationWithKeyPath(const char* keyPath);  // autoreleased

  id fromValue() const { return fromValue_.get(); }
  void setFromValue(id value) { fromValue_ = retain(value); }
  id toValue() const { return toValue_.get(); }
  void setToValue(id value) { toValue_ = retain(value); }
  id byValue() const { return byValue_.get(); }
  void setByValue(id value) { byValue_ = retain(value); }

  std::shared_ptr<CAAnimation> copy() const override;
  void applyToPresentation(CALayer& presentation, double progress) const override;
  // What applyToPresentation writes for the key path at `progress`, given the value
  // beneath this animation; it writes nothing else. A blend of two paths is written
  // into `reuse` when one is given that nothing else holds.
  std::shared_ptr<NSObject> presentedValue(const std::shared_ptr<NSObject>& beneath,
                                           double progress,
                                           const std::shared_ptr<CGPath>& reuse = nullptr) const;

  // The blend of two values at `progress`; values that do not blend give `from`
  // before half-way and `to` from then on. nullptr when either is nil. Two paths are
  // blended into `reuse` (emptied first) when it is given, otherwise into a new path.
  static std::shared_ptr<NSObject> interpolate(id from, id to, double progress,
                                               const std::shared_ptr<CGPath>& reuse = nullptr);

 protected:
  void copyTo(CABasicAnimation& other) const;

 private:
  friend class CALayer;  // refills a detached copy in place of a new one

 private:
  std::shared_ptr<NSObject> fromValue_;
  std::shared_ptr<NSObject> toValue_;
  std::shared_ptr<NSObject> byValue_;
};

// A damped spring from fromValue to toValue that comes to rest within its duration.
// dampingRatio 1 (the default) is critically damped, below 1 it overshoots and
// oscillates (0 is taken as 0.01); initialVelocity is in whole distances per second
// towards the end (200 pt at 100 pt/s is 0.5). The spring's frequency is chosen so
// that its swing has decayed below 0.1% of the distance at the end of the duration and
// stays below it after, for every damping and initial velocity, where the value is
// exactly toValue; the frequency changes continuously with the damping, through
// critical damping too. The timing function is not used.
class CASpringAnimation : public CABasicAnimation {
  OBJC_INTERFACE(CASpringAnimation)

 public:
  static CASpringAnimation* animationWithKeyPath(const char* keyPath);  // autoreleased

  double dampingRatio() const { return dampingRatio_; }
  void setDampingRatio(double ratio) { dampingRatio_ = ratio; }
  double initialVelocity() const { return initialVelocity_; }
  void setInitialVelocity(double velocity) { initialVelocity_ = velocity; }

  std::shared_ptr<CAAnimation> copy() const override;

  // The spring's progress (0 → 1, possibly past 1) at `seconds` after the start.
  double springProgress(double seconds) const;
  // The undamped angular frequency ω₀ (radians per second, for a unit mass: the
  // stiffness is its square) that the duration, damping and velocity ask for.
  double naturalFrequency() const;

 protected:
  void copyTo(CASpringAnimation& other) const;
  double curve(double linear) const override;

 private:
  friend class CALayer;  // refills a detached copy in place of a new one
  double dampingRatio_ = 1;
  double initialVelocity_ = 0;
};
