#include "platform/widgets/Presentation.hpp"

namespace platform {

Presentation activityPresentation(const AnyActivityConfiguration& configuration, const std::any& attributes,
                                  const std::any& state, ActivityPresentation which) {
    Presentation p;
    p.kind = which;
    switch (which) {
    case ActivityPresentation::lockScreen:
    case ActivityPresentation::homeWidget: // not an activity's: shown as its Lock Screen view
        p.kind = ActivityPresentation::lockScreen;
        p.view = configuration.content(attributes, state);
        break;
    case ActivityPresentation::expanded:
        p.regions = configuration.dynamicIsland(attributes, state).expanded.regions;
        break;
    case ActivityPresentation::compactLeading:
        p.view = configuration.dynamicIsland(attributes, state).compactLeading;
        break;
    case ActivityPresentation::compactTrailing:
        p.view = configuration.dynamicIsland(attributes, state).compactTrailing;
        break;
    case ActivityPresentation::minimal:
        p.view = configuration.dynamicIsland(attributes, state).minimal;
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

std::string dumpPresentation(const Presentation& presentation, const DumpOptions& options) {
    if (presentation.kind != Presentation::Kind::expanded)
        return dumpTree(presentation.view, options);
    std::string out;
    for (const DynamicIslandExpandedRegion& region : presentation.regions) {
        out += islandRegionLabel(region.position, region.priority) + "\n";
        out += indented(dumpTree(region.content, options), "  "); // one level below its header
    }
    return out;
}

} // namespace platform
