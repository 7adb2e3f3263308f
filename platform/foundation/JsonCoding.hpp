#pragma once
// JSON coding of records through keyed containers, the way the system reads and
// writes activity records.
//
// Reading, through the one JSON reader (JsonReader.hpp): the whole text must be one
// valid JSON value (RFC 8259), including the parts no record reads. Keys are compared after unescaping, so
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
#include "platform/foundation/JsonReader.hpp"
#include "platform/foundation/Result.hpp"

namespace platform {

// Said in the commands' help.
inline constexpr const char* duplicateKeysRule =
    "When a key appears more than once in an object, its last occurrence counts.";

struct DecodingError {
    using Kind =
        ErrorKind; // a record's own: key missing, value null, wrong type, number does not fit, malformed
    Kind kind = Kind::malformed;
    std::string key;                     // empty for the top level
    std::vector<std::string> codingPath; // keys from the top level down to the failing one
    std::string detail;                  // a short explanation, may be empty
    size_t line = 0, column = 0;         // where a malformed text goes wrong (1-based)

    // The text after "error: ", e.g. "\"elapsedSeconds\": number does not fit (1.5 is not a whole number)".
    std::string describe() const;
};

// A malformed text's failure, at the line and column of its first mistake.
DecodingError malformedError(std::string_view text, const SyntaxError& mistake);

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
    static_assert(count <= 64, "a record's keys are found by the bits of one word");

  public:
    // Only a decoder makes one, every field missing, and its reader then sets the
    // fields found.
    explicit KeyedDecodingContainer(json_detail::DecoderOnly) {}

    std::optional<DecodingError> decode(Keys key, int64_t& out) const {
        const JsonScalar* v = field(key);
        // "-0" is a whole literal, and reads as 0.
        if (!v || v->type != JsonType::number || v->form != NumberForm::integer) [[unlikely]]
            return json_detail::int64Failure(v, name(key));
        out = v->int64;
        return std::nullopt;
    }
    std::optional<DecodingError> decode(Keys key, double& out) const {
        const JsonScalar* v = field(key);
        if (v && v->type == JsonType::number) [[likely]] {
            switch (v->form) {
            case NumberForm::integer:
                // Integer readers take "-0" for 0; the sign matters only here.
                out = v->int64 == 0 && v->text.starts_with('-') ? -0.0 : double(v->int64);
                return std::nullopt;
            case NumberForm::largeInteger:
                out = double(v->uint64);
                return std::nullopt;
            case NumberForm::hugeInteger:
            case NumberForm::fraction:
                if (std::isfinite(v->float64)) [[likely]] {
                    out = v->float64;
                    return std::nullopt;
                }
                break;
            case NumberForm::beyondDouble:
                break;
            }
        }
        return json_detail::float64Failure(v, name(key));
    }
    std::optional<DecodingError> decode(Keys key, std::string& out) const {
        const JsonScalar* v = field(key);
        if (!v || v->type != JsonType::string) [[unlikely]]
            return json_detail::stringFailure(v, name(key));
        out.assign(v->text.data(), v->text.size());
        return std::nullopt;
    }
    std::optional<DecodingError> decode(Keys key, bool& out) const {
        const JsonScalar* v = field(key);
        if (!v || v->type != JsonType::boolean) [[unlikely]]
            return json_detail::booleanFailure(v, name(key));
        out = v->boolean;
        return std::nullopt;
    }

  private:
    friend class JsonDecoder;
    static std::string_view name(Keys key) { return Keys::allStringValues[key.position]; }
    // The value read for a key, or null when the text has none.
    const JsonScalar* field(Keys key) const {
        return found_ >> key.position & 1 ? &fields_[key.position] : nullptr;
    }
    // Each set when its bit of found_ is; in a union, which leaves them unset (even a
    // string_view's zeros) until then.
    union {
        std::array<JsonScalar, count> fields_;
    };
    uint64_t found_ = 0;
};

// Ends the calling function with a read's failure, if it has one.
#define PLATFORM_TRY_DECODE(read)                                                                            \
    if (auto failure_ = (read))                                                                              \
        return failure_;

// A value of a read text, handed to a record's decode: the whole text, or a part of
// one (a push payload's content state).
class JsonDecoder {
  public:
    explicit JsonDecoder(JsonValue value) : value_(value) {}

  private:
    template <class Record, class DecodeFields>
    friend Result<Record, DecodingError> decodeKeyed(const JsonDecoder& decoder, DecodeFields decodeFields);
    template <class T> friend Result<T, DecodingError> decodeJson(std::string_view text);

    // The fast read's root; a failure of its decode is only a sign to read again.
    explicit JsonDecoder(const JsonFieldRead& read) : fast_(&read) {}

    template <class Keys> static KeyedDecodingContainer<Keys> emptyContainer() {
        return KeyedDecodingContainer<Keys>(json_detail::DecoderOnly());
    }
    // Reads the fields into a container made by the caller.
    template <class Keys> std::optional<DecodingError> read(KeyedDecodingContainer<Keys>& c) const {
        static constexpr json_detail::KeyPrints prints(Keys::allStringValues);
        const json_detail::KeyList keys{prints.prints.data(), Keys::allStringValues,
                                        std::size(Keys::allStringValues)};
        return readFields(keys, c.fields_.data(), c.found_);
    }
    std::optional<DecodingError> readFields(const json_detail::KeyList& keys, JsonScalar* fields,
                                            uint64_t& found) const;

    JsonValue value_{nullptr, 0};
    const JsonFieldRead* fast_ = nullptr;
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

// Reads a text for a record's decode; valid until destroyed.
class JsonParse {
  public:
    explicit JsonParse(std::string_view text) : document_(text) {
        if (document_.error()) [[unlikely]]
            error_ = malformedError(text, *document_.error());
    }

    const std::optional<DecodingError>& error() const { return error_; }
    JsonDecoder decoder() const { return JsonDecoder(document_.root()); }
    const JsonDocument& document() const { return document_; }

  private:
    JsonDocument document_;
    std::optional<DecodingError> error_;
};

// Reads the text's fields straight from simdjson's values; a text the fast read
// refuses or cannot answer for, and a record it refuses, is read again by the
// source walk, whose verdict counts: its message may quote a number as written.
template <class T> Result<T, DecodingError> decodeJson(std::string_view text) {
    // One result, returned from one place, so that a decoded record is never moved.
    Result<T, DecodingError> decoded = [text]() -> Result<T, DecodingError> {
        const JsonFieldRead read(text);
        if (read.parsed()) [[likely]]
            return T::decode(JsonDecoder(read));
        return Failure{DecodingError{}};
    }();
    if (!decoded) [[unlikely]] {
        const JsonParse parse(text);
        if (parse.error())
            decoded = Failure{*parse.error()};
        else
            decoded = T::decode(parse.decoder());
    }
    return decoded;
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
