#pragma once
// Inside the renderer only: what a Raster holds.
#include <cairo.h>

#include "platform/render/Render.hpp"

namespace platform::render {

struct Raster::Impl {
    cairo_surface_t* surface = nullptr;
    ~Impl() {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

Raster makeRaster(std::unique_ptr<Raster::Impl> impl);

namespace detail {
// Paints `layout` on `cr`'s target, as drawRaster and drawSvg do; the failure of a
// context of its own, if any.
cairo_status_t drawCanvasOn(cairo_t* cr, const layout::CanvasLayout& layout);
// The pixels `points` take at `scale`, at least one.
int pixelsFor(double points, int scale);
} // namespace detail

} // namespace platform::render
