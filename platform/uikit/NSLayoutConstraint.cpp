// NSLayoutConstraint: making one, refusing the pairings the device refuses, and the
// changes that send its holder back to layout.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/CFLog.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/NSLayoutConstraint_p.h"
#include "uikit/UIView.h"

// The selector's seven colons match the seven arguments of the C++ function. make(), holder() and
// active() are not registered here; they are for C++ callers.
OBJC_IMPLEMENTATION(NSLayoutConstraint, NSObject) {
  cls.classMethod<
      &NSLayoutConstraint::constraintWithItemAttributeRelatedByToItemAttributeMultiplierConstant>(
      "constraintWithItem:attribute:relatedBy:toItem:attribute:multiplier:constant:");
  cls.method<&NSLayoutConstraint::firstItem>("firstItem");
  cls.method<&NSLayoutConstraint::firstAttribute>("firstAttribute");
  cls.method<&NSLayoutConstraint::relation>("relation");
  cls.method<&NSLayoutConstraint::secondItem>("secondItem");
  cls.method<&NSLayoutConstraint::secondAttribute>("secondAttribute");
  cls.method<&NSLayoutConstraint::multiplier>("multiplier");
  cls.method<&NSLayoutConstraint::constant>("constant");
  cls.method<&NSLayoutConstraint::setConstant>("setConstant:");
  cls.method<&NSLayoutConstraint::priority>("priority");
  cls.method<&NSLayoutConstraint::setPriority>("setPriority:");
  cls.method<&NSLayoutConstraint::isActive>("isActive");
  cls.method<&NSLayoutConstraint::setActive>("setActive:");
}
OBJC_REGISTER(NSLayoutConstraint);
namespace layout_detail {

// Width and height share one axis, so refusal() lets a height be tied to a width, as an aspect
// ratio needs. NSLayoutAttributeNotAnAttribute and numbers outside the table both fall to None.
Axis axisOf(NSLayoutAttribute attribute) {
  switch (attribute) {
    case NSLayoutAttributeLeft:
    case NSLayoutAttributeRight:
    case NSLayoutAttributeLeading:
    case NSLayoutAttributeTrailing:
    case NSLayoutAttributeCenterX:
    case NSLayoutAttributeLeftMargin:
    case NSLayoutAttributeRightMargin:
    case NSLayoutAttributeLeadingMargin:
    case NSLayoutAttributeTrailingMargin:
    case NSLayoutAttributeCenterXWithinMargins:
      return Axis::X;
    case NSLayoutAttributeTop:
    case NSLayoutAttributeBottom:
    case NSLayoutAttributeCenterY:
    case NSLayoutAttributeLastBaseline:
    case NSLayoutAttributeFirstBaseline:
    case NSLayoutAttributeTopMargin:
    case NSLayoutAttributeBottomMargin:
    case NSLayoutAttributeCenterYWithinMargins:
      return Axis::Y;
    case NSLayoutAttributeWidth:
    case NSLayoutAttributeHeight:
      return Axis::Size;
    default:
      return Axis::None;
  }
}

}  // namespace layout_detail

