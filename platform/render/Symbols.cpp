// System symbol names mapped to the nearest Material Design icon.
#include <array>
#include <utility>

#include "platform/render/Render.hpp"

namespace platform::render {

std::optional<SymbolArtwork> symbolArtwork(std::string_view systemName) {
    static constexpr std::array<std::pair<std::string_view, SymbolArtwork>, 3> symbols{{
        {"figure.strengthtraining.traditional", {0xeb43, false}}, // fitness_center
        {"arrow.down.circle.fill", {0xe5db, true}},               // arrow_downward in a filled circle
        {"checkmark.circle.fill", {0xe86c, false}},               // check_circle, filled
    }};
    for (const auto& [name, artwork] : symbols)
        if (name == systemName)
            return artwork;
    return std::nullopt;
}

} // namespace platform::render
