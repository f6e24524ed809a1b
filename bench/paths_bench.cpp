// Point-in-outline tests on the outline a dial is seen through: a ring of outer radius
// 150 and inner radius 67.5 about (150, 150) with a notch 44 wide and 22 deep at the
// top, built the way the dial builds its mask (a notched outer outline, then an inner
// circle running the other way, then a turn about the centre). Each iteration tests
// one point of the same 100 x 100 grid over the ring's square; ours is
// UIBezierPath::containsPoint, the peer is Cairo's cairo_in_fill on the same outline.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include "AllocationCounter.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>
#include <vector>

#include "quartz/UIBezierPath.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDiameter = 300;
constexpr double kInnerDiameter = 135;
constexpr double kNotchWidth = 44;
constexpr double kNotchDepth = 22;
constexpr double kNeedleAngle = kPi / 2;  // the notch at the top
constexpr int kGrid = 100;

// The notch's corners and the two rim points where its edges meet the rim, before
// the turn: the notch points left from the rim's rightmost point.
struct Notch {
  CGPoint tip, lower, upper;
  double angle;  // of the lower rim point, from the centre
};

Notch notch() {
  const double r = kDiameter / 2;
  Notch n;
  n.tip = {2 * r - kNotchDepth, r};
  const CGPoint base{2 * r, r + kNotchWidth / 2};
  const double ux = n.tip.x - base.x, uy = n.tip.y - base.y;
  const double fx = base.x - r, fy = base.y - r;
  const double a = ux * ux + uy * uy, b = 2 * (fx * ux + fy * uy), c = fx * fx + fy * fy - r * r;
  const double s = (-b - std::sqrt(b * b - 4 * a * c)) / (2 * a);
  n.lower = {base.x + s * ux, base.y + s * uy};
  n.upper = {n.lower.x, 2 * r - n.lower.y};
  n.angle = std::atan2(n.lower.y - r, n.lower.x - r);
  return n;
}

std::shared_ptr<UIBezierPath> ourRing() {
  const double r = kDiameter / 2;
  const Notch n = notch();
  auto path = retain(UIBezierPath::bezierPath());
  path->moveToPoint(n.tip);
  path->addLineToPoint(n.lower);
  path->addArcWithCenterRadiusStartAngleEndAngleClockwise({r, r}, r, n.angle, -n.angle, YES);
  path->addLineToPoint(n.upper);
  path->addLineToPoint(n.tip);
  path->closePath();
  path->appendPath(UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
      {r, r}, kInnerDiameter / 2, 0, 2 * kPi, NO));
  path->applyTransform(CGAffineTransformTranslate(
      CGAffineTransformRotate(CGAffineTransformTranslate(CGAffineTransformIdentity, r, r),
                              -kNeedleAngle),
      -r, -r));
  return path;
}

struct CairoRing {
  cairo_surface_t* surface;
  cairo_t* cr;
  CairoRing() {
    const double r = kDiameter / 2;
    const Notch n = notch();
    surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cr = cairo_create(surface);
    // The same turn, as the current matrix while the outline is made.
    cairo_translate(cr, r, r);
    cairo_rotate(cr, -kNeedleAngle);
    cairo_translate(cr, -r, -r);
    cairo_move_to(cr, n.tip.x, n.tip.y);
    cairo_line_to(cr, n.lower.x, n.lower.y);
    cairo_arc(cr, r, r, r, n.angle, -n.angle + 2 * kPi);
    cairo_line_to(cr, n.upper.x, n.upper.y);
    cairo_line_to(cr, n.tip.x, n.tip.y);
    cairo_close_path(cr);
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, r, r, kInnerDiameter / 2, 0, -2 * kPi);
    cairo_identity_matrix(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  }
  ~CairoRing() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  CairoRing(const CairoRing&) = delete;
  CairoRing& operator=(const CairoRing&) = delete;
};

const std::vector<CGPoint>& grid() {
  static const std::vector<CGPoint> points = [] {
    std::vector<CGPoint> p;
    const double step = kDiameter / kGrid;
    for (int j = 0; j < kGrid; ++j)
      for (int i = 0; i < kGrid; ++i) p.push_back({(i + 0.5) * step, (j + 0.5) * step});
    return p;
  }();
  return points;
}

void BM_ContainsPoint(benchmark::State& state) {
  auto ring = ourRing();
  const std::vector<CGPoint>& points = grid();
  CairoRing peer;
  long inside = 0, disagreements = 0;
  for (const CGPoint& p : points) {
    bool ours = ring->containsPoint(p);
    inside += ours;
    disagreements += ours != static_cast<bool>(cairo_in_fill(peer.cr, p.x, p.y));
  }
  std::size_t i = 0;
  long before = bench::allocationCount();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ring->containsPoint(points[i]));
    if (++i == points.size()) i = 0;
  }
  long made = bench::allocationCount() - before;
  state.counters["allocs_per_call"] =
      benchmark::Counter(static_cast<double>(made) / static_cast<double>(state.iterations()));
  state.counters["inside_of_10000"] = static_cast<double>(inside);
  state.counters["disagreements"] = static_cast<double>(disagreements);
}
BENCHMARK(BM_ContainsPoint);

void BM_CairoInFill(benchmark::State& state) {
  CairoRing peer;
  const std::vector<CGPoint>& points = grid();
  long inside = 0;
  for (const CGPoint& p : points) inside += cairo_in_fill(peer.cr, p.x, p.y) ? 1 : 0;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cairo_in_fill(peer.cr, points[i].x, points[i].y));
    if (++i == points.size()) i = 0;
  }
  state.counters["inside_of_10000"] = static_cast<double>(inside);
}
BENCHMARK(BM_CairoInFill);

}  // namespace

BENCHMARK_MAIN();
