// Layout: NSLayoutConstraint, the constraints a view holds, and the layout pass.
//
// A pass solves every constraint of the tree at once, as one linear system: each view
// that translates no autoresizing mask contributes four unknowns, the untransformed
// frame in its superview's coordinates (x, y, width, height); every other view is a
// known anchor. A constraint held by view H relates attributes measured in H's
// coordinates, so an item deeper down adds the frame origins of the views in between.
// The system is kept in reduced row echelon form and grown one equation at a time,
// which tells at once whether an equation contradicts the ones before it (broken),
// adds nothing (redundant) or fixes one more unknown.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/CFLog.h"
#include "foundation/NSArray.h"
#include "foundation/NSOperationQueue.h"
#include "quartz/CALayer.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIView.h"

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

namespace {

enum class Axis { None, X, Y, Size };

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
  if (!view1) return "a constraint needs a first item";
  if (relation < -1 || relation > 1) return "the relation is not one of -1, 0, 1";
  Axis a1 = axisOf(attr1);
  if (a1 == Axis::None) return "the first attribute is not a layout attribute";
  if (!std::isfinite(multiplier)) return "the multiplier is not finite";
  if (!view2) {
    if (attr2 != NSLayoutAttributeNotAnAttribute) return "a second attribute needs a second item";
    if (a1 != Axis::Size) return "a position cannot be set to a constant";
    return nullptr;
  }
  Axis a2 = axisOf(attr2);
  if (a2 == Axis::None) return "the second attribute is not a layout attribute";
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
  auto* v1 = dynamic_cast<UIView*>(view1);
  auto* v2 = dynamic_cast<UIView*>(view2);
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
  if (const char* why = refusal(view1, attr1, relation, view2, attr2, multiplier)) {
    CFLog(kCFLogLevelError, "NSLayoutConstraint: invalid constraint (attributes %ld and %ld): %s",
          static_cast<long>(attr1), static_cast<long>(attr2), why);
    return nullptr;
  }
  auto c = alloc();
  c->first_ = retain(view1);
  if (view2) c->second_ = retain(view2);
  c->firstAttribute_ = attr1;
  c->secondAttribute_ = view2 ? attr2 : NSLayoutAttributeNotAnAttribute;
  c->relation_ = relation;
  c->multiplier_ = multiplier;
  c->constant_ = constant;
  return c;
}

id NSLayoutConstraint::firstItem() const { return first_.lock().get(); }
id NSLayoutConstraint::secondItem() const { return second_.lock().get(); }

void NSLayoutConstraint::setConstant(CGFloat constant) {
  if (constant == constant_) return;
  constant_ = constant;
  reported_ = false;
  if (UIView* view = holder()) view->setNeedsLayout();
}

void NSLayoutConstraint::setPriority(UILayoutPriority priority) {
  priority = std::clamp<UILayoutPriority>(priority, 1, UILayoutPriorityRequired);
  if (priority == priority_) return;
  priority_ = priority;
  if (UIView* view = holder()) view->setNeedsLayout();
}

void NSLayoutConstraint::setActive(BOOL active) {
  if (!active) {
    if (UIView* view = holder()) view->removeConstraint(this);
    return;
  }
  if (holder()) return;
  UIView* first = first_.lock().get();
  UIView* second = second_.lock().get();
  if (!first) return;
  UIView* common = first;
  if (second) {
    while (common && !second->isDescendantOfView(common)) common = common->superview();
  }
  if (common) common->addConstraint(this);
}

namespace {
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
  char text[320];
  auto first = first_.lock();
  auto second = second_.lock();
  const char* rel = relation_ == NSLayoutRelationEqual ? "==" : relation_ < 0 ? "<=" : ">=";
  if (second) {
    std::snprintf(text, sizeof text, "<NSLayoutConstraint: %p %s:%p.%s %s %g*%s:%p.%s + %g>",
                  static_cast<const void*>(this), object_getClassName(first.get()),
                  static_cast<const void*>(first.get()), attributeName(firstAttribute_), rel,
                  multiplier_, object_getClassName(second.get()),
                  static_cast<const void*>(second.get()), attributeName(secondAttribute_),
                  constant_);
  } else {
    std::snprintf(
        text, sizeof text, "<NSLayoutConstraint: %p %s:%p.%s %s %g>",
        static_cast<const void*>(this), first ? object_getClassName(first.get()) : "(gone)",
        static_cast<const void*>(first.get()), attributeName(firstAttribute_), rel, constant_);
  }
  return text;
}

