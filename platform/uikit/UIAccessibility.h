// The informal accessibility protocol: what a screen reader asks of an object, and how
// an object tells the screen reader that something changed.
//
// Every NSObject answers the protocol's messages (NSObject is not an element and has
// nothing to say; a UIView's frame is its bounds in window coordinates); a class that
// wants to be found, read or operated without sight overrides them, in its own
// methods or in a category added with class_addMethod.
//
//   isAccessibilityElement        BOOL      NO
//   accessibilityLabel            NSString  nil   what the element is ("Passcode dial")
//   accessibilityValue            NSString  nil   what it holds now
//   accessibilityHint             NSString  nil   what operating it does
//   accessibilityTraits           Q         UIAccessibilityTraitNone
//   accessibilityFrame            CGRect    CGRectZero; a view's bounds in its window
//   accessibilityActivate         BOOL      NO: not handled, the reader falls back
//   accessibilityIncrement        void      nothing (adjustable elements: swipe up)
//   accessibilityDecrement        void      nothing (swipe down)
//   accessibilityCustomActions    NSArray   nil   of UIAccessibilityCustomAction
//
// The trait bits are the device's, taken from public decoder tables of the mask. The
// notification numbers (screen changed 1000, layout changed 1001, announcement 1008)
// are unconfirmed: no document gives them, so code names them, never the numbers.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/NSString.h"
#include "graphics/CGGeometry.h"
#include "objc/runtime.h"

class NSArray;

using UIAccessibilityTraits = std::uint64_t;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitNone = 0;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitButton = 1ull << 0;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitLink = 1ull << 1;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitImage = 1ull << 2;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitSelected = 1ull << 3;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitPlaysSound = 1ull << 4;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitKeyboardKey = 1ull << 5;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitStaticText = 1ull << 6;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitSummaryElement = 1ull << 7;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitNotEnabled = 1ull << 8;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitUpdatesFrequently = 1ull << 9;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitSearchField = 1ull << 10;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitStartsMediaSession = 1ull << 11;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitAdjustable = 1ull << 12;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitAllowsDirectInteraction = 1ull << 13;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitCausesPageTurn = 1ull << 14;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitTabBar = 1ull << 15;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitHeader = 1ull << 16;

using UIAccessibilityNotifications = std::uint32_t;
// Unconfirmed values (see above).
inline constexpr UIAccessibilityNotifications UIAccessibilityScreenChangedNotification = 1000;
inline constexpr UIAccessibilityNotifications UIAccessibilityLayoutChangedNotification = 1001;
// The argument is the NSString to speak.
inline constexpr UIAccessibilityNotifications UIAccessibilityAnnouncementNotification = 1008;

// Hands the notification to the running screen reader, at once; without one it does
// nothing. The argument is not kept beyond the call.
void UIAccessibilityPostNotification(UIAccessibilityNotifications notification, id argument);
// YES while a screen reader is running.
BOOL UIAccessibilityIsVoiceOverRunning();

// The screen reader's side of the platform: the one that is running receives what is
// posted. Plain C++, as the platform's own machinery is.
class UIAccessibilityScreenReader {
 public:
  virtual ~UIAccessibilityScreenReader() = default;
  virtual void accessibilityNotificationPosted(UIAccessibilityNotifications notification,
                                               id argument) = 0;
};
// Starts (a reader) or stops (nil) the screen reader; the caller keeps it alive while
// it runs. The last one started is the one running.
void UIAccessibilitySetScreenReader(UIAccessibilityScreenReader* reader);

// An action a screen-reader user can pick on an element besides activating it: the
// target is sent the selector, which takes the action and answers whether it was done.
// The target is held weakly, as the device holds it.
class UIAccessibilityCustomAction : public NSObject {
  OBJC_INTERFACE(UIAccessibilityCustomAction)
 public:
  UIAccessibilityCustomAction* initWithNameTargetSelector(NSString* name, NSObject* target,
                                                          SEL selector);
  NSString* name() const { return name_.get(); }
  NSObject* target() const { return target_.lock().get(); }
  SEL selector() const { return selector_; }
  // Sends the selector to the target; NO when the target is gone or does not answer it.
  BOOL perform();

 private:
  std::shared_ptr<NSString> name_;
  std::weak_ptr<NSObject> target_;
  SEL selector_ = nullptr;
};

// C++ entry points that send the protocol's messages (nil answers as NSObject does).
namespace UIAccessibility {
BOOL isElement(id object);
NSString* label(id object);
NSString* value(id object);
NSString* hint(id object);
UIAccessibilityTraits traits(id object);
CGRect frame(id object);
BOOL activate(id object);
void increment(id object);
void decrement(id object);
NSArray* customActions(id object);
}  // namespace UIAccessibility
