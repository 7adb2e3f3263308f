#include "contracts/PlanDownloadActivity.hpp"
#include "contracts/TextEquality.hpp"

namespace mavelo {

namespace {
constexpr auto& stateKeys = PlanDownloadActivityAttributes::ContentState::CodingKeys::allStringValues;
}

using State = PlanDownloadActivityAttributes::ContentState;

std::string_view State::CodingKeys::stringValue() const {
    return stateKeys[position];
}
std::optional<State::CodingKeys> State::CodingKeys::fromString(std::string_view text) {
    for (size_t i = 0; i < std::size(stateKeys); ++i)
        if (textEquals(stateKeys[i], text))
            return CodingKeys(static_cast<Case>(i));
    return std::nullopt;
}
std::string State::CodingKeys::description() const {
    return std::string(stringValue());
}
std::string State::CodingKeys::debugDescription() const {
    return "CodingKeys(stringValue: \"" + std::string(stringValue()) + "\", intValue: nil)";
}

} // namespace mavelo
