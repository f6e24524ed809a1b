#include "springboard/sim/SBScreenReader.h"

#include <algorithm>

#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "quartz/CALayer.h"
#include "quartz/CAShapeLayer.h"
#include "quartz/UIBezierPath.h"
#include "springboard/finger/ScriptedFinger.h"

namespace springboard {

namespace {

constexpr double kRingOutset = 6;
constexpr double kRingCornerRadius = 12;
// Between two adjusting swipes: what a person takes to hear the value and swipe again.
constexpr double kSwipeInterval = 0.3;

void collectElements(UIView* view, std::vector<NSObject*>& out) {
  if (!screen::isShowing(view)) return;
  if (UIAccessibility::isElement(view)) {
    out.push_back(view);
    return;  // an element speaks for what it holds
  }
  for (const auto& sub : view->subviewList()) collectElements(sub.get(), out);
}

std::string text(NSString* s) { return s ? s->str() : std::string(); }

std::string traitWords(UIAccessibilityTraits traits) {
  std::string words;
  auto add = [&](UIAccessibilityTraits bit, const char* word) {
    if (!(traits & bit)) return;
    if (!words.empty()) words += ", ";
    words += word;
  };
  add(UIAccessibilityTraitNotEnabled, "dimmed");
  add(UIAccessibilityTraitButton, "button");
  add(UIAccessibilityTraitHeader, "heading");
  add(UIAccessibilityTraitAdjustable, "adjustable");
  return words;
}

std::shared_ptr<CAShapeLayer> ringLayer(CGColor colour, double width) {
  std::shared_ptr<CAShapeLayer> ring = retain(CAShapeLayer::layer());
  ring->setFillColor(CGColor{0, 0, 0, 0});
  ring->setStrokeColor(colour);
  ring->setLineWidth(width);
  ring->setHidden(YES);
  return ring;
}

}  // namespace

ScreenReader::ScreenReader(UIWindow* window, std::ostream& out)
    : window_(window),
      out_(out),
      outerRing_(ringLayer(CGColor{0, 0, 0, 0.85}, 5)),
      innerRing_(ringLayer(CGColor{1, 1, 1, 1}, 2.5)) {
  speak(kWarning);
  CALayer* top = window_->layer();
  outerRing_->setFrame(window_->bounds());
  innerRing_->setFrame(window_->bounds());
  top->addSublayer(outerRing_.get());
  top->addSublayer(innerRing_.get());
  UIAccessibilitySetScreenReader(this);
}

ScreenReader::~ScreenReader() {
  UIAccessibilitySetScreenReader(nullptr);
  outerRing_->removeFromSuperlayer();
  innerRing_->removeFromSuperlayer();
}

void ScreenReader::speak(const std::string& line) { out_ << "speaks: " << line << std::endl; }

std::vector<NSObject*> ScreenReader::elements() const {
  std::vector<NSObject*> found;
  collectElements(window_, found);
  return found;
}

void ScreenReader::focus(NSObject* element) {
  focused_ = element ? std::weak_ptr<NSObject>(retain(element)) : std::weak_ptr<NSObject>();
  drawRing();
  if (element) speakElement(element);
}

void ScreenReader::speakElement(NSObject* element) {
  std::string line = text(UIAccessibility::label(element));
  for (const std::string& part :
       {text(UIAccessibility::value(element)), traitWords(UIAccessibility::traits(element))}) {
    if (part.empty()) continue;
    line += (line.empty() ? "" : ", ") + part;
  }
  if (const std::string hint = text(UIAccessibility::hint(element)); !hint.empty())
    line += (line.empty() ? "" : ". ") + hint;
  speak(line);
}

void ScreenReader::drawRing() {
  NSObject* element = focused();
  const bool shown = element != nullptr;
  for (CAShapeLayer* ring : {outerRing_.get(), innerRing_.get()}) {
    ring->setHidden(!shown);
    if (!shown) continue;
    const CGRect frame = CGRectInset(UIAccessibility::frame(element), -kRingOutset, -kRingOutset);
    ring->setPath(
        UIBezierPath::bezierPathWithRoundedRectCornerRadius(frame, kRingCornerRadius)->CGPath());
  }
}

bool ScreenReader::focusNext() {
  const std::vector<NSObject*> all = elements();
  if (all.empty()) return false;
  auto at = std::find(all.begin(), all.end(), focused());
  focus(at == all.end() || at + 1 == all.end() ? all.front() : *(at + 1));
  return true;
}

bool ScreenReader::focusPrevious() {
  const std::vector<NSObject*> all = elements();
  if (all.empty()) return false;
  auto at = std::find(all.begin(), all.end(), focused());
  focus(at == all.end() || at == all.begin() ? all.back() : *(at - 1));
  return true;
}

bool ScreenReader::adjust(bool up) {
  std::shared_ptr<NSObject> element = focused_.lock();
  if (!element || !(UIAccessibility::traits(element.get()) & UIAccessibilityTraitAdjustable))
    return false;
  if (up)
    UIAccessibility::increment(element.get());
  else
    UIAccessibility::decrement(element.get());
  // As the device's reader does: the new value is spoken after an adjustment, whatever
  // the element announced from it besides.
  speak(text(UIAccessibility::value(element.get())));
  return true;
}

bool ScreenReader::increment() { return adjust(true); }
bool ScreenReader::decrement() { return adjust(false); }

bool ScreenReader::activate() {
  std::shared_ptr<NSObject> element = focused_.lock();
  return element && UIAccessibility::activate(element.get());
}

bool ScreenReader::performCustomAction() {
  std::shared_ptr<NSObject> element = focused_.lock();
  if (!element) return false;
  NSArray* actions = UIAccessibility::customActions(element.get());
  if (!actions || actions->count() == 0) return false;
  auto* action = objc_cast<UIAccessibilityCustomAction>(actions->firstObject());
  return action && action->perform();
}

bool ScreenReader::ownsKey(const FrameKeyEvent& key) {
  switch (key.key) {
    case FrameKeyEvent::Tab:
    case FrameKeyEvent::Up:
    case FrameKeyEvent::Down:
    case FrameKeyEvent::Enter:
      return true;
    case FrameKeyEvent::Character:
      return key.character == 'c';
    default:
      return false;
  }
}

bool ScreenReader::handleKey(const FrameKeyEvent& key) {
  switch (key.key) {
    case FrameKeyEvent::Tab:
      return key.shift ? focusPrevious() : focusNext();
    case FrameKeyEvent::Up:
      return increment();
    case FrameKeyEvent::Down:
      return decrement();
    case FrameKeyEvent::Enter:
      return activate();
    case FrameKeyEvent::Character:
      return key.character == 'c' && performCustomAction();
    default:
      return false;
  }
}

bool ScreenReader::dialDigit(char digit, const std::function<void(double)>& wait,
                             std::string* why) {
  auto fail = [&](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  const std::vector<NSObject*> all = elements();
  auto adjustable = std::find_if(all.begin(), all.end(), [](NSObject* e) {
    return (UIAccessibility::traits(e) & UIAccessibilityTraitAdjustable) != 0;
  });
  if (adjustable == all.end()) return fail("the screen reader finds nothing to adjust");
  if (UIAccessibility::traits(*adjustable) & UIAccessibilityTraitNotEnabled)
    return fail("the adjustable element is dimmed");
  // Through the elements in order, as swiping to it would.
  for (std::size_t moves = 0; focused() != *adjustable && moves <= all.size(); ++moves) focusNext();
  if (focused() != *adjustable) return fail("the focus does not reach the adjustable element");

  auto current = [&]() -> int {
    const std::string value = text(UIAccessibility::value(focused()));
    return value.size() == 1 && value[0] >= '0' && value[0] <= '9' ? value[0] - '0' : -1;
  };
  const int wanted = digit - '0';
  for (int swipes = 0; current() != wanted; ++swipes) {
    const int now = current();
    if (now < 0 || swipes >= 10)
      return fail("the adjustable element never reads " + std::string(1, digit));
    const int up = (wanted - now + 10) % 10;
    adjust(up <= 10 - up);
    wait(kSwipeInterval);
  }
  if (!activate()) return fail("the adjustable element did not take the activation");
  return true;
}

void ScreenReader::accessibilityNotificationPosted(UIAccessibilityNotifications notification,
                                                   id argument) {
  switch (notification) {
    case UIAccessibilityAnnouncementNotification:
      if (auto* s = objc_cast<NSString>(argument)) speak(s->str());
      break;
    case UIAccessibilityScreenChangedNotification: {
      const std::vector<NSObject*> all = elements();
      focus(all.empty() ? nullptr : all.front());
      break;
    }
    case UIAccessibilityLayoutChangedNotification: {
      const std::vector<NSObject*> all = elements();
      if (std::find(all.begin(), all.end(), focused()) == all.end()) focus(nullptr);
      drawRing();
      break;
    }
    default:
      break;
  }
}

}  // namespace springboard
