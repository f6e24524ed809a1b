// A dial set up as the lock screen has it, for the programs that drive one (the dial
// benchmark, the dial fuzzer): 300 points across with a 135-point hole, a 44 × 22
// needle and ten digit items 40 points square, hung at (50, 50) in a 400-point window,
// so its centre is at (200, 200).
#pragma once

#include <memory>

#include "dial/RVCombinationItem.h"
#include "dial/RVCombinationWheel.h"
#include "uikit/UIWindow.h"

// Answers the data source's questions; a subclass adds the reports it wants to see.
class StageDialHost : public NSObject {
  OBJC_INTERFACE(StageDialHost)
 public:
  double diameter(RVCombinationWheel*) { return 300; }
  double innerDiameter(RVCombinationWheel*) { return 135; }
  CGSize needle(RVCombinationWheel*) { return {44, 22}; }
  NSUInteger count(RVCombinationWheel*) { return 10; }
  // Each item's identifier is its digit; with `labelled` its label shows it too.
  RVCombinationItem* item(RVCombinationWheel*, NSUInteger index);

  bool labelled = false;
};

struct DialStage {
  static constexpr CGPoint kCentre{200, 200};

  // Sets the host as the dial's delegate, then as its data source, and lays out.
  explicit DialStage(StageDialHost* host);
  // Lifts any finger and lets running animations end: a pulse or a snap holds its view
  // until its completion has run, so dropping them unrun would leave the views alive.
  ~DialStage();
  DialStage(const DialStage&) = delete;
  DialStage& operator=(const DialStage&) = delete;

  std::shared_ptr<UIWindow> window;
  std::shared_ptr<RVCombinationWheel> dial;
};
