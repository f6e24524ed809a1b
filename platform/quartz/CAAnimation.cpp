#include "quartz/CAAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "foundation/NSNumber.h"
#include "foundation/NSString.h"
#include "quartz/CALayer.h"
#include "quartz/CAValue.h"
#include "quartz/CGPath.h"

const CAMediaTimingFillMode kCAFillModeRemoved = "removed";
const CAMediaTimingFillMode kCAFillModeForwards = "forwards";
const CAMediaTimingFillMode kCAFillModeBackwards = "backwards";
const CAMediaTimingFillMode kCAFillModeBoth = "both";

const CAMediaTimingFunctionName kCAMediaTimingFunctionLinear = "linear";
const CAMediaTimingFunctionName kCAMediaTimingFunctionEaseIn = "easeIn";
const CAMediaTimingFunctionName kCAMediaTimingFunctionEaseOut = "easeOut";
const CAMediaTimingFunctionName kCAMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";
const CAMediaTimingFunctionName kCAMediaTimingFunctionDefault = "default";

namespace {

// The duration an animation added with none gets.
constexpr double kDefaultDuration = 0.25;

// The constants themselves are the usual answer, and need no reading.
bool same(const char* a, const char* b) { return a && b && (a == b || std::strcmp(a, b) == 0); }

// Runtime faces of the keyed methods: the device passes NSString keys.
CAMediaTimingFunction* functionWithNameThunk(NSString* name) {
  return CAMediaTimingFunction::functionWithName(name ? name->UTF8String() : nullptr);
}
void setFillModeThunk(CAAnimation* self, SEL, NSString* mode) {
  self->setFillMode(mode ? mode->UTF8String() : nullptr);
}
NSString* fillModeThunk(CAAnimation* self, SEL) {
  return NSString::stringWithUTF8String(self->fillMode());
}
CAPropertyAnimation* propertyWithKeyPathThunk(NSString* keyPath) {
  return CAPropertyAnimation::animationWithKeyPath(keyPath ? keyPath->UTF8String() : nullptr);
}
CABasicAnimation* basicWithKeyPathThunk(NSString* keyPath) {
  return CABasicAnimation::animationWithKeyPath(keyPath ? keyPath->UTF8String() : nullptr);
}
CASpringAnimation* springWithKeyPathThunk(NSString* keyPath) {
  return CASpringAnimation::animationWithKeyPath(keyPath ? keyPath->UTF8String() : nullptr);
}
NSString* keyPathThunk(CAPropertyAnimation* self, SEL) {
  return NSString::stringWithUTF8String(self->keyPath().c_str());
}
void setKeyPathThunk(CAPropertyAnimation* self, SEL, NSString* keyPath) {
  self->setKeyPath(keyPath ? keyPath->UTF8String() : nullptr);
}

}  // namespace

// --- Timing functions -------------------------------------------------------------------

OBJC_IMPLEMENTATION(CAMediaTimingFunction, NSObject) {
  cls.classMethod<&functionWithNameThunk>("functionWithName:");
  cls.classMethod<&CAMediaTimingFunction::functionWithControlPoints>(
      "functionWithControlPoints::::");
}
OBJC_REGISTER(CAMediaTimingFunction);

std::shared_ptr<CAMediaTimingFunction> CAMediaTimingFunction::with(double c1x, double c1y,
                                                                   double c2x, double c2y) {
  auto f = CAMediaTimingFunction::alloc();
  // x must stay a function of the curve's parameter.
  f->c1x_ = std::clamp(c1x, 0.0, 1.0);
  f->c1y_ = c1y;
  f->c2x_ = std::clamp(c2x, 0.0, 1.0);
  f->c2y_ = c2y;
  return f;
}

CAMediaTimingFunction* CAMediaTimingFunction::functionWithControlPoints(float c1x, float c1y,
                                                                        float c2x, float c2y) {
  return autorelease(with(c1x, c1y, c2x, c2y));
}

