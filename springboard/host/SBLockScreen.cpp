#include "springboard/host/SBLockScreen.h"

#include <cmath>
#include <ctime>

#include "foundation/Clock.h"
#include "quartz/CAShapeLayer.h"
#include "quartz/UIBezierPath.h"
#include "springboard/host/SBHostClasses.h"
#include "uikit/UIAccessibility.h"
#include "uikit/UIColor.h"
#include "uikit/UIFont.h"

namespace {

// Seconds from 1970 to 2001, the clock's reference date.
constexpr double kReferenceDate = 978307200;

std::tm localTime(double clockTime) {
  std::time_t t = static_cast<std::time_t>(std::floor(clockTime + kReferenceDate));
  std::tm parts{};
  localtime_r(&t, &parts);
  return parts;
}

std::shared_ptr<UILabel> label(const char* font, double size, NSTextAlignment alignment) {
  auto l = UILabel::alloc();
  l->init();
  l->setFont(UIFont::fontWithNameSize(NSString::stringWithUTF8String(font), size));
  l->setTextColor(UIColor::whiteColor());
  l->setTextAlignment(alignment);
  return l;
}

}  // namespace

// --- SBLockScreenView -------------------------------------------------------------------

SBLockScreenView::SBLockScreenView() = default;

SBLockScreenView::~SBLockScreenView() {
  if (clockTimer_) NSRunLoop::mainRunLoop()->cancel(clockTimer_);
}

SBLockScreenView* SBLockScreenView::initWithFrameLockView(CGRect frame,
                                                          SBUIPasscodeLockViewBase* lockView) {
  UIView::initWithFrame(frame);
  // A veil over the wallpaper so that white text reads on any picture.
  dim_ = UIView::alloc();
  dim_->initWithFrame(bounds());
  dim_->setBackgroundColor(UIColor::colorWithWhiteAlpha(0, kWallpaperVeil));
  dim_->setUserInteractionEnabled(NO);
  addSubview(dim_.get());
  backdropFade_ = UIImageView::alloc();
  backdropFade_->init();
  backdropFade_->setContentMode(UIViewContentModeScaleToFill);
  backdropFade_->setUserInteractionEnabled(NO);
  addSubview(backdropFade_.get());
  backdrop_ = UIView::alloc();
  backdrop_->init();
  backdrop_->setUserInteractionEnabled(NO);
  addSubview(backdrop_.get());
  time_ = label("HelveticaNeue-UltraLight", 76, NSTextAlignmentCenter);
  addSubview(time_.get());
  date_ = label("HelveticaNeue", 17, NSTextAlignmentCenter);
  addSubview(date_.get());
  lockView_ = retain(lockView);
  if (lockView_) addSubview(lockView_.get());
  updateClock();
  layoutSubviews();
  return this;
}

std::string SBLockScreenView::timeText(double clockTime) {
  std::tm t = localTime(clockTime);
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", t.tm_hour, t.tm_min);
  return text;
}

std::string SBLockScreenView::dateText(double clockTime) {
  static const char* const days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
  static const char* const months[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};
  std::tm t = localTime(clockTime);
  return std::string(days[t.tm_wday % 7]) + ", " + std::to_string(t.tm_mday) + " " +
         months[t.tm_mon % 12];
}

void SBLockScreenView::updateClock() {
  clockTimer_ = 0;
  const double now = Clock::now();
  time_->setText(NSString::stringWithUTF8String(timeText(now).c_str()));
  date_->setText(NSString::stringWithUTF8String(dateText(now).c_str()));
  scheduleClock();
}

void SBLockScreenView::setPrimaryTextColor(UIColor* color) {
  if (!color) return;
  time_->setTextColor(color);
  date_->setTextColor(color);
  if (lockView_) lockView_->setPrimaryTextColor(color);
}

