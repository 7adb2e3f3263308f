#pragma once
// The places a widget is shown in, in one table: each kind's name on the command
// line, whether an activity presents in it, and the expanded island's region
// positions with their header. The widgets, the canvases and the host all read it.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class PresentationKind { lockScreen, expanded, compactLeading, compactTrailing, minimal, homeWidget };

struct PresentationKindRow {
    PresentationKind kind;
    bool activity;         // a Live Activity presents in it (else the home-screen widget)
    std::string_view name; // on the command line, in file names and in the layout dump
};

inline constexpr PresentationKindRow presentationKinds[] = {
    {PresentationKind::lockScreen, true, "lock-screen"},
    {PresentationKind::expanded, true, "expanded"},
    {PresentationKind::compactLeading, true, "compact-leading"},
    {PresentationKind::compactTrailing, true, "compact-trailing"},
    {PresentationKind::minimal, true, "minimal"},
    {PresentationKind::homeWidget, false, "widget"},
};

// The kinds an activity presents in, in the table's order.
inline constexpr size_t activityPresentationCount = [] {
    size_t n = 0;
    for (const PresentationKindRow& row : presentationKinds)
        n += row.activity ? 1 : 0;
    return n;
}();
inline constexpr std::array<PresentationKind, activityPresentationCount> activityPresentationKinds = [] {
    std::array<PresentationKind, activityPresentationCount> kinds{};
    size_t n = 0;
    for (const PresentationKindRow& row : presentationKinds)
        if (row.activity)
            kinds[n++] = row.kind;
    return kinds;
}();

const PresentationKindRow& presentationKindRow(PresentationKind kind);
std::string_view presentationKindName(PresentationKind kind);
// An activity's presentation by its name; nullopt for any other name.
std::optional<PresentationKind> activityPresentationNamed(std::string_view name);
// "lock-screen, expanded, compact-leading, compact-trailing or minimal", for help and errors.
std::string activityPresentationList();

// Where a region sits in the expanded Dynamic Island.
enum class IslandRegionPosition { leading, trailing, center, bottom };

std::string_view islandRegionPositionName(IslandRegionPosition position);
// A region's header in dumps: "DynamicIslandExpandedRegion(leading, priority: 0)".
std::string islandRegionLabel(IslandRegionPosition position, double priority);

} // namespace platform
