// The scripted finger's planner for a rotary dial that a plug-in puts on the screen.
//
// It reads the dial as a person looks at it: the view of class "RVCombinationWheel"
// (found by name, so nothing of the plug-in is included here), where it stands in the
// window and how big it is, what its data source says of the hole and the notch, where
// the needle points, how many items go round and how big one is, and how far the wheel
// has turned. From that it plans one step at a time with the trace layer's finger, so
// each plan starts from the wheel as the previous step left it.
#pragma once

#include <optional>

#include "springboard/finger/ScriptedFinger.h"
#include "trace/DialTraceDecoder.h"

namespace springboard {

class DialPlanner : public FingerPlanner {
 public:
  const char* name() const override { return "dial"; }
  // A dial is showing in the window, its geometry can be read, and a touch on its ring
  // reaches it.
  bool handles(UIWindow* window) const override;
  // The touches of the step; nothing when the dial cannot be read (no data source, no
  // items) or the step cannot be dialled on it (a digit it does not carry). A clear is
  // one gesture: it sends as many backspaces as the longest entry has digits.
  std::optional<FingerPlan> plan(const DialStep& step, UIWindow* window, int attempt) override;

  // The showing dial in the window (the frontmost when there are several), or nil.
  static UIView* dialInWindow(UIWindow* window);
  // The dial's geometry as it stands now, in window points; nothing when it cannot be
  // read from the screen.
  static std::optional<koravel::trace::DialGeometry> readGeometry(UIView* dial);
};

}  // namespace springboard
