#include "springboard/host/SBUIPasscodeLockView.h"

#include <cmath>

#include "foundation/Clock.h"
#include "quartz/CAShapeLayer.h"
#include "quartz/UIBezierPath.h"
#include "springboard/host/SHA256.h"
#include "uikit/UIAccessibility.h"
#include "uikit/UIColor.h"
#include "uikit/UIFont.h"

namespace {

constexpr double kShakeDuration = 0.6;

std::shared_ptr<UILabel> centredLabel(const char* fontName, double size) {
  auto label = UILabel::alloc();
  label->init();
  label->setFont(UIFont::fontWithNameSize(NSString::stringWithUTF8String(fontName), size));
  label->setTextColor(UIColor::whiteColor());
  label->setTextAlignment(NSTextAlignmentCenter);
  return label;
}

// What the screen reader hears of the entry: how many digits are in and how a check went,
// never which digits. The device's own keypad is seen to speak the dots' state so; no
// document says what it speaks.
void announce(const std::string& text) {
  // Made only for a listener: a key press costs nothing more without one.
  if (!UIAccessibilityIsVoiceOverRunning()) return;
  UIAccessibilityPostNotification(UIAccessibilityAnnouncementNotification,
                                  NSString::stringWithUTF8String(text.c_str()));
}

}  // namespace

// --- SBUIPasscodeEntryField ---------------------------------------------------------

SBUIPasscodeEntryField* SBUIPasscodeEntryField::initWithDotCount(NSUInteger count) {
  const CGFloat width =
      count == 0 ? 0 : static_cast<CGFloat>(count - 1) * kDotSpacing + kDotDiameter;
  UIView::initWithFrame(CGRectMake(0, 0, width, kDotDiameter));
  setUserInteractionEnabled(NO);
  for (NSUInteger i = 0; i < count; ++i) {
    auto dot = CAShapeLayer::alloc();
    dot->setFrame(CGRectMake(static_cast<CGFloat>(i) * kDotSpacing, 0, kDotDiameter, kDotDiameter));
    // Inset by half the stroke so that the ring stays inside the dot's square.
    UIBezierPath* circle = UIBezierPath::bezierPathWithOvalInRect(
        CGRectMake(0.6, 0.6, kDotDiameter - 1.2, kDotDiameter - 1.2));
    dot->setPath(circle->CGPath());
    dot->setStrokeColor(color_);
    dot->setLineWidth(1.2);
    dot->setFillColor(kCGColorClear);
    layer()->addSublayer(dot.get());
    dots_.push_back(dot);
  }
  return this;
}

void SBUIPasscodeEntryField::setNumberOfFilledDots(NSUInteger filled) {
  filled_ = std::min<NSUInteger>(filled, dots_.size());
  for (NSUInteger i = 0; i < dots_.size(); ++i)
    dots_[i]->setFillColor(i < filled_ ? color_ : kCGColorClear);
}

void SBUIPasscodeEntryField::setDotColor(CGColor color) {
  color_ = color;
  for (const auto& dot : dots_) dot->setStrokeColor(color_);
  setNumberOfFilledDots(filled_);
}

CAShapeLayer* SBUIPasscodeEntryField::dotLayer(NSUInteger index) const {
  return index < dots_.size() ? dots_[index].get() : nullptr;
}

OBJC_IMPLEMENTATION(SBUIPasscodeEntryField, UIView) {
  cls.method<&SBUIPasscodeEntryField::initWithDotCount>("initWithDotCount:");
  cls.method<&SBUIPasscodeEntryField::numberOfDots>("numberOfDots");
  cls.method<&SBUIPasscodeEntryField::numberOfFilledDots>("numberOfFilledDots");
  cls.method<&SBUIPasscodeEntryField::setNumberOfFilledDots>("setNumberOfFilledDots:");
}

// --- SBUIPasscodeLockViewBase -----------------------------------------------------------

