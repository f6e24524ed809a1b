// Paging arithmetic (category RV on UIScrollView) over a table of scroll views.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "graphics/CGAffineTransform.h"
#include "kit/UIScrollView+RV.h"

// Found by argument lookup, so failures print pages readably.
static void PrintTo(const RVPage& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace {

// One scroll view set-up and its three expected answers: the page at the offset, the number of
// pages in the content, and the page in the centre.
struct PagingCase {
  const char* what;
  bool paging;
  CGSize bounds;
  CGPoint offset;
  CGSize content;
  RVPage page, available, centre;
};

// Test names and failure messages show the case by what it is about.
void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.what; }

// Feeds the last table row, where a quotient that is not a number must give page -1 instead of an
// arbitrary integer.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Pages are offset or content size divided by the bounds, each axis on its own, with halves
// rounded away from zero: 480 / 320 = 1.5 gives 2, and -240 / 480 = -0.5 gives -1. The centre is
// half the available count with the fraction dropped, so 3 gives 1 and -1 gives 0. A division by
// zero or a result far too large gives -1 on that axis only. With paging off, page and centre are
// -69 while the available count is -1.
const PagingCase kCases[] = {
    {"paging off", false, {320, 480}, {640, 0}, {1000, 480}, {-69, -69}, {-1, -1}, {-69, -69}},
    {"third page", true, {320, 480}, {640, 0}, {960, 480}, {2, 0}, {3, 1}, {1, 0}},
    {"half a page rounds away from zero",
     true,
     {320, 480},
     {480, 0},
     {0, 0},
     {2, 0},
     {0, 0},
     {0, 0}},
    {"a bit under half stays", true, {320, 480}, {159, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {"negative half", true, {320, 480}, {-480, -240}, {0, 0}, {-2, -1}, {0, 0}, {0, 0}},
    {"3.125 pages", true, {320, 480}, {0, 0}, {1000, 480}, {0, 0}, {3, 1}, {1, 0}},
    {"2.5 pages round to 3", true, {320, 480}, {0, 0}, {800, 480}, {0, 0}, {3, 1}, {1, 0}},
    {"five pages", true, {100, 100}, {0, 0}, {500, 400}, {0, 0}, {5, 4}, {2, 2}},
    {"zero height", true, {320, 0}, {320, 0}, {640, 480}, {1, -1}, {2, -1}, {1, 0}},
    {"zero size", true, {0, 0}, {10, 0}, {640, 480}, {-1, -1}, {-1, -1}, {0, 0}},
    // Rounded to single precision first: 2.4999999999 is 2.5 as a float, so 3.
    {"single precision", true, {1, 1}, {2.4999999999, 0}, {0, 0}, {3, 0}, {0, 0}, {0, 0}},
    {"not a number", true, {320, 480}, {kNaN, 1e300}, {kNaN, 480}, {-1, -1}, {-1, 1}, {0, 0}},
};

class Paging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(Paging, PageCountAndCentre) {
  const PagingCase& c = GetParam();
  AutoreleasePool pool;
  auto scroll = UIScrollView::alloc();
  scroll->initWithFrame(CGRectMake(0, 0, c.bounds.width, c.bounds.height));
  scroll->setPagingEnabled(c.paging);
  scroll->setContentSize(c.content);
  scroll->setContentOffset(c.offset);
  // Two answers are fetched by selector, which also checks that the category's methods are
  // registered with the runtime.
  EXPECT_EQ(send<RVPage>(scroll, "page"_sel), c.page);
  EXPECT_EQ(send<RVPage>(scroll, "pagesAvailable"_sel), c.available);
  EXPECT_EQ(UIScrollViewRV::pageInCentre(scroll.get()), c.centre);
}

// Tests are named by index because the case descriptions contain spaces and punctuation, which
// GoogleTest does not accept in names.
INSTANTIATE_TEST_SUITE_P(Table, Paging, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

TEST(PagingOffsets, TheOffsetOfAPageShowsThatPage) {
  AutoreleasePool pool;
  auto scroll = UIScrollView::alloc();
  scroll->initWithFrame(CGRectMake(0, 0, 320, 480));
  scroll->setPagingEnabled(YES);
  scroll->setContentSize(CGSizeMake(960, 960));
  // Page (2, 1) starts at 2 × 320 = 640 and 1 × 480 = 480. Setting that offset and reading the
  // page back must return the same pair.
  const CGPoint offset = send<CGPoint>(scroll, "contentOffsetForPage:"_sel, RVPage{2, 1});
  EXPECT_EQ(offset, CGPointMake(640, 480));
  scroll->setContentOffset(offset);
  EXPECT_EQ(UIScrollViewRV::page(scroll.get()), (RVPage{2, 1}));

  scroll->setPagingEnabled(NO);  // the offset does not depend on paging
  EXPECT_EQ(UIScrollViewRV::contentOffsetForPage(scroll.get(), {1, 0}), CGPointMake(320, 0));
}

TEST(PagingOffsets, OffsetsMeasureTheFramePagesTheBounds) {
  AutoreleasePool pool;
  auto scroll = UIScrollView::alloc();
  scroll->initWithFrame(CGRectMake(0, 0, 320, 480));
  scroll->setPagingEnabled(YES);
  // The scale doubles the frame to 640 wide but leaves the bounds at 320. Page 1 therefore has
  // offset 640, while offset 640 reads as page 640 / 320 = 2, so the two conversions are inverses
  // only while frame and bounds have the same size.
  scroll->setTransform(CGAffineTransformMakeScale(2, 1));
  EXPECT_EQ(UIScrollViewRV::contentOffsetForPage(scroll.get(), {1, 1}), CGPointMake(640, 480));
  scroll->setContentOffset(CGPointMake(640, 0));
  EXPECT_EQ(UIScrollViewRV::page(scroll.get()), (RVPage{2, 0}));
}

}  // namespace
