/*
 * Gives NSObject a default answer to each accessibility message while static objects are being
 * initialised, so callers can ask an object without first checking that it responds. The functions
 * in the UIAccessibility namespace only send those messages, which reach a class's override or the
 * default. Notifications take a separate path, through one process-wide reader pointer that also
 * serves as the running flag.
 */
#include "uikit/UIAccessibility.h"

#include "foundation/NSArray.h"
#include "uikit/UIView.h"

namespace {

// Borrowed, never deleted here. Whoever starts a reader must clear or replace this pointer before
// destroying it, or the next notification would go to a dead object.
UIAccessibilityScreenReader* runningReader = nullptr;

BOOL notAnElement(id, SEL) { return NO; }
NSString* nothingToSay(id, SEL) { return nullptr; }
UIAccessibilityTraits noTraits(id, SEL) { return UIAccessibilityTraitNone; }
CGRect noFrame(id, SEL) { return CGRectZero; }
BOOL notHandled(id, SEL) { return NO; }
void noChange(id, SEL) {}
NSArray* noActions(id, SEL) { return nullptr; }
// Where the view is on the screen: this platform's screen is the window.
CGRect viewFrame(UIView* self, SEL) { return self->convertRectToView(self->bounds(), nullptr); }

// The method's type encoding comes from F's own signature, so a default must be declared with the
// exact return type that its sender expects.
template <auto F>
void addTo(Class cls, const char* selector) {
  IMP imp = imp_implementationWithFunction<F>();
  class_addMethod(cls, sel_registerName(selector), imp, imp_getTypeEncoding(imp));
}

// The constant exists only so that its initialiser runs the lambda; nothing reads its value.
[[maybe_unused]] const bool installed = [] {
  Class object = NSObject::class_();
  addTo<&notAnElement>(object, "isAccessibilityElement");
  addTo<&nothingToSay>(object, "accessibilityLabel");
  addTo<&nothingToSay>(object, "accessibilityValue");
  addTo<&nothingToSay>(object, "accessibilityHint");
  addTo<&noTraits>(object, "accessibilityTraits");
  addTo<&noFrame>(object, "accessibilityFrame");
  addTo<&notHandled>(object, "accessibilityActivate");
  addTo<&noChange>(object, "accessibilityIncrement");
  addTo<&noChange>(object, "accessibilityDecrement");
  addTo<&noActions>(object, "accessibilityCustomActions");
  // Added on UIView itself, so message lookup finds it before the zero frame on NSObject.
  addTo<&viewFrame>(UIView::class_(), "accessibilityFrame");
  return true;
}();

}  // namespace

void UIAccessibilityPostNotification(UIAccessibilityNotifications notification, id argument) {
  if (runningReader) runningReader->accessibilityNotificationPosted(notification, argument);
}

BOOL UIAccessibilityIsVoiceOverRunning() { return runningReader != nullptr; }

void UIAccessibilitySetScreenReader(UIAccessibilityScreenReader* reader) { runningReader = reader; }

OBJC_IMPLEMENTATION(UIAccessibilityCustomAction, NSObject) {
  using A = UIAccessibilityCustomAction;
  cls.method<&A::initWithNameTargetSelector>("initWithName:target:selector:");
  cls.method<&A::name>("name");
  cls.method<&A::target>("target");
  cls.method<&A::selector>("selector");
}
OBJC_REGISTER(UIAccessibilityCustomAction);

UIAccessibilityCustomAction* UIAccessibilityCustomAction::initWithNameTargetSelector(
    NSString* name, NSObject* target, SEL selector) {
  name_ = retain(name);
  // The strong pointer is temporary, so a target that owns its action forms no reference cycle.
  // The name, in contrast, is retained.
  target_ = target ? std::weak_ptr<NSObject>(retain(target)) : std::weak_ptr<NSObject>();
  selector_ = selector;
  return this;
}

BOOL UIAccessibilityCustomAction::perform() {
  // The lock keeps the target alive through the send, even if the handler drops the last other
  // reference to it.
  std::shared_ptr<NSObject> target = target_.lock();
  if (!target || !selector_ || !target->respondsToSelector(selector_)) return NO;
  // The result is the target's own answer, so the selector must name a method that takes the
  // action and returns BOOL. NO can therefore also mean that the target ran and declined.
  return send<BOOL>(target, selector_, this);
}

namespace UIAccessibility {
// The type given to send must match the return type of the installed default and of any override,
// since the call is made through that signature.
BOOL isElement(id object) { return send<BOOL>(object, "isAccessibilityElement"_sel); }
NSString* label(id object) { return send<NSString*>(object, "accessibilityLabel"_sel); }
NSString* value(id object) { return send<NSString*>(object, "accessibilityValue"_sel); }
NSString* hint(id object) { return send<NSString*>(object, "accessibilityHint"_sel); }
UIAccessibilityTraits traits(id object) {
  return send<UIAccessibilityTraits>(object, "accessibilityTraits"_sel);
}
CGRect frame(id object) { return send<CGRect>(object, "accessibilityFrame"_sel); }
BOOL activate(id object) { return send<BOOL>(object, "accessibilityActivate"_sel); }
void increment(id object) { send<void>(object, "accessibilityIncrement"_sel); }
void decrement(id object) { send<void>(object, "accessibilityDecrement"_sel); }
NSArray* customActions(id object) {
  return send<NSArray*>(object, "accessibilityCustomActions"_sel);
}
}  // namespace UIAccessibility
