#include "plan_download/PlanDownloadLiveActivity.hpp"

#include "plan_download/PlanDownloadLockScreenView.hpp"
#include "plan_download/PlanDownloadStyle.hpp"

namespace mavelo {

using namespace platform;
using Values = PlanDownloadDisplayValues;

namespace {

View statusImage(bool isComplete) {
    return Image(Image::SystemName{std::string(Values::statusSymbol(isComplete))});
}

Color statusColor(bool isComplete) {
    return tintColor(Values::statusTint(isComplete));
}

View percentLabel(int64_t progressPercent) {
    return Text(localizedStringKey(Values::percentText(progressPercent)));
}

} // namespace

ActivityConfiguration<PlanDownloadActivityAttributes> PlanDownloadLiveActivity::body() const {
    return ActivityConfiguration<PlanDownloadActivityAttributes>(
        [](const Context& context) { return planDownloadLockScreenView(context); },
        [](const Context& context) { return dynamicIsland(context); });
}

DynamicIsland PlanDownloadLiveActivity::dynamicIsland(const Context& context) {
    const bool isComplete = context.state.isComplete;
    const int64_t percent = context.state.progressPercent;
    using Position = DynamicIslandExpandedRegionPosition;

    DynamicIsland island;
    island.expanded.regions = {
        DynamicIslandExpandedRegion(
            Position::leading, 0,
            statusImage(isComplete).font(Font::title3()).foregroundStyle(statusColor(isComplete))),
        DynamicIslandExpandedRegion(Position::trailing, 0,
                                    percentLabel(percent)
                                        .font(Font::headline().weight(Font::Weight::semibold))
                                        .monospacedDigit()
                                        .foregroundStyle(Color::white())),
        DynamicIslandExpandedRegion(
            Position::bottom, 0,
            VStack(HorizontalAlignment::leading, 8,
                   {
                       Text(localizedDownloadTitle(isComplete))
                           .font(Font::subheadline().weight(Font::Weight::semibold))
                           .foregroundStyle(Color::white()),
                       ProgressView(Values::progressValue(percent), Values::progressTotal)
                           .tint(downloadAccentColor()),
                   })
                .padding(Edge::top, 4)),
    };
    island.compactLeading = statusImage(isComplete)
                                .font(Font::caption().weight(Font::Weight::semibold))
                                .foregroundStyle(statusColor(isComplete));
    // No colour of its own: the platform's default.
    island.compactTrailing =
        percentLabel(percent).font(Font::caption2().weight(Font::Weight::semibold)).monospacedDigit();
    island.minimal = statusImage(isComplete).foregroundStyle(statusColor(isComplete));
    return island;
}

std::vector<ActivityPreview> PlanDownloadLiveActivity::previews() {
    return {
        {"started", "{}",
         R"({"progressPercent": 0, "completedCount": 0, "totalCount": 0, "isComplete": false})"},
        {"7-percent", "{}",
         R"({"progressPercent": 7, "completedCount": 1, "totalCount": 14, "isComplete": false})"},
        {"40-percent", "{}",
         R"({"progressPercent": 40, "completedCount": 4, "totalCount": 10, "isComplete": false})"},
        {"finished", "{}",
         R"({"progressPercent": 100, "completedCount": 10, "totalCount": 10, "isComplete": true})"},
        {"250-percent", "{}",
         R"({"progressPercent": 250, "completedCount": 25, "totalCount": 10, "isComplete": false})"},
        {"complete-at-40", "{}",
         R"({"progressPercent": 40, "completedCount": 4, "totalCount": 10, "isComplete": true})"},
    };
}

} // namespace mavelo
