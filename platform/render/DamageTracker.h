// What changed on screen since the last frame, as a few boxes of device pixels.
//
// Each frame records every layer that draws: a number for its look and the box it
// covers. A layer whose look or box differs from the last frame damages both boxes,
// one that appeared its new box, one that went its old one. Boxes known to have
// changed otherwise (where a mask's coverage moved) are added as they are.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "render/PixelBox.h"

class CALayer;

class DamageTracker {
 public:
  // Starts a frame: what was recorded so far becomes the last frame's.
  void beginFrame();
  // Forgets this frame's records, so that the next frame is all new.
  void forgetFrame() { seen_.clear(); }

  void record(const CALayer* layer, std::uint64_t look, const PixelBox& box) {
    seen_[layer] = {look, box};
  }
  void addChanged(const PixelBox& box) { changed_.push_back(box); }
  // Whether `layer` drew the same look in the same box in this frame and the last (or
  // drew nothing in both).
  bool sameAsLastFrame(const CALayer* layer) const;
  // Boxes that hold every pixel where two A8 rasters (placed at `was` and `now`, clear
  // outside) differ: tiles of 32 × 32 pixels that differ anywhere, each run of them
  // along a band of rows one box. A moved stretch of outline gives boxes along it, and
  // a row whose coverage changes at both ends does not become one box across.
  void addCoverageChanges(cairo_surface_t* before, const PixelBox& was, cairo_surface_t* after,
                          const PixelBox& now);

  // The boxes of what changed, appeared or went since the last frame (old and new),
  // within the picture, merged into a few: boxes that overlap, or whose union costs
  // little more than the two, become one, and there are never more than kMaxBoxes.
  // Each box is redrawn with a rectangular clip, the cheapest Cairo has, and group
  // surfaces no larger than the box.
  static constexpr std::size_t kMaxBoxes = 12;
  std::vector<PixelBox> damageSinceLastFrame(const PixelBox& picture) const;

 private:
  struct Seen {
    std::uint64_t look = 0;
    PixelBox box;
  };
  std::unordered_map<const CALayer*, Seen> seen_, seenBefore_;
  std::vector<PixelBox> changed_;
};
