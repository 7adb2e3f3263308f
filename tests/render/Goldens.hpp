#pragma once
// Golden files of the render tests, kept in tests/render/goldens and recorded as
// every golden is (tests/support/Goldens.hpp).
//
// Pictures are compared pixel by pixel, allowing each colour channel of each pixel
// to differ by at most 2 of 255: enough for a rounding change in the antialiasing of
// an edge, far below what a changed glyph, colour or position makes (a changed digit
// moves hundreds of pixels by more than 100). On a mismatch the test writes the
// picture it made and a diff (differing pixels red over a faded golden) to
// <build>/render-diffs/.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/render/Render.hpp"
#include "tests/support/Goldens.hpp"

namespace goldens {

inline constexpr int channelTolerance = 2;

std::filesystem::path path(const std::string& name); // in tests/render/goldens
// Picture goldens, as PNG.
void expectPng(const std::string& name, const platform::render::Raster& raster);

} // namespace goldens
