#pragma once
// A PNG from cairo's own writer, the outside encoder that tests and benchmarks hold ours against.
#include <cairo.h>
#include <exception>
#include <string>

#include "platform/render/detail/Raster.hpp"

namespace testing_support {

inline std::string cairoPng(const platform::render::Raster& raster) {
    std::string out;
    const auto append = [](void* closure, const unsigned char* data, unsigned int length) {
        try {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        } catch (const std::exception&) {
            return CAIRO_STATUS_NO_MEMORY;
        }
        return CAIRO_STATUS_SUCCESS;
    };
    if (cairo_surface_write_to_png_stream(raster.impl().surface, append, &out) != CAIRO_STATUS_SUCCESS)
        return {};
    return out;
}

} // namespace testing_support
