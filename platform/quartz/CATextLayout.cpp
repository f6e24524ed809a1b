#include "quartz/CATextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kWidestLayout = 1e6;  // points; × PANGO_SCALE stays within an int
constexpr NSInteger kMostLines = 1 << 20;

PangoAlignment pangoAlignment(NSTextAlignment alignment) {
  switch (alignment) {
    case NSTextAlignmentCenter:
      return PANGO_ALIGN_CENTER;
    case NSTextAlignmentRight:
      return PANGO_ALIGN_RIGHT;
    default:
      return PANGO_ALIGN_LEFT;  // left, justified, natural (left to right)
  }
}

}  // namespace

void CATextConfigureContext(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
  // Sizes are absolute, so the resolution only matters for anything given in points
  // by Pango itself; 72 makes a Pango point one of ours.
  pango_cairo_context_set_resolution(context, 72.0);
  pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
}

PangoFontDescription* CATextCreateFontDescription(const CATextFont& font) {
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font.family.c_str());
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(font.weight));
  pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(desc, font.pointSize * PANGO_SCALE);
  return desc;
}

void CATextConfigureLayout(PangoLayout* layout, const std::string& utf8, const CATextStyle& style) {
  PangoFontDescription* desc = CATextCreateFontDescription(style.font);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  // A one-line label keeps paragraph breaks out of the way as the device's does.
  pango_layout_set_single_paragraph_mode(layout, style.numberOfLines == 1);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  // A width Pango's integer units cannot hold is no limit at all.
  const bool wraps = style.numberOfLines != 1 && std::isfinite(style.maxWidth) &&
                     style.maxWidth > 0 && style.maxWidth < kWidestLayout;
  if (wraps) {
    pango_layout_set_width(layout, static_cast<int>(style.maxWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (style.numberOfLines > 1) {
      // A negative height is a limit in lines; the last one ends in an ellipsis.
      pango_layout_set_height(layout, -static_cast<int>(std::min(style.numberOfLines, kMostLines)));
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    } else {
      pango_layout_set_height(layout, -1);
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    }
  } else {
    pango_layout_set_width(layout, -1);
    pango_layout_set_height(layout, -1);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
  }
  pango_layout_set_alignment(layout, pangoAlignment(style.alignment));
  pango_layout_set_justify(layout, style.alignment == NSTextAlignmentJustified);
}
