// The grid of digit keys.
//
// initWithButtons: lays the keys out as the device's 3 × 4 grid, 280 points wide:
// 1 2 3 / 4 5 6 / 7 8 9 / _ 0 _, for the keys given in the order 1 … 9, 0. The pad
// tracks the finger itself: it finds the key under a touch with
// "buttonForPoint:forEvent:" (sent through the runtime, so a replacement decides),
// lights it while the finger stays on it, and reports to its delegate, through the
// runtime and only for the messages the delegate implements:
//   numberPad:keyDown:      the finger came down on a key;
//   numberPad:keyUp:        it lifted on the key that went down (a tap);
//   numberPad:keyCancelled: it lifted elsewhere, or the touch was cancelled.
#pragma once

#include <memory>

#include "foundation/NSArray.h"
#include "uikit/UIEvent.h"
#include "uikit/UIView.h"

class SBNumberPad : public UIView {
  OBJC_INTERFACE(SBNumberPad)
 public:
  static constexpr CGFloat kWidth = 280;
  static constexpr CGFloat kRowGap = 15;
  static CGSize padSize();

  SBNumberPad* initWithButtons(NSArray* buttons);

  NSArray* buttons() const { return buttons_.get(); }
  // Weak.
  id delegate() const { return delegate_.lock().get(); }
  void setDelegate(id delegate);

  // The key whose frame holds the point (in the pad's coordinates), or nil.
  UIView* buttonForPointForEvent(CGPoint point, UIEvent* event);
  // The key the finger holds down, or nil.
  UIView* downButton() const { return down_.lock().get(); }

  void touchesBeganWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesMovedWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesEndedWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesCancelledWithEvent(NSSet* touches, UIEvent* event) override;

 private:
  CGPoint touchPoint(NSSet* touches) const;
  bool onDownKey(CGPoint point) const;
  void release(bool tapped);

  std::shared_ptr<NSArray> buttons_;
  std::weak_ptr<NSObject> delegate_;
  std::weak_ptr<UIView> down_;
};

// The passcode screen's number pad, with its delegate the lock number pad.
class SBNumberPadWithDelegate : public SBNumberPad {
  OBJC_INTERFACE(SBNumberPadWithDelegate)
};
