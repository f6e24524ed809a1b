// UIView's side of layout: the constraints a view holds, marking views for layout, and
// the pass.
//
// A pass solves every constraint of the tree at once, as one linear system
// (LayoutSolver): each view that translates no autoresizing mask contributes four
// unknowns, the untransformed frame in its superview's coordinates (x, y, width,
// height); every other view is a known anchor. A constraint held by view H relates
// attributes measured in H's coordinates, so an item deeper down adds the frame origins
// of the views in between.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/CFLog.h"
#include "foundation/NSArray.h"
#include "foundation/NSOperationQueue.h"
#include "quartz/CALayer.h"
#include "uikit/LayoutSolver.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/NSLayoutConstraint_p.h"
#include "uikit/UIView.h"

using layout_detail::Axis;
using layout_detail::axisOf;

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
    if (auto* c = objc_cast<NSLayoutConstraint>(object)) addConstraint(c);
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
  using Row = LayoutSolver::Equation;
  using Added = LayoutSolver::Added;

  UIView* root;
  std::vector<UIView*> views;  // depth first, parents before children
  std::unordered_map<const UIView*, Slot> slots;
  int unknowns = 0;
  std::optional<LayoutSolver> system;  // made once the unknowns are counted

  explicit UIViewLayout(UIView* r) : root(r) {}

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
      row.coef[static_cast<std::size_t>(s.base) + static_cast<std::size_t>(component)] += coef;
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

  static std::size_t unknown(int index) { return static_cast<std::size_t>(index); }
  Added add(Row row) { return system->add(std::move(row)); }
  bool isFixed(int index) const { return system->isFixed(unknown(index)); }
  Row keepRow(int index, double value) const { return system->fixing(unknown(index), value); }

  // The solution with every unknown the system leaves free at its current value.
  std::vector<double> solve() const {
    std::vector<double> value(unknown(unknowns), 0.0);
    for (const auto& [view, s] : slots) {
      if (s.base < 0) continue;
      for (int k = 0; k < 4; ++k) value[unknown(s.base + k)] = s.current[k];
    }
    return system->solve(value);
  }

  struct Entry {
    NSLayoutConstraint* constraint;
    Row row;
  };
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
    system.emplace(unknown(unknowns));
    if (unknowns == 0) return;

    std::vector<Entry> required, optional;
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
      (c->priority_ >= UILayoutPriorityRequired ? required : optional).push_back(std::move(e));
    }
    auto byPriority = [](const Entry& a, const Entry& b) {
      return a.constraint->priority_ > b.constraint->priority_;
    };
    std::stable_sort(optional.begin(), optional.end(), byPriority);

    for (Entry& e : required)
      if (add(e.row) == Added::Conflict) broken.push_back(e.constraint);
    // An optional one that contradicts those before it is left out without a word.
    for (Entry& e : optional) add(e.row);

    // Intrinsic content sizes, for the dimensions nothing else has fixed.
    for (UIView* v : views) {
      const Slot* s = find(v);
      if (!s) continue;
      CGSize intrinsic = v->intrinsicContentSize();
      if (intrinsic.width >= 0 && !isFixed(s->base + 2)) add(keepRow(s->base + 2, intrinsic.width));
      if (intrinsic.height >= 0 && !isFixed(s->base + 3))
        add(keepRow(s->base + 3, intrinsic.height));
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
