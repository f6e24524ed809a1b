/*
 * Plays the lock-screen host: C++ methods are bound to Objective-C selectors and note the calls
 * that matter to the tests. makeLockScreen() builds keys, lays them out in a number pad and links
 * that to a lock number pad and a lock view. Key, down-button and lock-view calls go to one shared
 * journal, while rings, character reads and point lookups are recorded on their own objects. A
 * global test environment installs the module before the first test.
 */
#include "FakeHost.h"

#include <gtest/gtest.h>

#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"
#include "lockscreen/RVKoravel.h"
#include "uikit/UIEvent.h"

// --- The journal -------------------------------------------------------------------------

std::vector<HostCall>& hostJournal() {
  static std::vector<HostCall> journal;
  return journal;
}

std::vector<HostCall> hostCallsOf(const std::string& what) {
  std::vector<HostCall> picked;
  for (const HostCall& c : hostJournal())
    if (c.what == what) picked.push_back(c);
  return picked;
}

void runMainQueue() { NSRunLoop::mainRunLoop()->runUntilIdle(); }

void resetHost() {
  // Drained first because queued work may itself write to the journal or ask for the wallpaper
  // controller; clearing earlier would leave its entries for the next test.
  runMainQueue();
  hostJournal().clear();
  SBWallpaperController::shared = nullptr;
}

namespace {
// Keeps no reference to either object, so once an object is gone its entry is good for comparing
// pointers only.
void journal(const char* what, id first = nullptr, id second = nullptr) {
  hostJournal().push_back({what, first, second});
}
}  // namespace

// --- Keys and rings ----------------------------------------------------------------------

NSObject* TPRevealingRingView::bezierPathForRectCornerRadius(CGRect rect, CGFloat cornerRadius) {
  // The answer is a bare NSObject, so only its identity can be checked. The pointer kept in
  // requests is good only while the autorelease pool or another owner keeps the object.
  NSObject* answer = autorelease(NSObject::alloc());
  requests.push_back({rect, cornerRadius, answer});
  return answer;
}
OBJC_IMPLEMENTATION(TPRevealingRingView, UIView) {
  cls.method<&TPRevealingRingView::bezierPathForRectCornerRadius>(
      "_bezierPathForRect:cornerRadius:");
}
OBJC_REGISTER(TPRevealingRingView);

std::shared_ptr<SBPasscodeNumberPadButton> SBPasscodeNumberPadButton::key(const char* character) {
  auto key = SBPasscodeNumberPadButton::alloc();
  key->initWithFrame(CGRectMake(0, 0, 75, 75));
  key->character_ = NSString::string(character);
  key->ring_ = TPRevealingRingView::alloc();
  key->ring_->initWithFrame(key->bounds());
  key->addSubview(key->ring_.get());
  // Sent by selector, not called directly, so a replacement installed in the class is the one that
  // runs. Character and ring are already set by now and can be read from there.
  send<void>(key, "setGlyphLayer:"_sel, CALayer::layer());
  send<void>(key, "setHighlightedGlyphLayer:"_sel, CALayer::layer());
  return key;
}

NSString* SBPasscodeNumberPadButton::stringCharacter() {
  // Counts only readers that use the accessor; LockScreen::key() and the lock view read character_
  // directly and leave the count alone.
  ++characterReads;
  return character_.get();
}

void SBPasscodeNumberPadButton::setGlyphLayer(CALayer* layer) {
  // Read on arrival, because the layer may be hidden or shown later; a nil layer counts as not
  // hidden. key() sends this setter first, so entry 0 is the glyph layer's and entry 1 the
  // highlighted one's.
  hiddenWhenInstalled.push_back(layer && layer->hidden());
  glyph_ = retain(layer);
  journal("setGlyphLayer:", this, layer);
}

void SBPasscodeNumberPadButton::setHighlightedGlyphLayer(CALayer* layer) {
  hiddenWhenInstalled.push_back(layer && layer->hidden());
  highlighted_ = retain(layer);
  journal("setHighlightedGlyphLayer:", this, layer);
}

OBJC_IMPLEMENTATION(SBPasscodeNumberPadButton, UIView) {
  cls.method<&SBPasscodeNumberPadButton::stringCharacter>("stringCharacter");
  cls.method<&SBPasscodeNumberPadButton::setGlyphLayer>("setGlyphLayer:");
  cls.method<&SBPasscodeNumberPadButton::setHighlightedGlyphLayer>("setHighlightedGlyphLayer:");
}
OBJC_REGISTER(SBPasscodeNumberPadButton);

