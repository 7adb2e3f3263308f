#pragma once
// The extension's widget bundle: the three widgets, always in this order.
#include "home_widget/LiveActivityWidget.hpp"
#include "plan_download/PlanDownloadLiveActivity.hpp"
#include "platform/widgets/Widget.hpp"
#include "workout/WorkoutLiveActivity.hpp"

namespace mavelo {

struct Live_ActivityBundle {
    Live_ActivityBundle() = default;
    // A fresh list on every call.
    platform::TupleWidget body() const;
};

} // namespace mavelo
