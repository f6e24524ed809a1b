#include "dial/RVAtan2f.h"

#include "dial/RVAtan2fLanes_p.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace rv_dial {

namespace {

double series(double u) {
  // In pairs of terms (Estrin's scheme): a shorter chain of dependent operations.
  const double s = u * u, s2 = s * s;
  const double q = (kP1 + kP2 * s) + s2 * ((kP3 + kP4 * s) + s2 * (kP5 + kP6 * s));
  return u + u * s * q;
}

// --- Double-double arithmetic for the rare close case ---------------------------------

struct DD {
  double hi, lo;
};

DD twoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}
DD quickTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}
DD twoProd(double a, double b) {
  constexpr double kSplit = 134217729.0;  // 2²⁷ + 1
  const double p = a * b;
  const double ta = kSplit * a, tb = kSplit * b;
  const double ah = ta - (ta - a), al = a - ah;
  const double bh = tb - (tb - b), bl = b - bh;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}
DD add(DD a, DD b) {
  DD s = twoSum(a.hi, b.hi);
  const DD t = twoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = quickTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return quickTwoSum(s.hi, s.lo);
}
DD neg(DD a) { return {-a.hi, -a.lo}; }
DD mul(DD a, DD b) {
  DD p = twoProd(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return quickTwoSum(p.hi, p.lo);
}
DD div(DD a, DD b) {
  const double q1 = a.hi / b.hi;
  DD r = add(a, neg(mul(DD{q1, 0}, b)));
  const double q2 = r.hi / b.hi;
  r = add(r, neg(mul(DD{q2, 0}, b)));
  const double q3 = r.hi / b.hi;
  return add(quickTwoSum(q1, q2), DD{q3, 0});
}

// 1 / (2k + 1) as double-doubles, k = 1 … 17: enough terms for |u| < 0.0985 to leave
// less than 2⁻¹⁰⁶.
constexpr DD kInverseOdd[17] = {
    {0.3333333333333333, 1.850371707708594e-17},   {0.2, -1.1102230246251566e-17},
    {0.14285714285714285, 7.93016446160826e-18},   {0.1111111111111111, 6.1679056923619804e-18},
    {0.09090909090909091, -2.523234146875356e-18}, {0.07692307692307693, -4.270088556250602e-18},
    {0.06666666666666667, 9.251858538542971e-19},  {0.058823529411764705, 8.163404592832033e-19},
    {0.05263157894736842, 2.921639538487254e-18},  {0.047619047619047616, 2.64338815386942e-18},
    {0.043478260869565216, 1.206764157201257e-18}, {0.04, -8.326672684688674e-19},
    {0.037037037037037035, 2.05596856412066e-18},  {0.034482758620689655, 4.785444071660157e-19},
    {0.03225806451612903, 8.953411488912552e-19},  {0.030303030303030304, -8.410780489584519e-19},
    {0.02857142857142857, 8.921435019309293e-19},
};

// A double-double rounded once to float: the high part's own rounding is right unless
// it lies exactly halfway between two floats, where the low part decides.
float roundToFloat(DD v) {
  const float f = static_cast<float>(v.hi);
  const double back = static_cast<double>(f);
  if (back == v.hi || v.lo == 0) return f;
  const float up = std::nextafter(f, std::numeric_limits<float>::infinity());
  const float down = std::nextafter(f, -std::numeric_limits<float>::infinity());
  const float other = v.hi > back ? up : down;
  const double half = (static_cast<double>(other) - back) * 0.5;
  if (v.hi - back != half) return f;  // not a halfway case
  // hi + lo lies on lo's side of the halfway point.
  return (v.lo > 0) == (v.hi > back) ? other : f;
}

int sectorOf(double num, double den) {
  // The boundaries increase, so the count of those below t is the sector.
  return (num > kBoundary[0] * den) + (num > kBoundary[1] * den) + (num > kBoundary[2] * den) +
         (num > kBoundary[3] * den);
}

// |atan2(y, x)| in double-double, for finite inputs, not both zero. Cold, like special():
// asked for only where the fast result lies too near a rounding boundary, both stay out
// of the text that every call runs.
[[gnu::cold, gnu::noinline]] float closeMagnitude(double ay, double ax, bool negativeX) {
  const bool swap = ay > ax;
  const double num = swap ? ax : ay, den = swap ? ay : ax;
  const int j = sectorOf(num, den);
  const double c = kCentre[j];
  const DD top = twoSum(num, -(c * den));
  const DD bottom = twoSum(den, c * num);
  const DD u = div(top, bottom);
  const DD s = mul(u, u);
  DD sum{0, 0};
  for (int k = 16; k >= 0; --k) {
    const DD term = (k % 2 == 0) ? neg(kInverseOdd[k]) : kInverseOdd[k];
    sum = add(term, mul(s, sum));
  }
  // atan u = u·(1 + s·sum)
  DD r = add(u, mul(u, mul(s, sum)));
  r = add(DD{kCentreAngleHi[j], kCentreAngleLo[j]}, r);
  if (swap) r = add(DD{kHalfPiHi, kHalfPiLo}, neg(r));
  if (negativeX) r = add(DD{kPiHi, kPiLo}, neg(r));
  return roundToFloat(r);
}

// |atan2(y, x)| in double, for finite inputs, not both zero.
double fastMagnitude(double ay, double ax, bool negativeX) {
  const bool swap = ay > ax;
  const double num = swap ? ax : ay, den = swap ? ay : ax;
  const int j = sectorOf(num, den);
  const double c = kCentre[j];
  const double u = (num - c * den) / (den + c * num);
  double r = kCentreAngleHi[j] + series(u);
  if (swap) r = kHalfPiHi - r;
  if (negativeX) r = kPiHi - r;
  return r;
}

[[gnu::cold, gnu::noinline]] float special(float y, float x) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  const float pi = static_cast<float>(kPiHi);
  const float halfPi = static_cast<float>(kHalfPiHi);
  const float quarter = static_cast<float>(kHalfPiHi / 2);
  const float threeQuarters = static_cast<float>(3 * kHalfPiHi / 2);
  float r;
  if (std::isinf(y)) {
    r = std::isinf(x) ? (std::signbit(x) ? threeQuarters : quarter) : halfPi;
  } else if (std::isinf(x)) {
    r = std::signbit(x) ? pi : 0.0f;
  } else {  // both zero
    r = std::signbit(x) ? pi : 0.0f;
  }
  return std::copysign(r, y);
}

}  // namespace

