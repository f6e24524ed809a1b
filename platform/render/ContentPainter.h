// What a layer draws of its own besides its background and border: a shape layer's
// fill and stroke, its contents' text or image. Each comes with a look (a key and the
// box it may reach, in the layer's bounds coordinates) that the frame's scan hashes for
// damage, and is drawn through the raster cache.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <unordered_map>

#include "graphics/CGGeometry.h"
#include "render/CairoPtr.h"
#include "render/Fade.h"
#include "render/LookHash.h"
#include "render/RasterCache.h"

class CALayer;
class CALayerText;
class CAShapeLayer;
class CGImage;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

class ContentPainter {
 public:
  ContentPainter(Fade& fade, RasterCache& rasters) : fade_(fade), rasters_(rasters) {}

  struct ShapeLook {
    bool fills = false, strokes = false;
    LookHash key;
    CGRect box{};
  };
  static ShapeLook shapeLook(const CAShapeLayer& shape);

  struct TextLook {
    bool draws = false;
    LookHash key;
    CGRect box{};  // where the glyphs may reach, found from the text's size alone
  };
  static TextLook textLook(const CALayerText& text, const CGRect& bounds);
  // Where the glyphs reach, in the bounds coordinates, with room for hinting and
  // antialiasing at any scale; measured once for each look.
  CGRect textInk(const CALayerText& text, const TextLook& look, const CGRect& bounds);

  // Where a layer's image contents go in its bounds.
  static CGRect imageRect(const CALayer& layer, const CGImage& image);
  static LookHash imageLook(const CGImage& image, const CGRect& rect);

  // The scale of the picture being drawn, pixels per point: text drawn at it stays crisp.
  void setPictureScale(double scale) { pictureScale_ = scale; }

  void drawShape(cairo_t* cr, const CALayer* model, const CAShapeLayer& shape);
  void drawText(cairo_t* cr, const CALayer* model, const CALayerText& text, const CGRect& bounds);
  // The whole image scaled into `rect`. Drawn pixel for pixel it is copied; scaled, its
  // resampled picture is kept while the placement stays.
  void drawImage(cairo_t* cr, const CALayer* model, const CGImage& image, const CGRect& rect);

 private:
  void fillAndStroke(cairo_t* cr, const CAShapeLayer& shape, bool fills, bool strokes) const;
  // As a label draws: the text block centred vertically in the bounds, placed
  // horizontally by the alignment. Answers the layout and where it starts.
  GObjectRef<PangoLayout> layoutText(cairo_t* cr, const CALayerText& text, const CGRect& bounds,
                                     double& x, double& y);
  void showText(cairo_t* cr, const CALayerText& text, const CGRect& bounds);
  void paintScaledImage(cairo_t* cr, const CGImage& image, const CGRect& rect) const;

  // Whether the current matrix is the picture's own scale, neither turned nor flipped.
  // Text drawn there stays crisp; under a scale of its own, which an animation may
  // change in every frame, it is drawn upright at one of a few sizes and resampled.
  bool atPictureScale(cairo_t* cr) const;

  Fade& fade_;
  RasterCache& rasters_;
  double pictureScale_ = 1;
  GObjectRef<PangoContext> pango_;
  // Text ink boxes, by the text's look; and a context to measure them in.
  std::unordered_map<std::uint64_t, CGRect> inkBoxes_;
  CairoSurface measureSurface_;
  CairoContext measure_;
};