SBUIPasscodeLockViewBase::SBUIPasscodeLockViewBase() { entry_.reserve(8); }

SBUIPasscodeLockViewBase::~SBUIPasscodeLockViewBase() {
  if (lockoutTimer_) NSRunLoop::mainRunLoop()->cancel(lockoutTimer_);
  springboard::secureWipe(entry_.data(), entry_.size());
}

SBUIPasscodeLockViewBase* SBUIPasscodeLockViewBase::initWithDotCount(NSUInteger dots) {
  UIView::init();
  title_ = centredLabel("HelveticaNeue", 18);
  title_->setText(NSString::stringWithUTF8String(kTitle));
  addSubview(title_.get());
  subtitle_ = centredLabel("HelveticaNeue", 15);
  subtitle_->setHidden(YES);
  addSubview(subtitle_.get());
  entryField_ = SBUIPasscodeEntryField::alloc();
  entryField_->initWithDotCount(dots);
  addSubview(entryField_.get());
  buildLockNumberPad();
  return this;
}

void SBUIPasscodeLockViewBase::buildLockNumberPad() {
  if (lockNumberPad_) {
    send(lockNumberPad_.get(), "setDelegate:"_sel, static_cast<NSObject*>(nullptr));
    lockNumberPad_->removeFromSuperview();
  }
  lockNumberPad_ = SBUIPasscodeLockNumberPad::alloc();
  lockNumberPad_->init();
  send(lockNumberPad_.get(), "setDelegate:"_sel, static_cast<NSObject*>(this));
  addSubview(lockNumberPad_.get());
  if (primaryColor_) {
    lockNumberPad_->emergencyLabel()->setTextColor(primaryColor_.get());
    lockNumberPad_->backspaceButton()->titleLabel()->setTextColor(primaryColor_.get());
  }
  setNeedsLayout();
}

void SBUIPasscodeLockViewBase::setPasscodeVerifier(
    std::optional<springboard::PasscodeVerifier> verifier) {
  verifier_ = std::move(verifier);
}

void SBUIPasscodeLockViewBase::layoutSubviews() {
  const CGRect b = bounds();
  CGSize pad = SBUIPasscodeLockNumberPad::preferredSize();
  // The keypad sits low, the dots and the title above it. A short screen (a 4-inch
  // phone) closes the gaps, so that the clock above still finds room.
  const bool compact = b.size.height < kCompactHeight;
  const CGFloat bottom = compact ? 8 : 24, gap = compact ? 0.75 : 1;
  const CGFloat padTop = std::max<CGFloat>(0, b.size.height - pad.height - bottom);
  lockNumberPad_->setFrame(
      CGRectMake((b.size.width - pad.width) / 2, padTop, pad.width, pad.height));
  CGRect field = entryField_->bounds();
  entryField_->setCenter(CGPointMake(b.size.width / 2, padTop - 34 * gap));
  entryField_->setBounds(field);
  title_->setFrame(CGRectMake(0, padTop - 92 * gap, b.size.width, 26));
  subtitle_->setFrame(CGRectMake(0, padTop - 66 * gap, b.size.width, 22));
}

void SBUIPasscodeLockViewBase::setPrimaryTextColor(UIColor* color) {
  if (!color) return;
  primaryColor_ = retain(color);
  title_->setTextColor(color);
  subtitle_->setTextColor(color);
  entryField_->setDotColor(color->CGColor());
  lockNumberPad_->emergencyLabel()->setTextColor(color);
  lockNumberPad_->backspaceButton()->titleLabel()->setTextColor(color);
}

BOOL SBUIPasscodeLockViewBase::isLockedOut() const { return lockout_.isLockedOut(Clock::now()); }

void SBUIPasscodeLockViewBase::passcodeLockNumberPadKeyDown(UIView*, UIView* key) {
  if (unlocked_ || isLockedOut() || !key) return;
  pendingKey_ = std::static_pointer_cast<UIView>(key->shared_from_this());
}

