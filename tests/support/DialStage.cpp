/*
 * Supplies a dial with its sizes and digit items, and builds and winds down the window holding it.
 * The host's methods are registered under the dial's protocol selectors, and the host is attached
 * before the layout pass. The stage itself keeps only a plain use of the host's pointer, with no
 * reference in its fields.
 */
#include "DialStage.h"

#include "dial/RVCombinationWheelProtocols.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UILabel.h"

OBJC_IMPLEMENTATION(StageDialHost, NSObject) {
  using H = StageDialHost;
  RVAdoptProtocolMethod<&H::diameter>(cls, RVDiamaterForCombinationWheel);
  RVAdoptProtocolMethod<&H::innerDiameter>(cls, RVDiamaterForCombinationWheelInnerMask);
  RVAdoptProtocolMethod<&H::needle>(cls, RVSizeForCombinationNeedleView);
  RVAdoptProtocolMethod<&H::count>(cls, RVNumberOfCombinationItemsInCircumferenceWheel);
  RVAdoptProtocolMethod<&H::item>(cls, RVCombinationItemForIndex);
}
OBJC_REGISTER(StageDialHost);

RVCombinationItem* StageDialHost::item(RVCombinationWheel*, NSUInteger index) {
  auto made = RVCombinationItem::alloc();
  made->init();
  made->setFrame(CGRect{{0, 0}, {40, 40}});
  // Holds for a single digit only, which the count of ten ensures: index 7 gives "7".
  const char digit[2] = {static_cast<char>('0' + index), 0};
  NSString* text = NSString::stringWithUTF8String(digit);
  if (labelled) made->label()->setText(text);
  made->setIdentifier(text);
  // The local reference ends on return, so autorelease keeps the item alive for the caller.
  return autorelease(made);
}

DialStage::DialStage(StageDialHost* host)
    : window(UIWindow::alloc()), dial(RVCombinationWheel::alloc()) {
  window->initWithFrame(CGRect{{0, 0}, {400, 400}});
  dial->init();
  window->addSubview(dial.get());
  for (NSLayoutAttribute edge : {NSLayoutAttributeTop, NSLayoutAttributeLeading})
    window->addConstraint(
        NSLayoutConstraint::make(dial.get(), edge, NSLayoutRelationEqual, window.get(), edge, 1, 50)
            .get());
  dial->setDelegate(host);
  dial->setDataSource(host);
  window->layoutIfNeeded();
}

DialStage::~DialStage() {
  window->cancelTouches();
  NSRunLoop::mainRunLoop()->runFor(5.0);
  // Comes last, so that completions get their five seconds before the remainder is dropped.
  NSRunLoop::mainRunLoop()->removeAllPending();
}
