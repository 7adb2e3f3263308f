#pragma once
// The decoder's inner parts, shared by JsonCoding.hpp's templates and JsonCoding.cpp:
// the key to its containers and the failures of its reads. Nothing outside the coding
// uses them.
#include <cstddef>
#include <string_view>

#include "platform/foundation/JsonReader.hpp"

namespace platform {

struct DecodingError;
class JsonDecoder;

namespace json_detail {
// A key to a constructor that only the decoder may call.
class DecoderOnly {
    friend class platform::JsonDecoder;
    DecoderOnly() = default;
};

// The failures, out of line: decoding that succeeds never builds one. A field is the
// value read for its key, or null when the key is missing.
DecodingError int64Failure(const JsonScalar* value, std::string_view key);
DecodingError float64Failure(const JsonScalar* value, std::string_view key);
DecodingError stringFailure(const JsonScalar* value, std::string_view key);
DecodingError booleanFailure(const JsonScalar* value, std::string_view key);
} // namespace json_detail

} // namespace platform
