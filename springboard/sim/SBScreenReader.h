// A stand-in screen reader for the simulated lock screen.
//
// It finds the accessibility elements of the window (showing views that answer YES to
// isAccessibilityElement, back to front and depth first), keeps one of them in focus
// with a ring drawn round it, and operates it only through the accessibility protocol:
// increment, decrement, activate and its first custom action. What it would say aloud
// is written as "speaks: …" lines; the first line, written when it starts, warns that
// the output reveals what is spoken, the digits under the needle included.
//
// While it exists it is the platform's running screen reader (so that
// UIAccessibilityIsVoiceOverRunning answers YES) and speaks every announcement posted.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "render/FrameWindow.h"
#include "uikit/UIAccessibility.h"
#include "uikit/UIWindow.h"

class CAShapeLayer;

namespace springboard {

class ScreenReader : public UIAccessibilityScreenReader {
 public:
  static constexpr const char* kWarning =
      "(screen reader on: this output says aloud what the screen reader would, the digits "
      "under the needle included; whoever sees or hears it can follow the passcode)";

  // Starts reading `window`, writing what it speaks to `out`; nothing is in focus yet.
  ScreenReader(UIWindow* window, std::ostream& out);
  ~ScreenReader() override;
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  // The elements in reading order.
  std::vector<NSObject*> elements() const;
  NSObject* focused() const { return focused_.lock().get(); }

  // Each answers whether it did something. Moving the focus speaks the element reached
  // (after the last comes the first again); adjusting speaks the new value, after
  // whatever the element announced from the adjustment.
  bool focusNext();
  bool focusPrevious();
  bool increment();
  bool decrement();
  bool activate();
  bool performCustomAction();
  // Tab / Shift-Tab, Up, Down, Enter and 'c'; other keys are not its own (NO).
  bool handleKey(const FrameKeyEvent& key);
  // The keys handleKey gives a meaning to: Tab, Up, Down, Enter and 'c'.
  static bool ownsKey(const FrameKeyEvent& key);

  // Dials `digit` as a person would without sight: moves the focus to the first
  // adjustable element, adjusts it the shorter way round until its value is the digit,
  // and activates it. `wait` lets the screen run between gestures. False, with `why`,
  // when there is no adjustable element or it never reads the digit.
  bool dialDigit(char digit, const std::function<void(double seconds)>& wait, std::string* why);

  void accessibilityNotificationPosted(UIAccessibilityNotifications notification,
                                       id argument) override;

 private:
  void speak(const std::string& text);
  void focus(NSObject* element);
  void speakElement(NSObject* element);
  bool adjust(bool up);
  void drawRing();

  UIWindow* window_;
  std::ostream& out_;
  std::weak_ptr<NSObject> focused_;
  std::shared_ptr<CAShapeLayer> outerRing_;
  std::shared_ptr<CAShapeLayer> innerRing_;
};

}  // namespace springboard
