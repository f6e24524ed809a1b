// A small lock-screen host for the module's tests, under the host's class names.
//
// The classes answer the messages the module relies on and write every call the module
// makes to them into one journal, in order, so a test can read exactly what the host
// received. The module is installed into them once, before the first test.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "graphics/CGGeometry.h"
#include "objc/runtime.h"
#include "quartz/CALayer.h"
#include "uikit/UIColor.h"
#include "uikit/UIImage.h"
#include "uikit/UIView.h"

class UIEvent;

// Readable failures for the geometry the tests compare.
inline void PrintTo(const CGRect& r, std::ostream* os) {
  *os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height
      << ")";
}
inline void PrintTo(const CGSize& s, std::ostream* os) { *os << s.width << " x " << s.height; }

// --- The journal -------------------------------------------------------------------------

struct HostCall {
  std::string what;  // the selector, e.g. "passcodeLockNumberPad:keyDown:"
  id first = nullptr;
  id second = nullptr;
  friend bool operator==(const HostCall&, const HostCall&) = default;
};
inline void PrintTo(const HostCall& c, std::ostream* os) {
  *os << c.what << "(" << static_cast<const void*>(c.first) << ", "
      << static_cast<const void*>(c.second) << ")";
}
std::vector<HostCall>& hostJournal();
// The journal entries of one selector.
std::vector<HostCall> hostCallsOf(const std::string& what);
// Empties the journal and runs the main queue until idle first, so nothing queued by an
// earlier test arrives later.
void resetHost();
// Runs the main run loop until nothing more is due.
void runMainQueue();

// --- Keys and rings ----------------------------------------------------------------------

class TPRevealingRingView : public UIView {
  OBJC_INTERFACE(TPRevealingRingView)
 public:
  // Journals the rectangle and radius it is asked for; answers a fresh path.
  NSObject* bezierPathForRectCornerRadius(CGRect rect, CGFloat cornerRadius);
  struct Request {
    CGRect rect;
    CGFloat cornerRadius;
    NSObject* answer;
  };
  std::vector<Request> requests;
};

class SBPasscodeNumberPadButton : public UIView {
  OBJC_INTERFACE(SBPasscodeNumberPadButton)
 public:
  // A 75 × 75 key typing `character`, with a ring view inside and both glyph layers
  // installed through its own setters, as the host does when it builds a key.
  static std::shared_ptr<SBPasscodeNumberPadButton> key(const char* character);

  NSString* stringCharacter();
  void setGlyphLayer(CALayer* layer);
  void setHighlightedGlyphLayer(CALayer* layer);

  CALayer* glyphLayer() const { return glyph_.get(); }
  CALayer* highlightedGlyphLayer() const { return highlighted_.get(); }
  TPRevealingRingView* ring() const { return ring_.get(); }
  int characterReads = 0;
  // Whether each layer was already hidden when the key's own setter received it.
  std::vector<bool> hiddenWhenInstalled;

  std::shared_ptr<NSString> character_;

 private:
  std::shared_ptr<CALayer> glyph_;
  std::shared_ptr<CALayer> highlighted_;
  std::shared_ptr<TPRevealingRingView> ring_;
};

// Not a key, though it has a character: the module must never ask it.
class SBNumberPadExtraView : public UIView {
  OBJC_INTERFACE(SBNumberPadExtraView)
 public:
  NSString* stringCharacter();
  std::shared_ptr<NSString> character_;
  int characterReads = 0;
};

// --- The pads -------------------------------------------------------------------------------

class SBNumberPadWithDelegate : public UIView {
  OBJC_INTERFACE(SBNumberPadWithDelegate)
 public:
  // The frame the next initWithButtons: gives the pad.
  static CGRect initialFrame;
  // Built through the runtime, so the module's initialiser runs.
  static std::shared_ptr<SBNumberPadWithDelegate> make(CGRect frame, NSArray* buttons);
  // Twelve keys in the host's order: "1" to "9", then "*", "0" and "#".
  static std::shared_ptr<NSArray> digitKeys();

  // Builds the pad: the initial frame, every button as a subview in order, then one
  // other view (the host's own decoration).
  SBNumberPadWithDelegate* initWithButtons(NSArray* buttons);
  // The key whose frame contains the point.
  SBPasscodeNumberPadButton* buttonForPointForEvent(CGPoint point, UIEvent* event);
  NSArray* buttons() const { return buttons_.get(); }
  NSObject* delegate() const { return delegate_.lock().get(); }
  void setDelegate(NSObject* delegate) { delegate_ = retain(delegate); }
  void setButtons(std::shared_ptr<NSArray> buttons) { buttons_ = std::move(buttons); }

  UIView* decoration() const { return decoration_.get(); }
  int ownButtonForPointCalls = 0;

 private:
  std::shared_ptr<NSArray> buttons_;
  std::weak_ptr<NSObject> delegate_;
  std::shared_ptr<UIView> decoration_;
};

