#include "dial/RVAtan2f.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kTiny = std::numeric_limits<float>::denorm_min();
const float kPi = static_cast<float>(3.14159265358979323846L);

// The float nearest the true value, through extended precision: its 64-bit significand
// leaves a wrong rounding only for a true value within 2⁻⁶³ of a halfway point.
long double atan2Long(float y, float x) {
  return std::atan2(static_cast<long double>(y), static_cast<long double>(x));
}
float reference(float y, float x) { return static_cast<float>(atan2Long(y, x)); }

// How close the true value lies to the halfway point between two floats, relative to
// it; a small figure is an input that the double-precision evaluation cannot settle.
long double distanceToHalfway(float y, float x) {
  const long double v = std::fabs(atan2Long(y, x));
  const float f = static_cast<float>(v);
  const float next = std::nextafter(f, static_cast<long double>(f) < v ? kInf : 0.0f);
  const long double half = (static_cast<long double>(f) + static_cast<long double>(next)) / 2;
  return std::fabs(v - half) / v;
}

bool sameFloat(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

::testing::AssertionResult MatchesReference(float y, float x) {
  const float got = rv_dial::atan2fRounded(y, x);
  const float want = reference(y, x);
  if (sameFloat(got, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hexfloat << "atan2(" << y << ", " << x
                                       << ") = " << got << ", nearest float " << want;
}

// Every coordinate difference the dial can form on a 300-point dial, at a tenth of a
// point, against the reference, one call at a time and a row at a time on either lane
// count; the sweep also has to reach the inputs that the fast evaluation leaves open,
// or the careful one would go untested.
TEST(RVAtan2fRounded, IsTheNearestFloatOverTheDialsCoordinates) {
  int wrong = 0;
  int close = 0;
  constexpr int kSteps = 1500;
  std::vector<float> ys(2 * kSteps + 1), xs(2 * kSteps + 1), batch(ys.size()), pairs(ys.size());
  for (int i = -kSteps; i <= kSteps; ++i) {
    for (std::size_t k = 0; k < ys.size(); ++k) {
      const int j = static_cast<int>(k) - kSteps;
      ys[k] = static_cast<float>(i) * 0.1f;
      xs[k] = static_cast<float>(j) * 0.1f;
    }
    rv_dial::atan2fRounded(ys.data(), xs.data(), batch.data(), ys.size());
    rv_dial::atan2fRoundedTwoLanes(ys.data(), xs.data(), pairs.data(), ys.size());
    for (std::size_t k = 0; k < ys.size(); ++k) {
      const float y = ys[k], x = xs[k];
      const float want = reference(y, x);
      const bool right = sameFloat(want, rv_dial::atan2fRounded(y, x)) &&
                         sameFloat(want, batch[k]) && sameFloat(want, pairs[k]);
      if (!right && ++wrong <= 5) {
        ADD_FAILURE() << std::hexfloat << "atan2(" << y << ", " << x << "): nearest " << want
                      << ", one call " << rv_dial::atan2fRounded(y, x) << ", batch " << batch[k]
                      << ", two lanes " << pairs[k];
      }
      if (distanceToHalfway(y, x) < 0x1p-44L) ++close;
    }
  }
  EXPECT_EQ(0, wrong);
  EXPECT_GT(close, 0) << "no input of the sweep needed the double-double evaluation";
}

// Random float pairs over the whole finite range, subnormals included, so that every
// sector, both reflections and tiny or huge ratios are met.
TEST(RVAtan2fRounded, IsTheNearestFloatOverTheWholeRange) {
  std::mt19937 random(20261218);
  std::uniform_int_distribution<std::uint32_t> bits;
  int wrong = 0;
  for (int n = 0; n < 1000000; ++n) {
    const float y = std::bit_cast<float>(bits(random));
    const float x = std::bit_cast<float>(bits(random));
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    if (!MatchesReference(y, x) && ++wrong <= 5) ADD_FAILURE() << MatchesReference(y, x);
  }
  // Pairs of similar size, where the ratio spans the sectors rather than the extremes.
  std::uniform_real_distribution<float> unit(-1, 1);
  for (int n = 0; n < 1000000; ++n) {
    const float y = unit(random), x = unit(random);
    if (!MatchesReference(y, x) && ++wrong <= 5) ADD_FAILURE() << MatchesReference(y, x);
  }
  EXPECT_EQ(0, wrong);
}

// Each sector boundary, the swap at |y| = |x| and the axes, walked float by float.
TEST(RVAtan2fRounded, IsTheNearestFloatBesideEachSeam) {
  const float seams[] = {0x1.936bb8p-4f, 0x1.36a084p-2f, 0x1.11ab72p-1f, 0x1.a43002p-1f, 1.0f};
  int wrong = 0;
  for (float seam : seams) {
    for (float x : {1.0f, -1.0f, 300.0f, -0x1p-100f}) {
      float y = seam * x;
      for (int k = 0; k < 2000; ++k) y = std::nextafter(y, 0.0f);
      for (int k = 0; k < 4000; ++k, y = std::nextafter(y, y * 2)) {
        for (auto [py, px] : {std::pair{y, x}, std::pair{x, y}, std::pair{-y, x}}) {
          if (!MatchesReference(py, px) && ++wrong <= 5) ADD_FAILURE() << MatchesReference(py, px);
        }
      }
    }
  }
  EXPECT_EQ(0, wrong);
}

// Straight left of the centre: a y difference of either zero, or a few floats either
// side of it, gives ±π rounded to float and its neighbours, as the dial's wrap relies on.
TEST(RVAtan2fRounded, MeetsThePiEdgesFromBothSides) {
  EXPECT_TRUE(sameFloat(kPi, rv_dial::atan2fRounded(0.0f, -1.0f)));
  EXPECT_TRUE(sameFloat(-kPi, rv_dial::atan2fRounded(-0.0f, -1.0f)));
  EXPECT_GT(static_cast<double>(kPi), 3.141592653589793);
  int wrong = 0;
  for (float x : {-1.0f, -110.0f, -150.0f, -0x1p-126f, -3e38f}) {
    for (float y0 : {0.0f, kTiny, 1e-7f, 1e-3f}) {
      float y = y0;
      for (int k = 0; k < 3000; ++k, y = std::nextafter(y, kInf)) {
        for (float sy : {y, -y}) {
          if (!MatchesReference(sy, x) && ++wrong <= 5) ADD_FAILURE() << MatchesReference(sy, x);
        }
      }
    }
  }
  EXPECT_EQ(0, wrong);
  // The last float below π is reached once the true angle is half an ulp inside it.
  EXPECT_LT(rv_dial::atan2fRounded(1e-3f, -1.0f), kPi);
  EXPECT_GT(rv_dial::atan2fRounded(-1e-3f, -1.0f), -kPi);
}

struct SpecialCase {
  float y, x, expected;
};

class RVAtan2fSpecial : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(RVAtan2fSpecial, FollowsTheIeeeValues) {
  const SpecialCase& c = GetParam();
  const float got = rv_dial::atan2fRounded(c.y, c.x);
  EXPECT_TRUE(sameFloat(c.expected, got)) << std::hexfloat << c.y << ", " << c.x << " gave " << got;
  // The batch takes the same values one lane at a time.
  float lanes[3];
  const float ys[3] = {1.0f, c.y, c.y}, xs[3] = {1.0f, c.x, c.x};
  rv_dial::atan2fRounded(ys, xs, lanes, 3);
  EXPECT_TRUE(sameFloat(c.expected, lanes[1]));
  EXPECT_TRUE(sameFloat(c.expected, lanes[2]));
}

const float kHalfPi = static_cast<float>(1.57079632679489661923L);
const float kQuarter = static_cast<float>(0.78539816339744830962L);
const float kThreeQuarters = static_cast<float>(2.35619449019234492885L);

INSTANTIATE_TEST_SUITE_P(
    Edges, RVAtan2fSpecial,
    ::testing::Values(SpecialCase{0.0f, 0.0f, 0.0f}, SpecialCase{-0.0f, 0.0f, -0.0f},
                      SpecialCase{0.0f, -0.0f, kPi}, SpecialCase{-0.0f, -0.0f, -kPi},
                      SpecialCase{0.0f, 5.0f, 0.0f}, SpecialCase{-0.0f, 5.0f, -0.0f},
                      SpecialCase{0.0f, -5.0f, kPi}, SpecialCase{-0.0f, -5.0f, -kPi},
                      SpecialCase{5.0f, 0.0f, kHalfPi}, SpecialCase{-5.0f, -0.0f, -kHalfPi},
                      SpecialCase{kInf, kInf, kQuarter}, SpecialCase{-kInf, kInf, -kQuarter},
                      SpecialCase{kInf, -kInf, kThreeQuarters},
                      SpecialCase{-kInf, -kInf, -kThreeQuarters}, SpecialCase{kInf, -3.0f, kHalfPi},
                      SpecialCase{-kInf, 3.0f, -kHalfPi}, SpecialCase{3.0f, kInf, 0.0f},
                      SpecialCase{-3.0f, kInf, -0.0f}, SpecialCase{3.0f, -kInf, kPi},
                      SpecialCase{-3.0f, -kInf, -kPi}, SpecialCase{kNaN, 1.0f, kNaN},
                      SpecialCase{1.0f, kNaN, kNaN}, SpecialCase{kTiny, 3e38f, 0.0f},
                      SpecialCase{-kTiny, 3e38f, -0.0f}, SpecialCase{5.0f, 5.0f, kQuarter},
                      SpecialCase{-5.0f, -5.0f, -kThreeQuarters}));

// The batch, whatever its length and wherever a lane needs care, gives what one call
// per lane gives, on either lane count.
using Batch = void (*)(const float*, const float*, float*, std::size_t);
class RVAtan2fBatch : public ::testing::TestWithParam<Batch> {};

TEST_P(RVAtan2fBatch, AgreesWithOneCallPerLane) {
  const Batch batch = GetParam();
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-300, 300);
  const float awkward[] = {0.0f, -0.0f, kInf, -kInf, kNaN, kTiny, 1.0f};
  for (std::size_t n = 0; n <= 11; ++n) {
    for (int round = 0; round < 200; ++round) {
      std::vector<float> y(n), x(n), got(n + 1, 42.0f);
      for (std::size_t i = 0; i < n; ++i) {
        y[i] = coordinate(random);
        x[i] = coordinate(random);
        if (random() % 5 == 0) y[i] = awkward[random() % 7];
        if (random() % 5 == 0) x[i] = awkward[random() % 7];
      }
      batch(y.data(), x.data(), got.data(), n);
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(sameFloat(rv_dial::atan2fRounded(y[i], x[i]), got[i]))
            << "lane " << i << " of " << n << ": " << y[i] << ", " << x[i];
      }
      EXPECT_EQ(42.0f, got[n]) << "wrote past the end";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(LaneCounts, RVAtan2fBatch,
                         ::testing::Values<Batch>(rv_dial::atan2fRounded,
                                                  rv_dial::atan2fRoundedTwoLanes));

}  // namespace
