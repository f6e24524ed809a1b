// The accessibility protocol's answers for objects that say nothing of themselves, the
// frame of a view, custom actions, and notifications reaching the running reader.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "uikit/UIAccessibility.h"
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

// A target for custom actions: counts what it is asked to do.
class ActionTarget : public NSObject {
  OBJC_INTERFACE(ActionTarget)
 public:
  BOOL doIt(UIAccessibilityCustomAction* action) {
    // The call is recorded before the answer goes back, so a refused action still leaves an entry.
    performed.push_back(action);
    return answer;
  }
  std::vector<UIAccessibilityCustomAction*> performed;
  BOOL answer = YES;
};
// Only doIt: is registered for this class, so a lookup of another selector, such as
// somethingElse:, finds no method on the target.
OBJC_IMPLEMENTATION(ActionTarget, NSObject) { cls.method<&ActionTarget::doIt>("doIt:"); }

namespace {

TEST(Accessibility, ObjectsAndViewsAreNoElementsAndSayNothing) {
  AutoreleasePool pool;
  auto object = NSObject::alloc();
  auto view = UIView::alloc();
  view->initWithFrame(CGRectMake(10, 20, 30, 40));
  // Both entries need the same type for the braced list to be deduced, hence the cast of the view
  // up to NSObject*.
  for (id o : {object.get(), static_cast<NSObject*>(view.get())}) {
    EXPECT_FALSE(UIAccessibility::isElement(o));
    EXPECT_EQ(UIAccessibility::label(o), nullptr);
    EXPECT_EQ(UIAccessibility::value(o), nullptr);
    EXPECT_EQ(UIAccessibility::hint(o), nullptr);
    EXPECT_EQ(UIAccessibility::traits(o), UIAccessibilityTraitNone);
    EXPECT_FALSE(UIAccessibility::activate(o));
    // These two return nothing to compare, so the check is that an object with no adjustable value
    // takes both calls without harm.
    UIAccessibility::increment(o);
    UIAccessibility::decrement(o);
    EXPECT_EQ(UIAccessibility::customActions(o), nullptr);
  }
  // A plain object has no place on screen, so its frame is the zero rectangle; the view is left
  // out because it was given a frame of its own.
  EXPECT_TRUE(CGRectEqualToRect(UIAccessibility::frame(object.get()), CGRectZero));
  // nil answers as a message to nil does.
  EXPECT_FALSE(UIAccessibility::isElement(nullptr));
}

TEST(Accessibility, AViewsFrameIsWhereItStandsInItsWindow) {
  auto window = UIWindow::alloc();
  window->initWithFrame(CGRectMake(0, 0, 300, 300));
  auto outer = UIView::alloc();
  outer->initWithFrame(CGRectMake(50, 60, 200, 200));
  auto inner = UIView::alloc();
  inner->initWithFrame(CGRectMake(10, 20, 30, 40));
  outer->addSubview(inner.get());
  window->addSubview(outer.get());
  // The origins add up through the superviews: 0 + 50 + 10 = 60 across and 0 + 60 + 20 = 80 down,
  // while the size stays 30 × 40.
  EXPECT_TRUE(CGRectEqualToRect(UIAccessibility::frame(inner.get()), CGRectMake(60, 80, 30, 40)));
  // Turned half a turn about its centre, it covers the same box.
  inner->setTransform(CGAffineTransformMakeRotation(3.141592653589793));
  const CGRect turned = UIAccessibility::frame(inner.get());
  // Pi as a double is not exact, so its sine is a tiny number rather than 0 and the corners can
  // shift by rounding; hence a tolerance instead of equality.
  EXPECT_NEAR(turned.origin.x, 60, 1e-9);
  EXPECT_NEAR(turned.origin.y, 80, 1e-9);
}

TEST(Accessibility, ACustomActionSendsItsSelectorToItsTargetWhileItLives) {
  AutoreleasePool pool;
  auto target = ActionTarget::alloc();
  auto action = UIAccessibilityCustomAction::alloc();
  action->initWithNameTargetSelector(NSString::stringWithUTF8String("Do it"), target.get(),
                                     "doIt:"_sel);
  EXPECT_EQ(action->name()->str(), "Do it");
  EXPECT_TRUE(action->perform());
  target->answer = NO;
  // perform passes on what the target's method returned, so false here means the method ran and
  // declined, not that it was missed.
  EXPECT_FALSE(action->perform());
  // Both calls hand over the action itself as the argument. This has to be read before the target
  // is released, since the list lives in the target.
  EXPECT_EQ(target->performed,
            (std::vector<UIAccessibilityCustomAction*>{action.get(), action.get()}));

  auto unanswered = UIAccessibilityCustomAction::alloc();
  // The target is still alive here, so the false result can only come from its having no method
  // for the selector. The name is nil, which perform does not need.
  unanswered->initWithNameTargetSelector(nullptr, target.get(), "somethingElse:"_sel);
  EXPECT_FALSE(unanswered->perform());
  // The target is not kept alive by its action.
  target.reset();
  // Once the last reference is dropped the action reads its target as nil instead of holding a
  // stale pointer, and perform then reports false.
  EXPECT_EQ(action->target(), nullptr);
  EXPECT_FALSE(action->perform());
}

class Recorder : public UIAccessibilityScreenReader {
 public:
  void accessibilityNotificationPosted(UIAccessibilityNotifications n, id argument) override {
    posted.push_back({n, argument});
  }
  struct Posted {
    UIAccessibilityNotifications notification;
    id argument;
  };
  std::vector<Posted> posted;
};

TEST(Accessibility, NotificationsReachOnlyTheRunningReader) {
  AutoreleasePool pool;
  Recorder first, second;
  NSString* text = NSString::stringWithUTF8String("Hello");
  EXPECT_FALSE(UIAccessibilityIsVoiceOverRunning());
  // With no reader set this post is dropped, not queued: the first reader ends with one entry,
  // from the post made after it was set.
  UIAccessibilityPostNotification(UIAccessibilityAnnouncementNotification, text);
  UIAccessibilitySetScreenReader(&first);
  EXPECT_TRUE(UIAccessibilityIsVoiceOverRunning());
  UIAccessibilityPostNotification(UIAccessibilityAnnouncementNotification, text);
  // Setting a reader replaces the one before it, so the layout change goes to the second and the
  // first's count stays at 1.
  UIAccessibilitySetScreenReader(&second);
  UIAccessibilityPostNotification(UIAccessibilityLayoutChangedNotification, nullptr);
  // The readers are locals of this test, so the setting is cleared before they go out of scope. It
  // comes ahead of the ASSERT lines, which return early when they fail.
  UIAccessibilitySetScreenReader(nullptr);
  EXPECT_FALSE(UIAccessibilityIsVoiceOverRunning());
  UIAccessibilityPostNotification(UIAccessibilityScreenChangedNotification, nullptr);
  ASSERT_EQ(first.posted.size(), 1u);
  EXPECT_EQ(first.posted[0].notification, UIAccessibilityAnnouncementNotification);
  // Compared by pointer: the very object that was posted arrives, not an equal string.
  EXPECT_EQ(first.posted[0].argument, text);
  ASSERT_EQ(second.posted.size(), 1u);
  EXPECT_EQ(second.posted[0].notification, UIAccessibilityLayoutChangedNotification);
}

}  // namespace
