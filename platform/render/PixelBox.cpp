#include "render/PixelBox.h"

#include <cmath>
#include <utility>

PixelBox deviceBox(const cairo_matrix_t& m, CGRect box) {
  if (!(box.size.width > 0) || !(box.size.height > 0)) return {};
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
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

PixelBox innerDeviceBox(const cairo_matrix_t& m, CGRect box) {
  if (m.xy != 0 || m.yx != 0 || !(box.size.width > 0) || !(box.size.height > 0)) return {};
  double x0 = box.origin.x, y0 = box.origin.y;
  double x1 = CGRectGetMaxX(box), y1 = CGRectGetMaxY(box);
  cairo_matrix_transform_point(&m, &x0, &y0);
  cairo_matrix_transform_point(&m, &x1, &y1);
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  if (!(x0 > -16777216.0 && x1 < 16777216.0 && y0 > -16777216.0 && y1 < 16777216.0)) return {};
  const PixelBox inner{static_cast<int>(std::ceil(x0)), static_cast<int>(std::ceil(y0)),
                       static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1))};
  return inner.empty() ? PixelBox{} : inner;
}
