#pragma once
// The plan-download Live Activity: the Lock Screen view and the Dynamic Island of a running download.
#include <vector>

#include "contracts/PlanDownloadActivity.hpp"
#include "platform/widgets/Activity.hpp"

namespace mavelo {

struct PlanDownloadLiveActivity {
    using Context = platform::ActivityViewContext<PlanDownloadActivityAttributes>;

    platform::ActivityConfiguration<PlanDownloadActivityAttributes> body() const;

    // The island reads only the percentage and whether the download is complete.
    static platform::DynamicIsland dynamicIsland(const Context& context);

    // Sample downloads for the gallery and the tests, as the host app would send them.
    static std::vector<platform::ActivityPreview> previews();
};

} // namespace mavelo
