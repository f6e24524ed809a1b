// Category RV on UIScrollView: paging arithmetic.
//
// Instance methods added to UIScrollView when the library loads:
//   page                  the page now shown: contentOffset / bounds size on each axis,
//                         rounded first to single precision, then to the nearest integer
//                         with halves away from zero
//   pagesAvailable        contentSize / bounds size on each axis, rounded the same way
//                         (without the single-precision step)
//   pageInCentre          half of pagesAvailable on each axis, truncated towards zero
//   contentOffsetForPage: the offset that shows a page: page × frame size
// page and pageInCentre answer (-69, -69) when paging is off. pagesAvailable answers -1
// on an axis when paging is off or the bounds have no positive size along it.
//
// An axis on which page has no finite quotient to round (a bounds size of 0 along it),
// or one too large for the integer, answers -1 there: there is no page along an axis
// that cannot show one, as pagesAvailable says for the same scroll view.
#pragma once

#include <cstdint>

#include "graphics/CGGeometry.h"
#include "objc/encoding.h"
#include "uikit/UIScrollView.h"

struct RVPage {
  std::int64_t x = 0;  // horizontal page index, from 0
  std::int64_t y = 0;  // vertical page index, from 0
  friend bool operator==(const RVPage&, const RVPage&) = default;
};

template <>
struct objc_struct_encoding<RVPage> {
  static constexpr const char* value = "{RVPage=qq}";
};

inline constexpr std::int64_t RVPagingOff = -69;
inline constexpr std::int64_t RVNoPages = -1;

struct UIScrollViewRV {
  // C++ entry points that send the category's messages.
  static RVPage page(UIScrollView* scrollView);
  static RVPage pagesAvailable(UIScrollView* scrollView);
  static RVPage pageInCentre(UIScrollView* scrollView);
  static CGPoint contentOffsetForPage(UIScrollView* scrollView, RVPage page);
};
