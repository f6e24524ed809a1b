/*
 * Gives the dial's tests hosts that log what the dial asks and reports, and a rig that puts the
 * dial in a window and touches it under a virtual clock. The first part registers the classes and
 * their selectors; then come the data sources' answers, each logged through record() before it is
 * worked out, so the order in calls is the order of the dial's calls. A touch goes from dial
 * coordinates to the window, after the clock has moved on and due work has run. Tests read the log
 * with take(), which also empties it.
 */
#include "DialTestSupport.h"

#include <algorithm>

#include "dial/RVCombinationWheelProtocols.h"
#include "dial/RVCombinationWheel_p.h"
#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UILabel.h"

OBJC_IMPLEMENTATION(RecordingDataSource, NSObject) {
  using H = RecordingDataSource;
  // Puts the C++ method into the class under the dial's selector; a selector left out here is one
  // the object does not answer, even where a C++ method exists.
  RVAdoptProtocolMethod<&H::diamaterForCombinationWheel>(cls, RVDiamaterForCombinationWheel);
  RVAdoptProtocolMethod<&H::diamaterForCombinationWheelInnerMask>(
      cls, RVDiamaterForCombinationWheelInnerMask);
  RVAdoptProtocolMethod<&H::sizeForCombinationNeedleView>(cls, RVSizeForCombinationNeedleView);
  RVAdoptProtocolMethod<&H::numberOfCombinationItemsInCircumferenceWheel>(
      cls, RVNumberOfCombinationItemsInCircumferenceWheel);
  RVAdoptProtocolMethod<&H::rvCombinationWheelCombinationItemForIndex>(cls,
                                                                       RVCombinationItemForIndex);
}
OBJC_REGISTER(RecordingDataSource);

OBJC_IMPLEMENTATION(RecordingBackgroundDataSource, RecordingDataSource) {
  RVAdoptProtocolMethod<&RecordingBackgroundDataSource::backgroundViewForCombinationWheel>(
      cls, RVBackgroundViewForCombinationWheel);
}
OBJC_REGISTER(RecordingBackgroundDataSource);

OBJC_IMPLEMENTATION(RecordingHost, RecordingBackgroundDataSource) {
  using H = RecordingHost;
  RVAdoptProtocolMethod<&H::rvCombinationWheelDidSelectCombinationItem>(cls,
                                                                        RVDidSelectCombinationItem);
  RVAdoptProtocolMethod<&H::rvCombinationWheelDidEnterCombination>(cls, RVDidEnterCombination);
  RVAdoptProtocolMethod<&H::didClearCombinationForRVCombinationWheel>(cls, RVDidClearCombination);
}
OBJC_REGISTER(RecordingHost);

OBJC_IMPLEMENTATION(RecordingDelegate, NSObject) {
  using H = RecordingDelegate;
  RVAdoptProtocolMethod<&H::rvCombinationWheelDidSelectCombinationItem>(cls,
                                                                        RVDidSelectCombinationItem);
  RVAdoptProtocolMethod<&H::rvCombinationWheelDidEnterCombination>(cls, RVDidEnterCombination);
  RVAdoptProtocolMethod<&H::didClearCombinationForRVCombinationWheel>(cls, RVDidClearCombination);
}
OBJC_REGISTER(RecordingDelegate);

OBJC_IMPLEMENTATION(BackgroundOnlyDelegate, NSObject) {
  RVAdoptProtocolMethod<&BackgroundOnlyDelegate::backgroundViewForCombinationWheel>(
      cls, RVBackgroundViewForCombinationWheel);
}
OBJC_REGISTER(BackgroundOnlyDelegate);

// Adopts nothing, as locationInView is a C++ virtual override and is reached without a selector.
OBJC_IMPLEMENTATION(ScriptedRecognizer, UIGestureRecognizer) {}
OBJC_REGISTER(ScriptedRecognizer);

std::string Name(RVCombinationItem* item) {
  if (!item) return "nil";
  NSString* identifier = item->identifier();
  return identifier ? identifier->str() : "?";
}

std::string Names(NSArray* items) {
  std::string out;
  for (::id element : *items) {
    if (!out.empty()) out += ",";
    out += Name(static_cast<RVCombinationItem*>(element));
  }
  return out;
}

// --- Recording data source ---------------------------------------------------------------

void RecordingDataSource::record(RVCombinationWheel* w, std::string call) {
  if (wheel && w != wheel) call += " (other wheel)";
  calls.push_back(std::move(call));
}

