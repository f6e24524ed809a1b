/*
 * Keeps a snapping item on a horizontal line by installing an action that rewrites the item's
 * centre y and leaves its x to the base behaviour.
 */
#include "kit/UISnapBehaviorHorizontal.h"

UISnapBehaviorHorizontal* UISnapBehaviorHorizontal::initWithItemSnapToPoint(id item,
                                                                            CGPoint point) {
  if (!UISnapBehavior::initWithItemSnapToPoint(item, point)) return nullptr;
  // Set before the action is installed, so the action's first run already has the item's starting
  // y.
  setCenterYLock(UIDynamicItemCenter(item).y);
  std::shared_ptr<NSObject> held = retain(item);
  // Captured weakly because the behaviour keeps the action, and a strong capture would close a
  // cycle.
  std::weak_ptr<UISnapBehaviorHorizontal> behaviour =
      std::static_pointer_cast<UISnapBehaviorHorizontal>(shared_from_this());
  setAction([held, behaviour] {
    auto self = behaviour.lock();
    if (!self) return;
    const CGPoint centre = UIDynamicItemCenter(held.get());
    // With a lock of 50, a centre of (140, 87) becomes (140, 50).
    UIDynamicItemSetCenter(held.get(), CGPointMake(centre.x, self->centerYLock()));
  });
  return this;
}

OBJC_IMPLEMENTATION(UISnapBehaviorHorizontal, UISnapBehavior) {
  cls.method<&UISnapBehaviorHorizontal::initWithItemSnapToPoint>("initWithItem:snapToPoint:");
  cls.method<&UISnapBehaviorHorizontal::centerYLock>("centerYLock");
  cls.method<&UISnapBehaviorHorizontal::setCenterYLock>("setCenterYLock:");
}
OBJC_REGISTER(UISnapBehaviorHorizontal);
