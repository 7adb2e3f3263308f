// JSON coding and hashing of the plan-download records.
#include "contracts/PlanDownloadActivity.hpp"
#include "platform/foundation/Hasher.hpp"
#include "platform/foundation/JsonCoding.hpp"

namespace mavelo {

using platform::DecodingError;
using platform::Result;
using State = PlanDownloadActivityAttributes::ContentState;

namespace {
// The reads of the state's keys in position order: the first failure ends them.
std::optional<DecodingError> decodeState(const platform::KeyedDecodingContainer<State::CodingKeys>& c,
                                         State& s) {
    using Keys = State::CodingKeys;
    PLATFORM_TRY_DECODE(c.decode(Keys::progressPercent, s.progressPercent));
    PLATFORM_TRY_DECODE(c.decode(Keys::completedCount, s.completedCount));
    PLATFORM_TRY_DECODE(c.decode(Keys::totalCount, s.totalCount));
    PLATFORM_TRY_DECODE(c.decode(Keys::isComplete, s.isComplete));
    return std::nullopt;
}
} // namespace

Result<PlanDownloadActivityAttributes, DecodingError>
PlanDownloadActivityAttributes::decode(const platform::JsonDecoder&) {
    return PlanDownloadActivityAttributes{};
}

platform::Status<platform::EncodingError>
PlanDownloadActivityAttributes::encode(platform::JsonEncoder& encoder) const {
    auto c = encoder.container<CodingKeys>();
    c.finish();
    return {};
}

Result<State, DecodingError> State::decode(const platform::JsonDecoder& decoder) {
    return platform::decodeKeyed<State>(decoder, decodeState);
}

platform::Status<platform::EncodingError> State::encode(platform::JsonEncoder& encoder) const {
    auto c = encoder.container<CodingKeys>();
    c.encodeInt64(CodingKeys::progressPercent, progressPercent);
    c.encodeInt64(CodingKeys::completedCount, completedCount);
    c.encodeInt64(CodingKeys::totalCount, totalCount);
    c.encodeBool(CodingKeys::isComplete, isComplete);
    c.finish();
    return {};
}

void State::CodingKeys::hashInto(platform::Hasher& hasher) const {
    hasher.combine(position);
}

void State::hashInto(platform::Hasher& hasher) const {
    hasher.combine(static_cast<uint64_t>(progressPercent));
    hasher.combine(static_cast<uint64_t>(completedCount));
    hasher.combine(static_cast<uint64_t>(totalCount));
    hasher.combineByte(isComplete ? 1 : 0);
}

uint64_t State::hashValue() const {
    return platform::hashValue(*this);
}

uint64_t State::hashValue(uint64_t seed) const {
    return platform::hashValue(*this, seed);
}

} // namespace mavelo