// --- The constraints a view holds -------------------------------------------------------------

void UIView::addConstraint(NSLayoutConstraint* constraint) {
  if (!constraint) return;
  std::shared_ptr<NSLayoutConstraint> keep = retain(constraint);
  if (UIView* old = constraint->holder()) {
    if (old == this) return;
    old->removeConstraint(constraint);
  }
  constraints_.push_back(keep);
  constraint->holder_ = std::static_pointer_cast<UIView>(shared_from_this());
  constraint->reported_ = false;
  setNeedsLayout();
}

void UIView::addConstraints(NSArray* constraints) {
  if (!constraints) return;
  for (id object : *constraints) {
    if (auto* c = dynamic_cast<NSLayoutConstraint*>(object)) addConstraint(c);
  }
}

void UIView::removeConstraint(NSLayoutConstraint* constraint) {
  auto it = std::find_if(constraints_.begin(), constraints_.end(),
                         [constraint](const auto& c) { return c.get() == constraint; });
  if (it == constraints_.end()) return;
  (*it)->holder_.reset();
  constraints_.erase(it);
  setNeedsLayout();
}

NSArray* UIView::constraints() const {
  return autorelease(NSArray::withObjects({constraints_.begin(), constraints_.end()}));
}

void UIView::setTranslatesAutoresizingMaskIntoConstraints(BOOL translates) {
  if (translates == translatesMask_) return;
  translatesMask_ = translates;
  markLayout(true);
}

// --- Marking -----------------------------------------------------------------------------------

namespace {
int layoutDepth = 0;          // > 0 while a pass runs
bool applyingLayout = false;  // while a pass sets the frames it solved
}  // namespace

void UIView::setNeedsLayout() { markLayout(true); }

void UIView::markLayout(bool self) {
  if (self) needsLayout_ = true;
  // The frames a pass sets only ask for their views' layoutSubviews, which the same
  // pass runs; the tree needs no second solve for them.
  if (applyingLayout) return;
  UIView* root = this;
  while (UIView* up = root->superview()) root = up;
  const bool pending = root->subtreeNeedsLayout_;
  for (UIView* v = this; v; v = v->superview()) v->subtreeNeedsLayout_ = true;
  if (pending) return;
  // The device lays out pending views in the next update cycle; so does the run loop,
  // with the platform's own pass (overrides of layoutIfNeeded are not called).
  std::weak_ptr<NSObject> weakRoot = root->weak_from_this();
  if (weakRoot.expired()) return;
  NSOperationQueue::mainQueue()->addOperationWithBlock([weakRoot] {
    if (auto strong = weakRoot.lock()) {
      auto* view = static_cast<UIView*>(strong.get());
      if (!view->superview()) view->UIView::layoutIfNeeded();
    }
  });
}

// --- The pass ----------------------------------------------------------------------------------

struct UIViewLayout {
  // Unknowns per free view: 0 x, 1 y, 2 width, 3 height.
  struct Slot {
    int base = -1;           // first unknown, -1 when the view is a known anchor
    bool rootFixed = false;  // a root: x and y stay, width and height are unknown
    double current[4] = {0, 0, 0, 0};
  };

  // A row: sum(coef · unknown) + constant (= 0, or ≤ / ≥ 0 before it is made an equality).
  struct Row {
    std::vector<double> coef;
    double constant = 0;
  };

  UIView* root;
  std::vector<UIView*> views;  // depth first, parents before children
  std::unordered_map<const UIView*, Slot> slots;
  int unknowns = 0;
  std::vector<Row> echelon;  // reduced rows
  std::vector<int> pivotOf;  // per echelon row
  std::vector<int> rowOfPivot;

  explicit UIViewLayout(UIView* r) : root(r) {}

  static double scaleOf(const Row& row) {
    double s = std::abs(row.constant);
    for (double c : row.coef) s = std::max(s, std::abs(c));
    return std::max(s, 1.0);
  }

  void collect(UIView* v) {
    v->subtreeNeedsLayout_ = false;
    views.push_back(v);
    for (const auto& sub : v->subviews_) collect(sub.get());
  }

