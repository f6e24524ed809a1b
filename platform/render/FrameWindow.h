// A desktop window showing frames, with the mouse as a finger: press, drag, release.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "render/Bitmap.h"

struct FramePointerEvent {
  enum Phase { Began, Moved, Ended };
  Phase phase = Began;
  double x = 0;  // in the frame's pixels
  double y = 0;
};

// A key pressed in the window. Printable keys come as their character; the keys the
// simulator gives a meaning to without one are named.
struct FrameKeyEvent {
  enum Key { Character, Backspace, Escape, Tab, Up, Down, Left, Right, Enter, F1 };
  Key key = Character;
  char character = 0;  // for Character: the ASCII character typed ('?' with Shift held)
  bool shift = false;
};

class FrameWindow {
 public:
  // Opens a resizable window `width` × `height` screen points showing frames of any
  // size scaled to fit, kept in their aspect. On failure (no display) answers nullptr
  // and says why in `error`.
  static std::unique_ptr<FrameWindow> open(const std::string& title, int width, int height,
                                           std::string* error = nullptr);

  // The window's drawable size in the display's pixels: its size in screen points times
  // the display's pixel density. Frames this size show pixel for pixel.
  int pixelWidth() const;
  int pixelHeight() const;
  // How often the display shows a new picture, per second (60 when it does not say).
  double refreshRate() const;
  // Sleeps until the window system has something for poll(), or `seconds` have passed
  // (at most; 0 only looks). Answers whether something came.
  bool waitForEvents(double seconds);
  // Whether the window was resized, or uncovered, since the last present: what it shows
  // must be presented again even when the frame did not change.
  bool needsPresent() const { return needsPresent_; }
  ~FrameWindow();
  FrameWindow(const FrameWindow&) = delete;
  FrameWindow& operator=(const FrameWindow&) = delete;

  void present(const Bitmap& frame);
  // Handles what the window system has queued; the pointer events in frame pixels.
  std::vector<FramePointerEvent> poll();
  // The keys pressed since the last call, in order, as gathered by poll().
  std::vector<FrameKeyEvent> takeKeys() { return std::move(keys_); }
  // The window was closed, or Escape was pressed in it, or one of the signals given to
  // closeOnSignals() came.
  bool closeRequested() const { return closeRequested_; }
  // From now on until the window is gone, each of `signals` asks the window to close
  // instead of what it did before, and wakes waitForEvents() at once; the handlers there
  // before come back when the window goes.
  void closeOnSignals(std::initializer_list<int> signals);

 private:
  FrameWindow() = default;
  bool takeSignal();  // a signal came since the last look: the window is to close
  struct SDL;
  std::unique_ptr<SDL> sdl_;
  struct SignalWatch;
  std::unique_ptr<SignalWatch> signals_;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  bool pressed_ = false;
  bool closeRequested_ = false;
  bool needsPresent_ = true;
  bool vsync_ = false;
  double lastPresent_ = 0;  // seconds, SDL's clock
  std::vector<FrameKeyEvent> keys_;
};
