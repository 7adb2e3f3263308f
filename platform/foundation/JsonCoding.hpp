#pragma once
// JSON coding of records. Placeholder interface: the reader, the writer and the
// keyed containers arrive with the records.
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.hpp"

namespace platform {

struct DecodingError {
    enum class Kind { keyMissing, valueNull, wrongType, numberDoesNotFit, malformed };
    Kind kind = Kind::malformed;
    std::string key;                     // empty for the top level
    std::vector<std::string> codingPath; // keys from the top level down to the failing one
    std::string detail;
    // The text after "error: ", e.g. "\"elapsedSeconds\": number does not fit (1.5 is not a whole number)".
    std::string describe() const;
};

struct EncodingError {
    std::string key;
    std::string detail;
    std::string describe() const;
};

template <class T> Result<T, DecodingError> decodeJson(std::string_view text);
template <class T> Result<std::string, EncodingError> encodeJson(const T& value);

} // namespace platform