void SBUIPasscodeLockViewBase::passcodeLockNumberPadKeyUp(UIView*, UIView* key) {
  auto pending = pendingKey_.lock();
  pendingKey_.reset();
  if (unlocked_ || isLockedOut() || !key || pending.get() != key) return;
  if (!key->respondsToSelector("stringCharacter"_sel)) return;
  NSString* character = send<NSString*>(key, "stringCharacter"_sel);
  if (!character || character->str().size() != 1) return;
  const char c = character->str()[0];
  if (c < '0' || c > '9') return;
  NSUInteger limit = fixedDigitCount() ? fixedDigitCount() : 16;
  if (entry_.size() >= limit) return;
  entry_.push_back(c);
  // A complete entry is checked at once, and the check says how it went.
  const bool complete = fixedDigitCount() && entry_.size() == fixedDigitCount();
  entryDidChange(!complete);
  if (complete) checkEntry();
}

void SBUIPasscodeLockViewBase::passcodeLockNumberPadBackspaceButtonHit(UIView*) {
  if (unlocked_ || entry_.empty()) return;
  entry_.back() = 0;
  entry_.pop_back();
  entryDidChange();
}

void SBUIPasscodeLockViewBase::entryDidChange(bool spoken) {
  entryField_->setNumberOfFilledDots(entry_.size());
  lockNumberPad_->setHasEntry(!entry_.empty());
  if (spoken && UIAccessibilityIsVoiceOverRunning()) {
    announce(std::to_string(entry_.size()) + " of " + std::to_string(entryField_->numberOfDots()) +
             " digits entered");
  }
  if (events_.entryChanged) events_.entryChanged(entry_.size(), entryField_->numberOfDots());
}

void SBUIPasscodeLockViewBase::lock() {
  if (!unlocked_) return;
  unlocked_ = false;
  clearEntry();
  buildLockNumberPad();
  layoutIfNeeded();
  entryDidChange();
}

void SBUIPasscodeLockViewBase::clearEntry() {
  springboard::secureWipe(entry_.data(), entry_.size());
  entry_.clear();
}

void SBUIPasscodeLockViewBase::checkEntry() {
  const bool match = verifier_ && verifier_->matches(entry_);
  clearEntry();
  if (match) {
    unlocked_ = true;
    lockout_.recordSuccess();
    // The full row of dots stays until the screen goes, or it is locked again.
    lockNumberPad_->setHasEntry(false);
    announce("Unlocked");
    if (events_.unlocked) events_.unlocked();
    return;
  }
  lockout_.recordFailure(Clock::now());
  entryDidChange(false);
  // The entry is gone, but the dots show it full while they shake, and empty after.
  entryField_->setNumberOfFilledDots(entryField_->numberOfDots());
  shake();
  announce("Wrong passcode");
  if (events_.wrongPasscode) events_.wrongPasscode(lockout_.failures());
  if (isLockedOut()) showLockout();
}

void SBUIPasscodeLockViewBase::shake() {
  // A sideways push that a loose spring brings back: the dots wobble and settle.
  shaking_ = true;
  UIView* field = entryField_.get();
  UIView::performWithoutAnimation(
      [field] { field->setTransform(CGAffineTransformMakeTranslation(28, 0)); });
  std::weak_ptr<NSObject> self = weak_from_this();
  UIView::
      animateWithDurationDelayUsingSpringWithDampingInitialSpringVelocityOptionsAnimationsCompletion(
          kShakeDuration, 0, 0.18, 0, UIViewAnimationOptionAllowUserInteraction,
          [field] { field->setTransform(CGAffineTransformIdentity); },
          [self](BOOL) {
            if (auto strong = self.lock()) {
              auto* view = static_cast<SBUIPasscodeLockViewBase*>(strong.get());
              view->shaking_ = false;
              view->entryField_->setNumberOfFilledDots(view->entry_.size());
            }
          });
}

