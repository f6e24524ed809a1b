// Boxes of whole device pixels, and the box a rectangle may touch once placed.
#pragma once

#include <cairo.h>

#include <algorithm>

#include "graphics/CGGeometry.h"

// x0 <= x1 and y0 <= y1 when not empty.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  PixelBox intersected(const PixelBox& o) const {
    PixelBox r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    return r.empty() ? PixelBox{} : r;
  }
  PixelBox united(const PixelBox& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
  double area() const { return double(x1 - x0) * double(y1 - y0); }
  bool operator==(const PixelBox&) const = default;
};

// The device pixels that `box` (in the coordinates `m` maps to the device) may touch,
// with a pixel to spare for antialiasing.
PixelBox deviceBox(const cairo_matrix_t& m, CGRect box);
// The device pixels wholly inside `box` placed by `m`; empty unless `m` keeps the box
// upright (no turn, no skew).
PixelBox innerDeviceBox(const cairo_matrix_t& m, CGRect box);
