// The alpha that a layer's opacity puts into its one draw, when the layer draws a
// single thing and holds nothing (a group would cost a surface). Every paint and colour
// of content goes through it.
#pragma once

#include <cairo.h>

#include "graphics/CGColor.h"

struct Fade {
  double alpha = 1;
  void paint(cairo_t* cr) const {
    if (alpha < 1)
      cairo_paint_with_alpha(cr, alpha);
    else
      cairo_paint(cr);
  }
  void setSource(cairo_t* cr, const CGColor& c) const {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
  }
};