float atan2fRounded(float y, float x) {
  if (!std::isfinite(y) || !std::isfinite(x) || (y == 0 && x == 0)) return special(y, x);
  const double ay = std::fabs(static_cast<double>(y)), ax = std::fabs(static_cast<double>(x));
  const bool negativeX = std::signbit(x);
  const double r = fastMagnitude(ay, ax, negativeX);
  const float below = static_cast<float>(r * kErrorBelow);
  const float above = static_cast<float>(r * kErrorAbove);
  const float m = below == above ? below : closeMagnitude(ay, ax, negativeX);
  return std::copysign(m, y);
}

#if defined(__GNUC__) || defined(__clang__)

void atan2fRoundedTwoLanes(const float* y, const float* x, float* result, std::size_t n) {
  atan2fLanes<2>(y, x, result, n);
}

#if defined(__x86_64__)
void atan2fRoundedFourLanes(const float* y, const float* x, float* result, std::size_t n);
#endif

void atan2fRounded(const float* y, const float* x, float* result, std::size_t n) {
#if defined(__x86_64__)
  static const bool fourLanes = __builtin_cpu_supports("avx2");
  if (fourLanes) return atan2fRoundedFourLanes(y, x, result, n);
#endif
  atan2fLanes<2>(y, x, result, n);
}

#else

void atan2fRoundedTwoLanes(const float* y, const float* x, float* result, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) result[i] = atan2fRounded(y[i], x[i]);
}

void atan2fRounded(const float* y, const float* x, float* result, std::size_t n) {
  atan2fRoundedTwoLanes(y, x, result, n);
}

#endif

}  // namespace rv_dial
