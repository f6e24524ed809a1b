// Draws a scanned frame back to front within the damaged box: each layer's transform,
// its clip to bounds, its mask (a clip by path, a kept coverage raster or an alpha
// mask drawn as a group), its opacity (as a group, or folded into its one draw), its
// background, contents, sublayers and border. A node whose pixels miss the damaged box
// is skipped with everything inside it.
#pragma once

#include <cairo.h>

#include "render/PixelBox.h"

class ContentPainter;
class RasterCache;
struct Fade;
struct FrameNode;

class Compositor {
 public:
  Compositor(Fade& fade, RasterCache& rasters, ContentPainter& painter)
      : fade_(fade), rasters_(rasters), painter_(painter) {}

  // The box of the picture being redrawn.
  void setDamage(const PixelBox& box) { damage_ = box; }
  void draw(cairo_t* cr, const FrameNode& n);

 private:
  Fade& fade_;
  RasterCache& rasters_;
  ContentPainter& painter_;
  PixelBox damage_;
};
