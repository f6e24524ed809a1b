// Draws what is on screen: a view's layer tree, at the values its presentation shows
// now, with Cairo and Pango, into a Bitmap at a device scale (pixels per point).
//
// Every layer is drawn back to front: its background over its bounds, a shape layer's
// fill and stroke, the content of the view it backs (a label's text, an image view's
// image), then its sublayers. A layer's transform acts about its anchor point; its
// opacity applies to it and its sublayers as one group; masksToBounds clips all of it
// to the bounds; a mask keeps only what lies where the mask layer draws, weighted by
// the mask's alpha. Hidden layers, layers with opacity 0 and layers whose transform
// collapses them to nothing are skipped with everything inside them.
//
// Text is laid out through UITextLayout, as UILabel measures it, so a label fitted
// with sizeToFit shows all of its text.
#pragma once

#include <memory>

#include "graphics/CGColor.h"
#include "render/Bitmap.h"

class CALayer;
class UIView;

class LayerRenderer {
 public:
  LayerRenderer();
  ~LayerRenderer();
  LayerRenderer(const LayerRenderer&) = delete;
  LayerRenderer& operator=(const LayerRenderer&) = delete;

  // What shows where nothing is drawn; opaque black, as a screen is.
  void setBackdrop(CGColor color) { backdrop_ = color; }

  // Draws the tree of `root` (placed with its bounds at the picture's top left) into
  // `target`, which is resized to the root's bounds times the scale, rounded up.
  void render(UIView* root, double scale, Bitmap& target);
  Bitmap render(UIView* root, double scale);
  // The same for a bare layer tree: layers without views draw no view content.
  void renderLayer(CALayer* root, double scale, Bitmap& target);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  CGColor backdrop_ = kCGColorBlack;
};
