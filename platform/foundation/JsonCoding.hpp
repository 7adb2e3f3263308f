#pragma once
// JSON coding of records through keyed containers, the way the system reads and
// writes activity records.
//
// Reading: the whole text must be one valid JSON value (RFC 8259), including the
// parts no record reads; invalid UTF-8 and lone surrogate escapes are rejected and
// nesting is limited to maxJsonDepth levels. Keys are compared after unescaping, so
// "elapsed\u0053econds" is "elapsedSeconds". When a key appears more than once in
// an object, its last occurrence counts, as in JavaScript and most JSON readers.
// Whole-number fields are read exactly as signed 64-bit integers, never through a
// double; floating-point fields take any JSON number, correctly rounded.
//
// Writing: one line, keys in the order written, no spaces; doubles in the shortest
// form that reads back to the same value; strings escaped per RFC 8259.
//
// The decoder's inner parts are in JsonCodingDetail.hpp; the string and number
// writers that other JSON output shares are in JsonWriting.hpp.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/JsonCodingDetail.hpp"
#include "platform/foundation/Result.hpp"

namespace platform {

inline constexpr size_t maxJsonDepth = 1024;

// Said in the commands' help.
inline constexpr const char* duplicateKeysRule =
    "When a key appears more than once in an object, its last occurrence counts.";

struct DecodingError {
    enum class Kind { keyMissing, valueNull, wrongType, numberDoesNotFit, malformed };
    Kind kind = Kind::malformed;
    std::string key;                     // empty for the top level
    std::vector<std::string> codingPath; // keys from the top level down to the failing one
    std::string detail;                  // a short explanation, may be empty
    size_t line = 0, column = 0;         // where a malformed text goes wrong (1-based)

    // The text after "error: ", e.g. "\"elapsedSeconds\": number does not fit (1.5 is not a whole number)".
    std::string describe() const;
};

const char* kindName(DecodingError::Kind kind); // "key missing", "value null", ...

// Where a byte offset falls in a text, 1-based, its column counted in characters
// (not UTF-8 continuation bytes), as a decoding error reports it.
struct TextPosition {
    size_t line = 1, column = 1;
};
TextPosition textPosition(std::string_view text, size_t offset);

struct EncodingError {
    std::string key;
    std::string detail;
    std::string describe() const;
};

// Required reads of a JSON object's fields by key: a missing key, a null, a value
// of another type and a number that does not fit are each a failure for that key.
// The object is walked once when the container is made; the reads only convert,
// straight into the record's fields, and answer the failure if there is one.
// Keys lists its string values in position order as allStringValues.
template <class Keys> class KeyedDecodingContainer {
    static constexpr size_t count = std::size(Keys::allStringValues);
    using FieldValue = json_detail::FieldValue;
    using Type = FieldValue::Type;

  public:
    // Only a decoder makes one, every field missing, and its reader then sets the
    // fields found; the rest is left unset rather than zeroed, as the type says what
    // holds a value.
    explicit KeyedDecodingContainer(json_detail::DecoderOnly) {}

    std::optional<DecodingError> decode(Keys key, int64_t& out) const {
        const FieldValue& v = values_[key.position];
        if (v.type != Type::int64) [[unlikely]] {
            if (v.type == Type::float64OfWholeLiteral && v.float64 == 0) { // "-0"
                out = 0;
                return std::nullopt;
            }
            return json_detail::int64Failure(v, name(key), *root_);
        }
        out = v.int64;
        return std::nullopt;
    }
    std::optional<DecodingError> decode(Keys key, double& out) const {
        const FieldValue& v = values_[key.position];
        switch (v.type) {
        case Type::int64:
            // Integer readers take "-0" for 0; the sign matters only here.
            out = v.int64 == 0 && root_->negativeZero(name(key)) ? -0.0 : double(v.int64);
            return std::nullopt;
        case Type::uint64:
            out = double(v.uint64);
            return std::nullopt;
        case Type::float64:
        case Type::float64OfWholeLiteral:
            if (std::isfinite(v.float64)) [[likely]] {
                out = v.float64;
                return std::nullopt;
            }
            [[fallthrough]];
        default:
            return json_detail::float64Failure(v, name(key));
        }
    }
    std::optional<DecodingError> decode(Keys key, std::string& out) const {
        const FieldValue& v = values_[key.position];
        if (v.type != Type::string) [[unlikely]]
            return json_detail::stringFailure(v, name(key));
        out.assign(v.text.data(), v.text.size());
        return std::nullopt;
    }
    std::optional<DecodingError> decode(Keys key, bool& out) const {
        const FieldValue& v = values_[key.position];
        if (v.type != Type::boolean) [[unlikely]]
            return json_detail::booleanFailure(v, name(key));
        out = v.boolean;
        return std::nullopt;
    }

  private:
    friend class JsonDecoder;
    static std::string_view name(Keys key) { return Keys::allStringValues[key.position]; }
    std::array<FieldValue, count> values_;
    const json_detail::RootView* root_ = nullptr;
};

// Ends the calling function with a read's failure, if it has one.
#define PLATFORM_TRY_DECODE(read)                                                                            \
    if (auto failure_ = (read))                                                                              \
        return failure_;

// The top-level value of a parsed text, handed to a record's decode.
class JsonDecoder {
  public:
    explicit JsonDecoder(const json_detail::RootView* root) : root_(root) {}
    // Asks for a keyed object; a value that is not an object is a wrong-type failure.
    template <class Keys> Result<KeyedDecodingContainer<Keys>, DecodingError> container() const {
        // Filled where it stands and returned from one place, so that it is never
        // copied: a copy right after the reader's stores stalls on them.
        Result<KeyedDecodingContainer<Keys>, DecodingError> result{std::in_place, json_detail::DecoderOnly()};
        if (auto failure = read(*result))
            result = Failure{std::move(*failure)};
        return result;
    }

