#include "springboard/host/SBNumberPad.h"

#include "springboard/host/SBPasscodeNumberPadButton.h"
#include "uikit/NSSet.h"
#include "uikit/UIEvent.h"
#include "uikit/UITouch.h"

namespace {

// How far the finger may stray from the key it went down on and still tap it.
constexpr CGFloat kTrackingSlop = 20;

void setHighlighted(UIView* key, BOOL on) {
  if (key && key->respondsToSelector("setHighlighted:"_sel)) send(key, "setHighlighted:"_sel, on);
}

}  // namespace

CGSize SBNumberPad::padSize() { return {kWidth, 4 * TPNumberPadButton::kSize + 3 * kRowGap}; }

SBNumberPad* SBNumberPad::initWithButtons(NSArray* buttons) {
  UIView::initWithFrame(CGRect{CGPointZero, padSize()});
  buttons_ = buttons ? buttons->copy() : NSArray::withObjects({});
  const CGFloat column = (kWidth - TPNumberPadButton::kSize) / 2;
  NSUInteger index = 0;
  for (id object : *buttons_) {
    auto* key = objc_cast<UIView>(object);
    if (!key) continue;
    // Keys 1…9 fill the rows; the tenth, 0, sits in the middle of the fourth.
    NSUInteger cell = index < 9 ? index : 10;
    NSUInteger row = cell / 3, col = cell % 3;
    CGFloat x = static_cast<CGFloat>(col) * column,
            y = static_cast<CGFloat>(row) * (TPNumberPadButton::kSize + kRowGap);
    key->setFrame(CGRectMake(x, y, TPNumberPadButton::kSize, TPNumberPadButton::kSize));
    addSubview(key);
    ++index;
  }
  return this;
}

void SBNumberPad::setDelegate(id delegate) {
  delegate_ = delegate ? delegate->weak_from_this() : std::weak_ptr<NSObject>();
}

UIView* SBNumberPad::buttonForPointForEvent(CGPoint point, UIEvent*) {
  if (!buttons_) return nil;
  for (id object : *buttons_) {
    auto* key = objc_cast<UIView>(object);
    if (key && key != this && key->isDescendantOfView(this) && !key->isHidden() &&
        CGRectContainsPoint(key->bounds(), convertPointToView(point, key)))
      return key;
  }
  return nil;
}

CGPoint SBNumberPad::touchPoint(NSSet* touches) const {
  auto* touch = objc_cast<UITouch>(touches ? touches->anyObject() : nullptr);
  return touch ? touch->locationInView(const_cast<SBNumberPad*>(this)) : CGPointZero;
}

bool SBNumberPad::onDownKey(CGPoint point) const {
  UIView* key = downButton();
  return key && CGRectContainsPoint(CGRectInset(key->bounds(), -kTrackingSlop, -kTrackingSlop),
                                    convertPointToView(point, key));
}

void SBNumberPad::touchesBeganWithEvent(NSSet* touches, UIEvent* event) {
  if (downButton()) release(false);
  UIView* key = send<UIView*>(this, "buttonForPoint:forEvent:"_sel, touchPoint(touches), event);
  if (!key) return;
  down_ = std::static_pointer_cast<UIView>(key->shared_from_this());
  setHighlighted(key, YES);
  id d = delegate();
  if (d && d->respondsToSelector("numberPad:keyDown:"_sel))
    send(d, "numberPad:keyDown:"_sel, this, key);
}

void SBNumberPad::touchesMovedWithEvent(NSSet* touches, UIEvent*) {
  if (UIView* key = downButton()) setHighlighted(key, onDownKey(touchPoint(touches)));
}

void SBNumberPad::touchesEndedWithEvent(NSSet* touches, UIEvent*) {
  if (downButton()) release(onDownKey(touchPoint(touches)));
}

void SBNumberPad::touchesCancelledWithEvent(NSSet*, UIEvent*) {
  if (downButton()) release(false);
}

void SBNumberPad::release(bool tapped) {
  auto key = down_.lock();
  down_.reset();
  setHighlighted(key.get(), NO);
  id d = delegate();
  SEL report = tapped ? "numberPad:keyUp:"_sel : "numberPad:keyCancelled:"_sel;
  if (d && d->respondsToSelector(report)) send(d, report, this, key.get());
}

OBJC_IMPLEMENTATION(SBNumberPad, UIView) {
  cls.method<&SBNumberPad::initWithButtons>("initWithButtons:");
  cls.method<&SBNumberPad::buttons>("buttons");
  cls.method<&SBNumberPad::delegate>("delegate");
  cls.method<&SBNumberPad::setDelegate>("setDelegate:");
  cls.method<&SBNumberPad::buttonForPointForEvent>("buttonForPoint:forEvent:");
  cls.method<&SBNumberPad::downButton>("downButton");
}

OBJC_IMPLEMENTATION(SBNumberPadWithDelegate, SBNumberPad) {}
