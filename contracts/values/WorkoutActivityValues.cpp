#include "contracts/CodingKeyNames.hpp"
#include "contracts/TextEquality.hpp"
#include "contracts/WorkoutActivity.hpp"

namespace mavelo {

using Attributes = WorkoutActivityAttributes;
using State = WorkoutActivityAttributes::ContentState;

std::string_view Attributes::CodingKeys::stringValue() const {
    return allStringValues[position];
}
std::optional<Attributes::CodingKeys> Attributes::CodingKeys::fromString(std::string_view text) {
    return codingKeyNamed<CodingKeys>(text);
}
std::string Attributes::CodingKeys::description() const {
    return std::string(stringValue());
}
std::string Attributes::CodingKeys::debugDescription() const {
    return codingKeyDebugDescription(*this);
}

std::string_view State::CodingKeys::stringValue() const {
    return allStringValues[position];
}
std::optional<State::CodingKeys> State::CodingKeys::fromString(std::string_view text) {
    return codingKeyNamed<CodingKeys>(text);
}
std::string State::CodingKeys::description() const {
    return std::string(stringValue());
}
std::string State::CodingKeys::debugDescription() const {
    return codingKeyDebugDescription(*this);
}

bool operator==(const State& a, const State& b) {
    return a.elapsedSeconds == b.elapsedSeconds && a.restSecondsRemaining == b.restSecondsRemaining &&
           textEquals(a.currentExerciseName, b.currentExerciseName) &&
           textEquals(a.currentSetInfo, b.currentSetInfo) &&
           textEquals(a.currentSetTarget, b.currentSetTarget) &&
           textEquals(a.currentExerciseThumbnailURL, b.currentExerciseThumbnailURL) &&
           a.progressFraction == b.progressFraction;
}

} // namespace mavelo