std::vector<std::string> RecordingDataSource::take(std::vector<std::string> prefixes) {
  std::vector<std::string> out;
  for (const std::string& c : calls) {
    const bool keep = prefixes.empty() ||
                      std::any_of(prefixes.begin(), prefixes.end(),
                                  [&](const auto& p) { return c.compare(0, p.size(), p) == 0; });
    if (keep) out.push_back(c);
  }
  // Calls that match no prefix are dropped as well, so a second take() finds only what came after
  // this one.
  calls.clear();
  return out;
}

double RecordingDataSource::diamaterForCombinationWheel(RVCombinationWheel* w) {
  record(w, "diamaterForCombinationWheel:");
  return settings.diameter;
}

double RecordingDataSource::diamaterForCombinationWheelInnerMask(RVCombinationWheel* w) {
  record(w, "diamaterForCombinationWheelInnerMask:");
  return settings.innerDiameter;
}

CGSize RecordingDataSource::sizeForCombinationNeedleView(RVCombinationWheel* w) {
  record(w, "sizeForCombinationNeedleView:");
  return settings.needle;
}

NSUInteger RecordingDataSource::numberOfCombinationItemsInCircumferenceWheel(
    RVCombinationWheel* w) {
  record(w, "numberOfCombinationItemsInCircumferenceWheel:");
  return settings.count;
}

RVCombinationItem* RecordingDataSource::rvCombinationWheelCombinationItemForIndex(
    RVCombinationWheel* w, NSUInteger index) {
  record(w, "rvCombinationWheel:combinationItemForIndex: " + std::to_string(index));
  // The question is already in the log at this point, so a missing item still shows as asked for.
  if (std::find(settings.missing.begin(), settings.missing.end(), index) !=
      settings.missing.end()) {
    return nullptr;
  }
  // As a number pad makes its digits: frame, text, identifier, then font and colour.
  std::shared_ptr<RVCombinationItem> item = RVCombinationItem::alloc();
  item->init();
  item->setFrame(CGRect{{0, 0}, settings.itemSize});
  const std::string text = std::to_string(index);
  item->label()->setText(NSString::stringWithUTF8String(text.c_str()));
  item->setIdentifier(item->label()->text());
  if (made.size() <= index) made.resize(index + 1);
  made[index] = item;
  return autorelease(item);
}

UIView* RecordingBackgroundDataSource::backgroundViewForCombinationWheel(RVCombinationWheel* w) {
  record(w, "backgroundViewForCombinationWheel:");
  if (noBackground) return nullptr;
  std::shared_ptr<UIView> view = UIView::alloc();
  view->initWithFrame(CGRect{{0, 0}, {10, 10}});
  // The returned pointer is bare, so this list is what keeps the view alive when the method
  // returns.
  backgrounds.push_back(view);
  return view.get();
}

void RecordingHost::rvCombinationWheelDidSelectCombinationItem(RVCombinationWheel* w,
                                                               RVCombinationItem* item) {
  record(w, "rvCombinationWheel:didSelectCombinationItem: " + Name(item));
  // Runs after the call is logged, so a callback that reads calls finds this selection in it.
  if (onSelect) onSelect();
}

void RecordingHost::rvCombinationWheelDidEnterCombination(RVCombinationWheel* w,
                                                          NSArray* combination) {
  record(w, "rvCombinationWheel:didEnterCombination: " + Names(combination));
}

void RecordingHost::didClearCombinationForRVCombinationWheel(RVCombinationWheel* w) {
  record(w, "didClearCombinationForRVCombinationWheel:");
}

void RecordingDelegate::rvCombinationWheelDidSelectCombinationItem(RVCombinationWheel*,
                                                                   RVCombinationItem* item) {
  // log must be set before the dial reports anything; the wheel is not compared, so a line from
  // here is never marked as another wheel's.
  log->calls.push_back("rvCombinationWheel:didSelectCombinationItem: " + Name(item));
}

void RecordingDelegate::rvCombinationWheelDidEnterCombination(RVCombinationWheel*,
                                                              NSArray* combination) {
  log->calls.push_back("rvCombinationWheel:didEnterCombination: " + Names(combination));
}

void RecordingDelegate::didClearCombinationForRVCombinationWheel(RVCombinationWheel*) {
  log->calls.push_back("didClearCombinationForRVCombinationWheel:");
}

UIView* BackgroundOnlyDelegate::backgroundViewForCombinationWheel(RVCombinationWheel*) {
  return nullptr;
}

// The view is ignored, so location has to be given in the coordinates of the view the caller asks
// about.
CGPoint ScriptedRecognizer::locationInView(UIView*) const { return location; }

// --- The rig -----------------------------------------------------------------------------

