// Layout constraints: the shapes views are laid out with (constant sizes, pinned edges,
// aligned centres, multiplier and constant, siblings, deeper items), what the solver
// does with contradictions and gaps, and when layout runs.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "foundation/CFLog.h"
#include "foundation/NSRunLoop.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIView.h"

namespace {

// With `translates` on, the view is placed by its frame and constraints have to work around it.
// With it off, constraints place the view, and the frame given here only supplies the values for
// whatever they leave undecided.
std::shared_ptr<UIView> makeView(CGRect frame, bool translates = true) {
  auto view = UIView::alloc();
  view->initWithFrame(frame);
  view->setTranslatesAutoresizingMaskIntoConstraints(translates);
  return view;
}

// Makes a constraint and adds it to `holder`, as the system's code does.
NSLayoutConstraint* pin(UIView* holder, UIView* a, NSLayoutAttribute attrA, UIView* b,
                        NSLayoutAttribute attrB, double multiplier = 1, double constant = 0,
                        NSLayoutRelation relation = NSLayoutRelationEqual) {
  // States that a's attribute equals multiplier × b's attribute + constant. A refused pairing
  // gives nil, which addConstraint ignores, so pin then returns nil as well.
  NSLayoutConstraint* c =
      NSLayoutConstraint::constraintWithItemAttributeRelatedByToItemAttributeMultiplierConstant(
          a, attrA, relation, b, attrB, multiplier, constant);
  holder->addConstraint(c);
  return c;
}

// With no second item the equation is just attribute = constant. This works for widths and heights
// only; a position without a second item is refused.
NSLayoutConstraint* size(UIView* holder, UIView* a, NSLayoutAttribute attr, double constant) {
  return pin(holder, a, attr, nullptr, NSLayoutAttributeNotAnAttribute, 1, constant);
}

// Compares with a small tolerance, since the solved values come out of floating-point arithmetic,
// and names the view in the failure message.
void expectFrame(UIView* view, CGRect expected, const std::string& what) {
  SCOPED_TRACE(what);
  CGRect f = view->frame();
  EXPECT_NEAR(f.origin.x, expected.origin.x, 1e-9);
  EXPECT_NEAR(f.origin.y, expected.origin.y, 1e-9);
  EXPECT_NEAR(f.size.width, expected.size.width, 1e-9);
  EXPECT_NEAR(f.size.height, expected.size.height, 1e-9);
}

// The log and the main run loop are shared by the whole process. The tests count log lines, so
// each one starts with an empty log and without layout that an earlier test left waiting.
class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    CFLogSink::clear();
    NSRunLoop::mainRunLoop()->removeAllPending();
  }
  // The views are locals of the test body and are released by now; layout still queued for them
  // must not run later.
  void TearDown() override { NSRunLoop::mainRunLoop()->removeAllPending(); }
  static std::size_t logLines() { return CFLogSink::lines().size(); }
};

// A square control whose size comes from its content view's constant width and height,
// the content pinned to its four edges, the control hung centred from the top of a
// container that keeps its own frame.
struct SquareCase {
  CGSize container;
  double side;
};