  private:
    template <class Record, class DecodeFields>
    friend Result<Record, DecodingError> decodeKeyed(const JsonDecoder& decoder, DecodeFields decodeFields);

    template <class Keys> static KeyedDecodingContainer<Keys> emptyContainer() {
        return KeyedDecodingContainer<Keys>(json_detail::DecoderOnly());
    }
    // Reads the fields into a container made by the caller.
    template <class Keys> std::optional<DecodingError> read(KeyedDecodingContainer<Keys>& c) const {
        static constexpr json_detail::KeyPrints prints(Keys::allStringValues);
        const json_detail::KeyList keys{prints.prints.data(), Keys::allStringValues,
                                        std::size(Keys::allStringValues)};
        c.root_ = root_;
        if (const char* found = root_->readFields(keys, c.values_.data())) [[unlikely]]
            return json_detail::notAnObject(found);
        return std::nullopt;
    }

    const json_detail::RootView* root_;
};

// Decodes a record through decodeFields(container, record), which reads its keys
// in position order and answers the first failure. The container lives on the
// stack; the record is filled where the result stands and returned from one place,
// so its texts are copied once, from the parse; a failure replaces the partial
// record.
template <class Record, class DecodeFields>
Result<Record, DecodingError> decodeKeyed(const JsonDecoder& decoder, DecodeFields decodeFields) {
    // From an empty record rather than value-initialised, which would zero it first.
    Result<Record, DecodingError> result{std::in_place, Record{}};
    auto c = JsonDecoder::emptyContainer<typename Record::CodingKeys>();
    if (auto failure = decoder.read(c)) [[unlikely]]
        result = Failure{std::move(*failure)};
    else if (auto failure = decodeFields(c, *result)) [[unlikely]]
        result = Failure{std::move(*failure)};
    return result;
}

// Parses a text; valid until destroyed. The first live parse of a thread reuses the
// thread's parser (which keeps a small capacity between parses); one made while it
// lives gets a parser of its own.
class JsonParse {
  public:
    explicit JsonParse(std::string_view text);
    ~JsonParse();
    JsonParse(const JsonParse&) = delete;
    JsonParse& operator=(const JsonParse&) = delete;

