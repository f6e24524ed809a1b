// The dial measures its items with the wheel-to-dial mapping read once per search and
// applied inline. That has to be the point convertPoint:fromView: gives, to the bit:
// the closest-item search and the selection threshold compare these angles exactly.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "DialTestSupport.h"

struct RVCombinationWheelTestAccess {
  static double measuredAngle(RVCombinationWheel* dial, RVCombinationItem* item) {
    return dial->measuredAngle(item, dial->prepareMeasure());
  }
};

namespace {

constexpr double kPi = std::numbers::pi;

TEST(DialMeasuring, IsConvertPointFromViewBitForBitAtEveryRotation) {
  auto host = RecordingHost::alloc();
  DialRig rig(host);
  RVCombinationWheel* dial = rig.dial();
  UIView* wheel = dial->wheel();
  ASSERT_EQ(wheel->superview(), dial) << "the inline mapping is the one for a direct subview";

  // Whole and half turns, both signed zeros, the smallest turns, and a sweep over four
  // turns each way in steps that land on no multiple of π.
  std::vector<double> rotations = {0.0,      -0.0, 1e-300, -1e-300,    kPi / 2,
                                   -kPi / 2, kPi,  -kPi,   2 * kPi,    -2 * kPi,
                                   3 * kPi,  1e-9, -1e-9,  kPi - 1e-12};
  for (int k = -4000; k <= 4000; ++k) rotations.push_back(k * (8 * kPi / 8000) + 1e-4);

  int mismatches = 0;
  for (double rotation : rotations) {
    wheel->setTransform(CGAffineTransformMakeRotation(rotation));
    for (NSUInteger i = 0; i < 10; ++i) {
      RVCombinationItem* item = rig.item(i);
      const double inline_ = RVCombinationWheelTestAccess::measuredAngle(dial, item);
      const double converted =
          dial->angleFromCenter(dial->convertPointFromView(item->center(), wheel));
      if (std::bit_cast<std::uint64_t>(inline_) != std::bit_cast<std::uint64_t>(converted) &&
          ++mismatches <= 5)
        ADD_FAILURE() << "rotation " << rotation << ", item " << i << ": " << inline_
                      << " measured, " << converted << " through convertPoint:fromView:";
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