// Size travels outwards and position inwards: the content's constants decide the control's size
// through the four pinned edges, and the container decides where the control hangs. The control's
// own starting frame of (5, 5, 1, 1) must leave no trace.
TEST_F(Layout, SizeFromAPinnedSubviewAndPositionFromTheSuperview) {
  // In the last case the control is wider than its container and sticks out on both sides: (100 −
  // 150) / 2 = −25.
  const SquareCase cases[] = {{{320, 400}, 200}, {{375, 300}, 300}, {{100, 50}, 150}};
  for (const auto& c : cases) {
    auto container = makeView({{0, 0}, c.container});
    auto control = makeView({{5, 5}, {1, 1}}, false);
    auto content = makeView({{0, 0}, {0, 0}}, false);
    control->addSubview(content.get());
    // Both start at 0 and are changed later through the kept pointers, so the second layout reuses
    // the same constraints.
    NSLayoutConstraint* width = size(control.get(), content.get(), NSLayoutAttributeWidth, 0);
    NSLayoutConstraint* height = size(control.get(), content.get(), NSLayoutAttributeHeight, 0);
    for (NSLayoutAttribute edge : {NSLayoutAttributeTop, NSLayoutAttributeLeading,
                                   NSLayoutAttributeBottom, NSLayoutAttributeTrailing})
      pin(control.get(), content.get(), edge, control.get(), edge);
    container->addSubview(control.get());
    pin(container.get(), control.get(), NSLayoutAttributeCenterX, container.get(),
        NSLayoutAttributeCenterX);
    pin(container.get(), control.get(), NSLayoutAttributeTop, container.get(),
        NSLayoutAttributeTop);
    container->layoutIfNeeded();
    const std::string name = "container " + std::to_string(c.container.width);
    // A control of no width that is centred in 320 has its left edge at 160.
    expectFrame(control.get(), {{c.container.width / 2, 0}, {0, 0}}, name + ", size 0");

    width->setConstant(c.side);
    height->setConstant(width->constant());
    // Asks only the control for layout, yet its position depends on a constraint that the
    // container holds. The layout has to take in the ancestors too for x to become (320 − 200) / 2
    // = 60.
    control->layoutIfNeeded();
    expectFrame(control.get(), {{(c.container.width - c.side) / 2, 0}, {c.side, c.side}}, name);
    expectFrame(content.get(), {{0, 0}, {c.side, c.side}}, name + ", content");
    expectFrame(container.get(), {{0, 0}, c.container}, name + ", container keeps its frame");
  }
  // Covers both layouts of the three cases: neither size 0 nor the later sizes may count as a
  // contradiction or a gap.
  EXPECT_EQ(logLines(), 0u);
}

// With no superview there is nothing to place the control against, so its origin is kept and only
// its size is solved for.
TEST_F(Layout, AViewWithoutASuperviewTakesItsSizeFromItsConstraints) {
  auto control = makeView({{7, 9}, {1, 1}}, false);
  auto content = makeView({{0, 0}, {0, 0}}, false);
  control->addSubview(content.get());
  for (NSLayoutAttribute edge : {NSLayoutAttributeTop, NSLayoutAttributeLeading,
                                 NSLayoutAttributeBottom, NSLayoutAttributeTrailing})
    pin(control.get(), content.get(), edge, control.get(), edge);
  // Nothing fixes the size yet: it stays, and nothing is ambiguous about a root's size.
  control->layoutIfNeeded();
  expectFrame(control.get(), {{7, 9}, {1, 1}}, "before sizes");
  // The pinned edges already hold, so the content takes over the control's current 1 × 1.
  expectFrame(content.get(), {{0, 0}, {1, 1}}, "content before sizes");
  // The sizes are set on the content and not on the control; the pinned edges carry them outwards
  // to the root.
  size(control.get(), content.get(), NSLayoutAttributeWidth, 200);
  size(control.get(), content.get(), NSLayoutAttributeHeight, 200);
  control->layoutIfNeeded();
  expectFrame(control.get(), {{7, 9}, {200, 200}}, "root keeps its origin");
  EXPECT_EQ(CGRectGetMidX(control->bounds()), 100);
  EXPECT_EQ(logLines(), 0u);
}

