// JSON coding and hashing of the plan-download records.
#include "contracts/PlanDownloadActivity.hpp"
#include "platform/foundation/Hasher.hpp"

namespace mavelo {

using platform::DecodingError;
using platform::Failure;
using platform::Result;
using State = PlanDownloadActivityAttributes::ContentState;

#define MAVELO_TRY_READ(var, expr)                                                                           \
    auto var = (expr);                                                                                       \
    if (!var)                                                                                                \
        return Failure {                                                                                     \
            var.error()                                                                                      \
        }

platform::Status<platform::EncodingError>
PlanDownloadActivityAttributes::encode(platform::JsonEncoder& encoder) const {
    auto c = encoder.container<CodingKeys>();
    c.finish();
    return {};
}

Result<State, DecodingError> State::decode(const platform::JsonDecoder& decoder) {
    MAVELO_TRY_READ(c, decoder.container<CodingKeys>());
    MAVELO_TRY_READ(percent, c->decodeInt64(CodingKeys::progressPercent));
    MAVELO_TRY_READ(completed, c->decodeInt64(CodingKeys::completedCount));
    MAVELO_TRY_READ(total, c->decodeInt64(CodingKeys::totalCount));
    MAVELO_TRY_READ(complete, c->decodeBool(CodingKeys::isComplete));
    return State{*percent, *completed, *total, *complete};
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
    return hashValue(0);
}

uint64_t State::hashValue(uint64_t seed) const {
    platform::Hasher hasher(seed);
    hashInto(hasher);
    return hasher.finalize();
}

} // namespace mavelo
