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
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct EncodingError {
    std::string key;
    std::string detail;
    std::string describe() const;
};

namespace json_detail {
// One JSON object of a parsed text, behind whichever reader parsed it.
class ObjectView {
  public:
    virtual ~ObjectView() = default;
    virtual Result<int64_t, DecodingError> int64(std::string_view key) const = 0;
    virtual Result<double, DecodingError> float64(std::string_view key) const = 0;
    virtual Result<std::string, DecodingError> string(std::string_view key) const = 0;
    virtual Result<bool, DecodingError> boolean(std::string_view key) const = 0;
};
class RootView {
  public:
    virtual ~RootView() = default;
    // The top-level value as an object; wrongType naming what it is otherwise.
    virtual Result<const ObjectView*, DecodingError> object() const = 0;
};
} // namespace json_detail

// Required reads of a JSON object's fields by key: a missing key, a null, a value
// of another type and a number that does not fit are each a failure for that key.
template <class Keys> class KeyedDecodingContainer {
  public:
    explicit KeyedDecodingContainer(const json_detail::ObjectView* object) : object_(object) {}
    Result<int64_t, DecodingError> decodeInt64(Keys key) const { return object_->int64(key.stringValue()); }
    Result<double, DecodingError> decodeDouble(Keys key) const { return object_->float64(key.stringValue()); }
    Result<std::string, DecodingError> decodeString(Keys key) const {
        return object_->string(key.stringValue());
    }
    Result<bool, DecodingError> decodeBool(Keys key) const { return object_->boolean(key.stringValue()); }

  private:
    const json_detail::ObjectView* object_;
};

// The top-level value of a parsed text, handed to a record's decode.
class JsonDecoder {
  public:
    explicit JsonDecoder(const json_detail::RootView* root) : root_(root) {}
    // Asks for a keyed object; a value that is not an object is a wrong-type failure.
    template <class Keys> Result<KeyedDecodingContainer<Keys>, DecodingError> container() const {
        auto object = root_->object();
        if (!object)
            return Failure{object.error()};
        return KeyedDecodingContainer<Keys>(*object);
    }

  private:
    const json_detail::RootView* root_;
};

// Parses a text; valid until destroyed. Not reentrant on one thread: it reuses a
// per-thread parser, so decode one text at a time.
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
};

template <class T> Result<T, DecodingError> decodeJson(std::string_view text) {
    JsonParse parse(text);
    if (parse.error())
        return Failure{*parse.error()};
    return T::decode(parse.decoder());
}

// Writes the fields of one object, in the order written.
class KeyedEncodingContainerBase {
  public:
    explicit KeyedEncodingContainerBase(std::string& out) : out_(out) { out_ += '{'; }
    void encodeInt64(std::string_view key, int64_t value);
    Status<EncodingError> encodeDouble(std::string_view key, double value); // fails for NaN and infinities
    void encodeString(std::string_view key, std::string_view value);
    void encodeBool(std::string_view key, bool value);
    void finish() { out_ += '}'; }

  private:
    void writeKey(std::string_view key);
    std::string& out_;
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
    std::string& text() { return out_; }

  private:
    std::string out_;
};

template <class T> Result<std::string, EncodingError> encodeJson(const T& value) {
    JsonEncoder encoder;
    auto status = value.encode(encoder);
    if (!status)
        return Failure{status.error()};
    return std::move(encoder.text());
}

// Pieces of the writer, shared with other JSON the system writes.
void appendJsonString(std::string& out, std::string_view text);
void appendJsonDouble(std::string& out, double value); // finite values only

} // namespace platform
