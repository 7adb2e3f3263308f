#pragma once
// The workout activity on the Lock Screen: header with the day's title, the clock, the current
// exercise and set, the progress bar and the action button that opens the app's workout screen.
#include "contracts/WorkoutActivity.hpp"
#include "platform/ui/Style.hpp"
#include "platform/ui/View.hpp"
#include "platform/widgets/Activity.hpp"

namespace mavelo {

// The workout's accent: an opaque orange.
platform::Color workoutAccentColor();

struct LockScreenWorkoutView {
    platform::ActivityViewContext<WorkoutActivityAttributes> context;
    platform::Color accentColor;

    platform::View body() const;
};

} // namespace mavelo