CAMediaTimingFunction* CAMediaTimingFunction::functionWithName(CAMediaTimingFunctionName name) {
  if (same(name, kCAMediaTimingFunctionEaseIn)) return autorelease(with(0.42, 0, 1, 1));
  if (same(name, kCAMediaTimingFunctionEaseOut)) return autorelease(with(0, 0, 0.58, 1));
  if (same(name, kCAMediaTimingFunctionEaseInEaseOut)) return autorelease(with(0.42, 0, 0.58, 1));
  if (same(name, kCAMediaTimingFunctionDefault)) return autorelease(with(0.25, 0.1, 0.25, 1));
  return autorelease(with(0, 0, 1, 1));
}

double CAMediaTimingFunction::evaluate(double x) const {
  x = std::clamp(x, 0.0, 1.0);
  auto bezier = [](double p1, double p2, double s) {
    double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
  };
  auto slope = [](double p1, double p2, double s) {
    double u = 1 - s;
    return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
  };
  // Newton's method from s = x settles in a few steps wherever x(s) is steep enough. Where
  // it is nearly flat (a control x at an end pulls the slope to zero there) a step could
  // leave the curve or stop short, so it gives up and bisection, which always settles,
  // finds s instead. The slope bound keeps s within 1e-11 of the root when it returns.
  constexpr double kResidual = 1e-14, kMinSlope = 1e-3;
  double s = x;
  for (int i = 0; i < 8; ++i) {
    const double error = bezier(c1x_, c2x_, s) - x;
    const double d = slope(c1x_, c2x_, s);
    if (!(d >= kMinSlope)) break;
    if (std::fabs(error) < kResidual) return bezier(c1y_, c2y_, s);
    s -= error / d;
    if (!(s >= 0 && s <= 1)) break;
  }
  // x(s) is monotone for control x in 0…1: bisection finds s for the given x. Each turn
  // also measures both midpoints the next step may take, so that two steps cost about the
  // time of one; the steps, and so the answer, are those of one step at a time.
  double lo = 0, hi = 1;
  int steps = 0;
  auto more = [&] { return steps < 60 && hi - lo > 1e-12; };
  while (more()) {
    const double mid = 0.5 * (lo + hi);
    const double lower = 0.5 * (lo + mid), upper = 0.5 * (mid + hi);
    const double atMid = bezier(c1x_, c2x_, mid);
    const double atLower = bezier(c1x_, c2x_, lower);
    const double atUpper = bezier(c1x_, c2x_, upper);
    const bool right = atMid < x;
    if (right)
      lo = mid;
    else
      hi = mid;
    ++steps;
    if (!more()) break;
    if ((right ? atUpper : atLower) < x)
      lo = right ? upper : lower;
    else
      hi = right ? upper : lower;
    ++steps;
  }
  return bezier(c1y_, c2y_, 0.5 * (lo + hi));
}

// --- CAAnimation ------------------------------------------------------------------------

OBJC_IMPLEMENTATION(CAAnimation, NSObject) {
  cls.classMethod<&CAAnimation::animation>("animation");
  cls.method<&CAAnimation::duration>("duration");
  cls.method<&CAAnimation::setDuration>("setDuration:");
  cls.method<&CAAnimation::beginTime>("beginTime");
  cls.method<&CAAnimation::setBeginTime>("setBeginTime:");
  cls.method<&CAAnimation::timingFunction>("timingFunction");
  cls.method<&CAAnimation::setTimingFunction>("setTimingFunction:");
  cls.method<&CAAnimation::isRemovedOnCompletion>("isRemovedOnCompletion");
  cls.method<&CAAnimation::setRemovedOnCompletion>("setRemovedOnCompletion:");
  cls.function<&fillModeThunk>("fillMode");
  cls.function<&setFillModeThunk>("setFillMode:");
}
OBJC_REGISTER(CAAnimation);

CAAnimation::CAAnimation() : fillMode_(kCAFillModeRemoved) {}

CAAnimation* CAAnimation::animation() { return autorelease(CAAnimation::alloc()); }

void CAAnimation::setFillMode(CAMediaTimingFillMode mode) {
  if (same(mode, kCAFillModeForwards))
    fillMode_ = kCAFillModeForwards;
  else if (same(mode, kCAFillModeBackwards))
    fillMode_ = kCAFillModeBackwards;
  else if (same(mode, kCAFillModeBoth))
    fillMode_ = kCAFillModeBoth;
  else
    fillMode_ = kCAFillModeRemoved;
}