TEST_F(Layout, SiblingsMultipliersAndDeeperItems) {
  auto root = makeView({{0, 0}, {400, 300}});
  // Both start with empty frames, so any number in the results below comes from the constraints.
  auto a = makeView({}, false), b = makeView({}, false);
  root->addSubview(a.get());
  root->addSubview(b.get());
  // a: 20 from the left, 10 from the top, half the root's width minus 40, 50 high.
  pin(root.get(), a.get(), NSLayoutAttributeLeft, root.get(), NSLayoutAttributeLeft, 1, 20);
  pin(root.get(), a.get(), NSLayoutAttributeTop, root.get(), NSLayoutAttributeTop, 1, 10);
  // Half of 400 minus 40 is 160. After the root has grown to 600 the same constraint gives 260.
  pin(root.get(), a.get(), NSLayoutAttributeWidth, root.get(), NSLayoutAttributeWidth, 0.5, -40);
  size(root.get(), a.get(), NSLayoutAttributeHeight, 50);
  // b: 10 right of a, as wide as a's height times 2, as high as a, centred on a vertically.
  pin(root.get(), b.get(), NSLayoutAttributeLeading, a.get(), NSLayoutAttributeTrailing, 1, 10);
  pin(root.get(), b.get(), NSLayoutAttributeWidth, a.get(), NSLayoutAttributeHeight, 2);
  pin(root.get(), b.get(), NSLayoutAttributeHeight, a.get(), NSLayoutAttributeHeight);
  pin(root.get(), b.get(), NSLayoutAttributeCenterY, a.get(), NSLayoutAttributeCenterY);

  // A view two levels down, inside a plain view placed by its frame, pinned to the root's
  // bottom-right corner 5 points in: the plain view's offset counts.
  auto plain = makeView({{30, 40}, {300, 200}});
  auto deep = makeView({}, false);
  root->addSubview(plain.get());
  plain->addSubview(deep.get());
  size(root.get(), deep.get(), NSLayoutAttributeWidth, 10);
  // A view may be related to itself: this makes the height follow the width, whatever that turns
  // out to be.
  pin(root.get(), deep.get(), NSLayoutAttributeHeight, deep.get(), NSLayoutAttributeWidth);
  pin(root.get(), deep.get(), NSLayoutAttributeRight, root.get(), NSLayoutAttributeRight, 1, -5);
  pin(root.get(), deep.get(), NSLayoutAttributeBottom, root.get(), NSLayoutAttributeBottom, 1, -5);

  root->layoutIfNeeded();
  expectFrame(a.get(), {{20, 10}, {160, 50}}, "a");
  // The left edge is 20 + 160 + 10 = 190 and the width 2 × 50 = 100. The centre of a lies at 10 +
  // 25 = 35, so b, also 50 high, starts at 35 − 25 = 10.
  expectFrame(b.get(), {{190, 10}, {100, 50}}, "b");
  // Frames are in the superview's coordinates. The corner constraints put the view at (385, 285)
  // in the root, and taking off the plain view's origin of (30, 40) leaves (355, 245).
  expectFrame(deep.get(), {{400 - 5 - 10 - 30, 300 - 5 - 10 - 40}, {10, 10}}, "deep");
  expectFrame(plain.get(), {{30, 40}, {300, 200}}, "plain keeps its frame");
  EXPECT_EQ(logLines(), 0u);

  // The root grows: everything that hangs on it follows at the next layout.
  root->setBounds({{0, 0}, {600, 300}});
  root->layoutIfNeeded();
  expectFrame(a.get(), {{20, 10}, {260, 50}}, "a, wider root");
  // Only the left edge moves, to 20 + 260 + 10 = 290, as the size of b hangs on the height of a,
  // which stayed the same.
  expectFrame(b.get(), {{290, 10}, {100, 50}}, "b, wider root");
}

// Where two required constraints clash, the one added first stays. The later one is dropped for
// the solving, and the others still apply.
TEST_F(Layout, ContradictionsBreakTheLaterConstraintAndLogOnce) {
  auto root = makeView({{0, 0}, {400, 300}});
  auto view = makeView({}, false);
  root->addSubview(view.get());
  size(root.get(), view.get(), NSLayoutAttributeWidth, 100);
  size(root.get(), view.get(), NSLayoutAttributeHeight, 40);
  pin(root.get(), view.get(), NSLayoutAttributeCenterX, root.get(), NSLayoutAttributeCenterX);
  pin(root.get(), view.get(), NSLayoutAttributeTop, root.get(), NSLayoutAttributeTop);
  size(root.get(), view.get(), NSLayoutAttributeWidth, 250);  // contradicts the first
  root->layoutIfNeeded();
  // The kept width of 100 centres at (400 − 100) / 2 = 150; the dropped 250 would have put the
  // left edge at 75.
  expectFrame(view.get(), {{150, 0}, {100, 40}}, "the rest still holds");
  // An ASSERT, because the next lines read the first log entry and need it to exist. The entry has
  // to name the constraint that lost.
  ASSERT_EQ(logLines(), 1u);
  EXPECT_NE(CFLogSink::lines()[0].find("Unable to simultaneously satisfy"), std::string::npos);
  EXPECT_NE(CFLogSink::lines()[0].find("width == 250"), std::string::npos);
}

