#pragma once
// What the system tells every view about how it is shown: light or dark, and the
// text size the person chose. Views never set these; the host picks them per render.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class ColorScheme { dark, light };

// The platform's content size categories, smallest first; `large` is the default.
enum class DynamicTypeSize {
    xSmall,
    small,
    medium,
    large,
    xLarge,
    xxLarge,
    xxxLarge,
    accessibility1,
    accessibility2,
    accessibility3,
    accessibility4,
    accessibility5,
};

// Names as the command line writes them: "dark", "light"; "xSmall" ... "xxxLarge",
// "AX1" ... "AX5".
std::string_view name(ColorScheme scheme);
std::string_view name(DynamicTypeSize size);
std::optional<ColorScheme> colorSchemeNamed(std::string_view name);
std::optional<DynamicTypeSize> dynamicTypeSizeNamed(std::string_view name);
// Every text size's name, smallest first: "xSmall, small, ..., AX5".
std::string dynamicTypeSizeList();

} // namespace platform
