// The lanes of the batch atan2: the constants of the reduction and the double-precision
// evaluation, written once for any lane count. Everything here has internal linkage,
// since the four-lane copy is compiled for wider registers than the rest.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

#include "dial/RVAtan2f.h"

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

constexpr double kPiHi = std::numbers::pi, kPiLo = 1.2246467991473532e-16;
constexpr double kHalfPiHi = std::numbers::pi / 2, kHalfPiLo = 6.123233995736766e-17;

// atan u = u + u·s·(P1 + s·(P2 + …)), s = u².
constexpr double kP1 = -1.0 / 3, kP2 = 1.0 / 5, kP3 = -1.0 / 7, kP4 = 1.0 / 9, kP5 = -1.0 / 11,
                 kP6 = 1.0 / 13;

// The double-precision evaluation is within 2⁻⁴⁹ of the true value relative to it (the
// reduction's three roundings, the series' truncation and evaluation, the two
// reflections, none of which cancels: every sum adds terms the larger of which is at
// least twice the other); the test below allows 2⁻⁴⁴.
constexpr double kErrorBelow = 1 - 0x1p-44, kErrorAbove = 1 + 0x1p-44;

#if defined(__GNUC__) || defined(__clang__)

// One batch of N lanes: the same reduction, series and reflections as the scalar
// function, and the same test of the error interval; a lane the test cannot settle, or
// whose input is not finite or both zero, is done by the scalar function.
template <int N>
struct Lanes;
template <>
struct Lanes<2> {
  typedef double Vd __attribute__((vector_size(16)));
  typedef std::int64_t Vl __attribute__((vector_size(16)));
  typedef float Vf __attribute__((vector_size(8)));
};
template <>
struct Lanes<4> {
  typedef double Vd __attribute__((vector_size(32)));
  typedef std::int64_t Vl __attribute__((vector_size(32)));
  typedef float Vf __attribute__((vector_size(16)));
};

template <int N>
void atan2fLanes(const float* y, const float* x, float* result, std::size_t n) {
  using Vd = typename Lanes<N>::Vd;
  using Vl = typename Lanes<N>::Vl;
  using Vf = typename Lanes<N>::Vf;
  // The lanes' bits, and back: the sign and the selections work on the bits.
  const auto bits = [](Vd v) { return std::bit_cast<Vl>(v); };
  const auto real = [](Vl v) { return std::bit_cast<Vd>(v); };
  const auto pick = [&](Vl mask, Vd a, Vd b) { return real((mask & bits(a)) | (~mask & bits(b))); };
  const auto splat = [](double v) {
    Vd r;
    for (int k = 0; k < N; ++k) r[k] = v;
    return r;
  };
  Vl sign;
  for (int k = 0; k < N; ++k) sign[k] = std::numeric_limits<std::int64_t>::min();
  const Vd inf = splat(std::numeric_limits<double>::infinity());
  const auto lanes = [&](const float* ly, const float* lx, float* lout) {
    Vf yf, xf;
    std::memcpy(&yf, ly, sizeof yf);
    std::memcpy(&xf, lx, sizeof xf);
    const Vd Y = __builtin_convertvector(yf, Vd);
    const Vd X = __builtin_convertvector(xf, Vd);
    const Vd ay = real(bits(Y) & ~sign);
    const Vd ax = real(bits(X) & ~sign);
    const Vl swap = ay > ax;
    const Vd num = pick(swap, ax, ay), den = pick(swap, ay, ax);
    Vl beyond[4];
    for (int j = 0; j < 4; ++j) beyond[j] = num > kBoundary[j] * den;
    Vd c = splat(kCentre[0]), angle = splat(kCentreAngleHi[0]);
    for (int j = 0; j < 4; ++j) {
      c = pick(beyond[j], splat(kCentre[j + 1]), c);
      angle = pick(beyond[j], splat(kCentreAngleHi[j + 1]), angle);
    }
    const Vd u = (num - c * den) / (den + c * num);
    const Vd s = u * u;
    const Vd s2 = s * s;
    const Vd q = (kP1 + kP2 * s) + s2 * ((kP3 + kP4 * s) + s2 * (kP5 + kP6 * s));
    const Vd p = u + u * s * q;
    Vd r = angle + p;
    r = pick(swap, splat(kHalfPiHi) - r, r);
    r = pick(bits(X) < 0, splat(kPiHi) - r, r);
    const Vf below = __builtin_convertvector(r * kErrorBelow, Vf);
    const Vf above = __builtin_convertvector(r * kErrorAbove, Vf);
    const Vd m = __builtin_convertvector(below, Vd);
    const Vf out = __builtin_convertvector(real((bits(m) & ~sign) | (bits(Y) & sign)), Vf);
    // A NaN (both zero) or an infinity fails here too.
    const Vl settled =
        (ay < inf) & (ax < inf) & (r == r) & __builtin_convertvector(below == above, Vl);
    bool all = true;
    for (int k = 0; k < N; ++k) all = all && settled[k];
    if (all) {
      std::memcpy(lout, &out, sizeof out);
      return;
    }
    for (int k = 0; k < N; ++k) lout[k] = settled[k] ? out[k] : atan2fRounded(ly[k], lx[k]);
  };
  std::size_t i = 0;
  for (; i + N <= n; i += N) lanes(y + i, x + i, result + i);
  if (i == n) return;
  // The last few in a batch of their own, the spare lanes filled with (0, 1).
  constexpr std::size_t kLanes = N;
  float ty[kLanes], tx[kLanes], tail[kLanes];
  for (std::size_t k = 0; k < kLanes; ++k) {
    const bool used = i + k < n;
    ty[k] = used ? y[i + k] : 0.0f;
    tx[k] = used ? x[i + k] : 1.0f;
  }
  lanes(ty, tx, tail);
  for (std::size_t k = 0; i + k < n; ++k) result[i + k] = tail[k];
}

#endif

}  // namespace
}  // namespace rv_dial
