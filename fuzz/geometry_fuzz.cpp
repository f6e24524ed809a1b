// Random doubles into every function of the geometry kit. Each result must be exactly
// what IEEE double arithmetic gives for the function's documented formula, worked out
// here again step by step in the documented order (a NaN matches any NaN), and each
// formatter must print what printf prints.
//
// Input: a run of values, each a tag byte and, for tag 0xFF, eight raw bytes; any other
// tag picks one of the awkward values below, so NaN, infinities, zeros and subnormals
// come up often.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

#include "geometry/RVMGeometry.h"
#include "objc/NSObject.h"

namespace {

using Limits = std::numeric_limits<double>;

const double kAwkward[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    2.0,
    -4.0,
    3.0,
    5.0,
    Limits::quiet_NaN(),
    -Limits::quiet_NaN(),
    Limits::infinity(),
    -Limits::infinity(),
    Limits::denorm_min(),
    -Limits::denorm_min(),
    Limits::min(),
    Limits::min() / 2,  // subnormal
    Limits::max(),
    -Limits::max(),
    Limits::epsilon(),
    1e154,  // squares near the top of the range
    1e-162,
    140.0,
    63.0,
    19.25,
    std::numbers::pi,
};
constexpr std::size_t kAwkwardCount = sizeof kAwkward / sizeof kAwkward[0];

class Values {
 public:
  Values(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  double next() {
    if (at_ >= size_) return 0.0;
    std::uint8_t tag = data_[at_++];
    if (tag == 0xFF && size_ - at_ >= 8) {
      double v;
      std::memcpy(&v, data_ + at_, 8);
      at_ += 8;
      return v;
    }
    return kAwkward[tag % kAwkwardCount];
  }
  CGPoint point() {
    double x = next();
    return {x, next()};
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

[[noreturn]] void mismatch(const char* what, double got, double want) {
  std::fprintf(stderr, "%s: got %a, IEEE arithmetic gives %a\n", what, got, want);
  std::abort();
}

void same(const char* what, double got, double want) {
  if (std::isnan(got) && std::isnan(want)) return;
  std::uint64_t a, b;
  std::memcpy(&a, &got, 8);
  std::memcpy(&b, &want, 8);
  if (a != b) mismatch(what, got, want);
}

void sameText(const char* what, NSString* got, const std::string& want) {
  if (!got || got->str() != want) {
    std::fprintf(stderr, "%s: got \"%s\", printf gives \"%s\"\n", what,
                 got ? got->UTF8String() : "(nil)", want.c_str());
    std::abort();
  }
}

std::string printed(const char* format, double a, double b, double c) {
  int n = std::snprintf(nullptr, 0, format, a, b, c);
  std::string out(static_cast<std::size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, format, a, b, c);
  return out;
}
std::string printed(const char* format, double a, double b) {
  int n = std::snprintf(nullptr, 0, format, a, b);
  std::string out(static_cast<std::size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, format, a, b);
  return out;
}

// The roots as documented: Δ = b·b + c·(a·(−4)); NaN for both when Δ < 0; otherwise
// (√Δ − b)/(a + a) and (−b − √Δ)/(a + a).
void roots(double a, double b, double c, double& first, double& second) {
  double delta = b * b + c * (a * -4.0);
  if (delta < 0) {
    first = second = Limits::quiet_NaN();
    return;
  }
  double r = std::sqrt(delta);
  first = (r - b) / (a + a);
  second = (-b - r) / (a + a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  AutoreleasePool pool;
  Values in(data, size);
  const double a = in.next(), b = in.next(), c = in.next(), v = in.next();
  const CGPoint p = in.point(), q = in.point();
  const double radius = in.next(), slope = in.next(), intercept = in.next();
  const double a2 = in.next(), b2 = in.next(), c2 = in.next();

  // Records are stored as given.
  RVMCircle k = RVMCircleMake(p, radius);
  same("RVMCircleMake center.x", k.center.x, p.x);
  same("RVMCircleMake center.y", k.center.y, p.y);
  same("RVMCircleMake radius", k.radius, radius);
  RVMLine l = RVMLineMake(slope, intercept);
  same("RVMLineMake slope", l.slope, slope);
  same("RVMLineMake intercept", l.intercept, intercept);
  RVMQuadratic quad = RVMQuadraticMake(a, b, c);
  same("RVMQuadraticMake a", quad.a, a);
  same("RVMQuadraticMake b", quad.b, b);
  same("RVMQuadraticMake c", quad.c, c);

  // Quadratics.
  same("RVMQuadraticSolveDescriminant", RVMQuadraticSolveDescriminant(quad),
       b * b + c * (a * -4.0));
  same("RVMQuadraticSolveForValue", RVMQuadraticSolveForValue(quad, v), c + (b * v + a * (v * v)));
  {
    double first, second;
    roots(a, b, c, first, second);
    RVMQuadraticRoots got = RVMQuadraticSolveRoots(quad);
    same("RVMQuadraticSolveRoots first", got.first, first);
    same("RVMQuadraticSolveRoots second", got.second, second);
  }
  {
    RVMQuadratic sum = RVMQuadraticAdd(quad, RVMQuadraticMake(a2, b2, c2));
    same("RVMQuadraticAdd a", sum.a, a + a2);
    same("RVMQuadraticAdd b", sum.b, b + b2);
    same("RVMQuadraticAdd c", sum.c, c + c2);
  }

  // Lines.
  const double slopePQ = (p.y - q.y) / (p.x - q.x);
  same("RVMLineSlopeBetweenPoints", RVMLineSlopeBetweenPoints(p, q), slopePQ);
  {
    RVMLine through = RVMLineMakeWithPoints(p, q);
    same("RVMLineMakeWithPoints slope", through.slope, slopePQ);
    same("RVMLineMakeWithPoints intercept", through.intercept, q.y - q.x * slopePQ);
  }
  same("RVMLineSolveWithX", RVMLineSolveWithX(l, v), intercept + slope * v);
  same("RVMLineSolveWithY", RVMLineSolveWithY(l, v), (v - intercept) / slope);
  {
    double dy = p.y - q.y, dx = p.x - q.x;
    float s = static_cast<float>(dy * dy + dx * dx);
    same("RVMLineLengthBetweenPoints", RVMLineLengthBetweenPoints(p, q),
         static_cast<double>(std::sqrt(s)));
  }

  // Circles.
  {
    // (x − cx)² from {1, cx·(−2), cx·cx}; (m·x + d)² from {m·m, m·d + m·d, d·d}.
    double cx = p.x, cy = p.y, m = slope;
    double d = intercept - cy;
    RVMQuadratic got = RVMCircleIntersectionWithRVMLine(k, l);
    same("RVMCircleIntersectionWithRVMLine a", got.a, 1.0 + m * m);
    same("RVMCircleIntersectionWithRVMLine b", got.b, cx * -2.0 + ((m * d) + (m * d)));
    same("RVMCircleIntersectionWithRVMLine c", got.c, (cx * cx + d * d) - radius * radius);
  }
  {
    double cx = p.x, cy = p.y;
    double e = cx * cx + (cx * -2.0 * v + 1.0 * (v * v));
    double first, second;
    roots(1.0, cy * -2.0, (cy * cy + e) - radius * radius, first, second);
    RVMQuadraticRoots got = RVMCircleSolveWithY(k, v);
    same("RVMCircleSolveWithY first", got.first, first);
    same("RVMCircleSolveWithY second", got.second, second);
  }

  // Formatters: "%1.2f" as printf formats it.
  sameText("NSStringFromRVMCircle", NSStringFromRVMCircle(k),
           printed("(x - %1.2f)^2 + (y - %1.2f)^2 = (%1.2f)^2", p.x, p.y, radius));
  sameText("NSStringFromRVMLine", NSStringFromRVMLine(l),
           printed("y = (%1.2f)x + (%1.2f)", slope, intercept));
  sameText("NSStringFromRVMQuadratic", NSStringFromRVMQuadratic(quad),
           printed("(%1.2f)x^2 + (%1.2f)x + (%1.2f) = 0", a, b, c));
  return 0;
}