namespace {

using layout_detail::Axis;
using layout_detail::axisOf;

// Together with isDirectionalHorizontal() this splits the horizontal edges into two families that
// refusal() keeps apart. The two centre attributes belong to neither, so centerX pairs with left
// as well as with leading.
bool isAbsoluteHorizontal(NSLayoutAttribute a) {
  return a == NSLayoutAttributeLeft || a == NSLayoutAttributeRight ||
         a == NSLayoutAttributeLeftMargin || a == NSLayoutAttributeRightMargin;
}
bool isDirectionalHorizontal(NSLayoutAttribute a) {
  return a == NSLayoutAttributeLeading || a == NSLayoutAttributeTrailing ||
         a == NSLayoutAttributeLeadingMargin || a == NSLayoutAttributeTrailingMargin;
}

// Why the device would refuse the pairing, or nullptr when it is sound.
const char* refusal(UIView* view1, NSLayoutAttribute attr1, NSLayoutRelation relation,
                    UIView* view2, NSLayoutAttribute attr2, CGFloat multiplier) {
  // The checks run from general to specific and the first failure is the one reported. Later
  // checks rely on earlier ones: the axis comparisons assume that both attributes have already
  // proved to be layout attributes.
  if (!view1) return "a constraint needs a first item";
  if (relation < -1 || relation > 1) return "the relation is not one of -1, 0, 1";
  if (relation != NSLayoutRelationEqual) return "the layout solves equalities only";
  Axis a1 = axisOf(attr1);
  if (a1 == Axis::None) return "the first attribute is not a layout attribute";
  if (!std::isfinite(multiplier)) return "the multiplier is not finite";
  // Without a second item only a size passes: width == 44 is accepted, left == 44 is not. The
  // multiplier has no item to scale in this form, yet it must still be finite.
  if (!view2) {
    if (attr2 != NSLayoutAttributeNotAnAttribute) return "a second attribute needs a second item";
    if (a1 != Axis::Size) return "a position cannot be set to a constant";
    return nullptr;
  }
  Axis a2 = axisOf(attr2);
  if (a2 == Axis::None) return "the second attribute is not a layout attribute";
  // Both must be sizes or neither. Once that holds, the next check only has to compare X with Y
  // for positions.
  if ((a1 == Axis::Size) != (a2 == Axis::Size)) return "a size cannot be related to a position";
  if (a1 != Axis::Size && a1 != a2)
    return "a horizontal position cannot be related to a vertical one";
  if ((isAbsoluteHorizontal(attr1) && isDirectionalHorizontal(attr2)) ||
      (isDirectionalHorizontal(attr1) && isAbsoluteHorizontal(attr2)))
    return "left and right cannot be related to leading and trailing";
  return nullptr;
}

}  // namespace

NSLayoutConstraint*
NSLayoutConstraint::constraintWithItemAttributeRelatedByToItemAttributeMultiplierConstant(
    id view1, NSLayoutAttribute attr1, NSLayoutRelation relation, id view2, NSLayoutAttribute attr2,
    CGFloat multiplier, CGFloat constant) {
  auto* v1 = objc_cast<UIView>(view1);
  auto* v2 = objc_cast<UIView>(view2);
  // A null cast result alone is ambiguous, since a nil second item is allowed. Comparing with the
  // original argument separates an absent item from an object that is not a view; a nil first item
  // passes here and is refused in make().
  if ((view1 && !v1) || (view2 && !v2)) {
    CFLog(kCFLogLevelError, "NSLayoutConstraint: the items of a constraint must be views");
    return nullptr;
  }
  auto made = make(v1, attr1, relation, v2, attr2, multiplier, constant);
  return made ? autorelease(made) : nullptr;
}

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::make(UIView* view1, NSLayoutAttribute attr1,
                                                             NSLayoutRelation relation,
                                                             UIView* view2, NSLayoutAttribute attr2,
                                                             CGFloat multiplier, CGFloat constant) {
  // Checked before anything is allocated, so a refused pairing leaves no half-filled object. Both
  // ways of making a constraint pass through here.
  if (const char* why = refusal(view1, attr1, relation, view2, attr2, multiplier)) {
    CFLog(kCFLogLevelError, "NSLayoutConstraint: invalid constraint (attributes %ld and %ld): %s",
          static_cast<long>(attr1), static_cast<long>(attr2), why);
    return nullptr;
  }
  auto c = alloc();
  // The strong pointer from retain() lasts only for this statement; the member is weak, so a
  // constraint does not keep its views alive.
  c->first_ = retain(view1);
  if (view2) c->second_ = retain(view2);
  c->firstAttribute_ = attr1;
  c->secondAttribute_ = view2 ? attr2 : NSLayoutAttributeNotAnAttribute;
  c->relation_ = relation;
  c->multiplier_ = multiplier;
  c->constant_ = constant;
  return c;
}

// The locked pointer is released as the function returns, so the result is borrowed: something
// else must keep the view alive while the caller uses it. It is null once the view is gone.
id NSLayoutConstraint::firstItem() const { return first_.lock().get(); }
id NSLayoutConstraint::secondItem() const { return second_.lock().get(); }