void SBLockScreenView::setPasscodeBackdrop(double opacity, bool white) {
  const double grey = white ? 1 : 0;
  backdrop_->setBackgroundColor(UIColor::colorWithWhiteAlpha(grey, opacity));
  // A column of premultiplied pixels, transparent at the top, eased in.
  constexpr int kSteps = 64;
  std::vector<std::uint32_t> fade(static_cast<std::size_t>(kSteps));
  for (int i = 0; i < kSteps; ++i) {
    const double t = (i + 0.5) / kSteps, eased = t * t * (3 - 2 * t);
    const auto a = static_cast<std::uint32_t>(std::lround(255 * opacity * eased));
    const auto c = static_cast<std::uint32_t>(std::lround(grey * a));
    fade[static_cast<std::size_t>(i)] = a << 24 | c << 16 | c << 8 | c;
  }
  backdropFade_->setImage(UIImage::imageWithARGB32(1, kSteps, 1, std::move(fade)).get());
  setNeedsLayout();
}

CGFloat SBLockScreenView::passcodeBackdropTop() const {
  if (!lockView_) return bounds().size.height;
  return lockView_->lockNumberPad()->frame().origin.y;
}

void SBLockScreenView::scheduleClock() {
  const double now = Clock::now();
  const double nextMinute = (std::floor((now + kReferenceDate) / 60) + 1) * 60 - kReferenceDate;
  std::weak_ptr<NSObject> self = weak_from_this();
  clockTimer_ = NSRunLoop::mainRunLoop()->scheduleLazilyAt(nextMinute, [self] {
    if (auto strong = self.lock()) static_cast<SBLockScreenView*>(strong.get())->updateClock();
  });
}

void SBLockScreenView::layoutSubviews() {
  const CGRect b = bounds();
  dim_->setFrame(b);
  // Room for the passcode lock view first (its title is the top of it); the clock takes
  // what is left above, at a smaller size when that is little.
  CGFloat lockTop = b.size.height - SBUIPasscodeLockNumberPad::preferredSize().height - 24 - 92;
  if (lockView_) {
    lockView_->setFrame(b);
    lockView_->layoutIfNeeded();
    lockTop = lockView_->titleLabel()->frame().origin.y;
  }
  // The backdrop is whole behind the keypad, and fades out over the title and the dots.
  const CGFloat full = passcodeBackdropTop(), fadeTop = std::max<CGFloat>(0, lockTop - 24);
  backdropFade_->setFrame(
      CGRectMake(0, fadeTop, b.size.width, std::max<CGFloat>(0, full - fadeTop)));
  backdrop_->setFrame(CGRectMake(0, full, b.size.width, b.size.height - full));
  // At full size the time is 76 points in a line of 92, the date 17 in one of 24 that
  // overlaps it by 2, and 8 points stay free above the title. Short of that room the
  // clock moves up first, then shrinks.
  const CGFloat clockHeight = 92 + 24 - 2;
  const CGFloat timeTop = std::min<CGFloat>(std::clamp<CGFloat>(b.size.height * 0.075, 8, 90),
                                            std::max<CGFloat>(8, lockTop - 8 - clockHeight));
  const CGFloat fit = (lockTop - 8 - timeTop) / clockHeight;
  const CGFloat k = std::min<CGFloat>(1, fit);
  const bool roomForClock = k >= 0.45;
  time_->setHidden(!roomForClock);
  date_->setHidden(!roomForClock);
  if (k != clockScale_ && roomForClock) {
    clockScale_ = k;
    time_->setFont(UIFont::fontWithNameSize(time_->font()->fontName(), 76 * k));
    date_->setFont(
        UIFont::fontWithNameSize(date_->font()->fontName(), std::max<CGFloat>(13, 17 * k)));
  }
  time_->setFrame(CGRectMake(0, timeTop, b.size.width, 92 * k));
  date_->setFrame(CGRectMake(0, timeTop + 90 * k, b.size.width, std::max<CGFloat>(16, 24 * k)));
}

OBJC_IMPLEMENTATION(SBLockScreenView, UIView) {
  cls.method<&SBLockScreenView::passcodeLockView>("passcodeLockView");
  cls.method<&SBLockScreenView::timeLabel>("timeLabel");
  cls.method<&SBLockScreenView::dateLabel>("dateLabel");
}

