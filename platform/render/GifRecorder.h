// Records a run as an animated GIF small enough for a README, encoding as the run goes:
// frames are sampled at a reduced rate and size, and each is written as soon as the next
// one (which sets how long it shows) arrives. A frame is the box of pixels that changed
// since the frame before, with a palette of its own (libimagequant) and the unchanged
// pixels in that box left transparent, written with giflib. What is kept in memory is
// the last frame and the encoded one waiting for its time, whatever the run's length.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/Bitmap.h"

struct GifRecorderOptions {
  int maxWidth = 320;           // frames wider than this are scaled down, keeping the aspect
  double framesPerSecond = 15;  // at most this many frames per second of the run
  double finalHold = 1.0;       // how long the last frame stays before the loop restarts
};

class GifRecorder {
 public:
  explicit GifRecorder(GifRecorderOptions options = {});
  ~GifRecorder();
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // Creates the file; on failure answers false and says why in `error`.
  bool open(const std::string& path, std::string* error = nullptr);

  // Offers the frame showing the screen at `time` (seconds, non-decreasing). It is kept
  // when a new sample is due; a frame equal to the last kept one only lengthens it.
  void addFrame(const Bitmap& frame, double time);
  // Whether a frame offered at `time` would be kept (so that one need not be drawn).
  bool wantsFrame(double time) const;

  // Writes the last frame, held for the final hold, and closes the file. False, with the
  // reason in `error`, when there was no frame or a write failed along the way.
  bool finish(std::string* error = nullptr);

  std::size_t frameCount() const { return frames_ + (hasPending_ ? 1 : 0); }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  // An encoded frame waiting for its delay to be known.
  struct Encoded {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint8_t> indices;
    std::vector<std::uint8_t> palette;  // r, g, b for each colour
    bool transparent = false;
    double start = 0;
  };
  bool encode(const Bitmap& frame, double time);
  bool writePending(double end);
  bool fail(std::string why);

  GifRecorderOptions options_;
  struct File;
  std::unique_ptr<File> file_;
  std::string error_;
  int width_ = 0;
  int height_ = 0;
  double nextSample_ = 0;
  double lastTime_ = 0;
  double firstStart_ = 0;
  long centisecondsSoFar_ = 0;
  std::size_t frames_ = 0;
  Bitmap previous_;  // the last frame kept, at the GIF's size
  Encoded pending_;
  bool hasPending_ = false;
};