// A NaN let into the equations would spread to the values solved from them, so the constraint that
// carries it is left out instead.
TEST_F(Layout, AConstantThatIsNotANumberIsSkipped) {
  auto root = makeView({{0, 0}, {400, 300}});
  // The odd starting values make it plain what was kept: a width of 3 can only come from this
  // frame.
  auto view = makeView({{1, 2}, {3, 4}}, false);
  root->addSubview(view.get());
  NSLayoutConstraint* w = size(root.get(), view.get(), NSLayoutAttributeWidth, 0);
  size(root.get(), view.get(), NSLayoutAttributeHeight, 40);
  pin(root.get(), view.get(), NSLayoutAttributeLeft, root.get(), NSLayoutAttributeLeft);
  pin(root.get(), view.get(), NSLayoutAttributeTop, root.get(), NSLayoutAttributeTop);
  w->setConstant(std::numeric_limits<double>::quiet_NaN());
  root->layoutIfNeeded();
  // The width keeps its value; the rest is laid out; one line for the skip, one for the
  // width that nothing decides now.
  expectFrame(view.get(), {{0, 0}, {3, 40}}, "without the width");
  EXPECT_EQ(logLines(), 2u);
  // The skipped constraint was not removed. Once its constant is a number again it takes part in
  // the next layout without being added anew.
  w->setConstant(25);
  root->layoutIfNeeded();
  expectFrame(view.get(), {{0, 0}, {25, 40}}, "with it again");
}

TEST_F(Layout, AViewThatTranslatesItsMaskKeepsItsFrame) {
  auto root = makeView({{0, 0}, {400, 300}});
  auto placed = makeView({{10, 20}, {30, 40}});  // translates: its frame stands
  root->addSubview(placed.get());
  // Asks for a width of 90 on a view whose frame says 30. The frame wins, and the constraint is
  // the one that gives way.
  size(root.get(), placed.get(), NSLayoutAttributeWidth, 90);
  auto follower = makeView({}, false);
  root->addSubview(follower.get());
  // The follower reads the edges of the kept frame: left is 10 + 30 = 40 and top is 20 + 40 = 60.
  pin(root.get(), follower.get(), NSLayoutAttributeLeft, placed.get(), NSLayoutAttributeRight);
  pin(root.get(), follower.get(), NSLayoutAttributeTop, placed.get(), NSLayoutAttributeBottom);
  pin(root.get(), follower.get(), NSLayoutAttributeWidth, placed.get(), NSLayoutAttributeWidth);
  pin(root.get(), follower.get(), NSLayoutAttributeHeight, placed.get(), NSLayoutAttributeHeight);
  root->layoutIfNeeded();
  expectFrame(placed.get(), {{10, 20}, {30, 40}}, "placed");
  expectFrame(follower.get(), {{40, 60}, {30, 40}}, "follower anchors on the kept frame");
  // The width constraint on the placed view contradicts its frame.
  EXPECT_EQ(logLines(), 1u);
}

