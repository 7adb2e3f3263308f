#pragma once
// The decoder's inner parts, shared by JsonCoding.hpp's templates and JsonCoding.cpp:
// the key prints a record's keys are matched by and the failures of its reads.
// Nothing outside the coding uses them.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/foundation/JsonReader.hpp"

namespace platform {

struct DecodingError;
class JsonDecoder;

namespace json_detail {
// A key's length with its first, second and last eight bytes. Keys of up to 24 bytes
// are equal when their prints are; longer ones also need the rest of their middle
// compared. Either way a compare is a few words inline instead of a call to memcmp.
struct KeyPrint {
    uint64_t head = 0, tail = 0, middle = 0; // middle: bytes 8 to 15 of a key longer than 16
    size_t size = 0;

    constexpr KeyPrint() = default;
    constexpr explicit KeyPrint(std::string_view key) : size(key.size()) {
        if (size >= 8) {
            head = load8(key.data());
            tail = load8(key.data() + size - 8);
            if (size > 16)
                middle = load8(key.data() + 8);
        } else {
            for (char c : key)
                head = head << 8 | static_cast<unsigned char>(c);
        }
    }
    constexpr bool operator==(const KeyPrint&) const = default;

    // Whether `key` is the key printed, given `name`, the key itself (read only when
    // the key is longer than 24 bytes and the print matches).
    bool matches(const char* key, size_t keySize, const std::string_view* name) const {
        if (keySize != size)
            return false;
        if (size < 8) [[unlikely]]
            return *this == KeyPrint(std::string_view(key, keySize));
        if (head != load8(key) || tail != load8(key + size - 8))
            return false;
        if (size <= 16)
            return true;
        if (middle != load8(key + 8))
            return false;
        return size <= 24 || sameRest(key, name->data());
    }

    // Bytes 16 up to the last eight of two keys of the same size, out of line: rare
    // keys need it, and a loop here would cost every match registers.
    [[gnu::noinline]] bool sameRest(const char* key, const char* name) const {
        for (size_t i = 16; i + 8 < size; i += 8)
            if (load8(name + i) != load8(key + i))
                return false;
        return true;
    }

    static constexpr uint64_t load8(const char* p) {
        uint64_t word = 0;
        if (std::is_constant_evaluated()) {
            for (int i = 0; i < 8; ++i)
                word |= uint64_t(static_cast<unsigned char>(p[i]))
                        << (std::endian::native == std::endian::little ? 8 * i : 8 * (7 - i));
        } else {
            std::memcpy(&word, p, 8);
        }
        return word;
    }
};

// The keys a record reads, in position order.
struct KeyList {
    const KeyPrint* prints; // count + 1: the last matches no key
    const std::string_view* names;
    size_t count;
};

template <size_t N> struct KeyPrints {
    std::array<KeyPrint, N + 1> prints;
    constexpr explicit KeyPrints(const std::string_view (&names)[N]) {
        for (size_t i = 0; i < N; ++i)
            prints[i] = KeyPrint(names[i]);
        prints[N].size = SIZE_MAX; // a size no key of a parse has
    }
};

// A key to a constructor that only the decoder may call.
class DecoderOnly {
    friend class platform::JsonDecoder;
    DecoderOnly() = default;
};

// Sets values[i] to the last occurrence of key i in `object`; other keys are skipped.
void readFields(JsonValue object, KeyList keys, const JsonNode** values);

// The failures, out of line: decoding that succeeds never builds one. A field is the
// node read for its key, or null when the key is missing.
DecodingError notAnObject(const char* found);
DecodingError int64Failure(const JsonNode* value, std::string_view key);
DecodingError float64Failure(const JsonNode* value, std::string_view key);
DecodingError stringFailure(const JsonNode* value, std::string_view key);
DecodingError booleanFailure(const JsonNode* value, std::string_view key);
} // namespace json_detail

} // namespace platform
