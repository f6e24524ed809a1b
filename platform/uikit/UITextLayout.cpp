#include "uikit/UITextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "uikit/UIFont.h"
#include "uikit/UITextLayout_p.h"

namespace {

constexpr double kWidestLayout = 1e6;  // points; × PANGO_SCALE stays within an int
constexpr NSInteger kMostLines = 1 << 20;

PangoContext*& sharedContext() {
  static PangoContext* context = nullptr;
  return context;
}

// Pango keeps its fonts in the default font map, which lives until the thread ends:
// the main thread never does, so at exit the map is let go of here. Anything still
// holding a layout keeps its own reference; the map goes when that does.
void releaseAtExit() {
  if (PangoContext* c = sharedContext()) {
    sharedContext() = nullptr;
    g_object_unref(c);
  }
  pango_cairo_font_map_set_default(nullptr);
}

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

PangoContext* UITextMeasuringContext() {
  // One context for all measuring: Pango caches fonts and shaping per context, and a
  // label refits on every change of its text.
  PangoContext*& context = sharedContext();
  if (!context) {
    context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    UITextConfigureContext(context);
    static const bool registered = std::atexit(&releaseAtExit) == 0;
    (void)registered;
  }
  return context;
}

void UITextConfigureContext(PangoContext* context) {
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

PangoFontDescription* UIFontCreatePangoDescription(const UIFont* font) {
  if (!font) font = UIFont::systemFontOfSize(UIFont::labelFontSize());
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font->installedFamily().c_str());
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(font->weight()));
  pango_font_description_set_style(desc, font->italic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(desc, font->pointSize() * PANGO_SCALE);
  return desc;
}

void UITextConfigureLayout(PangoLayout* layout, const std::string& utf8,
                           const UITextParams& params) {
  PangoFontDescription* desc = UIFontCreatePangoDescription(params.font);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  // A one-line label keeps paragraph breaks out of the way as the device's does.
  pango_layout_set_single_paragraph_mode(layout, params.numberOfLines == 1);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  // A width Pango's integer units cannot hold is no limit at all.
  const bool wraps = params.numberOfLines != 1 && std::isfinite(params.maxWidth) &&
                     params.maxWidth > 0 && params.maxWidth < kWidestLayout;
  if (wraps) {
    pango_layout_set_width(layout, static_cast<int>(params.maxWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (params.numberOfLines > 1) {
      // A negative height is a limit in lines; the last one ends in an ellipsis.
      pango_layout_set_height(layout,
                              -static_cast<int>(std::min(params.numberOfLines, kMostLines)));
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
  pango_layout_set_alignment(layout, pangoAlignment(params.alignment));
  pango_layout_set_justify(layout, params.alignment == NSTextAlignmentJustified);
}

CGSize UITextMeasure(const std::string& utf8, const UITextParams& params) {
  if (utf8.empty()) return {};
  PangoLayout* layout = pango_layout_new(UITextMeasuringContext());
  UITextConfigureLayout(layout, utf8, params);
  PangoRectangle logical{};
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
}

CGSize UITextFittingSize(const std::string& utf8, const UITextParams& params) {
  const CGSize exact = UITextMeasure(utf8, params);
  // A hair of tolerance so that 40.0000001 from fixed-point units stays 40.
  auto up = [](double v) { return std::ceil(v - 1e-6); };
  return {up(exact.width), up(exact.height)};
}