// What the constraints leave open stays as it was, so a half-described view does not collapse to
// zero. Position and height are both open here, but the view gets a single log line for them.
TEST_F(Layout, GapsKeepTheCurrentFrameAndLogOnce) {
  auto root = makeView({{0, 0}, {400, 300}});
  auto view = makeView({{12, 34}, {56, 78}}, false);
  root->addSubview(view.get());
  size(root.get(), view.get(), NSLayoutAttributeWidth, 100);  // no position, no height
  root->layoutIfNeeded();
  // The width comes from its constraint; the height of 78 and the origin are those the view was
  // made with.
  EXPECT_EQ(view->frame().size.width, 100);
  EXPECT_EQ(view->frame().size.height, 78);
  EXPECT_EQ(view->frame().origin, (CGPoint{12, 34}));
  ASSERT_EQ(logLines(), 1u);
  EXPECT_NE(CFLogSink::lines()[0].find("ambiguous"), std::string::npos);
}

// Priority ranks before the order of adding, and order only breaks ties. "width == 100" is added
// first in each case, so the cases in which 80 wins show that the later constraint can come out on
// top.
TEST_F(Layout, PrioritiesDecideBetweenContradictingWidths) {
  struct Case {
    const char* name;
    UILayoutPriority first;   // priority of "width == 100"
    UILayoutPriority second;  // priority of "width == 80", added after it
    double width;
  };
  const Case cases[] = {
      {"a required width wins over an earlier wish", 750, UILayoutPriorityRequired, 80},
      {"a required width wins over a later wish", UILayoutPriorityRequired, 250, 100},
      {"the higher of two wishes wins", 250, 750, 80},
      {"of two equal wishes the first wins", 500, 500, 100},
  };
  for (const auto& c : cases) {
    auto root = makeView({{0, 0}, {400, 300}});
    auto view = makeView({}, false);
    root->addSubview(view.get());
    pin(root.get(), view.get(), NSLayoutAttributeLeft, root.get(), NSLayoutAttributeLeft);
    pin(root.get(), view.get(), NSLayoutAttributeTop, root.get(), NSLayoutAttributeTop);
    size(root.get(), view.get(), NSLayoutAttributeHeight, 10);
    // Both priorities are set after the constraints were added and before the first layout, so
    // layout has to go by the values it finds when it runs.
    size(root.get(), view.get(), NSLayoutAttributeWidth, 100)->setPriority(c.first);
    size(root.get(), view.get(), NSLayoutAttributeWidth, 80)->setPriority(c.second);
    root->layoutIfNeeded();
    EXPECT_NEAR(view->frame().size.width, c.width, 1e-9) << c.name;
  }
  // A wish that loses is not an error. Unlike two clashing required widths, it leaves no line in
  // the log.
  EXPECT_EQ(logLines(), 0u);
}

// Checks the rules applied when a constraint is made, before it has a holder or takes part in a
// layout. A refusal has to show in two ways at once: nil is returned and one line is logged.
TEST_F(Layout, SoundPairingsAreMadeAndRefusedOnesGiveNilAndALogLine) {
  auto a = UIView::alloc(), b = UIView::alloc();
  struct Case {
    const char* name;
    NSLayoutAttribute first;
    UIView* second;
    NSLayoutAttribute secondAttr;
    NSLayoutRelation relation;
    bool refused;
  };
  // Sizes go with sizes or a constant, and positions need a second item on the same axis. Left and
  // right do not mix with leading and trailing. The last two cases would be sound pairings with an
  // equal relation, so it is the inequality that is refused there.
  const Case cases[] = {
      {"size set to a constant", NSLayoutAttributeWidth, nullptr, NSLayoutAttributeNotAnAttribute,
       NSLayoutRelationEqual, false},
      {"position set to a constant", NSLayoutAttributeLeft, nullptr,
       NSLayoutAttributeNotAnAttribute, NSLayoutRelationEqual, true},
      {"size related to a size", NSLayoutAttributeWidth, b.get(), NSLayoutAttributeHeight,
       NSLayoutRelationEqual, false},
      {"size related to a position", NSLayoutAttributeWidth, b.get(), NSLayoutAttributeLeft,
       NSLayoutRelationEqual, true},
      {"horizontal to horizontal", NSLayoutAttributeCenterX, b.get(), NSLayoutAttributeLeft,
       NSLayoutRelationEqual, false},
      {"horizontal to vertical", NSLayoutAttributeCenterX, b.get(), NSLayoutAttributeTop,
       NSLayoutRelationEqual, true},
      {"leading to trailing", NSLayoutAttributeLeading, b.get(), NSLayoutAttributeTrailing,
       NSLayoutRelationEqual, false},
      {"left to leading", NSLayoutAttributeLeft, b.get(), NSLayoutAttributeLeading,
       NSLayoutRelationEqual, true},
      {"not an attribute first", NSLayoutAttributeNotAnAttribute, b.get(), NSLayoutAttributeTop,
       NSLayoutRelationEqual, true},
      {"unknown attribute", 42, b.get(), NSLayoutAttributeTop, NSLayoutRelationEqual, true},
      {"at most", NSLayoutAttributeWidth, nullptr, NSLayoutAttributeNotAnAttribute,
       NSLayoutRelationLessThanOrEqual, true},
      {"at least", NSLayoutAttributeTop, b.get(), NSLayoutAttributeTop,
       NSLayoutRelationGreaterThanOrEqual, true},
  };
  for (const auto& c : cases) {
    // Emptied for each case so that the count below belongs to this one alone.
    CFLogSink::clear();
    NSLayoutConstraint* made =
        NSLayoutConstraint::constraintWithItemAttributeRelatedByToItemAttributeMultiplierConstant(
            a.get(), c.first, c.relation, c.second, c.secondAttr, 1, 0);
    EXPECT_EQ(made == nullptr, c.refused) << c.name;
    EXPECT_EQ(logLines(), c.refused ? 1u : 0u) << c.name;
  }
  a->addConstraint(nullptr);  // nothing happens
  EXPECT_TRUE(a->constraintList().empty());
}

