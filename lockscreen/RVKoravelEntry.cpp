// The passcode entry bridge: a dialled item becomes a key press on the number pad, a
// clear becomes six backspaces, a finished combination nothing.
//
// Every mismatch (no key for the item, a delegate of another class, a lock view that
// lacks a key method) ends the operation silently: the host receives nothing for it.
#include <memory>

#include "foundation/NSArray.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSString.h"
#include "lockscreen/RVKoravel_p.h"

namespace RVKoravel {

namespace {
constexpr int kBackspacesPerClear = 6;

id delegateOf(id object) { return send<id>(object, "delegate"_sel); }
}  // namespace

void rvCombinationWheelDidSelectCombinationItem(id self, SEL, id, id item) {
  id identifier = send<id>(item, "identifier"_sel);
  id key = send<id>(self, "buttonForStringCharacter:"_sel, identifier);
  if (!key) return;
  id lockNumberPad = delegateOf(self);
  if (!isKindOf(lockNumberPad, passcodeLockNumberPadClass().get())) return;
  if (!respondsTo(delegateOf(lockNumberPad), "passcodeLockNumberPad:keyDown:"_sel)) return;
  if (!respondsTo(delegateOf(lockNumberPad), "passcodeLockNumberPad:keyUp:"_sel)) return;

  // Deferred, so that no key event reaches the host from inside the dial's touch
  // handling. The block keeps the three objects alive until it has run.
  NSOperationQueue::mainQueue()->addOperationWithBlock(
      [lockNumberPad = retain(lockNumberPad), numberPad = retain(self), key = retain(key)] {
        send<void>(delegateOf(lockNumberPad.get()), "passcodeLockNumberPad:keyDown:"_sel,
                   numberPad.get(), key.get());
        send<void>(lockNumberPad, "setDownButton:"_sel, key.get());
        send<void>(delegateOf(lockNumberPad.get()), "passcodeLockNumberPad:keyUp:"_sel,
                   numberPad.get(), key.get());
      });
}

void rvCombinationWheelDidEnterCombination(id, SEL, id, id) {
  // Every digit reached the host as it was dialled; the combination adds nothing.
}

void didClearCombinationForRVCombinationWheel(id self, SEL, id) {
  id lockNumberPad = delegateOf(self);
  if (!isKindOf(delegateOf(lockNumberPad), passcodeLockViewBaseClass().get())) return;
  if (!respondsTo(delegateOf(lockNumberPad), "passcodeLockNumberPadBackspaceButtonHit:"_sel))
    return;
  // Held for the six calls: a backspace may lead the host to let go of the pads.
  auto keepNumberPad = retain(self);
  auto keepLockNumberPad = retain(lockNumberPad);
  for (int i = 0; i < kBackspacesPerClear; ++i)
    send<void>(delegateOf(lockNumberPad), "passcodeLockNumberPadBackspaceButtonHit:"_sel, self);
}

id buttonForStringCharacter(id self, SEL, id character) {
  Class keyClass = passcodeNumberPadButtonClass().get();
  auto* wanted = objc_cast<NSString>(character);
  if (!keyClass || !wanted) return nil;
  auto* buttons = objc_cast<NSArray>(send<id>(self, "buttons"_sel));
  if (!buttons) return nil;
  // A snapshot: asking a key for its character must not disturb the walk.
  std::shared_ptr<NSArray> keys = buttons->copy();
  for (id key : *keys) {
    if (!isKindOf(key, keyClass)) continue;
    auto* text = objc_cast<NSString>(send<id>(key, "stringCharacter"_sel));
    if (text && text->isEqualToString(wanted)) return key;
  }
  return nil;
}

}  // namespace RVKoravel
