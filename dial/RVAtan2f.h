// The single-precision two-argument inverse tangent the dial measures every angle with,
// correctly rounded: the float nearest the true atan2(y, x) of the two float inputs
// (ties cannot occur, the true value being transcendental for every input but a zero).
//
// It follows the IEEE special values of atan2: ±0 for y = ±0 and x > 0 or x = +0, ±π
// (rounded to float, a little above π) for y = ±0 and x < 0 or x = −0, ±π/2 for x = ±0,
// the quarter and three-quarter turns for two infinities, NaN for a NaN.
//
// How: the angle is reduced to one of five sectors of the first octant (a centre c
// with a float tangent, so that the reduced argument's numerator and denominator are
// formed exactly), evaluated in double precision with an error far below 2⁻⁴⁴ of the
// result, and rounded to float when the whole error interval rounds to one float. The
// rare result that lies closer than that to the halfway point between two floats is
// evaluated again in double-double (about 2⁻¹⁰⁰) and rounded from there.
#pragma once

#include <cstddef>

namespace rv_dial {

float atan2fRounded(float y, float x);

// result[i] = atan2fRounded(y[i], x[i]) for i < n, several lanes at a time where the
// compiler offers vector types. The arrays may not overlap.
void atan2fRounded(const float* y, const float* x, float* result, std::size_t n);
// The same on two lanes, whatever the processor offers; the batch above takes four at a
// time where the processor has the registers for it, and this one elsewhere.
void atan2fRoundedTwoLanes(const float* y, const float* x, float* result, std::size_t n);

}  // namespace rv_dial
