#pragma once
// Inside the renderer only: what a Raster holds.
#include <cairo.h>
#include <functional>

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
// A raster of `width` x `height` points at `scale` (1, 2 or 3) with what `draw` paints on a
// context that measures in points; `draw` answers the failure of a context of its own, if any.
Result<Raster, RenderError> drawOnRaster(double width, double height, int scale,
                                         const std::function<cairo_status_t(cairo_t*)>& draw);
} // namespace detail

} // namespace platform::render
