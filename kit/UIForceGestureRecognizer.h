// Force sensing shared by the force-aware long-press and pan recognisers.
//
// Both recognisers recognise exactly as their base classes do and, on top, follow the
// pressure of the finger. After each began or moved touch event they read one touch's
// maximumPossibleForce and force, keep the force clamped to 0…maximum, turn it into a
// fraction of the maximum, and sort that fraction into a band: 0 none, 1 peek, 2 pop.
//
// The band is chosen by the fraction held *before* the update (so it lags the force by
// one update), testing pop first; once a band is reached the fraction is held at or
// above its threshold until reset. A stored maximum of 0 (no force hardware) reads as 1.
// On systems older than 9.0 (a numeric comparison of UIDevice's systemVersion with
// "9.0", evaluated anew every time) only the clamped force is stored: no fraction, no
// band, no report.
//
// The force delegate (weak), when it implements "onForceChange:", is sent it with the
// recogniser after every touch event, including ended and cancelled ones, which carry
// the values of the last began or moved event.
#pragma once

#include <memory>

#include "foundation/NSString.h"
#include "objc/runtime.h"
#include "uikit/NSSet.h"
#include "uikit/UIDevice.h"
#include "uikit/UIEvent.h"

using RVForceType = NSInteger;
inline constexpr RVForceType RVForceTypeNone = 0;
inline constexpr RVForceType RVForceTypePeek = 1;
inline constexpr RVForceType RVForceTypePop = 2;

// The protocol both recognisers adopt.
class UIForceGestureRecognizer {
 public:
  virtual ~UIForceGestureRecognizer() = default;
  virtual id forceDelegate() const = 0;
  virtual void setForceDelegate(id delegate) = 0;
  virtual RVForceType forceType() const = 0;
  virtual double force() const = 0;
  virtual double maximumPossibleForce() const = 0;
  virtual double forcePercentage() const = 0;
  virtual double forcePercentagePeekThreshold() const = 0;
  virtual void setForcePercentagePeekThreshold(double threshold) = 0;
  virtual double forcePercentagePopThreshold() const = 0;
  virtual void setForcePercentagePopThreshold(double threshold) = 0;
};

// YES when the running system is older than 9.0, compared numerically part by part.
BOOL RVSystemVersionBeforeForceTouch();

// The twins' own code, on top of a platform recogniser `Base`.
template <class Base>
class RVForceGestureRecognizer : public Base, public UIForceGestureRecognizer {
 public:
  id forceDelegate() const override { return forceDelegate_.lock().get(); }
  void setForceDelegate(id delegate) override {
    forceDelegate_ =
        delegate ? std::weak_ptr<NSObject>(retain(delegate)) : std::weak_ptr<NSObject>();
  }
  RVForceType forceType() const override { return forceType_; }
  void setForceType(RVForceType type) { forceType_ = type; }
  double force() const override { return force_; }
  void setForce(double force);
  double maximumPossibleForce() const override {
    return maximumPossibleForce_ == 0 ? 1.0 : maximumPossibleForce_;
  }
  void setMaximumPossibleForce(double maximum) { maximumPossibleForce_ = maximum; }
  double forcePercentage() const override { return forcePercentage_; }
  void setForcePercentage(double percentage) { forcePercentage_ = percentage; }
  double forcePercentagePeekThreshold() const override { return peekThreshold_; }
  void setForcePercentagePeekThreshold(double t) override { peekThreshold_ = t; }
  double forcePercentagePopThreshold() const override { return popThreshold_; }
  void setForcePercentagePopThreshold(double t) override { popThreshold_ = t; }

  void rvInitialize();

  void touchesBeganWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesMovedWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesEndedWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesCancelledWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesEstimatedPropertiesUpdated(NSSet* touches) override {
    Base::touchesEstimatedPropertiesUpdated(touches);
  }
  void reset() override {
    Base::reset();
    forcePercentage_ = 0;
  }

 private:
  void readForce(NSSet* touches);
  void tellForceDelegate();

  std::weak_ptr<NSObject> forceDelegate_;
  RVForceType forceType_ = RVForceTypeNone;
  double peekThreshold_ = 0.45;
  double popThreshold_ = 0.9;
  double force_ = 0;
  double maximumPossibleForce_ = 1.0;
  double forcePercentage_ = 0;
};