NSString* SBNumberPadExtraView::stringCharacter() {
  ++characterReads;
  return character_.get();
}
OBJC_IMPLEMENTATION(SBNumberPadExtraView, UIView) {
  cls.method<&SBNumberPadExtraView::stringCharacter>("stringCharacter");
}
OBJC_REGISTER(SBNumberPadExtraView);

// --- The pads -------------------------------------------------------------------------------

CGRect SBNumberPadWithDelegate::initialFrame = CGRectMake(0, 0, 280, 400);

std::shared_ptr<SBNumberPadWithDelegate> SBNumberPadWithDelegate::make(CGRect frame,
                                                                       NSArray* buttons) {
  // initWithButtons: has no frame argument, so the frame travels in this static. It stays set and
  // also applies to later pads built without make().
  initialFrame = frame;
  auto pad = SBNumberPadWithDelegate::alloc();
  id built = send<id>(pad, "initWithButtons:"_sel, buttons);
  EXPECT_EQ(built, pad.get());
  return pad;
}

std::shared_ptr<NSArray> SBNumberPadWithDelegate::digitKeys() {
  NSArray::Storage keys;
  // The order decides each key's place in the pad: "0" is the eleventh key and lands in the middle
  // of the fourth row at the default width.
  for (const char* c : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"})
    keys.push_back(SBPasscodeNumberPadButton::key(c));
  return NSArray::withObjects(std::move(keys));
}

SBNumberPadWithDelegate* SBNumberPadWithDelegate::initWithButtons(NSArray* buttons) {
  initWithFrame(initialFrame);
  buttons_ = buttons ? buttons->copy() : nullptr;
  if (buttons) {
    CGFloat x = 0, y = 0;
    for (id b : *buttons) {
      auto* key = static_cast<UIView*>(b);
      key->setFrame(CGRectMake(x, y, 75, 75));
      addSubview(key);
      x += 80;
      // Asks, after placing one key, whether another 75-point key would still fit, so even a
      // narrow pad gets one per row. At width 280, x = 160 ends at 235 and fits, while 240 would
      // end at 315 and wraps: three keys a row, with rows at y = 0, 80, 160 and 240.
      if (x + 75 > bounds().size.width) {
        x = 0;
        y += 80;
      }
    }
  }
  // Added after the keys, so it overlaps the corner of the first one. A lookup at (5, 5) still
  // finds that key, since only buttons_ is searched.
  decoration_ = UIView::alloc();
  decoration_->initWithFrame(CGRectMake(0, 0, 10, 10));
  addSubview(decoration_.get());
  return this;
}

SBPasscodeNumberPadButton* SBNumberPadWithDelegate::buttonForPointForEvent(CGPoint point,
                                                                           UIEvent*) {
  // Counted before any return, so a test can see that the pad's own lookup ran even when it found
  // nothing.
  ++ownButtonForPointCalls;
  if (!buttons_) return nullptr;
  for (id b : *buttons_) {
    auto* key = static_cast<SBPasscodeNumberPadButton*>(b);
    // The point is in the pad's coordinates, like the frames. In the default layout (100, 100)
    // gives "5", whose frame spans 80 to 155 both ways, while (77, 10) falls in the 5-point gap
    // between keys and gives nullptr.
    if (CGRectContainsPoint(key->frame(), point)) return key;
  }
  return nullptr;
}

OBJC_IMPLEMENTATION(SBNumberPadWithDelegate, UIView) {
  cls.method<&SBNumberPadWithDelegate::initWithButtons>("initWithButtons:");
  cls.method<&SBNumberPadWithDelegate::buttonForPointForEvent>("buttonForPoint:forEvent:");
  cls.method<&SBNumberPadWithDelegate::buttons>("buttons");
  cls.method<&SBNumberPadWithDelegate::delegate>("delegate");
}
OBJC_REGISTER(SBNumberPadWithDelegate);

void SBUIPasscodeLockNumberPad::setDownButton(SBPasscodeNumberPadButton* button) {
  journal("setDownButton:", button);
}
OBJC_IMPLEMENTATION(SBUIPasscodeLockNumberPad, UIView) {
  cls.method<&SBUIPasscodeLockNumberPad::delegate>("delegate");
  cls.method<&SBUIPasscodeLockNumberPad::setDownButton>("setDownButton:");
}
OBJC_REGISTER(SBUIPasscodeLockNumberPad);

void ForeignLockNumberPad::setDownButton(SBPasscodeNumberPadButton* button) {
  journal("setDownButton:", button);
}
OBJC_IMPLEMENTATION(ForeignLockNumberPad, NSObject) {
  cls.method<&ForeignLockNumberPad::delegate>("delegate");
  cls.method<&ForeignLockNumberPad::setDownButton>("setDownButton:");
}
OBJC_REGISTER(ForeignLockNumberPad);

// --- Lock views -------------------------------------------------------------------------------

OBJC_IMPLEMENTATION(SBUIPasscodeLockViewBase, UIView) {}
OBJC_REGISTER(SBUIPasscodeLockViewBase);

void FakePasscodeLockView::passcodeLockNumberPadKeyDown(SBNumberPadWithDelegate* pad,
                                                        SBPasscodeNumberPadButton* key) {
  journal("passcodeLockNumberPad:keyDown:", pad, key);
}
void FakePasscodeLockView::passcodeLockNumberPadKeyUp(SBNumberPadWithDelegate* pad,
                                                      SBPasscodeNumberPadButton* key) {
  // Journaled before the null checks, so a key-up without a key or character leaves an entry
  // though entered doesn't change.
  journal("passcodeLockNumberPad:keyUp:", pad, key);
  if (key && key->character_) entered += key->character_->str();
}
void FakePasscodeLockView::passcodeLockNumberPadBackspaceButtonHit(SBNumberPadWithDelegate* pad) {
  journal("passcodeLockNumberPadBackspaceButtonHit:", pad);
  // One character goes per call and an empty entry stays empty: six calls on "00" leave "" but six
  // journal entries.
  if (!entered.empty()) entered.pop_back();
}
OBJC_IMPLEMENTATION(FakePasscodeLockView, SBUIPasscodeLockViewBase) {
  cls.method<&FakePasscodeLockView::passcodeLockNumberPadKeyDown>("passcodeLockNumberPad:keyDown:");
  cls.method<&FakePasscodeLockView::passcodeLockNumberPadKeyUp>("passcodeLockNumberPad:keyUp:");
  cls.method<&FakePasscodeLockView::passcodeLockNumberPadBackspaceButtonHit>(
      "passcodeLockNumberPadBackspaceButtonHit:");
}
OBJC_REGISTER(FakePasscodeLockView);

void LockViewWithoutKeyUp::passcodeLockNumberPadKeyDown(SBNumberPadWithDelegate* pad,
                                                        SBPasscodeNumberPadButton* key) {
  journal("passcodeLockNumberPad:keyDown:", pad, key);
}
void LockViewWithoutKeyUp::passcodeLockNumberPadBackspaceButtonHit(SBNumberPadWithDelegate* pad) {
  journal("passcodeLockNumberPadBackspaceButtonHit:", pad);
}
// No key-up selector is bound here or in the base class, so this view doesn't answer it.
OBJC_IMPLEMENTATION(LockViewWithoutKeyUp, SBUIPasscodeLockViewBase) {
  cls.method<&LockViewWithoutKeyUp::passcodeLockNumberPadKeyDown>("passcodeLockNumberPad:keyDown:");
  cls.method<&LockViewWithoutKeyUp::passcodeLockNumberPadBackspaceButtonHit>(
      "passcodeLockNumberPadBackspaceButtonHit:");
}
OBJC_REGISTER(LockViewWithoutKeyUp);

void LockViewWithoutBackspace::passcodeLockNumberPadKeyDown(SBNumberPadWithDelegate* pad,
                                                            SBPasscodeNumberPadButton* key) {
  journal("passcodeLockNumberPad:keyDown:", pad, key);
}
void LockViewWithoutBackspace::passcodeLockNumberPadKeyUp(SBNumberPadWithDelegate* pad,
                                                          SBPasscodeNumberPadButton* key) {
  journal("passcodeLockNumberPad:keyUp:", pad, key);
}
OBJC_IMPLEMENTATION(LockViewWithoutBackspace, SBUIPasscodeLockViewBase) {
  cls.method<&LockViewWithoutBackspace::passcodeLockNumberPadKeyDown>(
      "passcodeLockNumberPad:keyDown:");
  cls.method<&LockViewWithoutBackspace::passcodeLockNumberPadKeyUp>("passcodeLockNumberPad:keyUp:");
}
OBJC_REGISTER(LockViewWithoutBackspace);

void ForeignLockView::passcodeLockNumberPadKeyDown(SBNumberPadWithDelegate* pad,
                                                   SBPasscodeNumberPadButton* key) {
  journal("passcodeLockNumberPad:keyDown:", pad, key);
}
void ForeignLockView::passcodeLockNumberPadKeyUp(SBNumberPadWithDelegate* pad,
                                                 SBPasscodeNumberPadButton* key) {
  journal("passcodeLockNumberPad:keyUp:", pad, key);
}
void ForeignLockView::passcodeLockNumberPadBackspaceButtonHit(SBNumberPadWithDelegate* pad) {
  journal("passcodeLockNumberPadBackspaceButtonHit:", pad);
}
OBJC_IMPLEMENTATION(ForeignLockView, NSObject) {
  cls.method<&ForeignLockView::passcodeLockNumberPadKeyDown>("passcodeLockNumberPad:keyDown:");
  cls.method<&ForeignLockView::passcodeLockNumberPadKeyUp>("passcodeLockNumberPad:keyUp:");
  cls.method<&ForeignLockView::passcodeLockNumberPadBackspaceButtonHit>(
      "passcodeLockNumberPadBackspaceButtonHit:");
}
OBJC_REGISTER(ForeignLockView);

// --- Wallpaper ----------------------------------------------------------------------------------

OBJC_IMPLEMENTATION(FakeLegibilitySettings, NSObject) {
  cls.method<&FakeLegibilitySettings::primaryColor>("primaryColor");
}
OBJC_REGISTER(FakeLegibilitySettings);

std::shared_ptr<FakeWallpaperView> FakeWallpaperView::make(CGSize size, UIColor* primary) {
  auto view = FakeWallpaperView::alloc();
  view->initWithFrame(CGRect{{0, 0}, size});
  view->settings_ = FakeLegibilitySettings::alloc();
  view->settings_->primary_ = retain(primary);
  // All four pixels share one opaque colour, so cropping or averaging the image gives that same
  // colour.
  view->blurred_ =
      UIImage::imageWithARGB32(2, 2, 1, {0xff102030, 0xff102030, 0xff102030, 0xff102030});
  return view;
}
OBJC_IMPLEMENTATION(FakeWallpaperView, UIView) {
  cls.method<&FakeWallpaperView::legibilitySettings>("legibilitySettings");
  cls.method<&FakeWallpaperView::blurredImage>("_blurredImage");
}
OBJC_REGISTER(FakeWallpaperView);

std::shared_ptr<SBWallpaperController> SBWallpaperController::shared;
OBJC_IMPLEMENTATION(SBWallpaperController, NSObject) {
  cls.classMethod<&SBWallpaperController::sharedInstance>("sharedInstance");
  cls.ivar<&SBWallpaperController::_sharedWallpaperView>("_sharedWallpaperView");
}
OBJC_REGISTER(SBWallpaperController);

// --- The lock screen ----------------------------------------------------------------------------

SBPasscodeNumberPadButton* LockScreen::key(const char* character) const {
  // Searches the struct's own keys, not the pad's buttons, so a key is still found after
  // setButtons() has given the pad another array. An unknown character gives nullptr.
  for (id k : *keys) {
    auto* key = static_cast<SBPasscodeNumberPadButton*>(k);
    if (key->character_->str() == character) return key;
  }
  return nullptr;
}

// Building the twelve keys journals two glyph setters each, 24 entries in all, so a test that
// compares the whole journal clears it after this call.
LockScreen makeLockScreen(CGRect frame) {
  LockScreen screen;
  screen.keys = SBNumberPadWithDelegate::digitKeys();
  screen.numberPad = SBNumberPadWithDelegate::make(frame, screen.keys.get());
  screen.lockNumberPad = SBUIPasscodeLockNumberPad::alloc();
  screen.lockNumberPad->init();
  screen.lockView = FakePasscodeLockView::alloc();
  screen.lockView->init();
  // Linked only once the pad is built, so its delegate is nil all through initWithButtons:. Both
  // links are weak: the struct's members keep the targets alive, and the struct has to outlive the
  // test's use of them.
  screen.numberPad->setDelegate(screen.lockNumberPad.get());
  screen.lockNumberPad->setDelegate(screen.lockView.get());
  return screen;
}

namespace {
// The module is installed once, as the loader's constructor would, after the host's
// classes above are registered and before any pad is built.
class InstallModule : public testing::Environment {
 public:
  void SetUp() override {
    // Switched before the install, so any time read from Clock during it is already virtual.
    Clock::useVirtual();
    RVKoravelInstall();
  }
};
// The initialiser does the work: registering before main() gets SetUp() run ahead of the first
// test. GoogleTest takes ownership of the environment, so nothing here deletes it.
[[maybe_unused]] testing::Environment* const installModule =
    testing::AddGlobalTestEnvironment(new InstallModule);
}  // namespace