void SBUIPasscodeLockViewBase::showLockout() {
  title_->setText(NSString::stringWithUTF8String(springboard::lockoutTitle().c_str()));
  lockNumberPad_->setAlpha(0.35);
  lockNumberPad_->setUserInteractionEnabled(NO);
  refreshLockout();
  const std::string subtitle = springboard::lockoutSubtitle(lockout_, Clock::now());
  announce(springboard::lockoutTitle() + (subtitle.empty() ? "" : ", " + subtitle));
  if (events_.lockedOut)
    events_.lockedOut(springboard::lockoutTitle(),
                      springboard::lockoutSubtitle(lockout_, Clock::now()));
}

void SBUIPasscodeLockViewBase::refreshLockout() {
  lockoutTimer_ = 0;
  const double now = Clock::now();
  if (!lockout_.isLockedOut(now)) {
    title_->setText(NSString::stringWithUTF8String(kTitle));
    subtitle_->setHidden(YES);
    lockNumberPad_->setAlpha(1);
    lockNumberPad_->setUserInteractionEnabled(YES);
    announce(kTitle);
    if (events_.lockoutEnded) events_.lockoutEnded();
    return;
  }
  std::string line = springboard::lockoutSubtitle(lockout_, now);
  subtitle_->setText(NSString::stringWithUTF8String(line.c_str()));
  subtitle_->setHidden(line.empty());
  if (lockout_.isDisabledForGood()) return;
  // Wake when the minute shown changes, or when the lockout ends.
  double left = lockout_.lockedUntil() - now;
  double next = now + (std::fmod(left, 60.0) > 0 ? std::fmod(left, 60.0) : 60.0);
  std::weak_ptr<NSObject> self = weak_from_this();
  lockoutTimer_ =
      NSRunLoop::mainRunLoop()->scheduleAt(std::min(next, lockout_.lockedUntil()), [self] {
        if (auto strong = self.lock())
          static_cast<SBUIPasscodeLockViewBase*>(strong.get())->refreshLockout();
      });
}

OBJC_IMPLEMENTATION(SBUIPasscodeLockViewBase, UIView) {
  cls.method<&SBUIPasscodeLockViewBase::passcodeLockNumberPadKeyDown>(
      "passcodeLockNumberPad:keyDown:");
  cls.method<&SBUIPasscodeLockViewBase::passcodeLockNumberPadKeyUp>("passcodeLockNumberPad:keyUp:");
  cls.method<&SBUIPasscodeLockViewBase::passcodeLockNumberPadBackspaceButtonHit>(
      "passcodeLockNumberPadBackspaceButtonHit:");
  cls.method<&SBUIPasscodeLockViewBase::lockNumberPad>("lockNumberPad");
  cls.method<&SBUIPasscodeLockViewBase::entryField>("entryField");
  cls.method<&SBUIPasscodeLockViewBase::numberOfEnteredCharacters>("numberOfEnteredCharacters");
  cls.method<&SBUIPasscodeLockViewBase::isUnlocked>("isUnlocked");
  cls.method<&SBUIPasscodeLockViewBase::isLockedOut>("isLockedOut");
}

// --- SBUIPasscodeLockViewSimpleFixedDigitKeypad ------------------------------------------

SBUIPasscodeLockViewSimpleFixedDigitKeypad*
SBUIPasscodeLockViewSimpleFixedDigitKeypad::initWithDigitCount(NSUInteger digits) {
  digits_ = digits == 6 ? 6 : 4;
  initWithDotCount(digits_);
  return this;
}

OBJC_IMPLEMENTATION(SBUIPasscodeLockViewSimpleFixedDigitKeypad, SBUIPasscodeLockViewBase) {
  cls.method<&SBUIPasscodeLockViewSimpleFixedDigitKeypad::initWithDigitCount>(
      "initWithDigitCount:");
  cls.method<&SBUIPasscodeLockViewSimpleFixedDigitKeypad::digitCount>("digitCount");
}
