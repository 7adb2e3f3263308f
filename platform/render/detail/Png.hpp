#pragma once
// Inside the renderer, and for measuring the PNG encoder against the compressor it
// stands on: the rows exactly as the encoder hands them to zlib.
#include <string>

#include "platform/render/Render.hpp"

namespace platform::render::detail {

// One row of premultiplied ARGB words as its filter type byte and the filtered
// straight RGBA bytes: `width` * 4 + 1 bytes into `out`.
void filterRow(const unsigned char* pixels, int width, unsigned char* out);

// Every row of the raster, filtered.
std::string filteredRows(const Raster& raster);

} // namespace platform::render::detail
