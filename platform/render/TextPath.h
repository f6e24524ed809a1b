// Text as an outline: the glyphs of a string laid out as a label lays it out, as a
// path whose origin is the top left of the text's logical extent. Layers that show
// text without a label (a key's glyph) fill it.
#pragma once

#include <memory>
#include <string>

#include "quartz/CATextLayout.h"
#include "quartz/CGPath.h"

// An empty path for empty text. `size`, when given, receives the logical extent.
std::shared_ptr<CGPath> CGPathCreateWithText(const std::string& utf8, const CATextStyle& style,
                                             CGSize* size = nullptr);
