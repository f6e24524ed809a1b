// Text layout with Pango, shared by measuring (UILabel sizeToFit) and drawing.
//
// Measuring and drawing agree only when both lay out text in a Pango context set up
// the same way, so the one set-up lives here: the process's Pango-Cairo font map,
// unhinted metrics and unrounded glyph positions (so a size does not depend on the
// scale it is drawn at), and absolute font sizes in points. A drawer passes its own
// context (from pango_cairo_create_layout) through UITextConfigureContext and a
// layout through UITextConfigureLayout.
#pragma once

#include <string>

#include "graphics/CGGeometry.h"
#include "objc/runtime.h"

class UIFont;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

// NSTextAlignment as on the device.
using NSTextAlignment = NSInteger;
inline constexpr NSTextAlignment NSTextAlignmentLeft = 0;
inline constexpr NSTextAlignment NSTextAlignmentCenter = 1;
inline constexpr NSTextAlignment NSTextAlignmentRight = 2;
inline constexpr NSTextAlignment NSTextAlignmentJustified = 3;
inline constexpr NSTextAlignment NSTextAlignmentNatural = 4;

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

// Sets up a context as measurement does; call after pango_cairo_update_context.
void UITextConfigureContext(PangoContext* context);
// Gives a layout the text, font, wrapping and alignment of the params.
void UITextConfigureLayout(PangoLayout* layout, const std::string& utf8,
                           const UITextParams& params);
// A new description of the font's installed face at its size; free it with
// pango_font_description_free. nil gives the system font at the label size.
PangoFontDescription* UIFontCreatePangoDescription(const UIFont* font);