  static void currentFrame(const UIView* v, double out[4]) {
    CALayer* layer = v->layer_.get();
    CGRect b = layer->bounds();
    CGPoint a = layer->anchorPoint();
    CGPoint p = layer->position();
    out[0] = p.x - a.x * b.size.width;
    out[1] = p.y - a.y * b.size.height;
    out[2] = b.size.width;
    out[3] = b.size.height;
  }

  const Slot* find(const UIView* v) const {
    auto it = slots.find(v);
    return it == slots.end() || it->second.base < 0 ? nullptr : &it->second;
  }

  Slot& slotFor(const UIView* v) {
    auto [it, added] = slots.try_emplace(v);
    if (added) {
      currentFrame(v, it->second.current);
      if (!v->translatesMask_) {
        it->second.base = unknowns;
        unknowns += 4;
        it->second.rootFixed = v == root;
      }
    }
    return it->second;
  }

  // Adds coef · (component of v) to the row.
  void addComponent(Row& row, const UIView* v, int component, double coef) {
    Slot& s = slotFor(v);
    bool known = s.base < 0 || (s.rootFixed && component < 2);
    if (known)
      row.constant += coef * s.current[component];
    else
      row.coef[static_cast<std::size_t>(s.base + component)] += coef;
  }

  // Adds coef · (attribute of item, measured in holder's coordinates) to the row.
  void addAttribute(Row& row, const UIView* item, NSLayoutAttribute attr, const UIView* holder,
                    double coef) {
    if (attr == NSLayoutAttributeNotAnAttribute) return;
    Axis axis = axisOf(attr);
    if (axis == Axis::Size) {
      addComponent(row, item, attr == NSLayoutAttributeWidth ? 2 : 3, coef);
      return;
    }
    const int pos = axis == Axis::X ? 0 : 1;
    const int size = pos + 2;
    // The leading edge of the item in the holder's coordinates.
    if (item == holder) {
      CGRect b = holder->layer_->bounds();
      row.constant += coef * (pos == 0 ? b.origin.x : b.origin.y);
    } else {
      addComponent(row, item, pos, coef);
      for (const UIView* a = item->superview(); a && a != holder; a = a->superview()) {
        CGRect b = a->layer_->bounds();
        addComponent(row, a, pos, coef);
        row.constant -= coef * (pos == 0 ? b.origin.x : b.origin.y);
      }
    }
    double sizeFactor = 0, offset = 0;
    switch (attr) {
      case NSLayoutAttributeRight:
      case NSLayoutAttributeTrailing:
      case NSLayoutAttributeBottom:
      case NSLayoutAttributeLastBaseline:
        sizeFactor = 1;
        break;
      case NSLayoutAttributeRightMargin:
      case NSLayoutAttributeTrailingMargin:
      case NSLayoutAttributeBottomMargin:
        sizeFactor = 1;
        offset = -kUIViewLayoutMargin;
        break;
      case NSLayoutAttributeLeftMargin:
      case NSLayoutAttributeLeadingMargin:
      case NSLayoutAttributeTopMargin:
        offset = kUIViewLayoutMargin;
        break;
      case NSLayoutAttributeCenterX:
      case NSLayoutAttributeCenterY:
      case NSLayoutAttributeCenterXWithinMargins:
      case NSLayoutAttributeCenterYWithinMargins:
        sizeFactor = 0.5;
        break;
      default:
        break;
    }
    if (sizeFactor != 0) {
      if (item == holder) {
        addComponent(row, holder, size, coef * sizeFactor);
      } else {
        addComponent(row, item, size, coef * sizeFactor);
      }
    }
    row.constant += coef * offset;
  }

  // The row of a constraint, or false when it cannot take part.
  bool rowFor(const NSLayoutConstraint& c, const UIView* holder, Row& row) {
    auto first = c.first_.lock();
    auto second = c.second_.lock();
    if (!std::isfinite(c.constant_) || !std::isfinite(c.multiplier_)) return false;
    row.coef.assign(static_cast<std::size_t>(unknowns), 0.0);
    row.constant = 0;
    addAttribute(row, first.get(), c.firstAttribute_, holder, 1.0);
    if (second) addAttribute(row, second.get(), c.secondAttribute_, holder, -c.multiplier_);
    row.constant -= c.constant_;
    return true;
  }

