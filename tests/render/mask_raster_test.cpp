#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quartz/CAShapeLayer.h"
#include "quartz/CGPath.h"
#include "render/DamageTracker.h"
#include "render/Fade.h"
#include "render/RasterCache.h"

namespace {

// A ring with a V notch cut into its rim at the top, `half` radians each side of it and
// `depth` deep, and a cubic bump across the hole: the outline of the dial's mask, with
// lines, arcs both ways and a curve.
std::shared_ptr<CGPath> notchedRing(double half, double radius = 50, double depth = 12) {
  auto path = CGPathCreateMutable();
  const CGPoint c{60, 60};
  const double top = -M_PI / 2;
  path->moveToPoint({c.x, c.y - radius + depth});
  path->addLineToPoint({c.x + radius * std::cos(top + half), c.y + radius * std::sin(top + half)});
  path->addArc(c, radius, top + half, top - half + 2 * M_PI, true);
  path->closeSubpath();
  path->addArc(c, 20, 0, -2 * M_PI, false);
  path->closeSubpath();
  path->moveToPoint({50, 60});
  path->addCurveToPoint({70, 60}, {55, 52.3}, {64.9, 67.1});
  path->closeSubpath();
  return path;
}

// Coverage in device pixels, clear outside the raster.
struct Coverage {
  PixelBox box;
  std::vector<unsigned char> levels;
  explicit Coverage(const RasterCache::Raster* r) {
    if (!r) return;
    cairo_surface_t* s = r->surface.get();
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    box = {r->offsetX, r->offsetY, r->offsetX + w, r->offsetY + h};
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const std::ptrdiff_t stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
      levels.insert(levels.end(), data + y * stride, data + y * stride + w);
  }
  int at(int x, int y) const {
    if (x < box.x0 || x >= box.x1 || y < box.y0 || y >= box.y1) return 0;
    return levels[std::size_t(y - box.y0) * std::size_t(box.x1 - box.x0) + std::size_t(x - box.x0)];
  }
};

// A mask's raster kept over a run of outlines, as a drag animates the dial's notch (the
// needle's tip deepening and the notch widening by uneven steps, at a placement with
// parts of pixels), then the same outline under another fill rule: each time it holds
// to the bit the coverage a fresh raster of the outline has, and the damage it reports
// holds every pixel whose coverage changed.
TEST(MaskRasterTest, ARasterRedrawnInPartMatchesAFreshOne) {
  struct Step {
    std::string what;
    std::shared_ptr<CGPath> path;
    bool evenOdd = false;
  };
  std::vector<Step> steps;
  for (int i = 0; i < 40; ++i) {
    const double grow = std::sin(i * 0.37) * std::sin(i * 0.37);
    steps.push_back(
        {"notch " + std::to_string(i), notchedRing(0.12 + 0.1 * grow, 50, 6 + 9 * grow)});
  }
  // Two discs turning the same way, one inside the other: the fill rule decides whether
  // the inner one is a hole, though the outline stays.
  auto discs = CGPathCreateMutable();
  discs->addArc({60, 60}, 50, 0, 2 * M_PI, true);
  discs->closeSubpath();
  discs->addArc({60, 60}, 25, 0, 2 * M_PI, true);
  discs->closeSubpath();
  steps.push_back({"two discs", discs});
  steps.push_back({"two discs, even-odd", discs, true});
  steps.push_back({"two discs, non-zero again", discs, false});

  Fade fade;
  RasterCache kept(fade);
  DamageTracker damage;
  auto shape = CAShapeLayer::alloc();
  shape->setFrame(CGRectMake(0, 0, 120, 120));
  cairo_matrix_t m;
  cairo_matrix_init(&m, 3, 0, 0, 3, 5.5, 7.25);
  shape->setPath(steps.front().path.get());
  Coverage before(kept.maskRaster(shape.get(), m, *shape, nullptr));
  for (const Step& s : steps) {
    shape->setPath(s.path.get());
    shape->setFillRule(s.evenOdd ? kCAFillRuleEvenOdd : kCAFillRuleNonZero);
    damage.beginFrame();
    const Coverage now(kept.maskRaster(shape.get(), m, *shape, &damage));
    RasterCache anew(fade);
    const Coverage fresh(anew.maskRaster(shape.get(), m, *shape, nullptr));
    const std::vector<PixelBox> damaged = damage.damageSinceLastFrame({-100, -100, 1000, 1000});
    const PixelBox all = now.box.united(fresh.box).united(before.box);
    std::size_t differing = 0, undamaged = 0;
    for (int y = all.y0; y < all.y1; ++y)
      for (int x = all.x0; x < all.x1; ++x) {
        differing += now.at(x, y) != fresh.at(x, y);
        if (now.at(x, y) != before.at(x, y))
          undamaged += std::none_of(damaged.begin(), damaged.end(), [&](const PixelBox& b) {
            return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
          });
      }
    EXPECT_EQ(differing, 0u) << s.what;
    EXPECT_EQ(undamaged, 0u) << s.what;
    before = now;
  }
}

}  // namespace