// Registers the accessors and the initialiser hook of a twin with the runtime.
template <class T>
void RVDescribeForceGestureRecognizer(objc_detail::ClassBuilder<T>& cls) {
  cls.template method<&T::forceDelegate>("forceDelegate");
  cls.template method<&T::setForceDelegate>("setForceDelegate:");
  cls.template method<&T::forceType>("forceType");
  cls.template method<&T::setForceType>("setForceType:");
  cls.template method<&T::force>("force");
  cls.template method<&T::setForce>("setForce:");
  cls.template method<&T::maximumPossibleForce>("maximumPossibleForce");
  cls.template method<&T::setMaximumPossibleForce>("setMaximumPossibleForce:");
  cls.template method<&T::forcePercentage>("forcePercentage");
  cls.template method<&T::setForcePercentage>("setForcePercentage:");
  cls.template method<&T::forcePercentagePeekThreshold>("forcePercentagePeekThreshold");
  cls.template method<&T::setForcePercentagePeekThreshold>("setForcePercentagePeekThreshold:");
  cls.template method<&T::forcePercentagePopThreshold>("forcePercentagePopThreshold");
  cls.template method<&T::setForcePercentagePopThreshold>("setForcePercentagePopThreshold:");
  cls.template method<&T::rvInitialize>("rvInitialize");
  cls.template method<&T::reset>("reset");
}

// --- The shared algorithm ----------------------------------------------------------------

template <class Base>
void RVForceGestureRecognizer<Base>::rvInitialize() {
  setForcePercentage(0);
  setMaximumPossibleForce(1.0);
  setForceType(RVForceTypeNone);
  reset();
  setForcePercentagePeekThreshold(0.45);
  setForcePercentagePopThreshold(0.9);
}

template <class Base>
void RVForceGestureRecognizer<Base>::setForce(double force) {
  double f = force < 0 ? 0 : force;
  if (f > maximumPossibleForce()) f = maximumPossibleForce();
  force_ = f;
  if (RVSystemVersionBeforeForceTouch()) return;
  const double ratio = force_ / maximumPossibleForce();
  const double previous = forcePercentage_;
  double percentage;
  RVForceType type;
  if (previous >= popThreshold_) {
    percentage = ratio > popThreshold_ ? ratio : popThreshold_;
    type = RVForceTypePop;
  } else if (previous >= peekThreshold_) {
    percentage = ratio > peekThreshold_ ? ratio : peekThreshold_;
    type = RVForceTypePeek;
  } else {
    percentage = ratio;
    type = RVForceTypeNone;
  }
  setForcePercentage(percentage);
  setForceType(type);
}

template <class Base>
void RVForceGestureRecognizer<Base>::readForce(NSSet* touches) {
  id touch = send<id>(touches, "anyObject"_sel);
  setMaximumPossibleForce(send<double>(touch, "maximumPossibleForce"_sel));
  touch = send<id>(touches, "anyObject"_sel);
  setForce(send<double>(touch, "force"_sel));
}

template <class Base>
void RVForceGestureRecognizer<Base>::tellForceDelegate() {
  // Locked for the call, so a delegate that lets go of itself mid-call stays valid.
  auto delegate = forceDelegate_.lock();
  if (delegate && delegate->respondsToSelector("onForceChange:"_sel))
    send(delegate, "onForceChange:"_sel, static_cast<NSObject*>(this));
}

template <class Base>
void RVForceGestureRecognizer<Base>::touchesBeganWithEvent(NSSet* touches, UIEvent* event) {
  Base::touchesBeganWithEvent(touches, event);
  if (RVSystemVersionBeforeForceTouch()) return;
  readForce(touches);
  tellForceDelegate();
}

template <class Base>
void RVForceGestureRecognizer<Base>::touchesMovedWithEvent(NSSet* touches, UIEvent* event) {
  Base::touchesMovedWithEvent(touches, event);
  if (RVSystemVersionBeforeForceTouch()) return;
  readForce(touches);
  tellForceDelegate();
}

template <class Base>
void RVForceGestureRecognizer<Base>::touchesEndedWithEvent(NSSet* touches, UIEvent* event) {
  Base::touchesEndedWithEvent(touches, event);
  if (RVSystemVersionBeforeForceTouch()) return;
  tellForceDelegate();
}

template <class Base>
void RVForceGestureRecognizer<Base>::touchesCancelledWithEvent(NSSet* touches, UIEvent* event) {
  Base::touchesCancelledWithEvent(touches, event);
  if (RVSystemVersionBeforeForceTouch()) return;
  tellForceDelegate();
}
