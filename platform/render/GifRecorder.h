// Records a run as an animated GIF small enough for a README: frames are sampled at a
// reduced rate and size as they come, and encoded at the end with one palette for the
// whole run (libimagequant) and giflib, unchanged pixels left transparent so that a
// still screen costs almost nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/Bitmap.h"

struct GifRecorderOptions {
  int maxWidth = 320;           // frames wider than this are scaled down, keeping the aspect
  double framesPerSecond = 15;  // at most this many frames per second of the run
  double finalHold = 1.5;       // how long the last frame stays before the loop restarts
};

class GifRecorder {
 public:
  explicit GifRecorder(GifRecorderOptions options = {});

  // Offers the frame showing the screen at `time` (seconds, non-decreasing). It is kept
  // when a new sample is due; a frame equal to the last kept one only lengthens it.
  void addFrame(const Bitmap& frame, double time);

  std::size_t frameCount() const { return frames_.size(); }
  int width() const { return width_; }
  int height() const { return height_; }

  // Called after each frame is encoded with (frames done, frames in all).
  using Progress = std::function<void(std::size_t done, std::size_t total)>;
  // Writes the GIF; on failure answers false and says why in `error`.
  bool write(const std::string& path, const Progress& progress = {},
             std::string* error = nullptr) const;

 private:
  struct Frame {
    Bitmap picture;
    double start;
  };
  GifRecorderOptions options_;
  int width_ = 0;
  int height_ = 0;
  double nextSample_ = 0;
  double lastTime_ = 0;
  std::vector<Frame> frames_;
};
