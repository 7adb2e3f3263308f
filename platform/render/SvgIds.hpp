#pragma once
// The 2D library numbers the surfaces and images of an SVG from counters that run
// across the whole process, so the same picture gets other ids after other drawings.
// Renumbered in order of first appearance, the same picture is the same text.
#include <string>
#include <string_view>

namespace platform::render {

std::string stableSvgIds(std::string_view svg);

} // namespace platform::render
