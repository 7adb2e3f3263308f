#include "workout/display/WorkoutDisplayValues.hpp"

#include <cstdio>

#include "contracts/TextEquality.hpp"

namespace mavelo::WorkoutDisplayValues {

namespace {
bool isPresent(const std::string& text) {
    return !text.empty() && !textEquals(text, dashPlaceholder);
}
} // namespace

bool isResting(const State& state) {
    return textEquals(state.currentExerciseName, restMarker);
}

int64_t clockSeconds(const State& state) {
    return isResting(state) ? state.restSecondsRemaining : state.elapsedSeconds;
}

std::string clockText(int64_t seconds) {
    // Division and remainder both truncate toward zero, so the remainder carries the sign of
    // the seconds (-59..59) and always fits an int.
    const long long minutes = seconds / 60;
    const int rest = static_cast<int>(seconds % 60);
    // "%02lld" prints every minute count that fits 32 bits exactly as "%02d" would, and larger
    // ones in full instead of cut to 32 bits.
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%02lld:%02d", minutes, rest);
    return std::string(buffer, static_cast<size_t>(length));
}

std::string actionTitle(const State& state) {
    return isResting(state) ? "Skip rest" : "Log Set";
}

bool showsSetInfo(const State& state) {
    return isPresent(state.currentSetInfo);
}

bool showsSetTarget(const State& state) {
    return isPresent(state.currentSetTarget);
}

double progressFillWidth(double trackWidth, double fraction) {
    const double width = trackWidth * fraction;
    // Written so that NaN fails the test and falls to 0.
    return width >= 0 ? width : 0;
}

} // namespace mavelo::WorkoutDisplayValues
