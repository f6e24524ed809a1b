#include "render/TextPath.h"

#include <pango/pangocairo.h>

std::shared_ptr<CGPath> CGPathCreateWithText(const std::string& utf8, const CATextStyle& style,
                                             CGSize* size) {
  auto path = CGPathCreateMutable();
  if (size) *size = CGSizeZero;
  if (utf8.empty()) return path;
  // Only the path is wanted: a recording surface keeps no pixels.
  cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
  cairo_t* cr = cairo_create(surface);
  PangoContext* context = pango_cairo_create_context(cr);
  CATextConfigureContext(context);
  PangoLayout* layout = pango_layout_new(context);
  CATextConfigureLayout(layout, utf8, style);
  PangoRectangle logical{};
  pango_layout_get_extents(layout, nullptr, &logical);
  cairo_move_to(cr, -logical.x / double(PANGO_SCALE), -logical.y / double(PANGO_SCALE));
  pango_cairo_layout_path(cr, layout);
  cairo_path_t* outline = cairo_copy_path(cr);
  for (int i = 0; i < outline->num_data; i += outline->data[i].header.length) {
    const cairo_path_data_t* d = &outline->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO:
        path->moveToPoint({d[1].point.x, d[1].point.y});
        break;
      case CAIRO_PATH_LINE_TO:
        path->addLineToPoint({d[1].point.x, d[1].point.y});
        break;
      case CAIRO_PATH_CURVE_TO:
        path->addCurveToPoint({d[3].point.x, d[3].point.y}, {d[1].point.x, d[1].point.y},
                              {d[2].point.x, d[2].point.y});
        break;
      case CAIRO_PATH_CLOSE_PATH:
        path->closeSubpath();
        break;
    }
  }
  if (size) *size = {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
  cairo_path_destroy(outline);
  g_object_unref(layout);
  g_object_unref(context);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return path;
}