    const std::optional<DecodingError>& error() const { return error_; }
    JsonDecoder decoder() const { return JsonDecoder(root_); }

  private:
    struct Fallback;
    std::optional<DecodingError> error_;
    const json_detail::RootView* root_ = nullptr;
    std::unique_ptr<Fallback> fallback_;
    bool holdsThreadParser_ = false;
};

template <class T> Result<T, DecodingError> decodeJson(std::string_view text) {
    JsonParse parse(text);
    if (parse.error())
        return Failure{*parse.error()};
    return T::decode(parse.decoder());
}

// The text an encoder writes, in room of its own: inline while it fits (a typical
// record does), so that handing it out is one allocation of its exact size, or none
// into a kept buffer. A writer asks for room for a piece and then says how much of
// it it used; room may be asked with slack for whole-word copies past the piece.
class JsonText {
  public:
    JsonText() = default;
    JsonText(const JsonText&) = delete; // points into itself
    JsonText& operator=(const JsonText&) = delete;

    char* room(size_t bytes) {
        if (size_t(end_ - at_) < bytes) [[unlikely]]
            grow(bytes);
        return at_;
    }
    void used(size_t bytes) { at_ += bytes; }
    void append(std::string_view piece);
    void append(char c) { *room(1) = c, used(1); }
    std::string_view view() const { return {begin_, size_t(at_ - begin_)}; }

  private:
    void grow(size_t bytes);
    char inline_[256];
    char* begin_ = inline_;
    char* at_ = inline_;
    char* end_ = inline_ + sizeof inline_;
    std::unique_ptr<char[]> heap_;
};

// Writes the fields of one object, in the order written.
class KeyedEncodingContainerBase {
  public:
    explicit KeyedEncodingContainerBase(JsonText& out) : out_(out) { out_.append('{'); }
    void encodeInt64(std::string_view key, int64_t value);
    Status<EncodingError> encodeDouble(std::string_view key, double value); // fails for NaN and infinities
    void encodeString(std::string_view key, std::string_view value);
    void encodeBool(std::string_view key, bool value);
    void finish() { out_.append('}'); }

  private:
    void writeKey(std::string_view key);
    // A key and a literal that needs no escape (a number): one run when the key needs none either.
    void writeLiteral(std::string_view key, std::string_view literal);
    JsonText& out_;
    bool first_ = true;
};

template <class Keys> class KeyedEncodingContainer : KeyedEncodingContainerBase {
  public:
    using KeyedEncodingContainerBase::finish;
    using KeyedEncodingContainerBase::KeyedEncodingContainerBase;
    void encodeInt64(Keys key, int64_t value) {
        KeyedEncodingContainerBase::encodeInt64(key.stringValue(), value);
    }
    Status<EncodingError> encodeDouble(Keys key, double value) {
        return KeyedEncodingContainerBase::encodeDouble(key.stringValue(), value);
    }
    void encodeString(Keys key, std::string_view value) {
        KeyedEncodingContainerBase::encodeString(key.stringValue(), value);
    }
    void encodeBool(Keys key, bool value) {
        KeyedEncodingContainerBase::encodeBool(key.stringValue(), value);
    }
};

class JsonEncoder {
  public:
    template <class Keys> KeyedEncodingContainer<Keys> container() {
        return KeyedEncodingContainer<Keys>(out_);
    }
    std::string_view text() const { return out_.view(); }

  private:
    JsonText out_;
};

template <class T> Result<std::string, EncodingError> encodeJson(const T& value) {
    JsonEncoder encoder;
    auto status = value.encode(encoder);
    if (!status)
        return Failure{status.error()};
    return Result<std::string, EncodingError>{std::in_place, encoder.text()};
}

// The same text into `out`, replacing what it held and keeping its memory; a failure leaves it as it was.
template <class T> Status<EncodingError> encodeJson(const T& value, std::string& out) {
    JsonEncoder encoder;
    auto status = value.encode(encoder);
    if (status)
        out.assign(encoder.text());
    return status;
}

} // namespace platform
