// JSON coding and hashing of the workout records: fields in declaration order,
// and the first failing key ends decoding with nothing kept.
#include <cstring>

#include "contracts/WorkoutActivity.hpp"
#include "platform/foundation/Hasher.hpp"

namespace mavelo {

using platform::DecodingError;
using platform::Failure;
using platform::Result;
using Attributes = WorkoutActivityAttributes;
using State = WorkoutActivityAttributes::ContentState;

// Unwraps one read, or hands its failure to the caller.
#define MAVELO_TRY_READ(var, expr)                                                                           \
    auto var = (expr);                                                                                       \
    if (!var)                                                                                                \
        return Failure {                                                                                     \
            var.error()                                                                                      \
        }

Result<Attributes, DecodingError> Attributes::decode(const platform::JsonDecoder& decoder) {
    MAVELO_TRY_READ(c, decoder.container<CodingKeys>());
    MAVELO_TRY_READ(workoutTitle, c->decodeString(CodingKeys::workoutTitle));
    MAVELO_TRY_READ(dayTitle, c->decodeString(CodingKeys::dayTitle));
    return Attributes{std::move(*workoutTitle), std::move(*dayTitle)};
}

platform::Status<platform::EncodingError> Attributes::encode(platform::JsonEncoder& encoder) const {
    auto c = encoder.container<CodingKeys>();
    c.encodeString(CodingKeys::workoutTitle, workoutTitle);
    c.encodeString(CodingKeys::dayTitle, dayTitle);
    c.finish();
    return {};
}

Result<State, DecodingError> State::decode(const platform::JsonDecoder& decoder) {
    MAVELO_TRY_READ(c, decoder.container<CodingKeys>());
    MAVELO_TRY_READ(elapsed, c->decodeInt64(CodingKeys::elapsedSeconds));
    MAVELO_TRY_READ(rest, c->decodeInt64(CodingKeys::restSecondsRemaining));
    MAVELO_TRY_READ(name, c->decodeString(CodingKeys::currentExerciseName));
    MAVELO_TRY_READ(setInfo, c->decodeString(CodingKeys::currentSetInfo));
    MAVELO_TRY_READ(setTarget, c->decodeString(CodingKeys::currentSetTarget));
    MAVELO_TRY_READ(thumbnail, c->decodeString(CodingKeys::currentExerciseThumbnailURL));
    MAVELO_TRY_READ(progress, c->decodeDouble(CodingKeys::progressFraction));
    return State{
        *elapsed, *rest, std::move(*name), std::move(*setInfo), std::move(*setTarget), std::move(*thumbnail),
        *progress};
}

platform::Status<platform::EncodingError> State::encode(platform::JsonEncoder& encoder) const {
    auto c = encoder.container<CodingKeys>();
    c.encodeInt64(CodingKeys::elapsedSeconds, elapsedSeconds);
    c.encodeInt64(CodingKeys::restSecondsRemaining, restSecondsRemaining);
    c.encodeString(CodingKeys::currentExerciseName, currentExerciseName);
    c.encodeString(CodingKeys::currentSetInfo, currentSetInfo);
    c.encodeString(CodingKeys::currentSetTarget, currentSetTarget);
    c.encodeString(CodingKeys::currentExerciseThumbnailURL, currentExerciseThumbnailURL);
    if (auto status = c.encodeDouble(CodingKeys::progressFraction, progressFraction); !status)
        return status;
    c.finish();
    return {};
}

void Attributes::CodingKeys::hashInto(platform::Hasher& hasher) const {
    hasher.combine(position);
}
void State::CodingKeys::hashInto(platform::Hasher& hasher) const {
    hasher.combine(position);
}

void State::hashInto(platform::Hasher& hasher) const {
    hasher.combine(static_cast<uint64_t>(elapsedSeconds));
    hasher.combine(static_cast<uint64_t>(restSecondsRemaining));
    hasher.combineText(currentExerciseName);
    hasher.combineText(currentSetInfo);
    hasher.combineText(currentSetTarget);
    hasher.combineText(currentExerciseThumbnailURL);
    // Equal fractions feed equal bits: -0.0 is fed as +0.0.
    const double fraction = progressFraction == 0 ? 0.0 : progressFraction;
    uint64_t bits;
    std::memcpy(&bits, &fraction, sizeof bits);
    hasher.combine(bits);
}

uint64_t State::hashValue() const {
    return hashValue(0);
}

uint64_t State::hashValue(uint64_t seed) const {
    platform::Hasher hasher(seed);
    hashInto(hasher);
    return hasher.finalize();
}

} // namespace mavelo
