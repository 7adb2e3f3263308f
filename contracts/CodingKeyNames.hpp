#pragma once
// What the records' coding keys answer alike. Each names its cases by strings only,
// listed in position order as allStringValues.
#include <optional>
#include <string>
#include <string_view>

#include "contracts/TextEquality.hpp"

namespace mavelo {

// The first case whose string value equals the text, canonical equivalence included.
template <class Keys> std::optional<Keys> codingKeyNamed(std::string_view text) {
    for (size_t i = 0; i < std::size(Keys::allStringValues); ++i)
        if (textEquals(Keys::allStringValues[i], text))
            return Keys(static_cast<typename Keys::Case>(i));
    return std::nullopt;
}

template <class Keys> std::string codingKeyDebugDescription(Keys key) {
    return "CodingKeys(stringValue: \"" + std::string(key.stringValue()) + "\", intValue: nil)";
}

} // namespace mavelo
