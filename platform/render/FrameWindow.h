// A desktop window showing frames, with the mouse as a finger: press, drag, release.
#pragma once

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

class FrameWindow {
 public:
  // Opens a window `width` × `height` screen pixels showing frames of any size scaled
  // to fit. On failure (no display) answers nullptr and says why in `error`.
  static std::unique_ptr<FrameWindow> open(const std::string& title, int width, int height,
                                           std::string* error = nullptr);
  ~FrameWindow();
  FrameWindow(const FrameWindow&) = delete;
  FrameWindow& operator=(const FrameWindow&) = delete;

  void present(const Bitmap& frame);
  // Handles what the window system has queued; the pointer events in frame pixels.
  std::vector<FramePointerEvent> poll();
  // The window was closed, or Escape was pressed in it.
  bool closeRequested() const { return closeRequested_; }

 private:
  FrameWindow() = default;
  struct SDL;
  std::unique_ptr<SDL> sdl_;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  bool pressed_ = false;
  bool closeRequested_ = false;
};
