// The passcode screen's keypad: the number pad, with "Emergency" and the
// Cancel/Delete key beneath it.
//
// It is the number pad's delegate and passes the keys on to its own delegate, the
// lock view, through the runtime, with the number pad as the first argument:
//   key down   → passcodeLockNumberPad:keyDown:, then setDownButton: with the key;
//   key up     → passcodeLockNumberPad:keyUp:, then setDownButton: nil;
//   cancelled  → setDownButton: nil;
//   Delete     → passcodeLockNumberPadBackspaceButtonHit:.
#pragma once

#include <functional>
#include <memory>

#include "foundation/NSString.h"
#include "springboard/host/SBNumberPad.h"
#include "uikit/UILabel.h"
#include "uikit/UIView.h"

// The Cancel/Delete key: a word that sends its action to its target when tapped.
class SBUIPasscodeBackspaceButton : public UIView {
  OBJC_INTERFACE(SBUIPasscodeBackspaceButton)
 public:
  SBUIPasscodeBackspaceButton* initWithFrame(CGRect frame);

  // "Cancel" while nothing is entered, "Delete" otherwise.
  NSString* title() const;
  void setTitle(NSString* title);
  UILabel* titleLabel() const { return label_.get(); }
  // The target is held weakly; the action gets the button ("v@:@").
  void setTargetAction(id target, SEL action);

  void touchesBeganWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesMovedWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesEndedWithEvent(NSSet* touches, UIEvent* event) override;
  void touchesCancelledWithEvent(NSSet* touches, UIEvent* event) override;
  void layoutSubviews() override;

 private:
  bool inside(NSSet* touches);
  std::shared_ptr<UILabel> label_;
  std::weak_ptr<NSObject> target_;
  SEL action_ = nullptr;
  bool tracking_ = false;
};

class SBUIPasscodeLockNumberPad : public UIView {
  OBJC_INTERFACE(SBUIPasscodeLockNumberPad)
 public:
  static constexpr CGFloat kFooterHeight = 44;
  static CGSize preferredSize();

  // Builds the keys and the number pad of the most specific classes available, the
  // number pad with "initWithButtons:" sent through the runtime.
  SBUIPasscodeLockNumberPad* init();

  // Weak: the lock view.
  id delegate() const { return delegate_.lock().get(); }
  void setDelegate(id delegate);

  SBNumberPad* numberPad() const { return numberPad_.get(); }
  SBUIPasscodeBackspaceButton* backspaceButton() const { return backspace_.get(); }
  UILabel* emergencyLabel() const { return emergency_.get(); }

  UIView* downButton() const { return down_.lock().get(); }
  void setDownButton(UIView* button);

  // From the number pad.
  void numberPadKeyDown(SBNumberPad* pad, UIView* key);
  void numberPadKeyUp(SBNumberPad* pad, UIView* key);
  void numberPadKeyCancelled(SBNumberPad* pad, UIView* key);
  // From the Delete key.
  void backspaceButtonHit(UIView* button);

  // Whether anything is entered, for the Cancel/Delete title.
  void setHasEntry(bool hasEntry);

  void layoutSubviews() override;

 private:
  std::shared_ptr<SBNumberPad> numberPad_;
  std::shared_ptr<SBUIPasscodeBackspaceButton> backspace_;
  std::shared_ptr<UILabel> emergency_;
  std::weak_ptr<NSObject> delegate_;
  std::weak_ptr<UIView> down_;
};
