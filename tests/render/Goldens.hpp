#pragma once
// Golden files of the render tests, kept in tests/render/goldens. A test compares
// what it makes with its golden; with MAVELO_RECORD_GOLDENS=1 in the environment it
// writes the golden anew instead (tools/record-goldens.sh does that for all of them).
//
// Pictures are compared pixel by pixel, allowing each colour channel of each pixel
// to differ by at most 2 of 255: enough for a rounding change in the antialiasing of
// an edge, far below what a changed glyph, colour or position makes (a changed digit
// moves hundreds of pixels by more than 100). On a mismatch the test writes the
// picture it made and a diff (differing pixels red over a faded golden) to
// <build>/render-diffs/.
#include <string>
#include <string_view>

#include "platform/render/Render.hpp"

namespace goldens {

inline constexpr int channelTolerance = 2;

bool recording();
std::string path(const std::string& name);

// Text goldens: an exact match.
void expectText(const std::string& name, const std::string& actual);
// Picture goldens, as PNG.
void expectPng(const std::string& name, const platform::render::Raster& raster);

} // namespace goldens
