#pragma once
// The 2D library numbers the surfaces and images of an SVG from counters that run
// across the whole process, so the same picture gets other ids after other drawings.
// Renumbered in order of first appearance, the same picture is the same text.
#include <string>
#include <string_view>

namespace platform::render {

std::string stableSvgIds(std::string_view svg);

// Every id of the picture, and every reference to one, with `prefix` in front: pictures
// placed inline on one page then never name each other's glyphs, clips or gradients.
std::string prefixSvgIds(std::string_view svg, std::string_view prefix);

} // namespace platform::render
