#include "platform/ui/Appearance.hpp"

#include <array>
#include <string>
#include <utility>

namespace platform {
namespace {

constexpr std::array<std::pair<ColorScheme, std::string_view>, 2> schemeNames{{
    {ColorScheme::dark, "dark"},
    {ColorScheme::light, "light"},
}};

constexpr std::array<std::pair<DynamicTypeSize, std::string_view>, 12> sizeNames{{
    {DynamicTypeSize::xSmall, "xSmall"},
    {DynamicTypeSize::small, "small"},
    {DynamicTypeSize::medium, "medium"},
    {DynamicTypeSize::large, "large"},
    {DynamicTypeSize::xLarge, "xLarge"},
    {DynamicTypeSize::xxLarge, "xxLarge"},
    {DynamicTypeSize::xxxLarge, "xxxLarge"},
    {DynamicTypeSize::accessibility1, "AX1"},
    {DynamicTypeSize::accessibility2, "AX2"},
    {DynamicTypeSize::accessibility3, "AX3"},
    {DynamicTypeSize::accessibility4, "AX4"},
    {DynamicTypeSize::accessibility5, "AX5"},
}};

template <typename Table, typename Value> std::string_view nameIn(const Table& table, Value value) {
    for (const auto& [entry, text] : table)
        if (entry == value)
            return text;
    return {};
}

template <typename Value, typename Table>
std::optional<Value> valueIn(const Table& table, std::string_view text) {
    for (const auto& [entry, entryName] : table)
        if (entryName == text)
            return entry;
    return std::nullopt;
}

} // namespace

std::string_view name(ColorScheme scheme) {
    return nameIn(schemeNames, scheme);
}
std::string_view name(DynamicTypeSize size) {
    return nameIn(sizeNames, size);
}
std::optional<ColorScheme> colorSchemeNamed(std::string_view text) {
    return valueIn<ColorScheme>(schemeNames, text);
}
std::optional<DynamicTypeSize> dynamicTypeSizeNamed(std::string_view text) {
    return valueIn<DynamicTypeSize>(sizeNames, text);
}

std::string dynamicTypeSizeList() {
    std::string list;
    for (const auto& [size, text] : sizeNames)
        list.append(list.empty() ? "" : ", ").append(text);
    return list;
}

} // namespace platform
