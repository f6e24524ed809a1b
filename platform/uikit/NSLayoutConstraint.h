// NSLayoutConstraint: item1.attribute1 (relation) multiplier × item2.attribute2 + constant.
//
// Constraints are added to a view (the closest common ancestor of their items, or an
// ancestor of it) with addConstraint:, and solved by layoutIfNeeded for the whole tree
// (see UIView). The solver places views that translate no autoresizing mask; views that
// do keep their frames and only serve as anchors. Edges and centres are measured on the
// untransformed frame, as on the device: a view's transform does not move its layout.
//
// Solving, decided once:
// - only equalities: a constraint related by <= or >= is refused when it is made;
// - required equalities first, in the order they were added; one that contradicts those
//   before it is broken (left out) and named in one log line;
// - then optional ones (priority below 1000), highest first, kept when they fit;
// - then intrinsic content sizes, as optional sizes;
// - a position or size that is still free keeps its current value, and the views left
//   ambiguous are named in one log line.
// Items are held weakly; a constraint with an item that is gone, or not inside the view
// that holds it, is skipped (and logged once).
#pragma once

#include <memory>

#include "graphics/CGGeometry.h"
#include "objc/runtime.h"

class UIView;

using NSLayoutAttribute = NSInteger;
inline constexpr NSLayoutAttribute NSLayoutAttributeNotAnAttribute = 0;
inline constexpr NSLayoutAttribute NSLayoutAttributeLeft = 1;
inline constexpr NSLayoutAttribute NSLayoutAttributeRight = 2;
inline constexpr NSLayoutAttribute NSLayoutAttributeTop = 3;
inline constexpr NSLayoutAttribute NSLayoutAttributeBottom = 4;
inline constexpr NSLayoutAttribute NSLayoutAttributeLeading = 5;
inline constexpr NSLayoutAttribute NSLayoutAttributeTrailing = 6;
inline constexpr NSLayoutAttribute NSLayoutAttributeWidth = 7;
inline constexpr NSLayoutAttribute NSLayoutAttributeHeight = 8;
inline constexpr NSLayoutAttribute NSLayoutAttributeCenterX = 9;
inline constexpr NSLayoutAttribute NSLayoutAttributeCenterY = 10;
inline constexpr NSLayoutAttribute NSLayoutAttributeLastBaseline = 11;
inline constexpr NSLayoutAttribute NSLayoutAttributeBaseline = 11;
inline constexpr NSLayoutAttribute NSLayoutAttributeFirstBaseline = 12;
inline constexpr NSLayoutAttribute NSLayoutAttributeLeftMargin = 13;
inline constexpr NSLayoutAttribute NSLayoutAttributeRightMargin = 14;
inline constexpr NSLayoutAttribute NSLayoutAttributeTopMargin = 15;
inline constexpr NSLayoutAttribute NSLayoutAttributeBottomMargin = 16;
inline constexpr NSLayoutAttribute NSLayoutAttributeLeadingMargin = 17;
inline constexpr NSLayoutAttribute NSLayoutAttributeTrailingMargin = 18;
inline constexpr NSLayoutAttribute NSLayoutAttributeCenterXWithinMargins = 19;
inline constexpr NSLayoutAttribute NSLayoutAttributeCenterYWithinMargins = 20;

using NSLayoutRelation = NSInteger;
inline constexpr NSLayoutRelation NSLayoutRelationLessThanOrEqual = -1;
inline constexpr NSLayoutRelation NSLayoutRelationEqual = 0;
inline constexpr NSLayoutRelation NSLayoutRelationGreaterThanOrEqual = 1;

using UILayoutPriority = float;
inline constexpr UILayoutPriority UILayoutPriorityRequired = 1000;
inline constexpr UILayoutPriority UILayoutPriorityDefaultHigh = 750;
inline constexpr UILayoutPriority UILayoutPriorityDefaultLow = 250;
inline constexpr UILayoutPriority UILayoutPriorityFittingSizeLevel = 50;

// The margins the margin attributes keep inside a view's edges (the device's default).
inline constexpr CGFloat kUIViewLayoutMargin = 8;

class NSLayoutConstraint : public NSObject {
  OBJC_INTERFACE(NSLayoutConstraint)
 public:
  // Autoreleased. nil, with a log line, for a pairing the device refuses: an attribute
  // outside the table, a position related to nothing, a size related to a position,
  // a horizontal position related to a vertical one, or left/right related to
  // leading/trailing; and for a relation other than NSLayoutRelationEqual, which the
  // solver does not take.
  static NSLayoutConstraint* constraintWithItemAttributeRelatedByToItemAttributeMultiplierConstant(
      id view1, NSLayoutAttribute attr1, NSLayoutRelation relation, id view2,
      NSLayoutAttribute attr2, CGFloat multiplier, CGFloat constant);
  // C++ convenience: the same, owned by the caller.
  static std::shared_ptr<NSLayoutConstraint> make(UIView* view1, NSLayoutAttribute attr1,
                                                  NSLayoutRelation relation, UIView* view2,
                                                  NSLayoutAttribute attr2, CGFloat multiplier,
                                                  CGFloat constant);

  id firstItem() const;
  NSLayoutAttribute firstAttribute() const { return firstAttribute_; }
  NSLayoutRelation relation() const { return relation_; }
  id secondItem() const;
  NSLayoutAttribute secondAttribute() const { return secondAttribute_; }
  CGFloat multiplier() const { return multiplier_; }
  CGFloat constant() const { return constant_; }
  // Marks the holding view for layout.
  void setConstant(CGFloat constant);
  UILayoutPriority priority() const { return priority_; }
  // Clamped to 1…1000.
  void setPriority(UILayoutPriority priority);
  // YES while held by a view. Activating adds it to the closest common ancestor of its
  // items (nothing happens when they have none); deactivating removes it.
  BOOL isActive() const { return holder() != nullptr; }
  BOOL active() const { return isActive(); }
  void setActive(BOOL active);
  // The view that holds it, or nil.
  UIView* holder() const { return holder_.lock().get(); }

  std::string description() const override;

 private:
  friend class UIView;
  friend struct UIViewLayout;
  std::weak_ptr<UIView> first_;
  std::weak_ptr<UIView> second_;
  std::weak_ptr<UIView> holder_;
  NSLayoutAttribute firstAttribute_ = NSLayoutAttributeNotAnAttribute;
  NSLayoutAttribute secondAttribute_ = NSLayoutAttributeNotAnAttribute;
  NSLayoutRelation relation_ = NSLayoutRelationEqual;
  CGFloat multiplier_ = 1;
  CGFloat constant_ = 0;
  UILayoutPriority priority_ = UILayoutPriorityRequired;
  bool reported_ = false;  // a skip was logged already
};
