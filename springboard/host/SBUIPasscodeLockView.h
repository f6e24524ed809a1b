// The passcode lock view: collects the digits typed on its lock number pad, shows
// them as dots, and checks the passcode.
//
// A key counts as typed when its key-up follows its key-down
// ("passcodeLockNumberPad:keyDown:" then "passcodeLockNumberPad:keyUp:" with the same
// key, whatever sent them); "passcodeLockNumberPadBackspaceButtonHit:" removes the last
// character and does nothing when none is entered. The fixed-digit view checks as
// soon as the last digit is in: a match unlocks; a mismatch shakes the dots, clears
// the entry and counts a failure, and repeated failures lock the keypad out for
// longer and longer (see LockoutPolicy), with the lockout shown in place of the title.
// Keys are ignored while locked out and once unlocked.
//
// The passcode itself is never kept: the view holds a PasscodeVerifier, and the
// entry is wiped from memory when it is cleared or checked.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/NSRunLoop.h"
#include "springboard/host/SBPasscodePolicy.h"
#include "springboard/host/SBUIPasscodeLockNumberPad.h"
#include "uikit/UILabel.h"
#include "uikit/UIView.h"

class CAShapeLayer;

// A row of dots, one per digit, the first ones filled.
class SBUIPasscodeEntryField : public UIView {
  OBJC_INTERFACE(SBUIPasscodeEntryField)
 public:
  static constexpr CGFloat kDotDiameter = 13;
  static constexpr CGFloat kDotSpacing = 25;  // centre to centre

  SBUIPasscodeEntryField* initWithDotCount(NSUInteger count);
  NSUInteger numberOfDots() const { return dots_.size(); }
  NSUInteger numberOfFilledDots() const { return filled_; }
  void setNumberOfFilledDots(NSUInteger filled);
  CAShapeLayer* dotLayer(NSUInteger index) const;
  void setDotColor(CGColor color);

 private:
  std::vector<std::shared_ptr<CAShapeLayer>> dots_;
  CGColor color_{1, 1, 1, 1};
  NSUInteger filled_ = 0;
};

// What the lock view reports, for the host to show or print. Never the digits.
struct SBPasscodeEvents {
  std::function<void(std::size_t entered, std::size_t length)> entryChanged;
  std::function<void()> unlocked;
  std::function<void(unsigned failures)> wrongPasscode;
  std::function<void(const std::string& title, const std::string& subtitle)> lockedOut;
  std::function<void()> lockoutEnded;
};

class SBUIPasscodeLockViewBase : public UIView {
  OBJC_INTERFACE(SBUIPasscodeLockViewBase)
 public:
  static constexpr const char* kTitle = "Enter Passcode";
  // Screens shorter than this, in points, get the tighter layout.
  static constexpr CGFloat kCompactHeight = 700;

  SBUIPasscodeLockViewBase();
  ~SBUIPasscodeLockViewBase() override;

  // Builds the title, the dots (`dots` of them) and the lock number pad.
  SBUIPasscodeLockViewBase* initWithDotCount(NSUInteger dots);

  void setPasscodeVerifier(std::optional<springboard::PasscodeVerifier> verifier);
  void setEvents(SBPasscodeEvents events) { events_ = std::move(events); }

  SBUIPasscodeLockNumberPad* lockNumberPad() const { return lockNumberPad_.get(); }
  SBUIPasscodeEntryField* entryField() const { return entryField_.get(); }
  UILabel* titleLabel() const { return title_.get(); }
  UILabel* subtitleLabel() const { return subtitle_.get(); }
  // The colour of the title, the subtitle, the dots and the words under the keypad.
  void setPrimaryTextColor(UIColor* color);

  // The keypad's reports, from the lock number pad or anything else.
  void passcodeLockNumberPadKeyDown(UIView* numberPad, UIView* key);
  void passcodeLockNumberPadKeyUp(UIView* numberPad, UIView* key);
  void passcodeLockNumberPadBackspaceButtonHit(UIView* numberPad);

  // Locks again after an unlock: an empty entry, keys count again, and a lock number pad
  // of its own, built anew as for a new lock screen (a dial on it starts at rest).
  void lock();

  NSUInteger numberOfEnteredCharacters() const { return entry_.size(); }
  BOOL isUnlocked() const { return unlocked_; }
  BOOL isLockedOut() const;
  const springboard::LockoutPolicy& lockoutPolicy() const { return lockout_; }
  // Whether the dots are shaking off a wrong passcode.
  BOOL isShaking() const { return shaking_; }

  void layoutSubviews() override;

 protected:
  // Digits a complete entry has; 0 when the entry has no fixed length.
  virtual NSUInteger fixedDigitCount() const { return 0; }
  // Checks the entry against the passcode and acts on the result.
  void checkEntry();

 private:
  // Shows the entry; `spoken` also tells the screen reader how many digits are in.
  void entryDidChange(bool spoken = true);
  void clearEntry();
  void shake();
  void buildLockNumberPad();
  void showLockout();
  void refreshLockout();

  std::optional<springboard::PasscodeVerifier> verifier_;
  SBPasscodeEvents events_;
  std::string entry_;
  std::weak_ptr<UIView> pendingKey_;
  springboard::LockoutPolicy lockout_;
  NSRunLoop::CallbackId lockoutTimer_ = 0;
  bool unlocked_ = false;
  bool shaking_ = false;
  std::shared_ptr<UILabel> title_;
  std::shared_ptr<UILabel> subtitle_;
  std::shared_ptr<SBUIPasscodeEntryField> entryField_;
  std::shared_ptr<SBUIPasscodeLockNumberPad> lockNumberPad_;
  std::shared_ptr<UIColor> primaryColor_;  // of the text, once set
};

// The simple passcode: a fixed number of digits, checked when the last is in.
class SBUIPasscodeLockViewSimpleFixedDigitKeypad : public SBUIPasscodeLockViewBase {
  OBJC_INTERFACE(SBUIPasscodeLockViewSimpleFixedDigitKeypad)
 public:
  // 4 or 6; any other count is taken as 4.
  SBUIPasscodeLockViewSimpleFixedDigitKeypad* initWithDigitCount(NSUInteger digits);
  NSUInteger digitCount() const { return digits_; }

 protected:
  NSUInteger fixedDigitCount() const override { return digits_; }

 private:
  NSUInteger digits_ = 4;
};
