// Cairo and Pango objects owned through std::unique_ptr, each with the library's own
// destroy call as its deleter, so that no path of the renderer frees one by hand.
#pragma once

#include <cairo.h>
#include <glib-object.h>

#include <memory>

namespace cairo_ptr {

template <class T, void (*destroy)(T*)>
struct Deleter {
  void operator()(T* p) const {
    if (p) destroy(p);
  }
};

inline void unrefObject(void* object) { g_object_unref(object); }

}  // namespace cairo_ptr

using CairoSurface =
    std::unique_ptr<cairo_surface_t, cairo_ptr::Deleter<cairo_surface_t, cairo_surface_destroy>>;
using CairoContext = std::unique_ptr<cairo_t, cairo_ptr::Deleter<cairo_t, cairo_destroy>>;
using CairoPattern =
    std::unique_ptr<cairo_pattern_t, cairo_ptr::Deleter<cairo_pattern_t, cairo_pattern_destroy>>;
using CairoPath =
    std::unique_ptr<cairo_path_t, cairo_ptr::Deleter<cairo_path_t, cairo_path_destroy>>;
using CairoRectangles =
    std::unique_ptr<cairo_rectangle_list_t,
                    cairo_ptr::Deleter<cairo_rectangle_list_t, cairo_rectangle_list_destroy>>;
// A GObject (a Pango context or layout), let go of with g_object_unref.
template <class T>
using GObjectRef = std::unique_ptr<T, cairo_ptr::Deleter<void, cairo_ptr::unrefObject>>;
