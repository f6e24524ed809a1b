// Category RV on NSTimer: timers that run a block.
//
// Class methods added to NSTimer when the library loads:
//   scheduledTimerWithTimeInterval:block:repeats:  a timer already on the current run loop
//   timerWithTimeInterval:block:repeats:           a timer not yet scheduled
//   rvExecuteBlock:                                runs a firing timer's block
// Both creators copy the block and hand it to the platform's target-and-selector
// creator as the timer's user info, with the receiving class as target and
// rvExecuteBlock: as selector; the timer therefore keeps the block alive while it is
// valid and lets go of it when it is invalidated (a one-shot timer after it fires).
// The block gets no arguments. A timer whose user info is empty, or not a block, fires
// without effect.
#pragma once

#include <functional>

#include "foundation/NSBlock.h"
#include "foundation/NSTimer.h"

struct NSTimerRV {
  // C++ entry points that send the category's messages to NSTimer.
  static NSTimer* scheduledTimerWithTimeIntervalBlockRepeats(double interval,
                                                             std::function<void()> block,
                                                             BOOL repeats);
  static NSTimer* timerWithTimeIntervalBlockRepeats(double interval, std::function<void()> block,
                                                    BOOL repeats);
};