class SBUIPasscodeLockNumberPad : public UIView {
  OBJC_INTERFACE(SBUIPasscodeLockNumberPad)
 public:
  NSObject* delegate() const { return delegate_.lock().get(); }
  void setDelegate(NSObject* delegate) { delegate_ = retain(delegate); }
  void setDownButton(SBPasscodeNumberPadButton* button);

 private:
  std::weak_ptr<NSObject> delegate_;
};

// A lock number pad of another class, with a lock view of its own.
class ForeignLockNumberPad : public NSObject {
  OBJC_INTERFACE(ForeignLockNumberPad)
 public:
  NSObject* delegate() const { return delegate_.lock().get(); }
  void setDelegate(NSObject* delegate) { delegate_ = retain(delegate); }
  void setDownButton(SBPasscodeNumberPadButton* button);

 private:
  std::weak_ptr<NSObject> delegate_;
};

// --- Lock views -------------------------------------------------------------------------------

// The host's base class: implements none of the key messages itself.
class SBUIPasscodeLockViewBase : public UIView {
  OBJC_INTERFACE(SBUIPasscodeLockViewBase)
};

// Journals key-down, key-up and backspace, and keeps the characters entered.
class FakePasscodeLockView : public SBUIPasscodeLockViewBase {
  OBJC_INTERFACE(FakePasscodeLockView)
 public:
  void passcodeLockNumberPadKeyDown(SBNumberPadWithDelegate* pad, SBPasscodeNumberPadButton* key);
  void passcodeLockNumberPadKeyUp(SBNumberPadWithDelegate* pad, SBPasscodeNumberPadButton* key);
  void passcodeLockNumberPadBackspaceButtonHit(SBNumberPadWithDelegate* pad);
  std::string entered;
};

class LockViewWithoutKeyUp : public SBUIPasscodeLockViewBase {
  OBJC_INTERFACE(LockViewWithoutKeyUp)
 public:
  void passcodeLockNumberPadKeyDown(SBNumberPadWithDelegate* pad, SBPasscodeNumberPadButton* key);
  void passcodeLockNumberPadBackspaceButtonHit(SBNumberPadWithDelegate* pad);
};

class LockViewWithoutBackspace : public SBUIPasscodeLockViewBase {
  OBJC_INTERFACE(LockViewWithoutBackspace)
 public:
  void passcodeLockNumberPadKeyDown(SBNumberPadWithDelegate* pad, SBPasscodeNumberPadButton* key);
  void passcodeLockNumberPadKeyUp(SBNumberPadWithDelegate* pad, SBPasscodeNumberPadButton* key);
};

// Answers every key message but is no SBUIPasscodeLockViewBase.
class ForeignLockView : public NSObject {
  OBJC_INTERFACE(ForeignLockView)
 public:
  void passcodeLockNumberPadKeyDown(SBNumberPadWithDelegate* pad, SBPasscodeNumberPadButton* key);
  void passcodeLockNumberPadKeyUp(SBNumberPadWithDelegate* pad, SBPasscodeNumberPadButton* key);
  void passcodeLockNumberPadBackspaceButtonHit(SBNumberPadWithDelegate* pad);
};

// --- Wallpaper ----------------------------------------------------------------------------------

class FakeLegibilitySettings : public NSObject {
  OBJC_INTERFACE(FakeLegibilitySettings)
 public:
  UIColor* primaryColor() const { return primary_.get(); }
  std::shared_ptr<UIColor> primary_;
};

class FakeWallpaperView : public UIView {
  OBJC_INTERFACE(FakeWallpaperView)
 public:
  // A wallpaper view of the given size, with a blurred image and a primary colour.
  static std::shared_ptr<FakeWallpaperView> make(CGSize size, UIColor* primary);
  FakeLegibilitySettings* legibilitySettings() const { return settings_.get(); }
  UIImage* blurredImage() const { return blurred_.get(); }

  std::shared_ptr<FakeLegibilitySettings> settings_;
  std::shared_ptr<UIImage> blurred_;
};

class SBWallpaperController : public NSObject {
  OBJC_INTERFACE(SBWallpaperController)
 public:
  // The shared controller; nil while a test has set none.
  static SBWallpaperController* sharedInstance() { return shared.get(); }
  static std::shared_ptr<SBWallpaperController> shared;
  // Found by the module by name, read without an accessor.
  std::shared_ptr<UIView> _sharedWallpaperView;
};

// A lock screen wired as the host wires it: number pad → lock number pad → lock view.
struct LockScreen {
  std::shared_ptr<NSArray> keys;
  std::shared_ptr<SBNumberPadWithDelegate> numberPad;
  std::shared_ptr<SBUIPasscodeLockNumberPad> lockNumberPad;
  std::shared_ptr<FakePasscodeLockView> lockView;
  SBPasscodeNumberPadButton* key(const char* character) const;
};
LockScreen makeLockScreen(CGRect frame = CGRectMake(0, 0, 280, 400));
