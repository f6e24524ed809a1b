// Our geometry as Cairo's: matrices, paths (arcs, partial strokes), rounded boxes,
// line caps and joins, and clips in device pixels.
#pragma once

#include <cairo.h>

#include <array>
#include <compare>
#include <cstddef>
#include <vector>

#include "graphics/CGAffineTransform.h"
#include "quartz/CAShapeLayer.h"
#include "quartz/CGPath.h"
#include "render/CairoPtr.h"
#include "render/PixelBox.h"

cairo_matrix_t toCairo(const CGAffineTransform& t);

// Cairo refuses a singular matrix (and stays broken afterwards); such a layer covers
// no area, so it is not drawn at all.
bool invertible(const CGAffineTransform& t);

// Appends the path's elements to the current path.
void appendPath(cairo_t* cr, const CGPath& path);

// A path in device space as appendPath puts it into a context, to the bit, kept from
// one path to the next: the curves cairo fits to each piece of an arc come from the
// last path where the piece is the same, so an outline whose arcs' ends move makes
// curves only for the pieces at the ends.
class DevicePath {
 public:
  DevicePath();
  // Makes the outline of `path` as appendPath under the matrix `toDevice` would;
  // false (nothing made) for a path that it does not reproduce: one with quadratic
  // curves, whose cubic reads back the context's rounded current point, or an arc
  // cairo makes without curves.
  bool make(const cairo_matrix_t& toDevice, const CGPath& path);
  // Appends the outline made to the current path of `cr`, whose matrix must be the
  // identity or a move by whole pixels, and whose target has no device offset.
  void append(cairo_t* cr) const;

 private:
  // One piece of an arc: the matrix, centre, radius and angles, with the direction
  // as ±1.
  using PieceKey = std::array<double, 13>;
  struct Piece {
    PieceKey key;
    std::size_t at = 0, size = 0;  // its data in data_, from its joining line on
  };
  bool appendPiece(const PieceKey& key);

  std::vector<cairo_path_data_t> data_, lastData_;
  std::vector<Piece> pieces_, lastPieces_;
  std::size_t cursor_ = 0;  // where the next piece is looked for first in lastPieces_
  CairoSurface scratchSurface_;
  CairoContext scratch_;  // where a new piece's curves are made
};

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
// The rows `rows` cut down to the columns that the pieces of `a` and `b` crossing them
// reach, with a pixel to spare. In those rows, left and right of them, fills of both
// outlines are clear (no edge lies there, and each closed outline winds as often one
// way as the other), and within them each edge of either outline that meets the rows
// lies wholly between the columns' sides, which a fill cut to them leaves as they are.
PixelBox outlineReach(const std::vector<OutlinePiece>& a, const std::vector<OutlinePiece>& b,
                      const PixelBox& rows);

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
