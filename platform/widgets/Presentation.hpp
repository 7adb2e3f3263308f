#pragma once
// One presentation of a widget, ready to be dumped, laid out or drawn.
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Dump.hpp"
#include "platform/widgets/Activity.hpp"

namespace platform {

struct Presentation {
    using Kind = PresentationKind;
    Kind kind = Kind::lockScreen;
    View view;                                        // every kind but expanded
    std::vector<DynamicIslandExpandedRegion> regions; // expanded only, in the order declared
};

Presentation activityPresentation(const AnyActivityConfiguration& configuration, const std::any& attributes,
                                  const std::any& state, ActivityPresentation which);
Presentation homeWidgetPresentation(View entryView);

// The tree form of a presentation: the view's dump, or for the expanded island
// each region's header followed by its content.
std::string dumpPresentation(const Presentation& presentation, const DumpOptions& options = {});

} // namespace platform