// A view that leaves the tree takes along the constraints held above it that mention it or a view
// inside it. Otherwise an ancestor would go on laying out views that are no longer below it.
TEST_F(Layout, RemovingAViewTakesItsConstraintsWithIt) {
  auto root = makeView({{0, 0}, {400, 300}});
  auto box = makeView({}, false);
  root->addSubview(box.get());
  auto inner = makeView({}, false);
  box->addSubview(inner.get());
  // Held by the root but about a view two levels down, so the removal has to look through the
  // whole subtree of the box and not just at the box.
  NSLayoutConstraint* onInner =
      pin(root.get(), inner.get(), NSLayoutAttributeWidth, root.get(), NSLayoutAttributeWidth);
  size(root.get(), box.get(), NSLayoutAttributeWidth, 10);
  NSLayoutConstraint* own = size(box.get(), inner.get(), NSLayoutAttributeHeight, 5);
  // The root holds the constraint on inner and the width of the box. The height below is held by
  // the box and does not count here.
  ASSERT_EQ(root->constraintList().size(), 2u);
  box->removeFromSuperview();
  EXPECT_TRUE(root->constraintList().empty());
  EXPECT_FALSE(onInner->isActive());
  // What the removed view holds about its own subtree stays.
  EXPECT_TRUE(own->isActive());
  EXPECT_EQ(own->holder(), box.get());
}

// The constraint is made without a holder, and setActive looks for one. The leaf lies under `left`
// and the other item is the sibling `right`, so the root is the first view that contains both.
TEST_F(Layout, ActivatingAddsToTheClosestCommonAncestor) {
  auto root = UIView::alloc(), left = UIView::alloc(), right = UIView::alloc();
  auto leaf = UIView::alloc();
  root->addSubview(left.get());
  root->addSubview(right.get());
  left->addSubview(leaf.get());
  auto c = NSLayoutConstraint::make(leaf.get(), NSLayoutAttributeTop, NSLayoutRelationEqual,
                                    right.get(), NSLayoutAttributeTop, 1, 0);
  c->setActive(YES);
  EXPECT_EQ(c->holder(), root.get());
  // Deactivating takes the constraint off its holder's list again, so the caller need not know
  // which view was chosen.
  c->setActive(NO);
  EXPECT_TRUE(root->constraintList().empty());
}

