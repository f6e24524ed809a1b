// UIView geometry under transforms and nesting, coordinate conversion, and the tree.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/NSArray.h"
#include "quartz/CALayer.h"
#include "uikit/UIView.h"

namespace {

constexpr double kPi = std::numbers::pi;

std::shared_ptr<UIView> makeView(CGRect frame) {
  auto view = UIView::alloc();
  view->initWithFrame(frame);
  return view;
}

void expectRectNear(CGRect actual, CGRect expected, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
  EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
  EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
  EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

void expectPointNear(CGPoint actual, CGPoint expected, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

// --- frame under a transform ------------------------------------------------------------

struct FrameCase {
  const char* name;
  CGSize size;
  CGPoint center;
  CGPoint anchor;
  CGAffineTransform transform;
  CGRect frame;
};

TEST(ViewGeometry, FrameIsTheBoundingBoxOfTheTransformedBounds) {
  const double half = 50 * std::numbers::sqrt2;
  const FrameCase cases[] = {
      {"identity", {40, 20}, {30, 20}, {0.5, 0.5}, CGAffineTransformIdentity, {{10, 10}, {40, 20}}},
      {"scale 2 about the centre",
       {50, 50},
       {25, 25},
       {0.5, 0.5},
       CGAffineTransformMakeScale(2, 2),
       {{-25, -25}, {100, 100}}},
      {"quarter turn swaps the sides",
       {100, 50},
       {100, 100},
       {0.5, 0.5},
       CGAffineTransformMakeRotation(kPi / 2),
       {{75, 50}, {50, 100}}},
      {"eighth turn",
       {100, 100},
       {0, 0},
       {0.5, 0.5},
       CGAffineTransformMakeRotation(kPi / 4),
       {{-half, -half}, {2 * half, 2 * half}}},
      {"translation",
       {10, 10},
       {5, 5},
       {0.5, 0.5},
       CGAffineTransformMakeTranslation(5, -3),
       {{5, -3}, {10, 10}}},
      {"scale about the top-left anchor",
       {10, 20},
       {100, 100},
       {0, 0},
       CGAffineTransformMakeScale(3, 0.5),
       {{100, 100}, {30, 10}}},
  };
  for (const auto& c : cases) {
    auto view = UIView::alloc();
    view->layer()->setAnchorPoint(c.anchor);
    view->setBounds({{0, 0}, c.size});
    view->setCenter(c.center);
    view->setTransform(c.transform);
    expectRectNear(view->frame(), c.frame, c.name);
    // The transform never changes the bounds or the centre.
    EXPECT_EQ(view->bounds().size, c.size) << c.name;
    EXPECT_EQ(view->center(), c.center) << c.name;
  }
}

TEST(ViewGeometry, SettingTheFrameKeepsTheBoundsOrigin) {
  auto view = makeView({{0, 0}, {10, 10}});
  view->setBounds({{7, -3}, {10, 10}});
  view->setFrame({{20, 30}, {40, 50}});
  EXPECT_EQ(view->bounds(), (CGRect{{7, -3}, {40, 50}}));
  EXPECT_EQ(view->center(), (CGPoint{40, 55}));
  EXPECT_EQ(view->frame(), (CGRect{{20, 30}, {40, 50}}));
}

// --- coordinates through nesting -------------------------------------------------------------

// root 400×400
//   turned: 100×100 at centre (200, 200), a quarter turn
//     scaled: 20×20 at centre (25, 25) of turned, scale 2
//   shifted: 100×100 at frame (0, 300), bounds origin (0, 50)
class Conversion : public ::testing::Test {
 protected:
  void SetUp() override {
    root = makeView({{0, 0}, {400, 400}});
    turned = makeView({{150, 150}, {100, 100}});
    turned->setTransform(CGAffineTransformMakeRotation(kPi / 2));
    scaled = makeView({{15, 15}, {20, 20}});
    scaled->setTransform(CGAffineTransformMakeScale(2, 2));
    shifted = makeView({{0, 300}, {100, 100}});
    shifted->setBounds({{0, 50}, {100, 100}});
    root->addSubview(turned.get());
    turned->addSubview(scaled.get());
    root->addSubview(shifted.get());
  }
  std::shared_ptr<UIView> root, turned, scaled, shifted;
};

TEST_F(Conversion, PointsGoThroughEveryTransformOnThePath) {
  struct Case {
    const char* name;
    UIView* from;
    CGPoint point;
    UIView* to;
    CGPoint expected;
  };
  // scaled (0,0) → (5,5) in turned (scale 2 about its centre) → a quarter turn about
  // turned's centre: (5,5) − (50,50) = (−45,−45) → (45,−45) → + (200,200).
  const Case cases[] = {
      {"deepest to root", scaled.get(), {0, 0}, root.get(), {245, 155}},
      {"deepest to nil is the root's space", scaled.get(), {0, 0}, nullptr, {245, 155}},
      {"centre of the scaled view stays put", scaled.get(), {10, 10}, turned.get(), {25, 25}},
      {"bounds origin shifts the content", shifted.get(), {0, 50}, root.get(), {0, 300}},
      {"across branches", scaled.get(), {0, 0}, shifted.get(), {245, -95}},
      {"to itself", turned.get(), {3, 4}, turned.get(), {3, 4}},
  };
  for (const auto& c : cases) {
    CGPoint there = c.from->convertPointToView(c.point, c.to);
    expectPointNear(there, c.expected, std::string(c.name) + " (to)");
    // The way back answers the point we started from.
    UIView* back = c.to ? c.to : root.get();
    expectPointNear(c.from->convertPointFromView(there, back), c.point,
                    std::string(c.name) + " (back)");
  }
}

TEST_F(Conversion, RectsConvertToTheBoundingBoxOfTheirCorners) {
  // turned's bounds, a quarter turn about their own centre, cover the same square.
  expectRectNear(turned->convertRectToView(turned->bounds(), root.get()), {{150, 150}, {100, 100}},
                 "square");
  // A 10×20 rect at turned's origin lands 20 wide and 10 high in the root.
  expectRectNear(turned->convertRectToView({{0, 0}, {10, 20}}, root.get()), {{230, 150}, {20, 10}},
                 "turned rect");
}

TEST_F(Conversion, ViewsOfDifferentTreesConvertThroughTheirRoots) {
  auto otherRoot = makeView({{500, 500}, {100, 100}});
  auto leaf = makeView({{10, 10}, {20, 20}});
  otherRoot->addSubview(leaf.get());
  // As if both roots stood at the same origin: leaf (0,0) is (10,10) of either root.
  expectPointNear(leaf->convertPointToView({0, 0}, root.get()), {10, 10}, "to another tree");
  expectPointNear(shifted->convertPointToView({0, 50}, leaf.get()), {-10, 290}, "from another");
}

// --- the tree ---------------------------------------------------------------------------------

std::vector<UIView*> subviewsOf(UIView* view) {
  std::vector<UIView*> list;
  for (const auto& v : view->subviewList()) list.push_back(v.get());
  return list;
}

// The view layers stay in the same back-to-front order as the views.
void expectLayersFollowViews(UIView* view) {
  std::vector<CALayer*> fromViews, fromLayers;
  for (const auto& v : view->subviewList()) fromViews.push_back(v->layer());
  for (const auto& l : view->layer()->sublayers()) fromLayers.push_back(l.get());
  EXPECT_EQ(fromLayers, fromViews);
}

// A view that is not turned or scaled converts a point on a shorter way than one with
// any other transform; both must give the same bits. The transform with b = −0 is the
// identity by value but takes the general way.
TEST(ViewGeometry, AnUnturnedViewConvertsToTheSameBitsAsTheGeneralWay) {
  auto root = makeView({{0, 0}, {400, 400}});
  std::shared_ptr<UIView> views[2] = {makeView({{37.25, -12.5}, {300, 300}}),
                                      makeView({{37.25, -12.5}, {300, 300}})};
  for (auto& view : views) {
    view->setBounds({{-0.0, 3.5}, {300, 300}});
    view->layer()->setAnchorPoint({0.25, 0.7});
    root->addSubview(view.get());
  }
  views[1]->setTransform(CGAffineTransform{1, -0.0, 0, 1, 0, 0});
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const CGPoint points[] = {{0, 0},   {-0.0, -0.0}, {112.5, 87.125}, {1e300, -1e-300},
                            {inf, 1}, {1, -inf},    {nan, 2},        {-37.25, 12.5}};
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (const CGPoint& p : points) {
    const CGPoint fast = views[0]->convertPointFromView(p, nullptr);
    const CGPoint general = views[1]->convertPointFromView(p, nullptr);
    EXPECT_EQ(bits(general.x), bits(fast.x)) << p.x << ", " << p.y;
    EXPECT_EQ(bits(general.y), bits(fast.y)) << p.x << ", " << p.y;
  }
}

// A point taken down a chain of views is each level's pointFromSuperview in turn, from
// the top: for chains shorter and longer than the walk gathers at once, with turned and
// unturned levels mixed, to the root and to an ancestor partway up.
TEST(ViewGeometry, DownADeepChainEveryLevelInTurn) {
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (int depth : {1, 2, 15, 16, 17, 33, 40}) {
    SCOPED_TRACE(depth);
    std::vector<std::shared_ptr<UIView>> chain{makeView({{0, 0}, {500, 500}})};
    for (int i = 1; i <= depth; ++i) {
      chain.push_back(makeView({{3.25 * i, -1.5 * i}, {400, 300}}));
      if (i % 3 == 0) chain.back()->setTransform(CGAffineTransformMakeRotation(0.1 * i));
      if (i % 5 == 0) chain.back()->setBounds({{-7.5, 2.25}, {400, 300}});
      chain[static_cast<std::size_t>(i - 1)]->addSubview(chain.back().get());
    }
    const UIView* leaf = chain.back().get();
    const int middle = depth / 2;
    const CGPoint p{123.5, -45.25};
    CGPoint expected = p, fromMiddle = p;
    for (int i = 1; i <= depth; ++i) {
      expected = chain[static_cast<std::size_t>(i)]->pointFromSuperview(expected);
      if (i > middle)
        fromMiddle = chain[static_cast<std::size_t>(i)]->pointFromSuperview(fromMiddle);
    }
    const CGPoint toRoot = leaf->convertPointFromView(p, nullptr);
    EXPECT_EQ(bits(toRoot.x), bits(expected.x));
    EXPECT_EQ(bits(toRoot.y), bits(expected.y));
    const CGPoint partway =
        leaf->convertPointFromView(p, chain[static_cast<std::size_t>(middle)].get());
    EXPECT_EQ(bits(partway.x), bits(fromMiddle.x));
    EXPECT_EQ(bits(partway.y), bits(fromMiddle.y));
    expectPointNear(leaf->convertPointToView(toRoot, nullptr), p, "back up");
  }
}

// Within one tree a conversion stops at the nearest view that holds both: from a direct
// subview it is that subview's one level, whatever the views above are turned or moved
// by, so it gives the same bits as the mapping read once (as a caller measuring many
// points of one subview does).
TEST(ViewGeometry, FromADirectSubviewIsItsOneLevelToTheBit) {
  auto root = makeView({{0, 0}, {400, 400}});
  auto parent = makeView({{13.75, 41.5}, {300, 300}});
  auto child = makeView({{20.5, 30.25}, {120, 80}});
  root->addSubview(parent.get());
  parent->addSubview(child.get());
  parent->setTransform(CGAffineTransformMakeRotation(0.3));
  child->layer()->setAnchorPoint({0.3, 0.6});
  const CGPoint points[] = {{0, 0}, {-0.0, 7.5}, {60, 40}, {119.875, -3.25}};
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (double rotation : {0.0, -0.0, 1.0, std::numbers::pi, -std::numbers::pi, 2.5e-9}) {
    child->setTransform(CGAffineTransformMakeRotation(rotation));
    const UIViewSuperviewMapping mapping = child->mappingToSuperview();
    for (const CGPoint& p : points) {
      const CGPoint converted = parent->convertPointFromView(p, child.get());
      const CGPoint mapped = UIViewPointToSuperview(p, mapping);
      EXPECT_EQ(bits(converted.x), bits(mapped.x)) << rotation << ": " << p.x << ", " << p.y;
      EXPECT_EQ(bits(converted.y), bits(mapped.y)) << rotation << ": " << p.x << ", " << p.y;
      const CGPoint there = child->convertPointToView(p, parent.get());
      EXPECT_EQ(bits(there.x), bits(mapped.x)) << rotation << ": " << p.x << ", " << p.y;
      EXPECT_EQ(bits(there.y), bits(mapped.y)) << rotation << ": " << p.x << ", " << p.y;
    }
  }
}

TEST(ViewTree, ChangesOfOrder) {
  auto parent = UIView::alloc();
  auto a = UIView::alloc(), b = UIView::alloc(), c = UIView::alloc(), d = UIView::alloc();
  parent->addSubview(a.get());
  parent->addSubview(b.get());
  parent->addSubview(c.get());
  EXPECT_EQ(subviewsOf(parent.get()), (std::vector<UIView*>{a.get(), b.get(), c.get()}));

  parent->addSubview(a.get());  // already a subview: moves to the front
  EXPECT_EQ(subviewsOf(parent.get()), (std::vector<UIView*>{b.get(), c.get(), a.get()}));
  expectLayersFollowViews(parent.get());

  parent->insertSubviewBelowSubview(d.get(), c.get());
  EXPECT_EQ(subviewsOf(parent.get()), (std::vector<UIView*>{b.get(), d.get(), c.get(), a.get()}));
  expectLayersFollowViews(parent.get());

  parent->insertSubviewBelowSubview(a.get(), b.get());
  EXPECT_EQ(subviewsOf(parent.get()), (std::vector<UIView*>{a.get(), b.get(), d.get(), c.get()}));

  parent->bringSubviewToFront(b.get());
  parent->sendSubviewToBack(c.get());
  EXPECT_EQ(subviewsOf(parent.get()), (std::vector<UIView*>{c.get(), a.get(), d.get(), b.get()}));
  expectLayersFollowViews(parent.get());

  // A sibling that is not a subview makes the insertion an addSubview.
  auto stranger = UIView::alloc();
  parent->insertSubviewBelowSubview(a.get(), stranger.get());
  EXPECT_EQ(parent->subviewList().back().get(), a.get());
}

TEST(ViewTree, AddingMovesTheViewOutOfItsOldSuperview) {
  auto pad = UIView::alloc(), holder = UIView::alloc();
  std::vector<std::shared_ptr<UIView>> keys;
  for (int i = 0; i < 5; ++i) {
    keys.push_back(UIView::alloc());
    pad->addSubview(keys.back().get());
  }
  // The snapshot does not change while its views move.
  NSArray* snapshot = pad->subviews();
  for (id v : *snapshot) holder->addSubview(static_cast<UIView*>(v));
  EXPECT_EQ(snapshot->count(), 5u);
  EXPECT_TRUE(pad->subviewList().empty());
  EXPECT_TRUE(pad->layer()->sublayers().empty());
  ASSERT_EQ(holder->subviewList().size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(holder->subviewList()[static_cast<std::size_t>(i)],
              keys[static_cast<std::size_t>(i)]);
    EXPECT_EQ(keys[static_cast<std::size_t>(i)]->superview(), holder.get());
  }
  expectLayersFollowViews(holder.get());
}

TEST(ViewTree, RefusesCyclesAndHoldsTheSuperviewWeakly) {
  auto top = UIView::alloc(), middle = UIView::alloc(), bottom = UIView::alloc();
  top->addSubview(middle.get());
  middle->addSubview(bottom.get());
  bottom->addSubview(top.get());
  middle->addSubview(middle.get());
  EXPECT_EQ(top->superview(), nullptr);
  EXPECT_TRUE(bottom->subviewList().empty());
  EXPECT_EQ(middle->superview(), top.get());
  EXPECT_TRUE(bottom->isDescendantOfView(top.get()));
  EXPECT_FALSE(top->isDescendantOfView(bottom.get()));
  EXPECT_FALSE(top->isDescendantOfView(nullptr));

  std::weak_ptr<UIView> gone = top;
  top.reset();
  EXPECT_TRUE(gone.expired());
  // The orphan stands in no view: it converts as a root and has nothing to leave.
  EXPECT_EQ(middle->superview(), nullptr);
  EXPECT_EQ(middle->convertPointFromView({1, 2}, nullptr), (CGPoint{1, 2}));
  EXPECT_EQ(bottom->convertPointToView({1, 2}, nullptr), (CGPoint{1, 2}));
  middle->removeFromSuperview();
  EXPECT_EQ(bottom->superview(), middle.get());
}

TEST(ViewTree, RemovingDetachesViewAndLayer) {
  auto parent = UIView::alloc(), child = UIView::alloc();
  parent->addSubview(child.get());
  child->removeFromSuperview();
  EXPECT_EQ(child->superview(), nullptr);
  EXPECT_EQ(child->layer()->superlayer(), nullptr);
  EXPECT_TRUE(parent->subviewList().empty());
  child->removeFromSuperview();  // a second time does nothing
  EXPECT_EQ(child->superview(), nullptr);
}

TEST(ViewTree, MessagesReachTheSameMethods) {
  auto parent = UIView::alloc(), child = UIView::alloc();
  send<void>(parent, "addSubview:"_sel, child.get());
  EXPECT_EQ(send<UIView*>(child, "superview"_sel), parent.get());
  send<void>(child, "setCenter:"_sel, CGPoint{3, 4});
  EXPECT_EQ(child->center(), (CGPoint{3, 4}));
  EXPECT_EQ(send<UIView*>(parent, "hitTest:withEvent:"_sel, CGPoint{0, 0}, nil), nullptr);
}

}  // namespace
