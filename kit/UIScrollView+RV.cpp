/*
 * Converts between scroll offsets and page numbers, one axis at a time. The C++ entry points send
 * messages, which reach the category's functions through the runtime; page and pagesAvailable both
 * round through roundedPage, and pageInCentre builds on the answer of pagesAvailable. Nothing is
 * stored: each call reads the scroll view's current geometry.
 */
#include "kit/UIScrollView+RV.h"

#include <cmath>

namespace {

// Beyond this a quotient has no exact integer page (and 2^62 stays clear of the int64
// limit after rounding).
constexpr double kLargestPage = 4611686018427387904.0;  // 2^62

std::int64_t roundedPage(double quotient, bool throughFloat) {
  // Dividing by a size of 0 gives NaN (0 / 0) or infinity (320 / 0). Both must be turned away
  // before the cast below, which is undefined for a value the integer cannot hold.
  if (!std::isfinite(quotient) || std::fabs(quotient) >= kLargestPage) return RVNoPages;
  // Single precision absorbs tiny errors in the offset: 1.49999999 becomes 1.5 and rounds to page
  // 2, where the double would round to 1.
  const double q = throughFloat ? static_cast<double>(static_cast<float>(quotient)) : quotient;
  return static_cast<std::int64_t>(std::round(q));  // halves away from zero
}

BOOL pagingOn(UIScrollView* self) { return send<BOOL>(self, "isPagingEnabled"_sel); }

RVPage page(UIScrollView* self, SEL) {
  if (!pagingOn(self)) return {RVPagingOff, RVPagingOff};
  const CGPoint offset = send<CGPoint>(self, "contentOffset"_sel);
  const CGRect bounds = send<CGRect>(self, "bounds"_sel);
  return {roundedPage(offset.x / bounds.size.width, true),
          roundedPage(offset.y / bounds.size.height, true)};
}

std::int64_t pagesAlong(bool paging, double content, double bounds) {
  // Written as !(bounds > 0) so that a NaN size is refused along with zero and negative ones.
  // Content of 800 over bounds of 320 gives 2.5, so 3 pages.
  if (!paging || !(bounds > 0)) return RVNoPages;
  return roundedPage(content / bounds, false);
}

RVPage pagesAvailable(UIScrollView* self, SEL) {
  const bool paging = pagingOn(self);
  const CGSize content = send<CGSize>(self, "contentSize"_sel);
  const CGRect bounds = send<CGRect>(self, "bounds"_sel);
  RVPage pages;
  pages.x = pagesAlong(paging, content.width, bounds.size.width);
  pages.y = pagesAlong(paging, content.height, bounds.size.height);
  return pages;
}

RVPage pageInCentre(UIScrollView* self, SEL) {
  if (!pagingOn(self)) return {RVPagingOff, RVPagingOff};
  const RVPage pages = send<RVPage>(self, "pagesAvailable"_sel);
  // Five pages give 2.5, truncated to 2; an axis answering -1 gives -0.5, truncated to 0.
  return {static_cast<std::int64_t>(std::trunc(static_cast<double>(pages.x) * 0.5)),
          static_cast<std::int64_t>(std::trunc(static_cast<double>(pages.y) * 0.5))};
}

CGPoint contentOffsetForPage(UIScrollView* self, SEL, RVPage p) {
  const CGRect frame = send<CGRect>(self, "frame"_sel);
  // Page (2, 0) with a 320 by 480 frame gives the offset (640, 0).
  return {static_cast<double>(p.x) * frame.size.width,
          static_cast<double>(p.y) * frame.size.height};
}

OBJC_CATEGORY(UIScrollView, RV) {
  cls.function<&page>("page");
  cls.function<&pagesAvailable>("pagesAvailable");
  cls.function<&pageInCentre>("pageInCentre");
  cls.function<&contentOffsetForPage>("contentOffsetForPage:");
}

}  // namespace

RVPage UIScrollViewRV::page(UIScrollView* scrollView) {
  return send<RVPage>(scrollView, "page"_sel);
}
RVPage UIScrollViewRV::pagesAvailable(UIScrollView* scrollView) {
  return send<RVPage>(scrollView, "pagesAvailable"_sel);
}
RVPage UIScrollViewRV::pageInCentre(UIScrollView* scrollView) {
  return send<RVPage>(scrollView, "pageInCentre"_sel);
}
CGPoint UIScrollViewRV::contentOffsetForPage(UIScrollView* scrollView, RVPage page) {
  return send<CGPoint>(scrollView, "contentOffsetForPage:"_sel, page);
}