void CAAnimation::copyTo(CAAnimation& other) const {
  other.duration_ = duration_;
  other.beginTime_ = beginTime_;
  other.timingFunction_ = timingFunction_;
  other.removedOnCompletion_ = removedOnCompletion_;
  other.fillMode_ = fillMode_;
  other.completion_ = completion_;
}

std::shared_ptr<CAAnimation> CAAnimation::copy() const {
  auto made = CAAnimation::alloc();
  copyTo(*made);
  return made;
}

double CAAnimation::curve(double linear) const {
  return timingFunction_ ? timingFunction_->evaluate(linear) : linear;
}

bool CAAnimation::progressAtTime(double time, double* progress) const {
  double duration = duration_ > 0 ? duration_ : kDefaultDuration;
  if (time < beginTime_) {
    if (fillMode_ != kCAFillModeBackwards && fillMode_ != kCAFillModeBoth) return false;
    *progress = curve(0);
    return true;
  }
  if (time >= beginTime_ + duration) {
    if (fillMode_ != kCAFillModeForwards && fillMode_ != kCAFillModeBoth) return false;
    *progress = curve(1);
    return true;
  }
  *progress = curve((time - beginTime_) / duration);
  return true;
}

bool CAAnimation::isRunningAtTime(double time) const {
  return time < beginTime_ + (duration_ > 0 ? duration_ : kDefaultDuration);
}

void CAAnimation::applyToPresentation(CALayer&, double) const {}

// --- CAPropertyAnimation ------------------------------------------------------------------

OBJC_IMPLEMENTATION(CAPropertyAnimation, CAAnimation) {
  cls.classMethod<&propertyWithKeyPathThunk>("animationWithKeyPath:");
  cls.function<&keyPathThunk>("keyPath");
  cls.function<&setKeyPathThunk>("setKeyPath:");
  cls.method<&CAPropertyAnimation::isAdditive>("isAdditive");
  cls.method<&CAPropertyAnimation::setAdditive>("setAdditive:");
}
OBJC_REGISTER(CAPropertyAnimation);

CAPropertyAnimation* CAPropertyAnimation::animationWithKeyPath(const char* keyPath) {
  auto made = CAPropertyAnimation::alloc();
  made->setKeyPath(keyPath);
  return autorelease(made);
}

void CAPropertyAnimation::copyTo(CAPropertyAnimation& other) const {
  CAAnimation::copyTo(other);
  other.keyPath_ = keyPath_;
  other.additive_ = additive_;
}

std::shared_ptr<CAAnimation> CAPropertyAnimation::copy() const {
  auto made = CAPropertyAnimation::alloc();
  copyTo(*made);
  return made;
}

// --- CABasicAnimation -----------------------------------------------------------------------

OBJC_IMPLEMENTATION(CABasicAnimation, CAPropertyAnimation) {
  cls.classMethod<&basicWithKeyPathThunk>("animationWithKeyPath:");
  cls.method<&CABasicAnimation::fromValue>("fromValue");
  cls.method<&CABasicAnimation::setFromValue>("setFromValue:");
  cls.method<&CABasicAnimation::toValue>("toValue");
  cls.method<&CABasicAnimation::setToValue>("setToValue:");
  cls.method<&CABasicAnimation::byValue>("byValue");
  cls.method<&CABasicAnimation::setByValue>("setByValue:");
}
OBJC_REGISTER(CABasicAnimation);

CABasicAnimation::CABasicAnimation() {
  // A timing function cannot be changed once made, so every basic animation can start
  // from one ease-in-out curve (a copy takes its original's function in any case).
  static const std::shared_ptr<CAMediaTimingFunction>* const easeInEaseOut =
      new std::shared_ptr<CAMediaTimingFunction>(CAMediaTimingFunction::with(0.42, 0, 0.58, 1));
  setTimingFunction(easeInEaseOut->get());
}

CABasicAnimation* CABasicAnimation::animationWithKeyPath(const char* keyPath) {
  auto made = CABasicAnimation::alloc();
  made->setKeyPath(keyPath);
  return autorelease(made);
}

