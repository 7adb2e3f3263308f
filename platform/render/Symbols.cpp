// System symbol names mapped to the nearest Material Design icon.
#include <array>
#include <utility>

#include "platform/render/Render.hpp"

namespace platform::render {

std::optional<char32_t> symbolCodePoint(std::string_view systemName) {
    static constexpr std::array<std::pair<std::string_view, char32_t>, 3> symbols{{
        {"figure.strengthtraining.traditional", 0xeb43}, // fitness_center
        {"arrow.down.circle.fill", 0xf181},              // arrow_circle_down
        {"checkmark.circle.fill", 0xe86c},               // check_circle
    }};
    for (const auto& [name, codePoint] : symbols)
        if (name == systemName)
            return codePoint;
    return std::nullopt;
}

} // namespace platform::render
