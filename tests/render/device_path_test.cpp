#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quartz/CGPath.h"
#include "render/CairoGeometry.h"
#include "render/CairoPtr.h"

namespace {

// A ring with a V notch cut into its rim at the top, `half` radians each side of it,
// and a cubic bump across the hole: the outline of the dial's mask, with every kind of
// element a mask's path may hold but quadratic curves.
std::shared_ptr<CGPath> notchedRing(double half, double radius = 50) {
  auto path = CGPathCreateMutable();
  const CGPoint c{60, 60};
  const double top = -M_PI / 2;
  path->moveToPoint({c.x, c.y - radius + 12});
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

struct HeldPath {
  std::vector<int> types;
  std::vector<double> points;
  bool operator==(const HeldPath&) const = default;
};

// The path `cr` holds, in device pixels.
HeldPath held(cairo_t* cr) {
  cairo_identity_matrix(cr);
  CairoPath path(cairo_copy_path(cr));
  HeldPath h;
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    h.types.push_back(path->data[i].header.type);
    for (int k = 1; k < path->data[i].header.length; ++k) {
      h.points.push_back(path->data[i + k].point.x);
      h.points.push_back(path->data[i + k].point.y);
    }
  }
  return h;
}

struct Scratch {
  CairoSurface surface{cairo_image_surface_create(CAIRO_FORMAT_A8, 4, 4)};
  CairoContext context{cairo_create(surface.get())};
};

// What appendPath puts into a new context under `m`.
HeldPath appended(const CGPath& path, const cairo_matrix_t& m) {
  Scratch s;
  cairo_set_matrix(s.context.get(), &m);
  appendPath(s.context.get(), path);
  return held(s.context.get());
}

// What a made path puts into a new context.
HeldPath madeAndAppended(DevicePath& made) {
  Scratch s;
  made.append(s.context.get());
  return held(s.context.get());
}

cairo_matrix_t placement(double scale, double angle, double x, double y) {
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, x, y);
  cairo_matrix_rotate(&m, angle);
  cairo_matrix_scale(&m, scale, scale);
  return m;
}

// One made path kept over a run of outlines, as a mask's raster keeps it: each is the
// very path appendPath gives, though most of its arcs' curves come from earlier ones.
// Each step changes one thing a kept piece must not outlive.
TEST(DevicePathTest, KeptArcsGiveThePathAppendPathGives) {
  struct Step {
    const char* what;
    double half, radius;
    cairo_matrix_t m;
  };
  const cairo_matrix_t m = placement(3, 0, -7, 12.5);
  std::vector<Step> steps;
  for (int i = 0; i < 12; ++i)
    steps.push_back({"the notch opening and closing",
                     0.15 + 0.2 * std::sin(i * 0.61) * std::sin(i * 0.61), 50, m});
  steps.push_back({"the same notch again", 0.15, 50, m});
  steps.push_back({"moved by a part of a pixel", 0.15, 50, placement(3, 0, -7.25, 12.5)});
  steps.push_back({"moved by whole pixels", 0.15, 50, placement(3, 0, -6.25, 10.5)});
  steps.push_back({"turned", 0.15, 50, placement(3, 0.02, -6.25, 10.5)});
  steps.push_back({"at another scale", 0.15, 50, placement(2.5, 0.02, -6.25, 10.5)});
  steps.push_back({"with a larger rim", 0.15, 51, placement(2.5, 0.02, -6.25, 10.5)});
  steps.push_back({"with the notch shut", 0, 51, placement(2.5, 0.02, -6.25, 10.5)});
  DevicePath made;
  for (const Step& s : steps) {
    auto path = notchedRing(s.half, s.radius);
    ASSERT_TRUE(made.make(s.m, *path)) << s.what;
    EXPECT_EQ(madeAndAppended(made), appended(*path, s.m)) << s.what << ", half-angle " << s.half;
  }
}

// A quadratic curve's cubic is worked out from the current point cairo holds, rounded:
// such a path is left to appendPath.
TEST(DevicePathTest, APathWithAQuadraticCurveIsNotMade) {
  auto path = notchedRing(0.2);
  path->moveToPoint({10, 10});
  path->addQuadCurveToPoint({30, 10}, {20, 3});
  DevicePath made;
  EXPECT_FALSE(made.make(placement(3, 0, 0, 0), *path));
  EXPECT_TRUE(madeAndAppended(made).types.empty());
}

}  // namespace
