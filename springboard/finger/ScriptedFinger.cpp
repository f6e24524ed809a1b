#include "springboard/finger/ScriptedFinger.h"

#include "foundation/NSString.h"
#include "objc/runtime.h"

namespace springboard {

std::optional<std::vector<DialStep>> parseDialSequence(std::string_view text, std::string* error) {
  std::vector<DialStep> steps;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      steps.push_back({DialStep::Enter, c});
    } else if (c == 'c') {
      steps.push_back({DialStep::Clear, 0});
    } else if ((c == 't' || c == 'a') && i + 1 < text.size() && text[i + 1] >= '0' &&
               text[i + 1] <= '9') {
      steps.push_back({c == 't' ? DialStep::Tap : DialStep::Adjust, text[++i]});
    } else {
      if (error)
        *error = c == 't' || c == 'a'
                     ? "'" + std::string(1, c) + "' at position " + std::to_string(i + 1) +
                           " is not followed by a digit"
                     : "'" + std::string(1, c) + "' at position " + std::to_string(i + 1) +
                           " is not a digit, 'c', or 't' or 'a' with a digit";
      return std::nullopt;
    }
  }
  return steps;
}

namespace screen {

namespace {
void collect(UIView* view, Class cls, std::vector<UIView*>& out) {
  if (view->isKindOfClass(cls)) out.push_back(view);
  for (const auto& sub : view->subviewList()) collect(sub.get(), cls, out);
}
}  // namespace

std::vector<UIView*> viewsOfClass(UIView* root, const char* className) {
  std::vector<UIView*> out;
  Class cls = objc_getClass(className);
  if (root && cls) collect(root, cls, out);
  return out;
}

bool isShowing(UIView* view) {
  for (UIView* v = view; v; v = v->superview())
    if (v->isHidden() || v->alpha() < 0.01) return false;
  return view != nullptr;
}

CGPoint centerInWindow(UIView* view) {
  if (!view) return CGPointZero;
  CGRect b = view->bounds();
  return view->convertPointToView(CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)), nullptr);
}

std::optional<std::string> stringCharacter(UIView* view) {
  if (!view || !view->respondsToSelector("stringCharacter"_sel)) return std::nullopt;
  NSString* s = send<NSString*>(view, "stringCharacter"_sel);
  if (!s) return std::nullopt;
  return s->str();
}

bool isTouchable(UIWindow* window, UIView* view) {
  if (!window || !view) return false;
  UIView* hit = window->hitTestWithEvent(
      window->convertPointFromView(centerInWindow(view), nullptr), nullptr);
  // The touch reaches the view itself, or a view it lies in that takes the touches of
  // the views inside it (a number pad over its keys): every view on the way up has to
  // take touches too, or the touch stops short of the view.
  if (!hit || hit == window) return false;
  for (UIView* v = view; v; v = v->superview()) {
    if (v == hit) return true;
    if (v != view && !v->isUserInteractionEnabled()) return false;
  }
  return false;
}

std::optional<unsigned long> unsignedValue(UIView* view, const char* selector) {
  SEL sel = sel_registerName(selector);
  if (!view || !view->respondsToSelector(sel)) return std::nullopt;
  return send<NSUInteger>(view, sel);
}

}  // namespace screen

std::vector<TouchSample> KeypadPlanner::tap(CGPoint point) {
  return {{0, UITouchPhaseBegan, point, 0}, {kPressDuration, UITouchPhaseEnded, point, 0}};
}

UIView* KeypadPlanner::keyForDigit(UIWindow* window, char digit) {
  for (const char* cls : {"SBPasscodeNumberPadButton", "TPNumberPadButton"}) {
    for (UIView* key : screen::viewsOfClass(window, cls)) {
      auto ch = screen::stringCharacter(key);
      if (ch && ch->size() == 1 && (*ch)[0] == digit && screen::isShowing(key) &&
          screen::isTouchable(window, key))
        return key;
    }
  }
  return nullptr;
}

bool KeypadPlanner::handles(UIWindow* window) const {
  for (char d = '0'; d <= '9'; ++d)
    if (!keyForDigit(window, d)) return false;
  return true;
}

std::optional<FingerPlan> KeypadPlanner::plan(const DialStep& step, UIWindow* window, int attempt) {
  if (step.kind == DialStep::Clear) {
    unsigned long filled = 0;
    for (UIView* field : screen::viewsOfClass(window, "SBUIPasscodeEntryField"))
      if (screen::isShowing(field))
        filled = screen::unsignedValue(field, "numberOfFilledDots").value_or(0);
    if (filled == 0) return FingerPlan{};
    for (UIView* del : screen::viewsOfClass(window, "SBUIPasscodeBackspaceButton"))
      if (screen::isShowing(del) && screen::isTouchable(window, del))
        return FingerPlan{tap(screen::centerInWindow(del)), true};
    return std::nullopt;
  }
  if (attempt > 0) return FingerPlan{};
  UIView* key = keyForDigit(window, step.digit);
  if (!key) return std::nullopt;
  return FingerPlan{tap(screen::centerInWindow(key)), false};
}

ScriptedFinger::ScriptedFinger(UIWindow* window, Player player, Waiter waiter)
    : window_(window), player_(std::move(player)), waiter_(std::move(waiter)) {}

void ScriptedFinger::addPlanner(std::unique_ptr<FingerPlanner> planner) {
  planners_.push_back(std::move(planner));
}

FingerPlanner* ScriptedFinger::plannerForScreen() const {
  for (const auto& p : planners_)
    if (p->handles(window_)) return p.get();
  return nullptr;
}

bool ScriptedFinger::perform(const std::vector<DialStep>& steps, std::string* error) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const DialStep& step = steps[i];
    if (step.kind == DialStep::Adjust) {
      std::string why = "no screen reader runs";
      if (!accessibilityStep_ || !accessibilityStep_(step.digit, &why)) {
        if (error) *error = "step " + std::to_string(i + 1) + ": " + why;
        return false;
      }
      waiter_(kSettle);
      continue;
    }
    for (int attempt = 0;; ++attempt) {
      FingerPlanner* planner = plannerForScreen();
      if (!planner) {
        if (error)
          *error =
              "step " + std::to_string(i + 1) + ": the screen shows no control the finger knows";
        return false;
      }
      if (attempt >= kMaxAttempts) {
        if (error)
          *error = "step " + std::to_string(i + 1) + ": still not done after " +
                   std::to_string(kMaxAttempts) + " tries";
        return false;
      }
      std::optional<FingerPlan> plan = planner->plan(step, window_, attempt);
      if (!plan) {
        if (error)
          *error = "step " + std::to_string(i + 1) + ": the " + planner->name() +
                   " shows nowhere to do it";
        return false;
      }
      if (!plan->samples.empty()) {
        player_(plan->samples);
        waiter_(kSettle);
      }
      if (!plan->again) break;
    }
  }
  return true;
}

}  // namespace springboard
