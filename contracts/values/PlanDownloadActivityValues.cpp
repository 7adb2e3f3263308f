#include "contracts/CodingKeyNames.hpp"
#include "contracts/PlanDownloadActivity.hpp"

namespace mavelo {

using State = PlanDownloadActivityAttributes::ContentState;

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

} // namespace mavelo
