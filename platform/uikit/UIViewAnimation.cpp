// View animations: an animation block records, for every animatable layer key a view
// changes, a value from before the change; when the block returns, each change becomes a
// layer animation towards the new model value. One completion waits for all the
// animations of the block.
//
// From 8.0 on the recorded value is the previous model value, and the animation is
// additive: it runs from (previous − new) to zero on top of the model, under a key of its
// own when the property already animates, so running animations keep going and blend.
// Before 8.0 the recorded value is the one on screen, and the animation is absolute and
// replaces the running one under the property's key.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/NSNumber.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSString.h"
#include "quartz/CAAnimation.h"
#include "quartz/CALayer.h"
#include "quartz/CAValue.h"
#include "uikit/UIDevice.h"
#include "uikit/UIView.h"

struct UIViewAnimationState {
  struct Change {
    std::shared_ptr<UIView> view;
    const char* key;
    std::shared_ptr<NSObject> shown;     // on screen before the change
    std::shared_ptr<NSObject> previous;  // the model before it, for an additive block
    // For an additive block, a previous model value of the kinds a CAValue holds is kept
    // unboxed instead; `shown` is then nil while it is the same value.
    bool hasGeometry = false;
    CAValue::Storage previousGeometry;
  };

  struct Block {
    double duration = 0;
    double delay = 0;
    UIViewAnimationOptions options = 0;
    bool spring = false;
    double dampingRatio = 1;
    double velocity = 0;
    bool disabled = false;  // performWithoutAnimation
    bool additive = false;  // decided by the system version when the block runs
    std::vector<Change> changes;
  };

  // The animations of one block; the completion runs once all have ended. Groups are
  // kept and used again once their completion has run, so the animations' completions
  // hold a plain pointer and the use it was taken for (which a std::function keeps in
  // place); a completion of an earlier use (a copy of an attached animation) is ignored.
  struct Group {
    int pending = 0;
    bool finished = true;
    bool inUse = false;
    unsigned long use = 0;
    UIViewAnimationCompletion completion;
    std::vector<std::weak_ptr<UIView>> blocked;

    static Group* take() {
      static auto& groups = *new std::vector<std::unique_ptr<Group>>();
      for (auto& group : groups) {
        if (!group->inUse) {
          group->inUse = true;
          ++group->use;
          return group.get();
        }
      }
      groups.push_back(std::make_unique<Group>());
      groups.back()->inUse = true;
      return groups.back().get();
    }

    void done() {
      pending = 0;
      finished = true;
      inUse = false;
    }

    void ended(unsigned long of, bool finishedNow) {
      if (!inUse || of != use || pending <= 0) return;
      finished = finished && finishedNow;
      if (--pending > 0) return;
      for (auto& weak : blocked)
        if (auto view = weak.lock()) --view->blockingAnimations_;
      blocked.clear();
      UIViewAnimationCompletion run = std::move(completion);
      completion = nullptr;
      const bool result = finished;
      done();  // free for a block its completion starts
      if (run) run(result);
    }
  };

  // Lists a block fills and empties, kept with their room between blocks.
  template <class T>
  struct Spare {
    static std::vector<std::vector<T>>& lists() {
      static auto& kept = *new std::vector<std::vector<T>>();
      return kept;
    }
    static std::vector<T> take() {
      auto& kept = lists();
      if (kept.empty()) return {};
      std::vector<T> list = std::move(kept.back());
      kept.pop_back();
      return list;
    }
    static void give(std::vector<T>&& list) {
      list.clear();
      if (list.capacity() > 0) lists().push_back(std::move(list));
    }
  };

  // The animations a block makes are only read by the layers, which attach copies: each
  // is filled in afresh for the next block (every setting run() makes, in the same order)
  // and lets go of its values and completion when given back.
  template <class A>
  struct Prototype {
    static std::vector<std::shared_ptr<A>>& kept() {
      static auto& list = *new std::vector<std::shared_ptr<A>>();
      return list;
    }
    static std::shared_ptr<A> take() {
      auto& list = kept();
      if (list.empty()) return A::alloc();
      std::shared_ptr<A> animation = std::move(list.back());
      list.pop_back();
      return animation;
    }
    static void give(std::shared_ptr<A> animation) {
      if (animation.use_count() != 1) return;
      animation->setFromValue(nullptr);
      animation->setToValue(nullptr);
      animation->setCompletion(nullptr);
      kept().push_back(std::move(animation));
    }
  };

  static std::vector<Block*>& stack() {
    static std::vector<Block*> blocks;
    return blocks;
  }

  static bool equal(NSObject* a, NSObject* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (auto* va = objc_cast<CAValue>(a))
      if (auto* vb = objc_cast<CAValue>(b)) return va->isEqualToValue(vb);
    if (auto* na = objc_cast<NSNumber>(a))
      if (auto* nb = objc_cast<NSNumber>(b)) return na->isEqualToNumber(nb);
    return false;
  }

