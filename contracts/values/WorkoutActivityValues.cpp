#include "contracts/TextEquality.hpp"
#include "contracts/WorkoutActivity.hpp"

namespace mavelo {

namespace {
constexpr auto& attributeKeys = WorkoutActivityAttributes::CodingKeys::allStringValues;
constexpr auto& stateKeys = WorkoutActivityAttributes::ContentState::CodingKeys::allStringValues;

// The first case whose string value equals the text.
template <class Keys, size_t N>
std::optional<Keys> lookup(const std::string_view (&names)[N], std::string_view text) {
    for (size_t i = 0; i < N; ++i)
        if (textEquals(names[i], text))
            return Keys(static_cast<typename Keys::Case>(i));
    return std::nullopt;
}
} // namespace

using Attributes = WorkoutActivityAttributes;
using State = WorkoutActivityAttributes::ContentState;

std::string_view Attributes::CodingKeys::stringValue() const {
    return attributeKeys[position];
}
std::optional<Attributes::CodingKeys> Attributes::CodingKeys::fromString(std::string_view text) {
    return lookup<CodingKeys>(attributeKeys, text);
}
std::string Attributes::CodingKeys::description() const {
    return std::string(stringValue());
}
std::string Attributes::CodingKeys::debugDescription() const {
    return "CodingKeys(stringValue: \"" + std::string(stringValue()) + "\", intValue: nil)";
}

std::string_view State::CodingKeys::stringValue() const {
    return stateKeys[position];
}
std::optional<State::CodingKeys> State::CodingKeys::fromString(std::string_view text) {
    return lookup<CodingKeys>(stateKeys, text);
}
std::string State::CodingKeys::description() const {
    return std::string(stringValue());
}
std::string State::CodingKeys::debugDescription() const {
    return "CodingKeys(stringValue: \"" + std::string(stringValue()) + "\", intValue: nil)";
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
