// What koravel-sim's window adds to the mouse: keys that make the scripted finger dial,
// tap and clear on the screen as it stands, a key that locks again, a list of the keys,
// and a marker of where the finger touches.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "render/Bitmap.h"
#include "render/FrameWindow.h"
#include "render/LayerRenderer.h"
#include "springboard/finger/ScriptedFinger.h"
#include "springboard/host/SBLockScreen.h"

namespace springboard {

// Keys to finger steps. A digit dials it, 't' then a digit taps it, Backspace clears;
// each step is planned when its turn comes, on the screen as the step before left it,
// and played as the clock reaches its samples, so the window keeps drawing the turn.
// 'l' locks again after an unlock, '?' or F1 shows or hides the list of keys, 'q' or
// Escape quits. Keys the keyboard gives no meaning to are left to others.
class WindowKeyboard {
 public:
  using Say = std::function<void(const std::string&)>;
  // How long a step waits for a control to show before the finger gives it up.
  static constexpr double kWaitForControl = 1.0;

  WindowKeyboard(LockScreenHost* host, Say say);
  ~WindowKeyboard();

  // Handles the keys; false once one of them asks to quit.
  bool handle(const std::vector<FrameKeyEvent>& keys, double now);
  // The samples due by `now`, in order; plans the next step once a plan and its settle
  // time are over.
  std::vector<TouchSample> due(double now);
  // The finger is playing a step, or has steps waiting.
  bool busy() const { return !playing_.empty() || !steps_.empty() || settleUntil_ > 0; }
  bool helpShown() const { return help_; }
  // The list of keys, over the picture, when shown; `scale` is the picture's pixels per
  // point.
  void drawHelp(Bitmap& picture, double scale);

  // The keys and what they do, as the list shows them.
  static std::vector<std::pair<std::string, std::string>> helpLines();

 private:
  void plan(double now);

  LockScreenHost* host_;
  Say say_;
  std::vector<std::unique_ptr<FingerPlanner>> planners_;
  std::deque<DialStep> steps_;
  std::deque<TouchSample> playing_;  // absolute times
  int attempt_ = 0;
  bool again_ = false;
  double settleUntil_ = 0;
  bool retry_ = false;        // no control showed yet: look again once settled
  double waitingSince_ = -1;  // since when the step waits for one
  bool tapNext_ = false;
  bool help_ = false;
  std::shared_ptr<UIView> helpView_;
  LayerRenderer helpRenderer_;
  Bitmap helpPicture_;
};

// A translucent dot where the finger is down, kept a moment after it lifts so that a
// quick tap shows in a frame too.
class TouchMarker {
 public:
  static constexpr double kRadius = 16;      // points
  static constexpr double kAfterLift = 0.2;  // seconds

  void touch(UITouchPhase phase, CGPoint location, double now);
  // Draws the dot into a picture of the window at `scale` pixels per point.
  void draw(Bitmap& picture, double scale, double now) const;
  // The box of pixels the dot may cover where it is now, at `scale`.
  CGRect bounds(double scale) const;
  bool showsAt(double now) const { return down_ || now < liftedAt_ + kAfterLift; }

 private:
  CGPoint location_{0, 0};
  bool down_ = false;
  double liftedAt_ = -1e300;
};

// Copies the pixels of `from` within `box` into `to`, a picture of the same size; any
// other size makes `to` a copy of all of `from`.
void copyBox(Bitmap& to, const Bitmap& from, CGRect box);

// Draws `over` onto `picture` with its top left at (x, y) pixels; both premultiplied.
void compositeOver(Bitmap& picture, const Bitmap& over, int x, int y);

}  // namespace springboard
