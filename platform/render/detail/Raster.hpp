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

} // namespace platform::render
