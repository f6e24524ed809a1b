// What NSLayoutConstraint and the layout pass both need to know about attributes.
#pragma once

#include "uikit/NSLayoutConstraint.h"

namespace layout_detail {

enum class Axis { None, X, Y, Size };

Axis axisOf(NSLayoutAttribute attribute);

}  // namespace layout_detail
