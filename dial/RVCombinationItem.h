// RVCombinationItem: the view of one item on a dial's rim.
//
// A transparent view that takes no touches and shows a label or an image. The label
// and the image view are made on the first read of their getters: the label styled
// (centred, white on clear, alpha 0.8), observed for "text" and "font" so that it is
// sized to its content and centred in the item after every change; the image view
// pinned to the item's four edges. `identifier` falls back to the label's text while
// none is stored. `didGetSelected` pulses every subview (scale 2.2 and back, 0.3 s).
//
// setLabel: and setImage: store the reference and nothing else. The item keeps
// observing the label its getter made, whatever the label property holds later, until
// its teardown, which removes both observations; a label set from outside is never
// observed. The observation callback ignores every object but the current `label`.
#pragma once

#include <memory>
#include <vector>

#include "foundation/NSString.h"
#include "uikit/UIView.h"

class NSDictionary;
class UIImageView;
class UILabel;

class RVCombinationItem : public UIView {
  OBJC_INTERFACE(RVCombinationItem)
 public:
  RVCombinationItem() = default;
  ~RVCombinationItem() override;

  // initWithEffect: with no effect.
  RVCombinationItem* init();
  // The base view's init (zero frame); then no user interaction and a clear background.
  // The effect is not used.
  RVCombinationItem* initWithEffect(id effect);

  // The stored identifier, or else the label's text (creating the label); nil when
  // neither gives one.
  NSString* identifier();
  void setIdentifier(NSString* identifier);
  UILabel* label();
  void setLabel(UILabel* label);
  UIImageView* image();
  void setImage(UIImageView* image);

  // The selection pulse: one chain per subview, all at once; returns at once.
  void didGetSelected();

  // Key-value observation of the label's "text" and "font".
  void observeValueForKeyPathOfObjectChangeContext(NSString* keyPath, id object,
                                                   NSDictionary* change, void* context);

 private:
  friend struct RVCombinationItemIvars;
  std::shared_ptr<NSString> identifier_;
  std::shared_ptr<UILabel> label_;
  std::weak_ptr<UILabel> observedLabel_;  // the label the getter made and observes
  std::shared_ptr<UIImageView> image_;
  std::vector<std::shared_ptr<UIView>> pulseViews_;  // empty between pulses
};
