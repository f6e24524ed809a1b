#include "render/PixelBox.h"

#include <cmath>

PixelBox deviceBox(const cairo_matrix_t& m, CGRect box) {
  if (!(box.size.width > 0) || !(box.size.height > 0)) return {};
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (CGPoint c : {box.origin, CGPointMake(CGRectGetMaxX(box), box.origin.y),
                    CGPointMake(box.origin.x, CGRectGetMaxY(box)),
                    CGPointMake(CGRectGetMaxX(box), CGRectGetMaxY(box))}) {
    double x = c.x, y = c.y;
    cairo_matrix_transform_point(&m, &x, &y);
    minX = std::min(minX, x), minY = std::min(minY, y);
    maxX = std::max(maxX, x), maxY = std::max(maxY, y);
  }
  if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY))
    return {};
  auto clampToInt = [](double v) {
    return static_cast<int>(std::clamp(v, -16777216.0, 16777216.0));
  };
  return {clampToInt(std::floor(minX) - 1), clampToInt(std::floor(minY) - 1),
          clampToInt(std::ceil(maxX) + 1), clampToInt(std::ceil(maxY) + 1)};
}