  static bool additiveSystem() {
    static const std::shared_ptr<NSString> eight = NSString::string("8.0");
    NSString* version = UIDevice::currentDevice()->systemVersion();
    return version->compareOptions(eight.get(), NSNumericSearch) != NSOrderedAscending;
  }

  // An animation of `keyPath` attached to the layer, under any key.
  static bool animates(CALayer* layer, const char* keyPath) {
    for (const std::string& key : layer->animationKeys()) {
      auto* animation = objc_cast<CAPropertyAnimation>(layer->animationForKey(key.c_str()));
      if (animation && animation->keyPath() == keyPath) return true;
    }
    return false;
  }

  // The property's key while nothing else animates the property, so that a lone
  // animation is found under it; otherwise a key no animation of the layer has.
  static std::string additiveKey(CALayer* layer, const char* keyPath) {
    if (!animates(layer, keyPath)) return keyPath;
    static unsigned long counter = 0;
    std::string key;
    do {
      key = std::string(keyPath) + "-" + std::to_string(++counter);
    } while (layer->animationForKey(key.c_str()));
    return key;
  }

  // Timing functions cannot change once made: one of each curve serves every block.
  static CAMediaTimingFunction* curve(UIViewAnimationOptions options) {
    static const auto make = [](CAMediaTimingFunctionName name) {
      return retain(CAMediaTimingFunction::functionWithName(name));
    };
    using Curves = std::array<std::shared_ptr<CAMediaTimingFunction>, 4>;
    static const Curves& curves = *new Curves{make(curveName(0)), make(curveName(1u << 16)),
                                              make(curveName(2u << 16)), make(curveName(3u << 16))};
    const unsigned index = (options >> 16) & 0xF;
    return curves[index < 4 ? index : 0].get();
  }

  static CAMediaTimingFunctionName curveName(UIViewAnimationOptions options) {
    switch ((options >> 16) & 0xF) {
      case 1:
        return kCAMediaTimingFunctionEaseIn;
      case 2:
        return kCAMediaTimingFunctionEaseOut;
      case 3:
        return kCAMediaTimingFunctionLinear;
      default:
        return kCAMediaTimingFunctionEaseInEaseOut;
    }
  }

  static void run(Block& block, const UIViewAnimationsBlock& animations,
                  UIViewAnimationCompletion completion) {
    if (!block.disabled) block.additive = additiveSystem();
    block.changes = Spare<Change>::take();
    struct GiveBack {
      std::vector<Change>& changes;
      ~GiveBack() { Spare<Change>::give(std::move(changes)); }
    } giveBack{block.changes};
    auto& blocks = stack();
    blocks.push_back(&block);
    ++UIView::animationBlocksOpen_;
    struct Pop {
      std::vector<Block*>& blocks;
      ~Pop() {
        blocks.pop_back();
        --UIView::animationBlocksOpen_;
      }
    };
    {
      Pop pop{blocks};
      if (animations) animations();
    }
    if (block.disabled) return;

    Group* group = Group::take();
    group->completion = std::move(completion);
    const bool blocksTouches = !(block.options & UIViewAnimationOptionAllowUserInteraction);
    const double begin = block.delay > 0 ? Clock::now() + block.delay : 0;
    struct Made {
      CALayer* layer;
      const char* keyPath;
      bool additive;
      std::shared_ptr<CABasicAnimation> animation;
    };
    std::vector<Made> made = Spare<Made>::take();
    for (Change& change : block.changes) {
      CALayer* layer = change.view->layer();
      std::shared_ptr<NSObject> to, from;
      bool additive = false;
      CAValue::Storage now;
      if (change.hasGeometry && layer->geometryValueForKey(change.key, &now)) {
        // As below, without boxing the two model values.
        if (change.previousGeometry == now) continue;
        if (std::optional<CAValue::Storage> delta =
                CAValue::difference(change.previousGeometry, now)) {
          from = CAValue::with(*delta);
          to = CAValue::zeroLike(from.get());
          additive = true;
        } else {
          from = change.shown ? change.shown : CAValue::with(change.previousGeometry);
          to = CAValue::with(now);
        }
      } else if (block.additive) {
        to = layer->boxedValueForKey(change.key);
        from = change.shown;
        if (!from && change.hasGeometry) from = CAValue::with(change.previousGeometry);
        // Back to the previous model value: nothing to add. A value without a difference
        // to the new one (a transform that cannot be inverted) animates as an absolute
        // one, from what was on screen.
        if (equal(change.previous.get(), to.get())) continue;
        if (std::shared_ptr<NSObject> delta =
                CAValue::difference(change.previous.get(), to.get())) {
          from = std::move(delta);
          to = CAValue::zeroLike(from.get());
          additive = true;
        }
      } else {
        to = layer->boxedValueForKey(change.key);
        from = change.shown;
        if (equal(from.get(), to.get()) && !layer->animationForKey(change.key)) continue;
      }
      std::shared_ptr<CABasicAnimation> animation;
      if (block.spring) {
        std::shared_ptr<CASpringAnimation> spring = Prototype<CASpringAnimation>::take();
        spring->setDampingRatio(block.dampingRatio);
        spring->setInitialVelocity(block.velocity);
        animation = spring;
      } else {
        animation = Prototype<CABasicAnimation>::take();
        animation->setTimingFunction(curve(block.options));
      }
      animation->setKeyPath(change.key);
      animation->setAdditive(additive);
      animation->setDuration(block.duration);
      animation->setFromValue(from.get());
      animation->setToValue(to.get());
      // Shows the start value while it waits for the delay.
      animation->setBeginTime(begin > 0 ? begin : 0);
      animation->setFillMode(begin > 0 ? kCAFillModeBackwards : kCAFillModeRemoved);
      animation->setCompletion(
          [group, use = group->use](bool finished) { group->ended(use, finished); });
      ++group->pending;
      if (blocksTouches) {
        auto& blocked = group->blocked;
        bool seen = std::any_of(blocked.begin(), blocked.end(),
                                [&](const auto& w) { return w.lock() == change.view; });
        if (!seen) {
          ++change.view->blockingAnimations_;
          blocked.push_back(change.view);
        }
      }
      made.push_back({layer, change.key, additive, animation});
    }
    // An absolute animation takes the property's key, replacing the one there, whose
    // group then finishes with NO; an additive one leaves every running one in place.
    for (Made& m : made) {
      if (m.additive)
        m.layer->addAnimationForKey(m.animation.get(), additiveKey(m.layer, m.keyPath).c_str());
      else
        m.layer->addAnimationForKey(m.animation.get(), m.keyPath);
    }
    for (Made& m : made) {
      std::shared_ptr<CABasicAnimation> animation = std::move(m.animation);
      if (block.spring)
        Prototype<CASpringAnimation>::give(std::static_pointer_cast<CASpringAnimation>(animation));
      else
        Prototype<CABasicAnimation>::give(std::move(animation));
    }
    Spare<Made>::give(std::move(made));
    if (group->pending == 0) {
      UIViewAnimationCompletion run = std::move(group->completion);
      group->completion = nullptr;
      group->done();
      if (run)
        NSOperationQueue::mainQueue()->addOperationWithBlock([run = std::move(run)] { run(YES); });
    }
  }
};

