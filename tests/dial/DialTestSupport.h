// Recording hosts and a scripted finger for the dial's tests.
//
// A host answers the data-source questions from its settings and writes every call it
// gets, in order and with its arguments, into `calls`: "diamaterForCombinationWheel:",
// "rvCombinationWheel:combinationItemForIndex: 3", "rvCombinationWheel:didEnterCombination:
// 3,7" (items by identifier). A call whose wheel argument is not the dial the host
// serves is written with " (other wheel)".
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dial/RVCombinationItem.h"
#include "dial/RVCombinationWheel.h"
#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"
#include "graphics/CGGeometry.h"
#include "uikit/UIGestureRecognizer.h"
#include "uikit/UIWindow.h"

class NSArray;

struct HostSettings {
  double diameter = 300;
  double innerDiameter = 135;
  CGSize needle{44, 22};
  NSUInteger count = 10;
  CGSize itemSize{40, 40};
  // Indices answered with nil instead of an item.
  std::vector<NSUInteger> missing;
};

// The five required data-source questions.
class RecordingDataSource : public NSObject {
  OBJC_INTERFACE(RecordingDataSource)
 public:
  HostSettings settings;
  std::vector<std::string> calls;
  RVCombinationWheel* wheel = nullptr;  // the dial served; calls from others are marked
  // The items made, by index, kept so tests can find them.
  std::vector<std::shared_ptr<RVCombinationItem>> made;

  double diamaterForCombinationWheel(RVCombinationWheel* w);
  double diamaterForCombinationWheelInnerMask(RVCombinationWheel* w);
  CGSize sizeForCombinationNeedleView(RVCombinationWheel* w);
  NSUInteger numberOfCombinationItemsInCircumferenceWheel(RVCombinationWheel* w);
  RVCombinationItem* rvCombinationWheelCombinationItemForIndex(RVCombinationWheel* w,
                                                               NSUInteger index);

  // Calls recorded since the last clear, keeping only those whose selector starts
  // with one of the prefixes (all when none is given).
  std::vector<std::string> take(std::vector<std::string> prefixes = {});

 protected:
  void record(RVCombinationWheel* w, std::string call);
};

// Also answers backgroundViewForCombinationWheel: with a new 10 × 10 view each time
// (or nil when `noBackground`); the views are kept in `backgrounds`.
class RecordingBackgroundDataSource : public RecordingDataSource {
  OBJC_INTERFACE(RecordingBackgroundDataSource)
 public:
  bool noBackground = false;
  std::vector<std::shared_ptr<UIView>> backgrounds;
  UIView* backgroundViewForCombinationWheel(RVCombinationWheel* w);
};

// A number pad's way: data source (with background) and delegate in one object.
class RecordingHost : public RecordingBackgroundDataSource {
  OBJC_INTERFACE(RecordingHost)
 public:
  void rvCombinationWheelDidSelectCombinationItem(RVCombinationWheel* w, RVCombinationItem* item);
  void rvCombinationWheelDidEnterCombination(RVCombinationWheel* w, NSArray* combination);
  void didClearCombinationForRVCombinationWheel(RVCombinationWheel* w);
  // Runs inside didSelect, after recording (to look at the dial mid-report).
  std::function<void()> onSelect;
};

// A delegate with the three reports and nothing else, recording into a data source's
// list so the order across both stays visible.
class RecordingDelegate : public NSObject {
  OBJC_INTERFACE(RecordingDelegate)
 public:
  RecordingDataSource* log = nullptr;
  void rvCombinationWheelDidSelectCombinationItem(RVCombinationWheel* w, RVCombinationItem* item);
  void rvCombinationWheelDidEnterCombination(RVCombinationWheel* w, NSArray* combination);
  void didClearCombinationForRVCombinationWheel(RVCombinationWheel* w);
};

// A delegate that answers only for the background question (it is never sent it).
class BackgroundOnlyDelegate : public NSObject {
  OBJC_INTERFACE(BackgroundOnlyDelegate)
 public:
  UIView* backgroundViewForCombinationWheel(RVCombinationWheel* w);
};

// The identifier of an item ("?" for none), and of each item of a list, comma separated.
std::string Name(RVCombinationItem* item);
std::string Names(NSArray* items);

// A recogniser that answers a scripted state and location, for driving onPan: and
// onTap: with exact angles.
class ScriptedRecognizer : public UIGestureRecognizer {
  OBJC_INTERFACE(ScriptedRecognizer)
 public:
  CGPoint location;
  CGPoint locationInView(UIView* view) const override;
};

// A dial on a window, placed by constraints with its top-left corner at `origin`, on a
// virtual clock. The finger moves in dial coordinates; every sample advances the clock
// by `step` seconds first.
class DialRig {
 public:
  explicit DialRig(std::shared_ptr<RecordingDataSource> host, bool asDelegate = true,
                   CGPoint origin = {50, 50}, CGSize windowSize = {400, 400});
  ~DialRig();

  RVCombinationWheel* dial() const { return dial_.get(); }
  UIWindow* window() const { return window_.get(); }
  RecordingDataSource& host() const { return *host_; }
  RVCombinationItem* item(NSUInteger index) const;

  // The point at dial angle `angle`, `radius` from the centre, in dial coordinates.
  CGPoint at(double angle, double radius) const;
  CGPoint toWindow(CGPoint dialPoint) const;
  BOOL down(CGPoint dialPoint);
  BOOL move(CGPoint dialPoint);
  BOOL up(CGPoint dialPoint);
  BOOL cancel(CGPoint dialPoint);
  // A drag on the ring (at radius `radius`) from `from` through every angle of `path`,
  // in steps of at most `maxStep` radians, without lifting.
  void dragAlong(const std::vector<double>& path, double radius, double maxStep = 0.05);
  void tap(CGPoint dialPoint);
  // The wheel's rotation as the dial reads it back.
  double rotation() const;
  // Drains due work and advances the clock by `seconds`.
  void run(double seconds);
  // Drops the rig's hold on the dial, as a host that lets go of it does; dial() is nil
  // from then on, and so is every call that places a point with it.
  void letGoOfDial() { dial_.reset(); }

  double step = 1.0 / 60;

 private:
  BOOL send(UITouchPhase phase, CGPoint dialPoint);
  std::shared_ptr<RecordingDataSource> host_;
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<RVCombinationWheel> dial_;
  AutoreleasePool pool_;
};
