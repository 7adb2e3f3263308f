#include "extension/LiveActivityBundle.hpp"

namespace mavelo {

platform::TupleWidget Live_ActivityBundle::body() const {
    return platform::TupleWidget(Live_Activity(), WorkoutLiveActivity(), PlanDownloadLiveActivity());
}

} // namespace mavelo
