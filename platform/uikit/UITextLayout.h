// Text layout for UIKit's fonts: UILabel's measuring, over the layout that drawing uses
// too (quartz/CATextLayout.h), so that what sizeToFit measures is what is drawn.
#pragma once

#include <string>

#include "graphics/CGGeometry.h"
#include "objc/runtime.h"
#include "quartz/CATextLayout.h"

class UIFont;

// What a block of text asks of the layout. numberOfLines 1 keeps one line whatever
// the width; 0 wraps at maxWidth without a limit; n > 1 wraps and stops after n lines.
// maxWidth ≤ 0 (or not finite) means no width limit.
struct UITextParams {
  const UIFont* font = nullptr;  // nil: the system font at the label size
  NSInteger numberOfLines = 1;
  double maxWidth = 0;
  NSTextAlignment alignment = NSTextAlignmentNatural;
};

// The logical extent of the laid-out text in points, unrounded. Empty text is 0 × 0.
CGSize UITextMeasure(const std::string& utf8, const UITextParams& params);

// The same, rounded up to whole points as a label's fitting size is.
CGSize UITextFittingSize(const std::string& utf8, const UITextParams& params);

// The installed face a font resolved to, at its size; nil gives the system font at the
// label size.
CATextFont UITextFontOf(const UIFont* font);
// The layout the params ask for.
CATextStyle UITextStyleOf(const UITextParams& params);

// Sets up a context as measurement does; call after pango_cairo_update_context.
void UITextConfigureContext(PangoContext* context);
// Gives a layout the text, font, wrapping and alignment of the params.
void UITextConfigureLayout(PangoLayout* layout, const std::string& utf8,
                           const UITextParams& params);
// A new description of the font's installed face at its size; free it with
// pango_font_description_free. nil gives the system font at the label size.
PangoFontDescription* UIFontCreatePangoDescription(const UIFont* font);
