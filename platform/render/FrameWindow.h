// A desktop window showing frames, with the mouse as a finger: press, drag, release.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "graphics/CGGeometry.h"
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

  // Shows the frame, scaled to fit and centred, or pixel for pixel where it fits to
  // within a pixel. Waits for the next refresh when a picture was shown less than one
  // ago.
  void present(const Bitmap& frame);
  // The same, for a frame that differs from the one presented last only within
  // `changed` (in the frame's pixels): only that box is copied to the window and shown.
  // The whole frame still goes out after a resize, an uncovering, a new frame size or a
  // frame shown scaled.
  void present(const Bitmap& frame, CGRect changed);
  // What the window shows, in its pixels, opaque: the frames as presented.
  Bitmap shown() const;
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
  // Where the last frame went in the window's pixels: its top left and its scale.
  struct Placement {
    int frameWidth = 0, frameHeight = 0;
    int windowWidth = 0, windowHeight = 0;
    int x = 0, y = 0;
    double scale = 1;
    bool oneToOne = true;
  };
  Placement placement_;
  // A point of the window (in its coordinates, as the mouse reports it) in frame pixels.
  double frameX(int windowX) const;
  double frameY(int windowY) const;
  bool pressed_ = false;
  bool closeRequested_ = false;
  bool needsPresent_ = true;
  double lastPresent_ = 0;  // seconds, SDL's clock
  std::vector<FrameKeyEvent> keys_;
};