void CABasicAnimation::copyTo(CABasicAnimation& other) const {
  CAPropertyAnimation::copyTo(other);
  other.fromValue_ = fromValue_;
  other.toValue_ = toValue_;
  other.byValue_ = byValue_;
}

std::shared_ptr<CAAnimation> CABasicAnimation::copy() const {
  auto made = CABasicAnimation::alloc();
  copyTo(*made);
  return made;
}

namespace {

double mix(double a, double b, double t) { return a + (b - a) * t; }
CGPoint mix(CGPoint a, CGPoint b, double t) { return {mix(a.x, b.x, t), mix(a.y, b.y, t)}; }
CGSize mix(CGSize a, CGSize b, double t) {
  return {mix(a.width, b.width, t), mix(a.height, b.height, t)};
}
CGRect mix(CGRect a, CGRect b, double t) {
  return {mix(a.origin, b.origin, t), mix(a.size, b.size, t)};
}
CGColor mix(CGColor a, CGColor b, double t) {
  return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)};
}

// Translation, then rotation θ, then x scale, shear k and y scale:
// (a, b) = sx·(cos θ, sin θ) and (c, d) = R(θ)·(k, sy).
struct Decomposed {
  double tx, ty, angle, sx, sy, k;
};
Decomposed decompose(const CGAffineTransform& t) {
  Decomposed d{t.tx, t.ty, 0, std::hypot(t.a, t.b), 0, 0};
  d.angle = d.sx == 0 ? 0 : std::atan2(t.b, t.a);
  double cs = std::cos(d.angle), sn = std::sin(d.angle);
  d.k = t.c * cs + t.d * sn;
  d.sy = -t.c * sn + t.d * cs;
  return d;
}
CGAffineTransform recompose(const Decomposed& d) {
  double cs = std::cos(d.angle), sn = std::sin(d.angle);
  return {d.sx * cs, d.sx * sn, d.k * cs - d.sy * sn, d.k * sn + d.sy * cs, d.tx, d.ty};
}
CGAffineTransform mix(const CGAffineTransform& a, const CGAffineTransform& b, double t) {
  Decomposed x = decompose(a), y = decompose(b);
  double turn = std::remainder(y.angle - x.angle, 2 * std::numbers::pi);
  return recompose({mix(x.tx, y.tx, t), mix(x.ty, y.ty, t), x.angle + turn * t, mix(x.sx, y.sx, t),
                    mix(x.sy, y.sy, t), mix(x.k, y.k, t)});
}

// a + sign·b for byValue: numbers, points, sizes and rects, by the layer values' own
// arithmetic; nullptr for the rest (a transform or colour takes no byValue here).
std::shared_ptr<NSObject> offset(id a, id b, double sign) {
  if (!a || !b) return nullptr;
  if (auto* v = objc_cast<CAValue>(a);
      v && (std::holds_alternative<CGAffineTransform>(v->storage()) ||
            std::holds_alternative<CGColor>(v->storage())))
    return nullptr;
  return sign > 0 ? CAValue::sum(a, b) : CAValue::difference(a, b);
}

}  // namespace

std::shared_ptr<NSObject> CABasicAnimation::interpolate(id from, id to, double progress,
                                                        const std::shared_ptr<CGPath>& reuse) {
  if (!from || !to) return nullptr;
  // Paths first: an animated outline is the blend asked for most often.
  auto* pf = objc_cast<CGPath>(from);
  auto* pt = objc_cast<CGPath>(to);
  if (pf && pt) {
    if (reuse && CGPathInterpolateInto(reuse.get(), pf, pt, progress)) return reuse;
    if (auto path = CGPathCreateByInterpolatingPaths(pf, pt, progress)) return path;
    return retain(progress < 0.5 ? from : to);
  }
  auto* nf = objc_cast<NSNumber>(from);
  auto* nt = objc_cast<NSNumber>(to);
  if (nf && nt) return NSNumber::withDouble(mix(nf->doubleValue(), nt->doubleValue(), progress));
  auto* vf = objc_cast<CAValue>(from);
  auto* vt = objc_cast<CAValue>(to);
  if (vf && vt && vf->storage().index() == vt->storage().index()) {
    return std::visit(
        [&](const auto& a) -> std::shared_ptr<NSObject> {
          using T = std::decay_t<decltype(a)>;
          return CAValue::with(mix(a, std::get<T>(vt->storage()), progress));
        },
        vf->storage());
  }
  // Values that do not blend switch half-way.
  return retain(progress < 0.5 ? from : to);
}

