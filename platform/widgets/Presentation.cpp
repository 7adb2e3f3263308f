#include "platform/widgets/Presentation.hpp"

namespace platform {

Presentation activityPresentation(const AnyActivityConfiguration& configuration, const std::any& attributes,
                                  const std::any& state, ActivityPresentation which) {
    Presentation p;
    if (which == ActivityPresentation::lockScreen) {
        p.kind = Presentation::Kind::lockScreen;
        p.view = configuration.content(attributes, state);
        return p;
    }
    DynamicIsland island = configuration.dynamicIsland(attributes, state);
    switch (which) {
    case ActivityPresentation::expanded:
        p.kind = Presentation::Kind::expanded;
        p.regions = std::move(island.expanded.regions);
        break;
    case ActivityPresentation::compactLeading:
        p.kind = Presentation::Kind::compactLeading;
        p.view = island.compactLeading;
        break;
    case ActivityPresentation::compactTrailing:
        p.kind = Presentation::Kind::compactTrailing;
        p.view = island.compactTrailing;
        break;
    case ActivityPresentation::minimal:
        p.kind = Presentation::Kind::minimal;
        p.view = island.minimal;
        break;
    case ActivityPresentation::lockScreen:
        break;
    }
    return p;
}

Presentation homeWidgetPresentation(View entryView) {
    Presentation p;
    p.kind = Presentation::Kind::homeWidget;
    p.view = std::move(entryView);
    return p;
}

std::string_view presentationKindName(Presentation::Kind kind) {
    switch (kind) {
    case Presentation::Kind::lockScreen:
        return "lock-screen";
    case Presentation::Kind::expanded:
        return "expanded";
    case Presentation::Kind::compactLeading:
        return "compact-leading";
    case Presentation::Kind::compactTrailing:
        return "compact-trailing";
    case Presentation::Kind::minimal:
        return "minimal";
    case Presentation::Kind::homeWidget:
        return "widget";
    }
    return "?";
}

std::optional<ActivityPresentation> activityPresentationNamed(std::string_view name) {
    for (ActivityPresentation p : allActivityPresentations)
        if (presentationName(p) == name)
            return p;
    return std::nullopt;
}

namespace {
const char* positionName(DynamicIslandExpandedRegionPosition position) {
    switch (position) {
    case DynamicIslandExpandedRegionPosition::leading:
        return "leading";
    case DynamicIslandExpandedRegionPosition::trailing:
        return "trailing";
    case DynamicIslandExpandedRegionPosition::center:
        return "center";
    case DynamicIslandExpandedRegionPosition::bottom:
        return "bottom";
    }
    return "?";
}
} // namespace

std::string dumpPresentation(const Presentation& presentation, const DumpOptions& options) {
    if (presentation.kind != Presentation::Kind::expanded)
        return dumpTree(presentation.view, options);
    std::string out;
    for (const DynamicIslandExpandedRegion& region : presentation.regions) {
        out += std::string("DynamicIslandExpandedRegion(") + positionName(region.position) +
               ", priority: " + formatNumber(region.priority) + ")\n";
        out += indented(dumpTree(region.content, options), "  "); // one level below its header
    }
    return out;
}

} // namespace platform