DialRig::DialRig(std::shared_ptr<RecordingDataSource> host, bool asDelegate, CGPoint origin,
                 CGSize windowSize)
    : host_(std::move(host)) {
  // The clock starts at a fixed time and work left by an earlier test is dropped before the dial
  // exists, so each rig begins alike.
  Clock::useVirtual(1000);
  NSRunLoop::mainRunLoop()->removeAllPending();
  window_ = UIWindow::alloc();
  window_->initWithFrame(CGRect{{0, 0}, windowSize});
  dial_ = RVCombinationWheel::alloc();
  dial_->init();
  window_->addSubview(dial_.get());
  window_->addConstraint(
      NSLayoutConstraint::constraintWithItemAttributeRelatedByToItemAttributeMultiplierConstant(
          dial_.get(), NSLayoutAttributeTop, NSLayoutRelationEqual, window_.get(),
          NSLayoutAttributeTop, 1.0, origin.y));
  window_->addConstraint(
      NSLayoutConstraint::constraintWithItemAttributeRelatedByToItemAttributeMultiplierConstant(
          dial_.get(), NSLayoutAttributeLeading, NSLayoutRelationEqual, window_.get(),
          NSLayoutAttributeLeading, 1.0, origin.x));
  // Set before the dial is given its host, so that questions asked during setDataSource are
  // already compared with this dial.
  host_->wheel = dial_.get();
  if (asDelegate) dial_->setDelegate(host_.get());
  dial_->setDataSource(host_.get());
  // Solves the constraints now, so the dial has its place and at() and toWindow() give usable
  // points at once.
  window_->layoutIfNeeded();
}

// Members go in reverse order after the body: the pool first, then the dial and the window, the
// host last. So the rig still holds the host, to which the dial was given a bare pointer, while it
// lets go of the dial.
DialRig::~DialRig() {
  window_->cancelTouches();
  // Let running animations end: a pulse or a snap holds its view until its completion
  // has run, so dropping them unrun would leave the views alive.
  NSRunLoop::mainRunLoop()->runFor(5.0);
  NSRunLoop::mainRunLoop()->removeAllPending();
}

RVCombinationItem* DialRig::item(NSUInteger index) const {
  return static_cast<RVCombinationItem*>(dial_->wheelCombinationItems()->objectAtIndex(index));
}

CGPoint DialRig::at(double angle, double radius) const {
  const CGRect b = dial_->bounds();
  // Angles grow anticlockwise from the right, as y runs downwards and the sine is subtracted: in
  // bounds of 300 by 300, angle π/2 at radius 100 is (150, 50).
  return CGPoint{CGRectGetMidX(b) + radius * std::cos(angle),
                 CGRectGetMidY(b) - radius * std::sin(angle)};
}

CGPoint DialRig::toWindow(CGPoint dialPoint) const {
  return dial_->convertPointToView(dialPoint, window_.get());
}

BOOL DialRig::send(UITouchPhase phase, CGPoint dialPoint) {
  // Time moves first and work due by then runs before the touch arrives, so a timer that ends
  // between two samples acts before the second one.
  Clock::advance(step);
  NSRunLoop::mainRunLoop()->runUntilIdle();
  return window_->sendTouch(phase, toWindow(dialPoint), Clock::now());
}

BOOL DialRig::down(CGPoint p) { return send(UITouchPhaseBegan, p); }
BOOL DialRig::move(CGPoint p) { return send(UITouchPhaseMoved, p); }
BOOL DialRig::up(CGPoint p) { return send(UITouchPhaseEnded, p); }
BOOL DialRig::cancel(CGPoint p) { return send(UITouchPhaseCancelled, p); }

// Angles are taken as they stand, without wrapping: from 3 to -3 the finger goes back through 0,
// not the short way round. It is left down at the end, so the caller has to lift or cancel.
void DialRig::dragAlong(const std::vector<double>& path, double radius, double maxStep) {
  if (path.empty()) return;
  double current = path.front();
  down(at(current, radius));
  for (std::size_t i = 1; i < path.size(); ++i) {
    const double target = path[i];
    // Going 0.12 at a maxStep of 0.05 takes ceil(2.4) = 3 moves, to 0.04, 0.08 and 0.12; a target
    // equal to the current angle still sends one move.
    const int steps =
        std::max(1, static_cast<int>(std::ceil(std::fabs(target - current) / maxStep)));
    const double from = current;
    for (int s = 1; s <= steps; ++s) move(at(from + (target - from) * s / steps, radius));
    current = target;
  }
}

void DialRig::tap(CGPoint p) {
  // The lift comes one step after the press, 1/60 of a second by default.
  down(p);
  up(p);
}

double DialRig::rotation() const {
  return rv_dial::rotationOfTransform(dial_->wheel()->transform());
}

void DialRig::run(double seconds) { NSRunLoop::mainRunLoop()->runFor(seconds); }
