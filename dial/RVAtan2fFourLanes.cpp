// The batch on four lanes, for processors with 256-bit registers; the library picks it
// at run time.
#include "dial/RVAtan2fLanes_p.h"

namespace rv_dial {

void atan2fRoundedFourLanes(const float* y, const float* x, float* result, std::size_t n) {
  atan2fLanes<4>(y, x, result, n);
}

}  // namespace rv_dial
