// Text layout with Pango, shared by measuring (a label's fitting size) and drawing.
//
// Measuring and drawing agree only when both lay out text in a Pango context set up
// the same way, so the one set-up lives here: the process's Pango-Cairo font map,
// unhinted metrics and unrounded glyph positions (so a size does not depend on the
// scale it is drawn at), and absolute font sizes in points. A drawer passes its own
// context (from pango_cairo_create_context) through CATextConfigureContext and a
// layout through CATextConfigureLayout.
#pragma once

#include <string>

#include "objc/runtime.h"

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

// An installed face at a size: what a font resolves to here.
struct CATextFont {
  std::string family;  // an installed family, e.g. "DejaVu Sans"
  int weight = 400;    // OpenType: 100 thin … 400 regular … 900 black
  bool italic = false;
  double pointSize = 17;
  bool operator==(const CATextFont&) const = default;
};

// What a block of text asks of the layout. numberOfLines 1 keeps one line whatever
// the width; 0 wraps at maxWidth without a limit; n > 1 wraps and stops after n lines,
// the last ending in an ellipsis. maxWidth ≤ 0 (or not finite) means no width limit.
struct CATextStyle {
  CATextFont font;
  NSInteger numberOfLines = 1;
  double maxWidth = 0;
  NSTextAlignment alignment = NSTextAlignmentNatural;
};

// Sets up a context as measurement does; call after pango_cairo_update_context.
void CATextConfigureContext(PangoContext* context);
// Gives a layout the text, font, wrapping and alignment of the style.
void CATextConfigureLayout(PangoLayout* layout, const std::string& utf8, const CATextStyle& style);
// A new description of the face at its size; free it with pango_font_description_free.
PangoFontDescription* CATextCreateFontDescription(const CATextFont& font);