void NSLayoutConstraint::setConstant(CGFloat constant) {
  // Setting the same value again requests no layout.
  if (constant == constant_) return;
  constant_ = constant;
  // Lets a skipped constraint be logged once more after its constant changes. A change of priority
  // leaves the flag as it is.
  reported_ = false;
  if (UIView* view = holder()) view->setNeedsLayout();
}

void NSLayoutConstraint::setPriority(UILayoutPriority priority) {
  // Clamping comes before the comparison, so asking for 1500 on a constraint already at 1000
  // counts as no change, and 0 is stored as 1.
  priority = std::clamp<UILayoutPriority>(priority, 1, UILayoutPriorityRequired);
  if (priority == priority_) return;
  priority_ = priority;
  if (UIView* view = holder()) view->setNeedsLayout();
}

// holder_ is not written here: the view's addConstraint and removeConstraint are left to do the
// bookkeeping, and isActive() follows from it.
void NSLayoutConstraint::setActive(BOOL active) {
  if (!active) {
    if (UIView* view = holder()) view->removeConstraint(this);
    return;
  }
  // A constraint that is already held stays where it is, even when its holder sits higher than the
  // closest common ancestor.
  if (holder()) return;
  UIView* first = first_.lock().get();
  UIView* second = second_.lock().get();
  if (!first) return;
  // The search climbs from the first item until the second lies inside the candidate. For siblings
  // A and B in P it rejects A and stops at P. Views in separate trees run past the root to null,
  // and nothing is added. A constraint with one item goes on that item itself.
  UIView* common = first;
  if (second) {
    while (common && !second->isDescendantOfView(common)) common = common->superview();
  }
  if (common) common->addConstraint(this);
}

namespace {
// Indexed by the attribute's number, so the order must follow the constants in the header, from 0
// to 20. A new attribute needs an entry here and a higher bound in the range test.
const char* attributeName(NSLayoutAttribute a) {
  static const char* const names[] = {"notAnAttribute",
                                      "left",
                                      "right",
                                      "top",
                                      "bottom",
                                      "leading",
                                      "trailing",
                                      "width",
                                      "height",
                                      "centerX",
                                      "centerY",
                                      "lastBaseline",
                                      "firstBaseline",
                                      "leftMargin",
                                      "rightMargin",
                                      "topMargin",
                                      "bottomMargin",
                                      "leadingMargin",
                                      "trailingMargin",
                                      "centerXWithinMargins",
                                      "centerYWithinMargins"};
  return a >= 0 && a <= 20 ? names[a] : "?";
}
}  // namespace

std::string NSLayoutConstraint::description() const {
  // snprintf cuts longer text to fit and still terminates it, so long class names shorten the
  // description rather than overrun the buffer.
  char text[320];
  // Both items stay locked until the text is built, so a view that is present cannot disappear
  // between the test and the formatting.
  auto first = first_.lock();
  auto second = second_.lock();
  const char* rel = relation_ == NSLayoutRelationEqual ? "==" : relation_ < 0 ? "<=" : ">=";
  if (second) {
    // The plus sign is fixed text, so a constant of -8 prints as "+ -8".
    std::snprintf(text, sizeof text, "<NSLayoutConstraint: %p %s:%p.%s %s %g*%s:%p.%s + %g>",
                  static_cast<const void*>(this), object_getClassName(first.get()),
                  static_cast<const void*>(first.get()), attributeName(firstAttribute_), rel,
                  multiplier_, object_getClassName(second.get()),
                  static_cast<const void*>(second.get()), attributeName(secondAttribute_),
                  constant_);
  } else {
    // Reached when there never was a second item and also when it has since been freed, so the
    // shorter form does not prove that the constraint was made with one item.
    std::snprintf(
        text, sizeof text, "<NSLayoutConstraint: %p %s:%p.%s %s %g>",
        static_cast<const void*>(this), first ? object_getClassName(first.get()) : "(gone)",
        static_cast<const void*>(first.get()), attributeName(firstAttribute_), rel, constant_);
  }
  return text;
}
