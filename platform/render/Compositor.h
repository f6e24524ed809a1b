// Draws a scanned frame back to front within the damaged box: each layer's transform,
// its clip to bounds, its mask (a clip by path, a kept coverage raster or an alpha
// mask drawn as a group), its opacity (as a group, or folded into its one draw), its
// background, contents, sublayers and border. A node whose pixels miss the damaged box
// is skipped with everything inside it.
#pragma once

#include <cairo.h>

#include "render/PixelBox.h"

class ContentPainter;
class DamageTracker;
struct Fade;
struct FrameNode;

class Compositor {
 public:
  Compositor(Fade& fade, ContentPainter& painter) : fade_(fade), painter_(painter) {}

  // The box of the picture being redrawn.
  void setDamage(const PixelBox& box) { damage_ = box; }
  // Only the nodes whose place in the drawing order lies in [from, to) draw their own
  // content; the others are passed through for what they hold.
  void setOrderRange(int from, int to) {
    from_ = from;
    to_ = to;
  }
  // The node found by coverOf for the box being redrawn, or null: drawing starts at it,
  // and the masked groups it lies in draw straight onto the picture.
  void setCover(const FrameNode* cover) { cover_ = cover; }
  void draw(cairo_t* cr, const FrameNode& n);

  // The last node in the drawing order, from `from` on, whose own draw replaces every
  // pixel of `box`, it and the layers holding it drawing straight onto the picture
  // there: no group but for a clipping mask whose kept coverage is whole over the box,
  // and no border over what they hold. Null where there is none. Nothing under it shows in the box,
  // and a masked group it begins is opaque and unmasked there, so drawing it and what follows
  // straight onto the picture gives the same pixels as drawing everything.
  static const FrameNode* coverOf(const FrameNode& root, const PixelBox& box, int from);

  // How many nodes from the start of the drawing order draw the same as in the last
  // frame, each with no group, no mask and no border (which would be drawn after what
  // it holds): what they draw can be kept as one picture under the rest.
  static int unchangedLead(const FrameNode& root, const DamageTracker& damage);

 private:
  Fade& fade_;
  ContentPainter& painter_;
  PixelBox damage_;
  int from_ = 0, to_ = 1 << 30;
  const FrameNode* cover_ = nullptr;
};