// --- SBHomeScreenView ---------------------------------------------------------------------

SBHomeScreenView* SBHomeScreenView::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  static const char* const names[] = {"Messages", "Calendar", "Photos",   "Camera",
                                      "Weather",  "Clock",    "Maps",     "Notes",
                                      "Music",    "Mail",     "Settings", "Calculator"};
  static const char* const dock[] = {"Phone", "Safari", "Mail", "Music"};
  const CGFloat icon = 60, columnWidth = frame.size.width / 4;
  auto addIcon = [this, icon](CGFloat cx, CGFloat top, const char* name, double hue, bool titled) {
    auto tile = CAShapeLayer::alloc();
    tile->setFrame(CGRectMake(cx - icon / 2, top, icon, icon));
    tile->setPath(
        UIBezierPath::bezierPathWithRoundedRectCornerRadius(CGRectMake(0, 0, icon, icon), 14)
            ->CGPath());
    UIColor* c = UIColor::colorWithHueSaturationBrightnessAlpha(hue, 0.55, 0.92, 1);
    tile->setFillColor(CGColorMake(c->red(), c->green(), c->blue(), 1));
    layer()->addSublayer(tile.get());
    if (titled) {
      auto title = label("HelveticaNeue", 12, NSTextAlignmentCenter);
      title->setText(NSString::stringWithUTF8String(name));
      title->setFrame(CGRectMake(cx - 45, top + icon + 4, 90, 16));
      addSubview(title.get());
    }
    ++icons_;
  };
  const CGFloat gridTop = std::max<CGFloat>(40, frame.size.height * 0.08);
  for (int i = 0; i < 12; ++i) {
    const int row = i / 4;
    addIcon(columnWidth * (i % 4 + 0.5), gridTop + row * 100, names[i], i / 12.0, true);
  }
  auto dockView = UIView::alloc();
  dockView->initWithFrame(CGRectMake(10, frame.size.height - 104, frame.size.width - 20, 90));
  dockView->setBackgroundColor(UIColor::colorWithWhiteAlpha(1, 0.22));
  addSubview(dockView.get());
  for (int i = 0; i < 4; ++i)
    addIcon(columnWidth * (i + 0.5), frame.size.height - 89, dock[i], 0.55 + i / 16.0, false);
  return this;
}

OBJC_IMPLEMENTATION(SBHomeScreenView, UIView) {
  cls.method<&SBHomeScreenView::initWithFrame>("initWithFrame:");
}

// --- LockScreenHost -------------------------------------------------------------------------

