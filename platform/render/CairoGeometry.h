// Our geometry as Cairo's: matrices, paths (arcs, partial strokes), rounded boxes,
// line caps and joins, and clips in device pixels.
#pragma once

#include <cairo.h>

#include "graphics/CGAffineTransform.h"
#include "quartz/CAShapeLayer.h"
#include "quartz/CGPath.h"
#include "render/PixelBox.h"

cairo_matrix_t toCairo(const CGAffineTransform& t);

// Cairo refuses a singular matrix (and stays broken afterwards); such a layer covers
// no area, so it is not drawn at all.
bool invertible(const CGAffineTransform& t);

// Appends the path's elements to the current path.
void appendPath(cairo_t* cr, const CGPath& path);

// Replaces the current path by the part of its flattened outline between the
// fractions `from` and `to` of its length, as strokeStart and strokeEnd ask.
void trimPath(cairo_t* cr, double from, double to);

// A box with corners of `radius` (held to half its sides), as a closed subpath.
void roundedRect(cairo_t* cr, CGRect r, double radius);

cairo_line_cap_t lineCap(CAShapeLayerLineCap cap);
cairo_line_join_t lineJoin(CAShapeLayerLineJoin join);
cairo_fill_rule_t fillRule(const CAShapeLayer& shape);

// Clips to a box given in device pixels, whatever the current matrix.
void clipToDeviceBox(cairo_t* cr, const PixelBox& box);

// Whether the current matrix turns (or shears) what it draws.
bool rotated(cairo_t* cr);
