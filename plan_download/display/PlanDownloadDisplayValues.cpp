#include "plan_download/display/PlanDownloadDisplayValues.hpp"

namespace mavelo {

std::string_view PlanDownloadDisplayValues::statusSymbol(bool isComplete) {
    return isComplete ? "checkmark.circle.fill" : "arrow.down.circle.fill";
}

PlanDownloadDisplayValues::Tint PlanDownloadDisplayValues::statusTint(bool isComplete) {
    return isComplete ? Tint::downloadAccent : Tint::white;
}

std::string PlanDownloadDisplayValues::downloadTitle(bool isComplete, const Lookup& lookup) {
    if (isComplete)
        return lookup(completeKey);
    std::string title = lookup(downloadingKey);
    title += ellipsis;
    return title;
}

PlanDownloadDisplayValues::LocalizableText PlanDownloadDisplayValues::percentText(int64_t progressPercent) {
    return {std::string(percentPattern), {progressPercent}};
}

double PlanDownloadDisplayValues::progressValue(int64_t progressPercent) {
    return static_cast<double>(progressPercent);
}

std::optional<PlanDownloadDisplayValues::LocalizableText>
PlanDownloadDisplayValues::countText(int64_t completedCount, int64_t totalCount) {
    if (totalCount < 1)
        return std::nullopt;
    return LocalizableText{std::string(countPattern), {completedCount, totalCount}};
}

} // namespace mavelo
