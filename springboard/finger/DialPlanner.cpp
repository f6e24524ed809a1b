#include "springboard/finger/DialPlanner.h"

#include <cmath>
#include <numbers>
#include <string>

#include "foundation/NSArray.h"
#include "objc/runtime.h"
#include "trace/DialFingerPlan.h"

namespace springboard {

namespace {

bool answers(NSObject* object, SEL sel) { return object && object->respondsToSelector(sel); }

// What the finger does for one step, in the trace layer's words.
std::string sequenceFor(const DialStep& step) {
  switch (step.kind) {
    case DialStep::Enter:
      return std::string(1, step.digit);
    case DialStep::Tap:
      return std::string("t") + step.digit;
    case DialStep::Clear:
      return "c";
    case DialStep::Adjust:  // the screen reader's, never the finger's
      return {};
  }
  return {};
}

}  // namespace

UIView* DialPlanner::dialInWindow(UIWindow* window) {
  UIView* front = nullptr;
  for (UIView* dial : screen::viewsOfClass(window, "RVCombinationWheel"))
    if (screen::isShowing(dial)) front = dial;
  return front;
}

bool DialPlanner::handles(UIWindow* window) const {
  UIView* dial = dialInWindow(window);
  std::optional<koravel::trace::DialGeometry> g = readGeometry(dial);
  if (!g) return false;
  // A finger on the ring, opposite the needle, has to reach the dial: a dial that shows
  // but takes no touches (the lock screen is locked out) is no control to work.
  const double r = (g->diameter + g->innerDiameter) * 0.25;
  const double a = g->needleAngle + std::numbers::pi;
  const CGPoint p = CGPointMake(g->centerX + r * std::cos(a), g->centerY - r * std::sin(a));
  for (UIView* v = window->hitTestWithEvent(window->convertPointFromView(p, nullptr), nullptr); v;
       v = v->superview())
    if (v == dial) return true;
  return false;
}

std::optional<koravel::trace::DialGeometry> DialPlanner::readGeometry(UIView* dial) {
  if (!dial) return std::nullopt;
  NSObject* source = send<id>(dial, "dataSource"_sel);
  const SEL innerSel = "diamaterForCombinationWheelInnerMask:"_sel;
  const SEL needleSel = "sizeForCombinationNeedleView:"_sel;
  if (!answers(source, innerSel) || !answers(source, needleSel)) return std::nullopt;
  auto* items = objc_cast<NSArray>(send<id>(dial, "wheelCombinationItems"_sel));
  auto* item = items ? objc_cast<UIView>(items->firstObject()) : nullptr;
  auto* wheel = objc_cast<UIView>(send<id>(dial, "wheel"_sel));
  if (!item || !wheel) return std::nullopt;

  koravel::trace::DialGeometry g;
  const CGPoint centre = screen::centerInWindow(dial);
  g.centerX = centre.x;
  g.centerY = centre.y;
  const CGRect bounds = dial->bounds();
  g.diameter = std::fmin(bounds.size.width, bounds.size.height);
  g.innerDiameter = send<double>(source, innerSel, static_cast<id>(dial));
  const CGSize needle = send<CGSize>(source, needleSel, static_cast<id>(dial));
  g.needleWidth = needle.width;
  g.needleHeight = needle.height;
  g.needleAngle = send<double>(dial, "needleAngle"_sel);
  g.items = static_cast<unsigned>(items->count());
  g.itemWidth = item->bounds().size.width;
  g.itemHeight = item->bounds().size.height;
  const CGAffineTransform t = wheel->transform();
  g.wheelRotation = std::atan2(t.b, t.a);
  // How forgiving the dial is, where it says: a dial that does not is an exact one.
  koravel::trace::DialTolerances& o = g.tolerances;
  const std::pair<const char*, double*> tolerances[] = {
      {"reversalHysteresis", &o.reversalHysteresis},
      {"filterMinCutoff", &o.filterMinCutoff},
      {"filterBeta", &o.filterBeta},
      {"filterDerivativeCutoff", &o.filterDerivativeCutoff},
      {"restSpeed", &o.restSpeed}};
  for (const auto& [selector, value] : tolerances) {
    const SEL sel = sel_registerName(selector);
    if (dial->respondsToSelector(sel)) *value = send<double>(dial, sel);
    if (!(std::isfinite(*value) && *value >= 0)) return std::nullopt;
  }

  for (double v : {g.centerX, g.centerY, g.diameter, g.innerDiameter, g.needleWidth, g.needleHeight,
                   g.needleAngle, g.itemWidth, g.itemHeight, g.wheelRotation})
    if (!std::isfinite(v)) return std::nullopt;
  if (!(g.diameter > 0)) return std::nullopt;
  return g;
}

std::optional<FingerPlan> DialPlanner::plan(const DialStep& step, UIWindow* window, int attempt) {
  if (attempt > 0) return FingerPlan{};
  std::optional<koravel::trace::DialGeometry> geometry = readGeometry(dialInWindow(window));
  if (!geometry) return std::nullopt;
  const std::optional<std::vector<koravel::trace::TouchSample>> planned =
      koravel::trace::planDialGestures(*geometry, sequenceFor(step), nullptr, 0);
  if (!planned) return std::nullopt;
  FingerPlan plan;
  plan.samples.reserve(planned->size());
  for (const auto& s : *planned) plan.samples.push_back(fromTraceSample(s));
  return plan;
}

}  // namespace springboard
