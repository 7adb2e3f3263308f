// JSON coding and hashing of the workout records: fields in declaration order,
// and the first failing key ends decoding with nothing kept.
#include <cstring>

#include "contracts/TextEquality.hpp"
#include "contracts/WorkoutActivity.hpp"
#include "platform/foundation/Hasher.hpp"
#include "platform/foundation/JsonCoding.hpp"

namespace mavelo {

using platform::DecodingError;
using platform::Failure;
using platform::Result;
using Attributes = WorkoutActivityAttributes;
using State = WorkoutActivityAttributes::ContentState;

namespace {

// The reads of a record's keys in position order: the first failure ends them.
std::optional<DecodingError>
decodeAttributes(const platform::KeyedDecodingContainer<Attributes::CodingKeys>& c, Attributes& a) {
    using Keys = Attributes::CodingKeys;
    PLATFORM_TRY_DECODE(c.decode(Keys::workoutTitle, a.workoutTitle));
    PLATFORM_TRY_DECODE(c.decode(Keys::dayTitle, a.dayTitle));
    return std::nullopt;
}

std::optional<DecodingError> decodeState(const platform::KeyedDecodingContainer<State::CodingKeys>& c,
                                         State& s) {
    using Keys = State::CodingKeys;
    PLATFORM_TRY_DECODE(c.decode(Keys::elapsedSeconds, s.elapsedSeconds));
    PLATFORM_TRY_DECODE(c.decode(Keys::restSecondsRemaining, s.restSecondsRemaining));
    PLATFORM_TRY_DECODE(c.decode(Keys::currentExerciseName, s.currentExerciseName));
    PLATFORM_TRY_DECODE(c.decode(Keys::currentSetInfo, s.currentSetInfo));
    PLATFORM_TRY_DECODE(c.decode(Keys::currentSetTarget, s.currentSetTarget));
    PLATFORM_TRY_DECODE(c.decode(Keys::currentExerciseThumbnailURL, s.currentExerciseThumbnailURL));
    PLATFORM_TRY_DECODE(c.decode(Keys::progressFraction, s.progressFraction));
    return std::nullopt;
}

} // namespace

Result<Attributes, DecodingError> Attributes::decode(const platform::JsonDecoder& decoder) {
    return platform::decodeKeyed<Attributes>(decoder, decodeAttributes);
}

platform::Status<platform::EncodingError> Attributes::encode(platform::JsonEncoder& encoder) const {
    auto c = encoder.container<CodingKeys>();
    c.encodeString(CodingKeys::workoutTitle, workoutTitle);
    c.encodeString(CodingKeys::dayTitle, dayTitle);
    c.finish();
    return {};
}

Result<State, DecodingError> State::decode(const platform::JsonDecoder& decoder) {
    return platform::decodeKeyed<State>(decoder, decodeState);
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
    // Texts feed the form they are compared in, so equal states hash alike.
    std::string storage;
    for (const std::string* text :
         {&currentExerciseName, &currentSetInfo, &currentSetTarget, &currentExerciseThumbnailURL})
        hasher.combineText(canonicalForm(*text, storage));
    // Equal fractions feed equal bits: -0.0 is fed as +0.0.
    const double fraction = progressFraction == 0 ? 0.0 : progressFraction;
    uint64_t bits;
    std::memcpy(&bits, &fraction, sizeof bits);
    hasher.combine(bits);
}

uint64_t State::hashValue() const {
    return platform::hashValue(*this);
}

uint64_t State::hashValue(uint64_t seed) const {
    return platform::hashValue(*this, seed);
}

} // namespace mavelo
