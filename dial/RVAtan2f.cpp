#include "dial/RVAtan2f.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace rv_dial {

namespace {

// The first octant, t = num / den in [0, 1], is split into five sectors round the
// angles j·π/16; a sector's centre c_j is tan(j·π/16) rounded to float, so that c·den and
// c·num (24 × 24 bits) are exact in double and u = (num − c·den) / (den + c·num) =
// tan(atan t − atan c) carries one rounding of each operation. |u| stays below
// tan(π/32) ≈ 0.0985, where seven terms of the odd series leave less than 2⁻⁵⁰.
constexpr double kCentre[5] = {0.0, 0x1.975f5ep-3, 0x1.a8279ap-2, 0x1.561b82p-1, 1.0};
// atan(c_j) as a double-double.
constexpr double kCentreAngleHi[5] = {0.0, 0.19634954070029537, 0.39269908647784485,
                                      0.5890486087454178, 0.7853981633974483};
constexpr double kCentreAngleLo[5] = {0.0, -4.4663598183279735e-18, -5.245958798110844e-18,
                                      3.361721943376575e-17, 3.061616997868383e-17};
// tan((2j + 1)·π/32) rounded to float: t above kBoundary[j] belongs to sector j + 1.
constexpr double kBoundary[4] = {0x1.936bb8p-4, 0x1.36a084p-2, 0x1.11ab72p-1, 0x1.a43002p-1};

constexpr double kPiHi = 3.141592653589793, kPiLo = 1.2246467991473532e-16;
constexpr double kHalfPiHi = 1.5707963267948966, kHalfPiLo = 6.123233995736766e-17;

// atan u = u + u·s·(P1 + s·(P2 + …)), s = u².
constexpr double kP1 = -1.0 / 3, kP2 = 1.0 / 5, kP3 = -1.0 / 7, kP4 = 1.0 / 9, kP5 = -1.0 / 11,
                 kP6 = 1.0 / 13;

// The double-precision evaluation is within 2⁻⁴⁹ of the true value relative to it (the
// reduction's three roundings, the series' truncation and evaluation, the two
// reflections, none of which cancels: every sum adds terms the larger of which is at
// least twice the other); the test below allows 2⁻⁴⁴.
constexpr double kErrorBelow = 1 - 0x1p-44, kErrorAbove = 1 + 0x1p-44;

double series(double u) {
  const double s = u * u;
  return u + u * s * (kP1 + s * (kP2 + s * (kP3 + s * (kP4 + s * (kP5 + s * kP6)))));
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
  int j = 0;
  while (j < 4 && num > kBoundary[j] * den) ++j;
  return j;
}

// |atan2(y, x)| in double-double, for finite inputs, not both zero.
float closeMagnitude(double ay, double ax, bool negativeX) {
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

float special(float y, float x) {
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

namespace {

// Two lanes: SSE2 or NEON registers, so no lane type needs a wider ABI than the
// baseline's.
typedef double V2d __attribute__((vector_size(16)));
typedef std::int64_t V2l __attribute__((vector_size(16)));
typedef float V2f __attribute__((vector_size(8)));

inline V2d pick(V2l mask, V2d a, V2d b) { return (V2d)((mask & (V2l)a) | (~mask & (V2l)b)); }
inline V2d splat(double v) { return V2d{v, v}; }

}  // namespace

void atan2fRounded(const float* y, const float* x, float* result, std::size_t n) {
  constexpr V2l kSign = {std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::min()};
  const V2d kInf = splat(std::numeric_limits<double>::infinity());
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    V2f yf, xf;
    std::memcpy(&yf, y + i, sizeof yf);
    std::memcpy(&xf, x + i, sizeof xf);
    const V2d Y = __builtin_convertvector(yf, V2d);
    const V2d X = __builtin_convertvector(xf, V2d);
    const V2d ay = (V2d)((V2l)Y & ~kSign);
    const V2d ax = (V2d)((V2l)X & ~kSign);
    const V2l swap = ay > ax;
    const V2d num = pick(swap, ax, ay), den = pick(swap, ay, ax);
    V2d c = splat(kCentre[0]), angle = splat(kCentreAngleHi[0]);
    for (int j = 0; j < 4; ++j) {
      const V2l beyond = num > splat(kBoundary[j]) * den;
      c = pick(beyond, splat(kCentre[j + 1]), c);
      angle = pick(beyond, splat(kCentreAngleHi[j + 1]), angle);
    }
    const V2d u = (num - c * den) / (den + c * num);
    const V2d s = u * u;
    const V2d p =
        u + u * s * (kP1 + s * (kP2 + s * (kP3 + s * (kP4 + s * (kP5 + s * splat(kP6))))));
    V2d r = angle + p;
    r = pick(swap, splat(kHalfPiHi) - r, r);
    r = pick((V2l)X < 0, splat(kPiHi) - r, r);
    const V2f below = __builtin_convertvector(r * kErrorBelow, V2f);
    const V2f above = __builtin_convertvector(r * kErrorAbove, V2f);
    // A NaN (both zero) or an infinity fails here too and is done one lane at a time.
    const V2l settled = (ay < kInf) & (ax < kInf) & (r == r);
    const V2d m = __builtin_convertvector(below, V2d);
    const V2d signed_ = (V2d)(((V2l)m & ~kSign) | ((V2l)Y & kSign));
    const V2f out = __builtin_convertvector(signed_, V2f);
    for (int lane = 0; lane < 2; ++lane) {
      result[i + lane] = (settled[lane] && below[lane] == above[lane])
                             ? out[lane]
                             : atan2fRounded(y[i + lane], x[i + lane]);
    }
  }
  for (; i < n; ++i) result[i] = atan2fRounded(y[i], x[i]);
}

#else

void atan2fRounded(const float* y, const float* x, float* result, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) result[i] = atan2fRounded(y[i], x[i]);
}

#endif

}  // namespace rv_dial