  // Reduces the row by the echelon; answers its residual form.
  void reduce(Row& row) const {
    for (std::size_t r = 0; r < echelon.size(); ++r) {
      double f = row.coef[static_cast<std::size_t>(pivotOf[r])];
      if (f == 0) continue;
      const Row& e = echelon[r];
      for (std::size_t j = 0; j < row.coef.size(); ++j) row.coef[j] -= f * e.coef[j];
      row.constant -= f * e.constant;
    }
  }

  enum class Added { Fixed, Redundant, Conflict };

  Added add(Row row) {
    const double scale = scaleOf(row);
    reduce(row);
    int pivot = -1;
    double best = 1e-9 * scale;
    for (std::size_t j = 0; j < row.coef.size(); ++j) {
      if (std::abs(row.coef[j]) > best) {
        best = std::abs(row.coef[j]);
        pivot = static_cast<int>(j);
      }
    }
    if (pivot < 0)
      return std::abs(row.constant) <= 1e-7 * scale ? Added::Redundant : Added::Conflict;
    const double p = row.coef[static_cast<std::size_t>(pivot)];
    for (double& c : row.coef) c /= p;
    row.constant /= p;
    for (auto& c : row.coef)
      if (std::abs(c) < 1e-15) c = 0;
    for (Row& e : echelon) {
      double f = e.coef[static_cast<std::size_t>(pivot)];
      if (f == 0) continue;
      for (std::size_t j = 0; j < e.coef.size(); ++j) e.coef[j] -= f * row.coef[j];
      e.constant -= f * row.constant;
    }
    rowOfPivot[static_cast<std::size_t>(pivot)] = static_cast<int>(echelon.size());
    echelon.push_back(std::move(row));
    pivotOf.push_back(pivot);
    return Added::Fixed;
  }

  // The solution with every unknown the system leaves free at its current value.
  std::vector<double> solve() const {
    std::vector<double> value(static_cast<std::size_t>(unknowns), 0.0);
    for (const auto& [view, s] : slots) {
      if (s.base < 0) continue;
      for (int k = 0; k < 4; ++k) value[static_cast<std::size_t>(s.base + k)] = s.current[k];
    }
    for (std::size_t r = 0; r < echelon.size(); ++r) {
      const Row& e = echelon[r];
      const auto p = static_cast<std::size_t>(pivotOf[r]);
      double v = -e.constant;
      for (std::size_t j = 0; j < e.coef.size(); ++j)
        if (j != p && e.coef[j] != 0 && rowOfPivot[j] < 0) v -= e.coef[j] * value[j];
      value[p] = v;
    }
    return value;
  }

  // An unknown is fixed when it is a pivot whose row mentions no free unknown.
  bool isFixed(int unknown) const {
    int r = rowOfPivot[static_cast<std::size_t>(unknown)];
    if (r < 0) return false;
    const Row& e = echelon[static_cast<std::size_t>(r)];
    for (std::size_t j = 0; j < e.coef.size(); ++j)
      if (static_cast<int>(j) != unknown && e.coef[j] != 0 && rowOfPivot[j] < 0) return false;
    return true;
  }

  Row keepRow(int unknown, double value) const {
    Row row;
    row.coef.assign(static_cast<std::size_t>(unknowns), 0.0);
    row.coef[static_cast<std::size_t>(unknown)] = 1;
    row.constant = -value;
    return row;
  }

  static double evaluate(const Row& row, const std::vector<double>& value) {
    double sum = row.constant;
    for (std::size_t j = 0; j < row.coef.size(); ++j) sum += row.coef[j] * value[j];
    return sum;
  }

  struct Entry {
    NSLayoutConstraint* constraint;
    Row row;
  };
  std::vector<Entry> required;  // required inequalities
  std::vector<bool> requiredActive;
  std::vector<NSLayoutConstraint*> broken;