// A view that sets a constraint in its own layoutIfNeeded and then lets the platform
// lay out, and counts its layoutSubviews.
class SelfSizingView : public UIView {
  OBJC_INTERFACE(SelfSizingView)
 public:
  // The constant is set first so that the base call, which does the layout, already works with the
  // new value. In the other order the change would wait for the next layout.
  void layoutIfNeeded() override {
    if (width) width->setConstant(wanted);
    UIView::layoutIfNeeded();
  }
  // Only counts. The base version is not called, and the constraints are expected to be solved all
  // the same.
  void layoutSubviews() override { ++layouts; }
  // A plain pointer to a constraint that is added to the view itself; the null check above covers
  // the time before the test sets it.
  NSLayoutConstraint* width = nullptr;
  double wanted = 0;
  int layouts = 0;
};
OBJC_IMPLEMENTATION(SelfSizingView, UIView) {}
OBJC_REGISTER(SelfSizingView);

// The caller reads the size right after the call, so the layout must be finished when the override
// returns and not left to the run loop.
TEST_F(Layout, AnOverrideThatCallsTheBaseIsLaidOutBeforeItReturns) {
  auto view = SelfSizingView::alloc();
  view->init();
  // The view has no superview and should take its size from its content. Left translating, it
  // would hold on to the frame it was initialised with.
  view->setTranslatesAutoresizingMaskIntoConstraints(NO);
  auto content = makeView({}, false);
  view->addSubview(content.get());
  // Starts at 0; the override raises it to `wanted`. The next constraint ties the height to the
  // width, so 180 makes a square.
  view->width = size(view.get(), content.get(), NSLayoutAttributeWidth, 0);
  pin(view.get(), content.get(), NSLayoutAttributeHeight, content.get(), NSLayoutAttributeWidth);
  for (NSLayoutAttribute edge : {NSLayoutAttributeTop, NSLayoutAttributeLeading,
                                 NSLayoutAttributeBottom, NSLayoutAttributeTrailing})
    pin(view.get(), content.get(), edge, view.get(), edge);
  view->wanted = 180;
  send<void>(view, "layoutIfNeeded"_sel);  // the override runs for a message too
  EXPECT_EQ(view->bounds().size, (CGSize{180, 180}));
  EXPECT_EQ(CGRectGetMidX(view->bounds()), 90);
  // The number of passes is not laid down, only that there was at least one. The count is kept to
  // compare with after the second call.
  const int layouts = view->layouts;
  EXPECT_GE(layouts, 1);
  // Nothing pending: no layoutSubviews.
  view->UIView::layoutIfNeeded();
  // The qualified call above goes past the override, so no constant was set and nothing was marked
  // for layout. The count therefore stays the same.
  EXPECT_EQ(view->layouts, layouts);
}

// No test line asks for layout here: adding constraints or changing a constant has to schedule it
// on the main run loop.
TEST_F(Layout, PendingLayoutRunsOnTheNextTurnOfTheRunLoop) {
  auto root = makeView({{0, 0}, {400, 300}});
  auto view = makeView({}, false);
  root->addSubview(view.get());
  NSLayoutConstraint* w = size(root.get(), view.get(), NSLayoutAttributeWidth, 50);
  size(root.get(), view.get(), NSLayoutAttributeHeight, 50);
  pin(root.get(), view.get(), NSLayoutAttributeLeft, root.get(), NSLayoutAttributeLeft);
  pin(root.get(), view.get(), NSLayoutAttributeTop, root.get(), NSLayoutAttributeTop);
  // The first run carries out the layout that adding the view and its constraints has queued.
  NSRunLoop::mainRunLoop()->runUntilIdle();
  EXPECT_EQ(view->frame().size.width, 50);
  // Only marks the layout as pending. The frame keeps the old width until the loop turns, so
  // several changes in a row can share one layout.
  w->setConstant(70);
  EXPECT_EQ(view->frame().size.width, 50);  // deferred
  NSRunLoop::mainRunLoop()->runUntilIdle();
  EXPECT_EQ(view->frame().size.width, 70);
}

}  // namespace
