#pragma once
// The workout Live Activity: the Lock Screen view and the Dynamic Island for a workout's records.
#include <vector>

#include "contracts/WorkoutActivity.hpp"
#include "platform/widgets/Activity.hpp"

namespace mavelo {

struct WorkoutLiveActivity {
    platform::ActivityConfiguration<WorkoutActivityAttributes> body() const;

    // Sample records for the gallery and the tests: an exercise, a rest, a rest run past zero and
    // a set with no info to show.
    static std::vector<platform::ActivityPreview> previews();
};

} // namespace mavelo
