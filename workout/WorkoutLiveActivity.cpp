#include "workout/WorkoutLiveActivity.hpp"

#include "workout/LockScreenWorkoutView.hpp"
#include "workout/display/WorkoutDisplayValues.hpp"

namespace mavelo {

using namespace platform;
namespace values = WorkoutDisplayValues;

namespace {

using Context = ActivityViewContext<WorkoutActivityAttributes>;
using State = WorkoutActivityAttributes::ContentState;

constexpr const char* workoutSymbol = "figure.strengthtraining.traditional";

// The island uses no accent colour and reads only the state: default colours throughout.
View expandedBottom(const State& state) {
    return VStack(HorizontalAlignment::leading, 2,
                  {
                      // Always there, even when empty or the dash: unlike the Lock Screen's set row.
                      Text(state.currentSetInfo)
                          .font(Font::caption())
                          .foregroundStyle(HierarchicalShapeStyle::secondary),
                      If(values::showsSetTarget(state),
                         [&] {
                             return Text(state.currentSetTarget)
                                 .font(Font::caption2())
                                 .foregroundStyle(HierarchicalShapeStyle::tertiary);
                         }),
                  });
}

DynamicIsland dynamicIsland(const Context& context) {
    const State& state = context.state;
    const std::string clock = values::clockText(values::clockSeconds(state));
    DynamicIsland island{
        .expanded = {{
            DynamicIslandExpandedRegion(DynamicIslandExpandedRegionPosition::leading, 0,
                                        Text(state.currentExerciseName)
                                            .font(Font::subheadline().weight(Font::Weight::semibold))
                                            .lineLimit(1)),
            DynamicIslandExpandedRegion(DynamicIslandExpandedRegionPosition::trailing, 0,
                                        Text(clock).font(Font::subheadline().monospacedDigit())),
            DynamicIslandExpandedRegion(DynamicIslandExpandedRegionPosition::bottom, 0,
                                        expandedBottom(state)),
        }},
        .compactLeading = Image(Image::SystemName{workoutSymbol}).font(Font::body()),
        .compactTrailing = Text(clock).font(Font::caption().monospacedDigit()),
        .minimal = Image(Image::SystemName{workoutSymbol}),
    };
    return island;
}

} // namespace

ActivityConfiguration<WorkoutActivityAttributes> WorkoutLiveActivity::body() const {
    return ActivityConfiguration<WorkoutActivityAttributes>(
        [](const Context& context) -> View {
            return LockScreenWorkoutView{context, workoutAccentColor()};
        },
        dynamicIsland);
}

std::vector<ActivityPreview> WorkoutLiveActivity::previews() {
    const std::string attributes = R"({"workoutTitle": "Upper Body A", "dayTitle": "Week 2, Day 3"})";
    return {
        {"exercise", attributes,
         R"({"elapsedSeconds": 754, "restSecondsRemaining": 0, "currentExerciseName": "Bench Press", )"
         R"("currentSetInfo": "Set 2 of 4", "currentSetTarget": "8 reps, 60 kg", )"
         R"("currentExerciseThumbnailURL": "", "progressFraction": 0.35})"},
        {"rest", attributes,
         R"({"elapsedSeconds": 812, "restSecondsRemaining": 45, "currentExerciseName": "Rest", )"
         R"("currentSetInfo": "—", "currentSetTarget": "—", "currentExerciseThumbnailURL": "", )"
         R"("progressFraction": 0.4})"},
        {"negative-rest", attributes,
         R"({"elapsedSeconds": 872, "restSecondsRemaining": -5, "currentExerciseName": "Rest", )"
         R"("currentSetInfo": "—", "currentSetTarget": "—", "currentExerciseThumbnailURL": "", )"
         R"("progressFraction": 0.4})"},
        {"no-set-info", attributes,
         R"({"elapsedSeconds": 1020, "restSecondsRemaining": 0, "currentExerciseName": "Squat", )"
         R"("currentSetInfo": "—", "currentSetTarget": "5 reps, 100 kg", "currentExerciseThumbnailURL": "", )"
         R"("progressFraction": 0.5})"},
    };
}

} // namespace mavelo
