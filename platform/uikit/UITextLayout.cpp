#include "uikit/UITextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "uikit/UIFont.h"
#include "uikit/UITextLayout_p.h"

namespace {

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

CATextFont UITextFontOf(const UIFont* font) {
  if (!font) font = UIFont::systemFontOfSize(UIFont::labelFontSize());
  return {font->installedFamily(), font->weight(), font->italic(), font->pointSize()};
}

CATextStyle UITextStyleOf(const UITextParams& params) {
  CATextStyle style;
  style.font = UITextFontOf(params.font);
  style.numberOfLines = params.numberOfLines;
  style.maxWidth = params.maxWidth;
  style.alignment = params.alignment;
  return style;
}

void UITextConfigureContext(PangoContext* context) { CATextConfigureContext(context); }

PangoFontDescription* UIFontCreatePangoDescription(const UIFont* font) {
  return CATextCreateFontDescription(UITextFontOf(font));
}

void UITextConfigureLayout(PangoLayout* layout, const std::string& utf8,
                           const UITextParams& params) {
  CATextConfigureLayout(layout, utf8, UITextStyleOf(params));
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
