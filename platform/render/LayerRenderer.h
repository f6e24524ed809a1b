// Draws what is on screen: a layer tree, at the values its presentation shows now, with
// Cairo and Pango, into a Bitmap at a device scale (pixels per point). It knows layers
// only: a view's content reaches it as its layer's contents (an image, or the text
// record a label sets).
//
// Every layer is drawn back to front: its background over its bounds, its contents
// (an image placed by its gravity, or a text), a shape layer's fill and stroke, then
// its sublayers. A layer's transform acts about its anchor point; its
// opacity applies to it and its sublayers as one group; masksToBounds clips all of it
// to the bounds; a mask keeps only what lies where the mask layer draws, weighted by
// the mask's alpha. Hidden layers, layers with opacity 0 and layers whose transform
// collapses them to nothing are skipped with everything inside them.
//
// Text is laid out through CATextLayout, as UILabel measures it, so a label fitted
// with sizeToFit shows all of its text.
//
// Work follows what changed. Content that stays the same is kept as a raster between
// frames: shapes, labels and scaled images placed axis-aligned, drawn again only when
// their content or sub-pixel placement changes; text under a rotation as an upright
// raster at its scale, resampled through the rotation (which differs from text laid out
// rotated by antialiasing only: a channel level or a few at glyph edges). Group
// surfaces cover the layer's box, not the whole clip, and a layer that draws a single
// thing takes its opacity into that draw. The lead of the drawing order that drew the
// same in two frames running (a wallpaper and the veils over it, up to the first group,
// mask or border) is kept as one picture, which each frame copies before drawing the
// rest. A mask's outline that changes within the box of its raster redraws only the
// rows where it moved. An incremental renderer also keeps the last frame: it redraws only the
// boxes of the layers that moved, animated, changed, appeared or went (old and new),
// and the rest of the picture stays as it was. A box that an opaque image drawn upright
// covers whole (inside its clips, and where it lies in a clipping mask's group, inside
// the mask's whole coverage) is drawn from that image on, straight onto the picture.
#pragma once

#include <memory>

#include "graphics/CGColor.h"
#include "graphics/CGGeometry.h"
#include "render/Bitmap.h"

class CALayer;
struct FrameNode;
struct PixelBox;

class LayerRenderer {
 public:
  LayerRenderer();
  ~LayerRenderer();
  LayerRenderer(const LayerRenderer&) = delete;
  LayerRenderer& operator=(const LayerRenderer&) = delete;

  // What shows where nothing is drawn; opaque black, as a screen is.
  void setBackdrop(CGColor color) { backdrop_ = color; }

  // Draws the tree of `root` (placed with its bounds at the picture's top left) into
  // `target`, which is resized to the root's bounds times the scale, rounded up. A nil
  // root, or a scale that is not a positive finite number, gives an empty bitmap.
  void render(CALayer* root, double scale, Bitmap& target);
  Bitmap render(CALayer* root, double scale);

  // Incremental: each frame starts from the last one this renderer drew, which
  // `target` must still hold (the same bitmap, untouched); a new bitmap, size, scale or
  // backdrop is drawn whole. Off by default: every frame is drawn whole.
  void setIncremental(bool on) { incremental_ = on; }
  // Off: nothing is kept as a raster, every layer is drawn from its description each
  // frame (the reference the kept rasters are checked against). On by default.
  void setKeepsRasters(bool on);
  // The next frame is drawn whole even when incremental.
  void invalidate() { fullRedrawDue_ = true; }
  // Whether the last render changed any pixel of the target, and the box (in pixels)
  // that it redrew.
  bool changed() const { return changed_; }
  CGRect damageBounds() const { return damageBounds_; }
  // Whether some layer of the last frame drawn has an animation still running, so that
  // the next frame may differ with nothing else changing.
  bool animating() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  CGColor backdrop_ = kCGColorBlack;
  bool incremental_ = false;
  bool fullRedrawDue_ = false;
  bool changed_ = false;
  CGRect damageBounds_{};
  const void* lastTarget_ = nullptr;
  int lastWidth_ = 0, lastHeight_ = 0;
  double lastScale_ = 0;
  CGColor lastBackdrop_ = kCGColorBlack;
  bool keepsRasters_ = true;

  static constexpr double kMaxLeadPixels = 4e6;
  // Where the frame's drawing starts in the drawing order: past the lead kept as one
  // picture (made now if it is due), or at 0.
  int keptLead(const FrameNode& tree, double scale, const PixelBox& picture);
};
