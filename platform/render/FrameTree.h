// The frame as it will be drawn: one node for each layer that draws, holding its
// presentation, how it is placed, how it is masked and the device pixels it and its
// sublayers may touch. The scan that builds it records each drawn layer's look and box
// with the damage tracker and notes whether anything animates.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "graphics/CGAffineTransform.h"
#include "render/PixelBox.h"
#include "render/RasterCache.h"

class CALayer;
class ContentPainter;
class DamageTracker;

struct FrameNode {
  CALayer* model = nullptr;
  std::shared_ptr<CALayer> shown;
  std::shared_ptr<CALayer> maskShown;
  std::unique_ptr<FrameNode> mask;  // an alpha mask's own tree, drawn in this layer's space
  cairo_matrix_t place{};           // this layer's bounds coordinates → its superlayer's
  bool clipMask = false;
  bool alphaMask = false;
  // A clipping mask over content of several draws: its coverage is rasterised once and
  // applied to the group of them, rather than clipping for each.
  bool rasterMask = false;
  const RasterCache::Raster* maskCoverage = nullptr;  // the raster of such a mask, kept
  // The layer draws one thing and holds nothing: its opacity goes into that draw
  // instead of a group.
  bool foldOpacity = false;
  PixelBox subtree;
  // The device pixels the layer's own draw sets whatever lies under them, its mask
  // aside (those of an opaque image drawn upright, wholly inside every clip by bounds
  // over it): a box within them needs nothing drawn under the layer.
  PixelBox replaces;
  std::uint64_t subtreeHash = 0;
  // The node's place in the drawing order (its own draws) and the end of its
  // subtree's: the nodes it holds are numbered [order + 1, orderEnd).
  int order = 0, orderEnd = 0;
  std::uint64_t look = 0;  // what the node draws itself, where and how placed
  bool drawsOwn = false;
  std::vector<FrameNode> children;
};

// The layer's bounds coordinates → its superlayer's.
CGAffineTransform layerGeometry(const CALayer& p);

// Builds the tree of one frame. What it finds goes into the tracker, the set of layers
// held and the animating flag, all of which the renderer reads afterwards.
class FrameScan {
 public:
  FrameScan(RasterCache& rasters, ContentPainter& painter, DamageTracker& damage)
      : rasters_(rasters), painter_(painter), damage_(damage) {}

  // Builds `root` for the tree of `layer`, placed with its bounds at the picture's top
  // left under `device` (points → pixels) within `picture`. False when nothing draws.
  bool scanRoot(FrameNode& root, CALayer* layer, const cairo_matrix_t& device,
                const PixelBox& picture);

  // Every layer the frame holds, whether it draws anything itself or not (a masked
  // container, a layer of an alpha mask): their rasters stay.
  const std::unordered_set<const CALayer*>& held() const { return held_; }
  void clearHeld() { held_.clear(); }
  // Whether some layer of the frame has an animation attached.
  bool animating() const { return animating_; }

 private:
  // Where one layer is scanned. `parent` maps its superlayer's bounds coordinates to
  // the device; `chain` is what its superlayers pass on and `index` its place among its
  // siblings. It draws within `clip` (device). With `record`, its look and its box
  // within `reach` go to the damage tracker. `reach` is `clip` but for rasterised
  // masks: where the coverage of one of those changes is found by comparing its
  // rasters, so the boxes of what it holds need not follow its outline (which would
  // make a changed outline damage all it holds).
  struct Place {
    cairo_matrix_t parent{};
    std::uint64_t chain = 0;
    std::uint64_t index = 0;
    PixelBox clip;
    PixelBox reach;
    // The pixels wholly inside every clip by bounds (masks are not counted in).
    PixelBox inner;
    bool isRoot = false;
    bool record = true;
  };
  // Fills `n` for `model`; false when the layer draws nothing at all.
  bool scan(FrameNode& n, CALayer* model, Place at);

  RasterCache& rasters_;
  ContentPainter& painter_;
  DamageTracker& damage_;
  std::unordered_set<const CALayer*> held_;
  bool animating_ = false;
  int nextOrder_ = 0;
};
