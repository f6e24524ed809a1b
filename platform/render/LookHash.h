// What a layer's content looks like, as one number: FNV-1a over the values that decide
// it. Equal looks hash equal; a raster or a damage box is kept while its hash stays.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

#include "graphics/CGColor.h"
#include "graphics/CGGeometry.h"

class CGImage;
class CGPath;

struct LookHash {
  std::uint64_t value = 1469598103934665603ull;
  LookHash& add(const void* data, std::size_t size) {
    auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
    return *this;
  }
  LookHash& add(double v) { return add(&v, sizeof v); }
  LookHash& add(std::uint64_t v) { return add(&v, sizeof v); }
  LookHash& add(const void* pointer) {
    auto v = reinterpret_cast<std::uintptr_t>(pointer);
    return add(&v, sizeof v);
  }
  LookHash& add(const std::string& text) {
    return add(std::uint64_t(text.size())).add(text.data(), text.size());
  }
  LookHash& add(const CGColor& c) { return add(c.r).add(c.g).add(c.b).add(c.a); }
  LookHash& add(const CGRect& r) {
    return add(r.origin.x).add(r.origin.y).add(r.size.width).add(r.size.height);
  }
  LookHash& add(const cairo_matrix_t& m) {
    return add(m.xx).add(m.yx).add(m.xy).add(m.yy).add(m.x0).add(m.y0);
  }
  // Every element of the path, points and arcs.
  LookHash& add(const CGPath& path);
  // The image by identity and size (images are immutable).
  LookHash& add(const CGImage* image);
};
