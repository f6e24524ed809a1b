// Pixel arithmetic on premultiplied ARGB32 words, for what Cairo's own paths do slower.
#pragma once

#include <cairo.h>

#include "render/PixelBox.h"

// Composites `source` (premultiplied ARGB32, clear outside `ink`, a box of its pixels)
// OVER the pixels of `box` of `target`, whose pixel (x, y) is the device's
// (x - dx, y - dy), sampled bilinearly where `toSource` maps each device pixel's
// centre. Each pixel's sample follows from its device position alone, so what it
// receives does not depend on the box or the group it is drawn in.
void compositeBilinearOver(cairo_surface_t* target, const PixelBox& box, int dx, int dy,
                           cairo_surface_t* source, const PixelBox& ink,
                           const cairo_matrix_t& toSource);
// The least box of the pixels of an ARGB32 raster that are not clear; empty when all are.
PixelBox inkedPixels(cairo_surface_t* raster);
