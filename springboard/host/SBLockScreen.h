// The screens and the process that shows them: the lock screen (time and date over
// the wallpaper, and the passcode lock view) and, once unlocked, the home screen.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/NSRunLoop.h"
#include "springboard/host/SBUIPasscodeLockView.h"
#include "springboard/host/SBWallpaper.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

class SBLockScreenView : public UIView {
  OBJC_INTERFACE(SBLockScreenView)
 public:
  // The black veil over the wallpaper, so that the screen's text reads on any picture.
  static constexpr double kWallpaperVeil = 0.28;

  SBLockScreenView();
  ~SBLockScreenView() override;
  SBLockScreenView* initWithFrameLockView(CGRect frame, SBUIPasscodeLockViewBase* lockView);

  UILabel* timeLabel() const { return time_.get(); }
  UILabel* dateLabel() const { return date_.get(); }
  SBUIPasscodeLockViewBase* passcodeLockView() const { return lockView_.get(); }

  // Shows the clock's time ("9:41") and date ("Friday, 18 December").
  void updateClock();
  // The colour of the screen's text: the clock, the date and the passcode lock view's.
  void setPrimaryTextColor(UIColor* color);
  // The veil behind the passcode lock view, over the veil of the whole screen: black, or
  // white, of `opacity` behind the keypad, fading out above the title.
  void setPasscodeBackdrop(double opacity, bool white);
  // Where the passcode backdrop is at its full opacity, from the top, in points.
  CGFloat passcodeBackdropTop() const;
  void layoutSubviews() override;

  // The texts for a clock time (seconds since 2001-01-01 UTC), in the local zone.
  static std::string timeText(double clockTime);
  static std::string dateText(double clockTime);

 private:
  void scheduleClock();
  std::shared_ptr<UIView> dim_;
  std::shared_ptr<UIView> backdrop_;           // behind the keypad
  std::shared_ptr<UIImageView> backdropFade_;  // from nothing above the title to it
  std::shared_ptr<UILabel> time_;
  std::shared_ptr<UILabel> date_;
  std::shared_ptr<SBUIPasscodeLockViewBase> lockView_;
  NSRunLoop::CallbackId clockTimer_ = 0;
  CGFloat clockScale_ = 1;  // of the clock's fonts, on a screen too short for them
};

// A page of app icons and a dock.
class SBHomeScreenView : public UIView {
  OBJC_INTERFACE(SBHomeScreenView)
 public:
  SBHomeScreenView* initWithFrame(CGRect frame);
  NSUInteger iconCount() const { return icons_; }

 private:
  NSUInteger icons_ = 0;
};

namespace springboard {

struct HostOptions {
  std::size_t passcodeLength = 4;
  CGSize screenSize{390, 844};
  // nil: the default wallpaper, made for the screen at `scale`.
  std::shared_ptr<UIImage> wallpaper;
  double scale = 3;
};

// The lock-screen process's screen. Build it after the host classes are registered
// and the plug-ins are opened.
class LockScreenHost {
 public:
  // How long the full entry shows before the lock screen fades to the home screen.
  static constexpr double kFullEntryShown = 0.25;

  // `verifier` is the passcode; its length sets the number of dots.
  LockScreenHost(const HostOptions& options, PasscodeVerifier verifier);
  ~LockScreenHost();

  UIWindow* window() const { return window_.get(); }
  SBLockScreenView* lockScreen() const { return lockScreen_.get(); }
  SBUIPasscodeLockViewBase* lockView() const { return lockView_.get(); }
  SBFWallpaperView* wallpaperView() const { return wallpaper_.get(); }
  SBHomeScreenView* homeScreen() const { return home_.get(); }
  bool isUnlocked() const { return lockView_->isUnlocked(); }
  // Shows the lock screen again over the home screen, with an empty entry; nothing when
  // it is locked.
  void lock();

  // Reports of the lock view; the host's own reaction (showing the home screen) runs
  // whatever is set here.
  void setEvents(SBPasscodeEvents events);

 private:
  void showHomeScreen();
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<SBFWallpaperView> wallpaper_;
  std::shared_ptr<SBHomeScreenView> home_;
  std::shared_ptr<SBLockScreenView> lockScreen_;
  std::shared_ptr<SBUIPasscodeLockViewBase> lockView_;
  SBPasscodeEvents events_;
  NSRunLoop::CallbackId unlockTimer_ = 0;  // the fade's start, after the full entry showed
};

}  // namespace springboard
