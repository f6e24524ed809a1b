// Our geometry as Cairo's: matrices, paths (arcs, partial strokes), rounded boxes,
// line caps and joins, and clips in device pixels.
#pragma once

#include <cairo.h>

#include <array>
#include <compare>
#include <vector>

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

// One piece of an outline as a fill sees it, in device pixels: a line (its two ends,
// the rest zero) or a curve (its start, two controls and end).
struct OutlinePiece {
  std::array<double, 8> at{};
  bool curve = false;
  auto operator<=>(const OutlinePiece&) const = default;
};
// The current path's pieces, sorted, each subpath closed by a line as a fill closes it.
std::vector<OutlinePiece> outlinePieces(cairo_t* cr);
// The device pixels where fills of the outlines `a` and `b` (sorted) may differ: the
// box of the pieces that one has and the other lacks, with a pixel to spare. The
// pieces they share cancel, and what is left of the two is closed lines whose winding
// number is nought outside the box, so that any fill rule counts the same there.
PixelBox outlineDifference(const std::vector<OutlinePiece>& a, const std::vector<OutlinePiece>& b);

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
