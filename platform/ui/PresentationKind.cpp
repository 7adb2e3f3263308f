#include "platform/ui/PresentationKind.hpp"

#include "platform/ui/Dump.hpp"

namespace platform {

const PresentationKindRow& presentationKindRow(PresentationKind kind) {
    for (const PresentationKindRow& row : presentationKinds)
        if (row.kind == kind)
            return row;
    return presentationKinds[0]; // unreachable: every kind has its row
}

std::string_view presentationKindName(PresentationKind kind) {
    return presentationKindRow(kind).name;
}

std::optional<PresentationKind> activityPresentationNamed(std::string_view name) {
    for (const PresentationKindRow& row : presentationKinds)
        if (row.activity && row.name == name)
            return row.kind;
    return std::nullopt;
}

std::string activityPresentationList() {
    std::string list;
    for (size_t i = 0; i < activityPresentationKinds.size(); ++i) {
        if (i > 0)
            list += i + 1 == activityPresentationKinds.size() ? " or " : ", ";
        list += presentationKindName(activityPresentationKinds[i]);
    }
    return list;
}

std::string_view islandRegionPositionName(IslandRegionPosition position) {
    switch (position) {
    case IslandRegionPosition::leading:
        return "leading";
    case IslandRegionPosition::trailing:
        return "trailing";
    case IslandRegionPosition::center:
        return "center";
    case IslandRegionPosition::bottom:
        return "bottom";
    }
    return "?";
}

std::string islandRegionLabel(IslandRegionPosition position, double priority) {
    return "DynamicIslandExpandedRegion(" + std::string(islandRegionPositionName(position)) +
           ", priority: " + formatNumber(priority) + ")";
}

} // namespace platform
