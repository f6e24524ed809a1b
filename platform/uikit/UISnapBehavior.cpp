#include "uikit/UISnapBehavior.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Integration sub-step: small against the spring's period, so the motion does not
// depend on how long each animator step was.
constexpr double kSubstep = 1.0 / 240.0;
constexpr double kSnapDistance = 0.05;
constexpr double kSnapSpeed = 1.0;

struct Axis {
  double position, velocity;
};

// One axis of the damped spring towards `target`.
Axis advance(Axis a, double target, double dt, double omega, double zeta) {
  const int n = std::max(1, static_cast<int>(std::ceil(dt / kSubstep - 1e-9)));
  const double h = dt / n;
  for (int i = 0; i < n; ++i) {
    const double accel = -omega * omega * (a.position - target) - 2 * zeta * omega * a.velocity;
    a.velocity += accel * h;  // semi-implicit Euler: velocity first, then position
    a.position += a.velocity * h;
  }
  if (std::fabs(a.position - target) < kSnapDistance && std::fabs(a.velocity) < kSnapSpeed)
    a = {target, 0};
  return a;
}

}  // namespace

UISnapBehavior* UISnapBehavior::initWithItemSnapToPoint(id item, CGPoint point) {
  if (!UIDynamicItemConforms(item)) return nullptr;
  item_ = retain(item);
  snapPoint_ = point;
  return this;
}

void UISnapBehavior::setSnapPoint(CGPoint point) {
  snapPoint_ = point;
  wakeAnimator();
}

void UISnapBehavior::setDamping(CGFloat damping) {
  damping_ = std::isfinite(damping) ? std::clamp(damping, 0.0, 1.0) : 0.5;
  wakeAnimator();
}

std::vector<NSObject*> UISnapBehavior::itemList() const {
  if (!item_) return {};
  return {item_.get()};
}

void UISnapBehavior::stepBy(double dt) {
  if (!item_ || dt <= 0) return;
  const CGPoint at = UIDynamicItemCenter(item_.get());
  // Someone else put the item here: its old speed along that axis no longer applies.
  if (!written_ || at.x != lastWritten_.x) velocity_.x = 0;
  if (!written_ || at.y != lastWritten_.y) velocity_.y = 0;
  const double omega = 2 * std::numbers::pi * kFrequency;
  const double zeta = 0.1 + 0.9 * damping_;
  const Axis x = advance({at.x, velocity_.x}, snapPoint_.x, dt, omega, zeta);
  const Axis y = advance({at.y, velocity_.y}, snapPoint_.y, dt, omega, zeta);
  velocity_ = {x.velocity, y.velocity};
  lastWritten_ = {x.position, y.position};
  written_ = true;
  UIDynamicItemSetCenter(item_.get(), lastWritten_);
}

OBJC_IMPLEMENTATION(UISnapBehavior, UIDynamicBehavior) {
  cls.method<&UISnapBehavior::initWithItemSnapToPoint>("initWithItem:snapToPoint:");
  cls.method<&UISnapBehavior::snapPoint>("snapPoint");
  cls.method<&UISnapBehavior::setSnapPoint>("setSnapPoint:");
  cls.method<&UISnapBehavior::damping>("damping");
  cls.method<&UISnapBehavior::setDamping>("setDamping:");
}
OBJC_REGISTER(UISnapBehavior);