  void run() {
    collect(root);
    // Every constraint whose items are in the holder's part of the tree.
    std::vector<std::pair<NSLayoutConstraint*, const UIView*>> usable;
    for (UIView* holder : views) {
      for (const auto& c : holder->constraints_) {
        auto first = c->first_.lock();
        auto second = c->second_.lock();
        bool inside = first && first->isDescendantOfView(holder) &&
                      (!second || second->isDescendantOfView(holder));
        if (!inside) {
          if (!c->reported_) {
            c->reported_ = true;
            CFLog(kCFLogLevelError,
                  "Layout: skipping %s: its items are not inside the view that holds it",
                  c->description().c_str());
          }
          continue;
        }
        usable.emplace_back(c.get(), holder);
      }
    }
    // Unknowns first (so every row has the full width), then rows.
    for (auto& [c, holderView] : usable) {
      const UIView* holder = holderView;  // a lambda cannot capture a structured binding in C++20
      auto touch = [&](const UIView* item) {
        for (const UIView* v = item; v && v != holder; v = v->superview()) slotFor(v);
        slotFor(holder);
      };
      touch(c->first_.lock().get());
      if (auto second = c->second_.lock()) touch(second.get());
    }
    rowOfPivot.assign(static_cast<std::size_t>(unknowns), -1);
    if (unknowns == 0) return;

    std::vector<Entry> equalities, inequalities, optionalEq, optionalIneq;
    for (auto& [c, holder] : usable) {
      Entry e{c, {}};
      if (!rowFor(*c, holder, e.row)) {
        if (!c->reported_) {
          c->reported_ = true;
          CFLog(kCFLogLevelError, "Layout: skipping %s: its constant is not a finite number",
                c->description().c_str());
        }
        continue;
      }
      // ≥ is kept as ≤ with the signs turned.
      if (c->relation_ == NSLayoutRelationGreaterThanOrEqual) {
        for (double& k : e.row.coef) k = -k;
        e.row.constant = -e.row.constant;
      }
      bool mandatory = c->priority_ >= UILayoutPriorityRequired;
      bool equality = c->relation_ == NSLayoutRelationEqual;
      (mandatory ? (equality ? equalities : inequalities) : (equality ? optionalEq : optionalIneq))
          .push_back(std::move(e));
    }
    auto byPriority = [](const Entry& a, const Entry& b) {
      return a.constraint->priority_ > b.constraint->priority_;
    };
    std::stable_sort(optionalEq.begin(), optionalEq.end(), byPriority);
    std::stable_sort(optionalIneq.begin(), optionalIneq.end(), byPriority);

    for (Entry& e : equalities)
      if (add(e.row) == Added::Conflict) broken.push_back(e.constraint);
    required = std::move(inequalities);
    requiredActive.assign(required.size(), false);
    enforceRequired();
    for (Entry& e : optionalEq) addOptional(e.row);
    // Optional inequalities that the solution violates are wished for as equalities.
    std::vector<bool> tried(optionalIneq.size(), false);
    for (std::size_t round = 0; round < optionalIneq.size(); ++round) {
      std::ptrdiff_t worst = mostViolated(optionalIneq, tried);
      if (worst < 0) break;
      tried[static_cast<std::size_t>(worst)] = true;
      addOptional(optionalIneq[static_cast<std::size_t>(worst)].row);
    }

    // Intrinsic content sizes, for the dimensions nothing else has fixed.
    for (UIView* v : views) {
      const Slot* s = find(v);
      if (!s) continue;
      CGSize intrinsic = v->intrinsicContentSize();
      if (intrinsic.width >= 0 && !isFixed(s->base + 2))
        addOptional(keepRow(s->base + 2, intrinsic.width));
      if (intrinsic.height >= 0 && !isFixed(s->base + 3))
        addOptional(keepRow(s->base + 3, intrinsic.height));
    }
    // A root has nothing above it to place it: its size stays where nothing decides it.
    if (const Slot* s = find(root)) {
      for (int k = 2; k < 4; ++k)
        if (!isFixed(s->base + k)) add(keepRow(s->base + k, s->current[k]));
    }
    std::vector<UIView*> ambiguous;
    for (UIView* v : views) {
      const Slot* s = find(v);
      if (!s) continue;
      bool vague = false;
      for (int k = s->rootFixed ? 2 : 0; k < 4; ++k) {
        if (!isFixed(s->base + k)) {
          vague = true;
          add(keepRow(s->base + k, s->current[k]));
        }
      }
      if (vague) ambiguous.push_back(v);
    }

    if (!broken.empty()) {
      std::string list;
      for (NSLayoutConstraint* c : broken) list += (list.empty() ? "" : ", ") + c->description();
      CFLog(kCFLogLevelError,
            "Unable to simultaneously satisfy constraints; breaking %zu that contradict the "
            "others: %s",
            broken.size(), list.c_str());
    }
    if (!ambiguous.empty()) {
      std::string list;
      for (UIView* v : ambiguous) list += (list.empty() ? "" : ", ") + v->description();
      CFLog(kCFLogLevelWarning,
            "Layout is ambiguous for %zu view(s); keeping their current frames where the "
            "constraints do not decide: %s",
            ambiguous.size(), list.c_str());
    }
    apply(solve());
  }