void CABasicAnimation::applyToPresentation(CALayer& presentation, double progress) const {
  const std::string& key = keyPath();
  if (key.empty()) return;
  std::shared_ptr<NSObject> value = presentedValue(presentation.boxedValueForKey(key), progress);
  presentation.setValueForKey(value.get(), key.c_str());
}

std::shared_ptr<NSObject> CABasicAnimation::presentedValue(
    const std::shared_ptr<NSObject>& beneath, double progress,
    const std::shared_ptr<CGPath>& reuse) const {
  // Both ends given and nothing added: the ends alone decide, with no value held on the way.
  if (fromValue_ && toValue_ && !isAdditive())
    return interpolate(fromValue_.get(), toValue_.get(), progress, reuse);
  if (isAdditive()) {
    // The ends are deltas; a missing one is the neutral value of their kind.
    id kind = fromValue_ ? fromValue_.get() : toValue_ ? toValue_.get() : byValue_.get();
    if (!kind) kind = beneath.get();
    if (std::shared_ptr<NSObject> zero = CAValue::zeroLike(kind)) {
      std::shared_ptr<NSObject> from = fromValue_, to = toValue_;
      if (!from && !to) {
        from = zero;
        to = byValue_ ? byValue_ : zero;
      } else if (!from) {
        from = byValue_ ? offset(to.get(), byValue_.get(), -1) : zero;
      } else if (!to) {
        to = byValue_ ? offset(from.get(), byValue_.get(), 1) : zero;
      }
      if (!from) from = zero;
      if (!to) to = zero;
      std::shared_ptr<NSObject> delta = interpolate(from.get(), to.get(), progress);
      // A delta of another kind than the value beneath adds nothing.
      std::shared_ptr<NSObject> sum = CAValue::sum(beneath.get(), delta.get());
      return sum ? sum : beneath;
    }
  }
  std::shared_ptr<NSObject> from = fromValue_, to = toValue_;
  if (!from && !to) {
    from = beneath;
    to = byValue_ ? offset(beneath.get(), byValue_.get(), 1) : beneath;
  } else if (!from) {
    from = byValue_ ? offset(to.get(), byValue_.get(), -1) : beneath;
  } else if (!to) {
    to = byValue_ ? offset(from.get(), byValue_.get(), 1) : beneath;
  }
  if (!from) from = beneath;
  if (!to) to = beneath;
  // With an end missing (a layer without a path yet) there is nothing to blend: the
  // value switches half-way, as other values that do not blend do.
  return from && to ? interpolate(from.get(), to.get(), progress, reuse)
                    : (progress < 0.5 ? from : to);
}

// --- CASpringAnimation ------------------------------------------------------------------------

OBJC_IMPLEMENTATION(CASpringAnimation, CABasicAnimation) {
  cls.classMethod<&springWithKeyPathThunk>("animationWithKeyPath:");
  cls.method<&CASpringAnimation::dampingRatio>("dampingRatio");
  cls.method<&CASpringAnimation::setDampingRatio>("setDampingRatio:");
  cls.method<&CASpringAnimation::initialVelocity>("initialVelocity");
  cls.method<&CASpringAnimation::setInitialVelocity>("setInitialVelocity:");
}
OBJC_REGISTER(CASpringAnimation);

CASpringAnimation* CASpringAnimation::animationWithKeyPath(const char* keyPath) {
  auto made = CASpringAnimation::alloc();
  made->setKeyPath(keyPath);
  return autorelease(made);
}

void CASpringAnimation::copyTo(CASpringAnimation& other) const {
  CABasicAnimation::copyTo(other);
  other.dampingRatio_ = dampingRatio_;
  other.initialVelocity_ = initialVelocity_;
}

std::shared_ptr<CAAnimation> CASpringAnimation::copy() const {
  auto made = CASpringAnimation::alloc();
  copyTo(*made);
  return made;
}