namespace springboard {

LockScreenHost::LockScreenHost(const HostOptions& options, PasscodeVerifier verifier) {
  const CGRect screen{CGPointZero, options.screenSize};
  window_ = UIWindow::alloc();
  window_->initWithFrame(screen);
  window_->setBackgroundColor(UIColor::blackColor());

  std::shared_ptr<UIImage> picture = options.wallpaper;
  if (!picture)
    picture = makeDefaultWallpaper(static_cast<int>(std::ceil(screen.size.width * options.scale)),
                                   static_cast<int>(std::ceil(screen.size.height * options.scale)),
                                   options.scale);
  wallpaper_ = SBFWallpaperView::alloc();
  wallpaper_->initWithFrameImage(screen, picture.get());
  // The lock screen's veil is part of what its text, and the plug-in's, stands on.
  wallpaper_->setVeilOpacity(SBLockScreenView::kWallpaperVeil);
  window_->addSubview(wallpaper_.get());
  if (isHostClassAvailable("SBWallpaperController"))
    SBWallpaperController::sharedInstance()->setSharedWallpaperView(wallpaper_.get());

  home_ = SBHomeScreenView::alloc();
  home_->initWithFrame(screen);
  home_->setHidden(YES);
  window_->addSubview(home_.get());

  auto lockView = SBUIPasscodeLockViewSimpleFixedDigitKeypad::alloc();
  lockView->initWithDigitCount(verifier.length());
  lockView->setPasscodeVerifier(std::move(verifier));
  lockView_ = lockView;
  lockScreen_ = SBLockScreenView::alloc();
  lockScreen_->initWithFrameLockView(screen, lockView_.get());
  // The host's text takes the colour it tells others to use over its wallpaper, so the
  // clock, the title and whatever reads the legibility settings agree.
  if (_UILegibilitySettings* legibility = wallpaper_->legibilitySettings()) {
    lockScreen_->setPrimaryTextColor(legibility->primaryColor());
    // Behind the keypad the wallpaper is veiled further, so that the glass of the dial
    // stands apart from it.
    if (UIImage* wallpaper = wallpaper_->wallpaperImage())
      lockScreen_->setPasscodeBackdrop(
          passcodeBackdropOpacity(*wallpaper,
                                  lockScreen_->passcodeBackdropTop() / screen.size.height,
                                  legibility->darkText(), wallpaper_->veilOpacity()),
          legibility->darkText());
  }
  window_->addSubview(lockScreen_.get());
  window_->makeKeyAndVisible();
  window_->layoutIfNeeded();
  setEvents({});
}

LockScreenHost::~LockScreenHost() {
  if (unlockTimer_) NSRunLoop::mainRunLoop()->cancel(unlockTimer_);
  if (isHostClassAvailable("SBWallpaperController") &&
      SBWallpaperController::sharedInstance()->sharedWallpaperView() == wallpaper_.get())
    SBWallpaperController::sharedInstance()->setSharedWallpaperView(nullptr);
}

void LockScreenHost::setEvents(SBPasscodeEvents events) {
  events_ = std::move(events);
  SBPasscodeEvents wired = events_;
  wired.unlocked = [this] {
    // The full entry shows for a moment before the lock screen goes.
    if (unlockTimer_) NSRunLoop::mainRunLoop()->cancel(unlockTimer_);
    unlockTimer_ = NSRunLoop::mainRunLoop()->scheduleAt(Clock::now() + kFullEntryShown, [this] {
      unlockTimer_ = 0;
      if (isUnlocked()) showHomeScreen();
    });
    if (events_.unlocked) events_.unlocked();
  };
  lockView_->setEvents(std::move(wired));
}

void LockScreenHost::lock() {
  if (!isUnlocked()) return;
  if (unlockTimer_) NSRunLoop::mainRunLoop()->cancel(unlockTimer_);
  unlockTimer_ = 0;
  lockView_->lock();
  lockScreen_->setHidden(NO);
  lockScreen_->setAlpha(1);
  lockScreen_->setTransform(CGAffineTransformIdentity);
  home_->setHidden(YES);
  // The dial is back: a screen reader starts over on the lock screen.
  UIAccessibilityPostNotification(UIAccessibilityScreenChangedNotification, nullptr);
}

void LockScreenHost::showHomeScreen() {
  home_->setHidden(NO);
  home_->setAlpha(0);
  home_->setTransform(CGAffineTransformMakeScale(1.12, 1.12));
  UIView* home = home_.get();
  UIView* lock = lockScreen_.get();
  const CGFloat rise = -lock->bounds().size.height * 0.12;
  std::weak_ptr<UIView> weakLock = lockScreen_;
  std::weak_ptr<SBUIPasscodeLockViewBase> weakLockView = lockView_;
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      0.45, 0, UIViewAnimationOptionCurveEaseOut,
      [home, lock, rise] {
        home->setAlpha(1);
        home->setTransform(CGAffineTransformIdentity);
        lock->setAlpha(0);
        lock->setTransform(CGAffineTransformMakeTranslation(0, rise));
      },
      [weakLock, weakLockView](BOOL) {
        // Locked again while the lock screen faded out: it stays.
        auto lockView = weakLockView.lock();
        auto l = weakLock.lock();
        if (!l || !lockView || !lockView->isUnlocked()) return;
        l->setHidden(YES);
        // A screen reader starts over on the home screen: the dial has gone.
        UIAccessibilityPostNotification(UIAccessibilityScreenChangedNotification, nullptr);
      });
}

}  // namespace springboard
