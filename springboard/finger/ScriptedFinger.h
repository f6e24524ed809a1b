// The scripted finger: carries out a dial sequence on whatever the screen shows, as a
// person would, by looking at the view tree and planning touches.
//
// It knows the screen only through platform calls and the runtime: views are found
// by class name (objc_getClass and isKindOfClass:, so a class that is not in the
// process finds nothing), a key's character is read with "stringCharacter" sent
// through the runtime, and positions come from convertPoint into the window. It never
// includes a header of what it looks at, so it can plan for controls that come from a
// plug-in.
//
// Planning is split by control: a FingerPlanner knows one kind (the stock keypad here,
// the dial in DialPlanner.h) and says whether the screen shows it. For each step the
// finger asks the first planner that handles the screen for the touches of the step,
// plays them, lets the screen settle, and asks again while the planner wants another go
// (a clear repeats Delete until the dots are empty).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "springboard/finger/TouchRecording.h"
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

namespace springboard {

// One step of --dial: a digit entered ("5"), a tap on a digit ("t5"), a clear ("c"), or
// a digit reached by adjusting and then activated through the screen reader ("a5").
struct DialStep {
  enum Kind { Enter, Tap, Clear, Adjust };
  Kind kind = Enter;
  char digit = 0;  // '0' … '9' for Enter, Tap and Adjust
  friend bool operator==(const DialStep&, const DialStep&) = default;
};

// Nothing, with `error` saying where, for text that is not such steps.
std::optional<std::vector<DialStep>> parseDialSequence(std::string_view text, std::string* error);

// Reading the screen.
namespace screen {
// Every view under `root` (itself included), back to front and depth first, that is
// of the named class or a subclass of it.
std::vector<UIView*> viewsOfClass(UIView* root, const char* className);
// The view and all its ancestors are shown (not hidden, alpha 0.01 or more).
bool isShowing(UIView* view);
// The centre of the view's bounds in window coordinates (zero for nil).
CGPoint centerInWindow(UIView* view);
// The text of "stringCharacter", when the view answers it.
std::optional<std::string> stringCharacter(UIView* view);
// Whether a touch at the view's centre would reach the view, or a view it lies in that
// takes touches for it: nothing in front of it takes the touch, and no view between it
// and the one that does refuses touches.
bool isTouchable(UIWindow* window, UIView* view);
// An unsigned number the view answers to a selector taking nothing, when it does.
std::optional<unsigned long> unsignedValue(UIView* view, const char* selector);
}  // namespace screen

// What a planner plans for one step.
struct FingerPlan {
  std::vector<TouchSample> samples;  // times from the start of the plan
  bool again = false;                // ask again for the same step once these are played
};

class FingerPlanner {
 public:
  virtual ~FingerPlanner() = default;
  virtual const char* name() const = 0;
  // The screen shows the control this planner works.
  virtual bool handles(UIWindow* window) const = 0;
  // The touches for the step; nothing when the step cannot be done on this screen.
  // `attempt` counts the times this step was planned before.
  virtual std::optional<FingerPlan> plan(const DialStep& step, UIWindow* window, int attempt) = 0;
};

// The stock keypad: keys of the classes SBPasscodeNumberPadButton or TPNumberPadButton
// whose centre takes a touch; Delete is the SBUIPasscodeBackspaceButton; the dots are
// the SBUIPasscodeEntryField's "numberOfFilledDots".
class KeypadPlanner : public FingerPlanner {
 public:
  static constexpr double kPressDuration = 0.08;
  const char* name() const override { return "keypad"; }
  bool handles(UIWindow* window) const override;
  std::optional<FingerPlan> plan(const DialStep& step, UIWindow* window, int attempt) override;

  // A press and lift at one point.
  static std::vector<TouchSample> tap(CGPoint point);
  // The showing, touchable key for a digit, or nil.
  static UIView* keyForDigit(UIWindow* window, char digit);
};

class ScriptedFinger {
 public:
  // Plays samples whose times count from the start of the plan, in the window, moving
  // the clock as it goes.
  using Player = std::function<void(const std::vector<TouchSample>&)>;
  // Lets the screen run for a while (animations, queued key presses).
  using Waiter = std::function<void(double seconds)>;

  ScriptedFinger(UIWindow* window, Player player, Waiter waiter);
  void addPlanner(std::unique_ptr<FingerPlanner> planner);
  // Carries out Adjust steps (the finger has no part in them); without one they fail.
  using AccessibilityStep = std::function<bool(char digit, std::string* why)>;
  void setAccessibilityStep(AccessibilityStep step) { accessibilityStep_ = std::move(step); }

  static constexpr double kSettle = 0.2;
  static constexpr int kMaxAttempts = 20;

  // Carries out the steps in order; false, with `error`, when a step cannot be done.
  bool perform(const std::vector<DialStep>& steps, std::string* error);
  // The planner that would handle the screen now, or nil.
  FingerPlanner* plannerForScreen() const;

 private:
  UIWindow* window_;
  Player player_;
  Waiter waiter_;
  std::vector<std::unique_ptr<FingerPlanner>> planners_;
  AccessibilityStep accessibilityStep_;
};

}  // namespace springboard