  // The index of the row (≤ 0) the current solution violates most, or -1.
  std::ptrdiff_t mostViolated(const std::vector<Entry>& rows, const std::vector<bool>& skip) const {
    std::vector<double> value = solve();
    std::ptrdiff_t worst = -1;
    double worstBy = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (skip[i]) continue;
      double by = evaluate(rows[i].row, value);
      if (by > 1e-7 * scaleOf(rows[i].row) && by > worstBy) {
        worstBy = by;
        worst = static_cast<std::ptrdiff_t>(i);
      }
    }
    return worst;
  }

  // Required inequalities that the solution violates are made to hold as equalities,
  // worst first; one that cannot hold is broken.
  void enforceRequired() {
    for (std::size_t round = 0; round < required.size(); ++round) {
      std::ptrdiff_t worst = mostViolated(required, requiredActive);
      if (worst < 0) return;
      const auto i = static_cast<std::size_t>(worst);
      requiredActive[i] = true;
      if (add(required[i].row) == Added::Conflict) broken.push_back(required[i].constraint);
    }
  }

  // An optional equation is kept when it fits the required ones; when it would push a
  // required inequality over its limit, that inequality is made to hold first and the
  // equation tried again.
  void addOptional(const Row& row) {
    for (std::size_t attempt = 0; attempt <= required.size(); ++attempt) {
      const std::vector<Row> savedRows = echelon;
      const std::vector<int> savedPivots = pivotOf, savedRowOfPivot = rowOfPivot;
      if (add(row) != Added::Fixed) return;
      std::ptrdiff_t worst = mostViolated(required, requiredActive);
      if (worst < 0) return;
      echelon = savedRows;
      pivotOf = savedPivots;
      rowOfPivot = savedRowOfPivot;
      const auto i = static_cast<std::size_t>(worst);
      requiredActive[i] = true;
      if (add(required[i].row) == Added::Conflict) broken.push_back(required[i].constraint);
    }
  }

  void apply(const std::vector<double>& value) {
    struct Applying {
      Applying() { applyingLayout = true; }
      ~Applying() { applyingLayout = false; }
    } applying;
    for (UIView* v : views) {
      const Slot* s = find(v);
      if (!s) continue;
      const auto b = static_cast<std::size_t>(s->base);
      double x = s->rootFixed ? s->current[0] : value[b];
      double y = s->rootFixed ? s->current[1] : value[b + 1];
      double w = value[b + 2], h = value[b + 3];
      CALayer* layer = v->layer_.get();
      CGRect bounds = layer->bounds();
      CGPoint anchor = layer->anchorPoint();
      bounds.size = {w, h};
      v->setBounds(bounds);
      v->setCenter({x + anchor.x * w, y + anchor.y * h});
    }
  }
};

void UIView::layoutIfNeeded() {
  UIView* root = this;
  while (UIView* up = root->superview()) root = up;
  if (!root->subtreeNeedsLayout_) return;
  // A layoutSubviews that asks for layout again gets a few more passes, not endless ones.
  if (layoutDepth >= 4) return;
  std::shared_ptr<UIView> keep = retain(root);
  for (int pass = 0; pass < 4 && root->subtreeNeedsLayout_; ++pass) {
    struct Depth {
      Depth() { ++layoutDepth; }
      ~Depth() { --layoutDepth; }
    } depth;
    UIViewLayout layout(root);
    layout.run();
    // layoutSubviews, top down, for every view that asked for it or was resized.
    std::vector<std::shared_ptr<UIView>> pending;
    for (UIView* v : layout.views)
      if (v->needsLayout_) pending.push_back(retain(v));
    for (auto& v : pending) {
      v->needsLayout_ = false;
      v->layoutSubviews();
    }
  }
}
