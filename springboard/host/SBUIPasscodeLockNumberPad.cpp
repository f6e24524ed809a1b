#include "springboard/host/SBUIPasscodeLockNumberPad.h"

#include "springboard/host/SBHostClasses.h"
#include "springboard/host/SBPasscodeNumberPadButton.h"
#include "uikit/NSSet.h"
#include "uikit/UIColor.h"
#include "uikit/UIFont.h"
#include "uikit/UITouch.h"

namespace {

std::shared_ptr<UILabel> footerLabel(const char* text, NSTextAlignment alignment) {
  auto label = UILabel::alloc();
  label->init();
  label->setText(NSString::stringWithUTF8String(text));
  label->setFont(UIFont::fontWithNameSize(NSString::stringWithUTF8String("HelveticaNeue"), 16));
  label->setTextColor(UIColor::whiteColor());
  label->setTextAlignment(alignment);
  return label;
}

std::weak_ptr<NSObject> weakOf(id object) {
  return object ? object->weak_from_this() : std::weak_ptr<NSObject>();
}

}  // namespace

// --- SBUIPasscodeBackspaceButton ------------------------------------------------------

SBUIPasscodeBackspaceButton* SBUIPasscodeBackspaceButton::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  label_ = footerLabel("Cancel", NSTextAlignmentRight);
  label_->setFrame(bounds());
  addSubview(label_.get());
  return this;
}

NSString* SBUIPasscodeBackspaceButton::title() const { return label_ ? label_->text() : nil; }

void SBUIPasscodeBackspaceButton::setTitle(NSString* title) {
  if (label_) label_->setText(title);
}

void SBUIPasscodeBackspaceButton::setTargetAction(id target, SEL action) {
  target_ = weakOf(target);
  action_ = action;
}

bool SBUIPasscodeBackspaceButton::inside(NSSet* touches) {
  auto* touch = objc_cast<UITouch>(touches ? touches->anyObject() : nullptr);
  return touch && CGRectContainsPoint(CGRectInset(bounds(), -10, -10), touch->locationInView(this));
}

void SBUIPasscodeBackspaceButton::touchesBeganWithEvent(NSSet*, UIEvent*) {
  tracking_ = true;
  if (label_) label_->setAlpha(0.4);
}

void SBUIPasscodeBackspaceButton::touchesMovedWithEvent(NSSet* touches, UIEvent*) {
  if (tracking_ && label_) label_->setAlpha(inside(touches) ? 0.4 : 1);
}

void SBUIPasscodeBackspaceButton::touchesEndedWithEvent(NSSet* touches, UIEvent*) {
  if (!tracking_) return;
  tracking_ = false;
  if (label_) label_->setAlpha(1);
  auto target = target_.lock();
  if (inside(touches) && target && action_) send(target.get(), action_, static_cast<UIView*>(this));
}

void SBUIPasscodeBackspaceButton::touchesCancelledWithEvent(NSSet*, UIEvent*) {
  tracking_ = false;
  if (label_) label_->setAlpha(1);
}

void SBUIPasscodeBackspaceButton::layoutSubviews() {
  if (label_) label_->setFrame(bounds());
}

OBJC_IMPLEMENTATION(SBUIPasscodeBackspaceButton, UIView) {
  cls.method<&SBUIPasscodeBackspaceButton::initWithFrame>("initWithFrame:");
  cls.method<&SBUIPasscodeBackspaceButton::title>("title");
  cls.method<&SBUIPasscodeBackspaceButton::setTitle>("setTitle:");
}

// --- SBUIPasscodeLockNumberPad ----------------------------------------------------------

CGSize SBUIPasscodeLockNumberPad::preferredSize() {
  CGSize pad = SBNumberPad::padSize();
  return {pad.width, pad.height + kFooterHeight + 16};
}

SBUIPasscodeLockNumberPad* SBUIPasscodeLockNumberPad::init() {
  UIView::initWithFrame(CGRect{CGPointZero, preferredSize()});
  const bool passcodeKeys = springboard::isHostClassAvailable("SBPasscodeNumberPadButton");
  NSArray::Storage keys;
  for (const char* ch : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}) {
    std::shared_ptr<TPNumberPadButton> key;
    if (passcodeKeys)
      key = SBPasscodeNumberPadButton::alloc();
    else
      key = TPNumberPadButton::alloc();
    key->initForCharacter(NSString::stringWithUTF8String(ch));
    keys.push_back(key);
  }
  std::shared_ptr<SBNumberPad> pad;
  if (springboard::isHostClassAvailable("SBNumberPadWithDelegate"))
    pad = SBNumberPadWithDelegate::alloc();
  else
    pad = SBNumberPad::alloc();
  auto buttons = NSArray::withObjects(std::move(keys));
  // Sent through the runtime, so that a replacement of the initialiser runs.
  UIView* built = send<UIView*>(pad.get(), "initWithButtons:"_sel, buttons.get());
  numberPad_ = std::dynamic_pointer_cast<SBNumberPad>(built ? retain(built) : pad);
  if (!numberPad_) numberPad_ = pad;
  send(numberPad_.get(), "setDelegate:"_sel, static_cast<NSObject*>(this));
  addSubview(numberPad_.get());

  emergency_ = footerLabel("Emergency", NSTextAlignmentLeft);
  addSubview(emergency_.get());
  backspace_ = SBUIPasscodeBackspaceButton::alloc();
  backspace_->initWithFrame(CGRectMake(0, 0, 100, kFooterHeight));
  backspace_->setTargetAction(this, "backspaceButtonHit:"_sel);
  addSubview(backspace_.get());
  layoutSubviews();
  return this;
}