void UIView::recordAnimatableChange(const char* key) {
  auto& blocks = UIViewAnimationState::stack();
  if (blocks.empty()) return;
  UIViewAnimationState::Block& block = *blocks.back();
  if (block.disabled || block.duration <= 0) return;
  for (const auto& change : block.changes)
    if (change.view.get() == this && change.key == std::string_view(key)) return;
  // A view still being constructed has no owner yet and nothing on screen to animate.
  auto self = std::static_pointer_cast<UIView>(weak_from_this().lock());
  if (!self) return;
  UIViewAnimationState::Change change{std::move(self), key, nullptr, nullptr};
  if (block.additive) {
    change.hasGeometry = layer_->geometryValueForKey(key, &change.previousGeometry);
    if (!change.hasGeometry) change.previous = layer_->boxedValueForKey(key);
    // While no animation shows the key, what is on screen is the model value itself.
    if (!layer_->animationsShowKey(key))
      change.shown = change.previous;
    else
      change.shown = layer_->presentationValueForKey(key);
  } else {
    change.shown = layer_->presentationValueForKey(key);
  }
  block.changes.push_back(std::move(change));
}

void UIView::animateWithDurationDelayOptionsAnimationsCompletion(
    double duration, double delay, UIViewAnimationOptions options,
    const UIViewAnimationsBlock& animations, UIViewAnimationCompletion completion) {
  UIViewAnimationState::Block block;
  block.duration = duration;
  block.delay = delay;
  block.options = options;
  UIViewAnimationState::run(block, animations, std::move(completion));
}

void UIView::animateWithDurationAnimationsCompletion(double duration,
                                                     const UIViewAnimationsBlock& animations,
                                                     UIViewAnimationCompletion completion) {
  animateWithDurationDelayOptionsAnimationsCompletion(duration, 0, 0, animations,
                                                      std::move(completion));
}

void UIView::animateWithDurationAnimations(double duration,
                                           const UIViewAnimationsBlock& animations) {
  animateWithDurationDelayOptionsAnimationsCompletion(duration, 0, 0, animations, nullptr);
}

void UIView::
    animateWithDurationDelayUsingSpringWithDampingInitialSpringVelocityOptionsAnimationsCompletion(
        double duration, double delay, double dampingRatio, double velocity,
        UIViewAnimationOptions options, const UIViewAnimationsBlock& animations,
        UIViewAnimationCompletion completion) {
  UIViewAnimationState::Block block;
  block.duration = duration;
  block.delay = delay;
  block.options = options;
  block.spring = true;
  block.dampingRatio = dampingRatio;
  block.velocity = velocity;
  UIViewAnimationState::run(block, animations, std::move(completion));
}

void UIView::performWithoutAnimation(const UIViewAnimationsBlock& actions) {
  UIViewAnimationState::Block block;
  block.disabled = true;
  UIViewAnimationState::run(block, actions, nullptr);
}