namespace {
// What is left of the swing when the duration is over.
constexpr double kSettled = 1e-3;

// The spring in its own time τ = ω₀·t: what is left of the distance, 1 at the start,
// leaving at speed u = v₀/ω₀ towards the end. With c = ζ − u it is
//   e^(−ζτ)·(C(τ) + c·S(τ)),
// where C, S are cos(ωτ), sin(ωτ)/ω below critical damping (ω = √(1 − ζ²)), cosh(ωτ),
// sinh(ωτ)/ω above (ω = √(ζ² − 1)), and 1, τ at it: one formula that is continuous
// in ζ, without the large terms that cancel near ζ = 1.
struct SpringShape {
  double zeta;
  double c;
  double omega;  // √|1 − ζ²|
};

SpringShape shapeOf(double zeta, double u) {
  return {zeta, zeta - u, std::sqrt(std::abs(1 - zeta * zeta))};
}

double remaining(const SpringShape& s, double tau) {
  if (s.zeta < 1) {
    return std::exp(-s.zeta * tau) *
           (std::cos(s.omega * tau) + s.c * std::sin(s.omega * tau) / s.omega);
  }
  if (s.zeta == 1) return std::exp(-tau) * (1 + s.c * tau);
  // e^(−ζτ)·cosh(ωτ) and e^(−ζτ)·sinh(ωτ) from the slower exponential alone, so a stiff
  // overdamped spring does not overflow and sinh(ωτ)/ω keeps its digits as ω → 0.
  const double slow = std::exp((s.omega - s.zeta) * tau);
  const double fast = std::exp(-2 * s.omega * tau);
  const double sinhOverOmega = s.omega * tau < 1e-8
                                   ? tau * std::exp(-s.zeta * tau)
                                   : -slow * std::expm1(-2 * s.omega * tau) / (2 * s.omega);
  return slow * (1 + fast) / 2 + s.c * sinhOverOmega;
}

// A bound on |remaining| from τ on, continuous in ζ and falling once the spring is under
// way: |C| ≤ 1 and |S| ≤ min(τ, 1/ω) below critical damping, exact for c ≥ 0 at and
// above it.
double envelope(const SpringShape& s, double tau) {
  if (s.zeta < 1) {
    const double amplitude = std::sqrt(1 + s.c * s.c / (s.omega * s.omega));
    return std::exp(-s.zeta * tau) * std::min(amplitude, 1 + std::abs(s.c) * tau);
  }
  SpringShape positive = s;
  positive.c = std::abs(s.c);
  return remaining(positive, tau);
}

// The natural frequency that brings the envelope down to kSettled at the end of the
// duration. With v₀ in distances per second the spring's shape depends on ω₀ too, so
// it is found by bisection: the envelope is above kSettled for a spring too soft, below
// it for one stiff enough.
double settlingFrequency(double zeta, double v0, double duration) {
  auto over = [&](double w0) { return envelope(shapeOf(zeta, v0 / w0), w0 * duration) > kSettled; };
  double lo = 1e-9 / duration, hi = 1 / duration;
  while (over(hi) && hi < 1e12 / duration) {
    lo = hi;
    hi *= 2;
  }
  for (int i = 0; i < 200 && hi - lo > 1e-13 * hi; ++i) {
    const double mid = std::sqrt(lo * hi);
    (over(mid) ? lo : hi) = mid;
  }
  return hi;
}
}  // namespace

double CASpringAnimation::naturalFrequency() const {
  const double duration = this->duration() > 0 ? this->duration() : kDefaultDuration;
  return settlingFrequency(std::max(dampingRatio_, 0.01), initialVelocity_, duration);
}

double CASpringAnimation::springProgress(double seconds) const {
  const double duration = this->duration() > 0 ? this->duration() : kDefaultDuration;
  if (seconds <= 0) return 0;
  if (seconds >= duration) return 1;
  const double zeta = std::max(dampingRatio_, 0.01);
  const double w0 = settlingFrequency(zeta, initialVelocity_, duration);
  return 1 - remaining(shapeOf(zeta, initialVelocity_ / w0), w0 * seconds);
}

double CASpringAnimation::curve(double linear) const {
  double duration = this->duration() > 0 ? this->duration() : kDefaultDuration;
  return springProgress(linear * duration);
}
