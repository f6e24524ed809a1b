// Random touch streams into a dial on a window, with a recording delegate: began, moved,
// stationary, ended and cancelled samples at any point (NaN and infinite coordinates
// included), zero and backward time steps on the touches, taps, run-loop turns and
// reloads, on a dial with or without its tolerance of a real hand (any settings, the
// bytes past the last whole record say). Whatever the stream, nothing may crash or trip
// a sanitizer, and:
//   - the travel is never negative (nor NaN) and the wheel's rotation stays finite;
//   - every dialled item is one of the dial's current items;
//   - each finished combination is exactly what was dialled since the last one (or
//     since the last reload, which empties the selection);
//   - the cached outline never holds a point that is not finite.
// Each input starts from a new window and dial, so an input replays the same way.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "DialStage.h"
#include "dial/RVCombinationItem.h"
#include "dial/RVCombinationWheel.h"
#include "dial/RVCombinationWheelProtocols.h"
#include "foundation/Clock.h"
#include "foundation/NSArray.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "quartz/CGPath.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIWindow.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "dial_fuzz: %s\n", what);
  std::abort();
}

class FuzzDialHost : public StageDialHost {
  OBJC_INTERFACE(FuzzDialHost)
 public:
  void didSelect(RVCombinationWheel* wheel, RVCombinationItem* item) {
    bool current = false;
    for (id element : *wheel->wheelCombinationItems()) current = current || element == item;
    if (!current) fail("dialled an item that is not one of the dial's items");
    dialled.push_back(item);
  }
  void didEnter(RVCombinationWheel*, NSArray* combination) {
    if (combination->count() != dialled.size()) fail("combination differs from what was dialled");
    for (NSUInteger i = 0; i < dialled.size(); ++i) {
      if (combination->objectAtIndex(i) != dialled[i]) fail("combination out of order");
    }
    dialled.clear();
  }
  void didClear(RVCombinationWheel*) {}
  std::vector<NSObject*> dialled;
};

OBJC_IMPLEMENTATION(FuzzDialHost, StageDialHost) {
  using H = FuzzDialHost;
  RVAdoptProtocolMethod<&H::didSelect>(cls, RVDidSelectCombinationItem);
  RVAdoptProtocolMethod<&H::didEnter>(cls, RVDidEnterCombination);
  RVAdoptProtocolMethod<&H::didClear>(cls, RVDidClearCombination);
}
OBJC_REGISTER(FuzzDialHost);

double coordinate(std::uint16_t raw) {
  switch (raw) {
    case 0xFFFF:
      return std::numeric_limits<double>::quiet_NaN();
    case 0xFFFE:
      return std::numeric_limits<double>::infinity();
    case 0xFFFD:
      return -std::numeric_limits<double>::infinity();
    case 0xFFFC:
      return 1e300;
    case 0xFFFB:
      return 200;  // the dial's centre
    default:
      return raw / 65535.0 * 500 - 50;
  }
}

void check(RVCombinationWheel* dial) {
  const double travel = dial->angleChangeSinceLastCombinationSelection();
  if (!(travel >= 0)) fail("negative or NaN travel");
  const CGAffineTransform t = dial->wheel()->transform();
  if (!std::isfinite(t.a) || !std::isfinite(t.b)) fail("the wheel's rotation is not finite");
  if (UIBezierPath* outline = dial->wheelMaskCachedIdentity()) {
    for (const CGPathElement& e : outline->path().elements()) {
      if (!std::isfinite(e.points[0].x) || !std::isfinite(e.points[0].y)) {
        fail("outline point is not finite");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Clock::useVirtual(1000);
  NSRunLoop::mainRunLoop()->removeAllPending();
  {
    AutoreleasePool pool;
    auto host = FuzzDialHost::alloc();
    DialStage stage(host.get());
    UIWindow* window = stage.window.get();
    RVCombinationWheel* dial = stage.dial.get();

    // Bytes past the last whole record set the dial's tolerances: none (the exact
    // rules), the lock screen's kind, or any, extremes and nonsense included.
    if (const std::size_t extra = size % 6; extra > 0) {
      const std::uint8_t* t = data + size - extra;
      const auto byte = [&](std::size_t k) { return k < extra ? t[k] : std::uint8_t{0}; };
      switch (t[0] % 3) {
        case 0:
          break;
        case 1:
          dial->setTolerances({0.025, 1.5, 0.5, 4.0, 0.7});
          break;
        default:
          dial->setTolerances({byte(1) == 255 ? NAN : byte(1) / 255.0 * 0.3,
                               byte(2) == 255 ? -1.0 : byte(2) / 4.0, byte(3) / 8.0,
                               byte(4) == 255 ? INFINITY : byte(4) / 4.0, byte(5) / 16.0});
          break;
      }
    }
    double stamp = Clock::now();
    for (std::size_t i = 0; i + 6 <= size; i += 6) {
      const std::uint8_t op = data[i];
      const CGPoint p{coordinate(static_cast<std::uint16_t>(data[i + 1] | data[i + 2] << 8)),
                      coordinate(static_cast<std::uint16_t>(data[i + 3] | data[i + 4] << 8))};
      const std::uint8_t step = data[i + 5];
      // Up to 0.2 s forward; from 250 on, the touch's time steps backward instead.
      if (step < 250) {
        const double dt = step / 1000.0;
        Clock::advance(dt);
        stamp += dt;
      } else {
        stamp -= (step - 249) / 100.0;
      }
      switch (op % 10) {
        case 0:
          window->sendTouch(UITouchPhaseBegan, p, stamp);
          break;
        case 1:
        case 2:
        case 3:
          window->sendTouch(UITouchPhaseMoved, p, stamp);
          break;
        case 4:
          window->sendTouch(UITouchPhaseEnded, p, stamp);
          break;
        case 5:
          window->sendTouch(UITouchPhaseCancelled, p, stamp);
          break;
        case 6:
          window->sendTouch(UITouchPhaseStationary, p, stamp);
          break;
        case 7:
          window->sendTouch(UITouchPhaseBegan, p, stamp);
          window->sendTouch(UITouchPhaseEnded, p, stamp);
          break;
        case 8:
          NSRunLoop::mainRunLoop()->runFor(step / 100.0);
          break;
        case 9:
          if (op >= 250) {
            dial->reloadData();
            host->dialled.clear();
          } else {
            window->cancelTouches();
          }
          break;
      }
      check(dial);
    }
  }
  return 0;
}