void SBUIPasscodeLockNumberPad::layoutSubviews() {
  CGRect b = bounds();
  CGSize pad = SBNumberPad::padSize();
  if (numberPad_)
    numberPad_->setFrame(CGRectMake((b.size.width - pad.width) / 2, 0, pad.width, pad.height));
  const CGFloat footerY = b.size.height - kFooterHeight;
  const CGFloat inset = (b.size.width - pad.width) / 2 + 10;
  if (emergency_) emergency_->setFrame(CGRectMake(inset, footerY, 110, kFooterHeight));
  if (backspace_)
    backspace_->setFrame(CGRectMake(b.size.width - inset - 100, footerY, 100, kFooterHeight));
}

void SBUIPasscodeLockNumberPad::setDelegate(id delegate) { delegate_ = weakOf(delegate); }

void SBUIPasscodeLockNumberPad::setDownButton(UIView* button) {
  down_ = button ? std::static_pointer_cast<UIView>(button->shared_from_this())
                 : std::weak_ptr<UIView>();
}

void SBUIPasscodeLockNumberPad::numberPadKeyDown(SBNumberPad* pad, UIView* key) {
  id lockView = delegate();
  if (lockView && lockView->respondsToSelector("passcodeLockNumberPad:keyDown:"_sel))
    send(lockView, "passcodeLockNumberPad:keyDown:"_sel, static_cast<UIView*>(pad), key);
  send(this, "setDownButton:"_sel, key);
}

void SBUIPasscodeLockNumberPad::numberPadKeyUp(SBNumberPad* pad, UIView* key) {
  id lockView = delegate();
  if (lockView && lockView->respondsToSelector("passcodeLockNumberPad:keyUp:"_sel))
    send(lockView, "passcodeLockNumberPad:keyUp:"_sel, static_cast<UIView*>(pad), key);
  send(this, "setDownButton:"_sel, static_cast<UIView*>(nullptr));
}

void SBUIPasscodeLockNumberPad::numberPadKeyCancelled(SBNumberPad*, UIView*) {
  send(this, "setDownButton:"_sel, static_cast<UIView*>(nullptr));
}

void SBUIPasscodeLockNumberPad::backspaceButtonHit(UIView*) {
  id lockView = delegate();
  if (lockView && lockView->respondsToSelector("passcodeLockNumberPadBackspaceButtonHit:"_sel))
    send(lockView, "passcodeLockNumberPadBackspaceButtonHit:"_sel,
         static_cast<UIView*>(numberPad_.get()));
}

void SBUIPasscodeLockNumberPad::setHasEntry(bool hasEntry) {
  if (backspace_)
    backspace_->setTitle(NSString::stringWithUTF8String(hasEntry ? "Delete" : "Cancel"));
}

OBJC_IMPLEMENTATION(SBUIPasscodeLockNumberPad, UIView) {
  cls.method<&SBUIPasscodeLockNumberPad::init>("init");
  cls.method<&SBUIPasscodeLockNumberPad::delegate>("delegate");
  cls.method<&SBUIPasscodeLockNumberPad::setDelegate>("setDelegate:");
  cls.method<&SBUIPasscodeLockNumberPad::numberPad>("numberPad");
  cls.method<&SBUIPasscodeLockNumberPad::backspaceButton>("backspaceButton");
  cls.method<&SBUIPasscodeLockNumberPad::downButton>("downButton");
  cls.method<&SBUIPasscodeLockNumberPad::setDownButton>("setDownButton:");
  cls.method<&SBUIPasscodeLockNumberPad::numberPadKeyDown>("numberPad:keyDown:");
  cls.method<&SBUIPasscodeLockNumberPad::numberPadKeyUp>("numberPad:keyUp:");
  cls.method<&SBUIPasscodeLockNumberPad::numberPadKeyCancelled>("numberPad:keyCancelled:");
  cls.method<&SBUIPasscodeLockNumberPad::backspaceButtonHit>("backspaceButtonHit:");
}
